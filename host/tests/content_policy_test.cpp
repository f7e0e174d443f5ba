#include "vorenta/content_policy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorenta::host {
namespace {

TEST(WebOriginTest, KeepsSchemeHostAndPortOfWebAddressesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"http://127.0.0.1:8787/", "http://127.0.0.1:8787"},
      {"https://sync.vorenta.ru/api?x#y", "https://sync.vorenta.ru"},
      {"https://[::1]:8787/", ""},  // brackets have no place in the list; dropped, not mangled
      {"https://x.example; script-src *", ""},
      {"https://user@x.example/", ""},
      {"https://x.example\r\nSet-Cookie: a=b", ""},
      {"https://", ""},
      {"ftp://x.example/", ""},
      {"vorenta://app", ""},
      {"", ""},
  };
  for (const auto& [address, origin] : cases) {
    EXPECT_EQ(webOrigin(address), origin) << address;
  }
}

TEST(ContentPolicyTest, AllowsOnlyTheAppItsWasmAndTheSyncServer) {
  const std::string policy = contentSecurityPolicy("http://127.0.0.1:8787/");
  for (const char* directive :
       {"default-src 'self';", "script-src 'self' 'wasm-unsafe-eval';",
        "connect-src 'self' http://127.0.0.1:8787;", "frame-src 'none';", "object-src 'none';",
        "base-uri 'none';", "form-action 'none';", "frame-ancestors 'none'"}) {
    EXPECT_NE(policy.find(directive), std::string::npos) << directive << " in " << policy;
  }
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
  // A server address that is not a plain web address is left out, not pasted in.
  const std::string without = contentSecurityPolicy("x; script-src *");
  EXPECT_NE(without.find("connect-src 'self';"), std::string::npos) << without;
  EXPECT_EQ(without.find('*'), std::string::npos);
}

}  // namespace
}  // namespace vorenta::host
