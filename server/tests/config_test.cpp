// The settings table: what each entry says of itself (its default, its README row) holds, its
// values are taken or refused by their rule with the setting named, and the start-up report that
// the server and --check-config share decides alike for every listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/config.hpp"
#include "cli/startup_report.hpp"

namespace vorenta::server {
namespace {

std::variant<Config, ConfigHelp, std::string> read(
    const std::vector<std::string>& args,
    const std::map<std::string, std::string>& variables = {}) {
  return readConfig(args, [&](const char* name) -> std::optional<std::string> {
    if (const auto found = variables.find(name); found != variables.end()) return found->second;
    return std::nullopt;
  });
}

TEST(ConfigTableTest, EachStatedDefaultIsWhatTheServerUses) {
  const auto unset = read({});
  ASSERT_TRUE(std::holds_alternative<Config>(unset));
  for (const SettingName& setting : settingNames()) {
    if (setting.byDefault.empty()) continue;
    SCOPED_TRACE(setting.flag);
    const auto given =
        read({"--" + std::string(setting.flag) + "=" + std::string(setting.byDefault)});
    ASSERT_TRUE(std::holds_alternative<Config>(given)) << std::get<std::string>(given);
    EXPECT_TRUE(std::get<Config>(given) == std::get<Config>(unset));
  }
}

TEST(ConfigTableTest, EverySettingHasItsRowInTheReadme) {
  std::ifstream file(VORENTA_SERVER_README);
  ASSERT_TRUE(file) << VORENTA_SERVER_README;
  std::stringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  for (const SettingName& setting : settingNames()) {
    const std::string row =
        "`" + std::string(setting.variable) + "` | `--" + std::string(setting.flag) + "` |";
    EXPECT_NE(readme.find(row), std::string::npos) << "server/README.md has no row " << row;
  }
}

TEST(ConfigTableTest, ValuesAreTakenOrRefusedByTheirRule) {
  struct Case {
    std::vector<std::string> args;
    const char* problem;  // a piece of the message; nullptr: accepted
  };
  const Case cases[] = {
      {{"--threads=256"}, nullptr},
      {{"--threads=257"}, "--threads: at most 256"},
      {{"--threads=0"}, "--threads: expected a positive whole number"},
      {{"--threads", "x"}, "--threads: expected a positive whole number (\"x\")"},
      {{"--threads"}, "--threads needs a value"},
      {{"--database-timeout=601"}, "--database-timeout: at most 600 seconds"},
      {{"--max-header-bytes=1023"}, "--max-header-bytes: expected a whole number from 1024"},
      {{"--max-header-bytes=1048576"}, nullptr},
      {{"--password-memory-kib=7"}, "from 8 to 4194304"},
      {{"--bench-routes"}, nullptr},
      {{"--bench-routes=maybe"}, "--bench-routes: expected 1 or 0"},
      {{"--listen=[::1]:0"}, nullptr},
      {{"--listen=127.0.0.1"}, "--listen: expected host:port"},
      {{"--listen=127.0.0.1:65536"}, "--listen: expected host:port"},
      {{"--allowed-origins=https://a.example, https://B.example"}, nullptr},
      {{"--allowed-origins=https://a.example/path"}, "--allowed-origins: not an origin"},
      {{"--sms-countries=+7,375"}, nullptr},
      {{"--sms-countries=7,abc"}, "--sms-countries: expected country calling codes"},
      {{"--vk-token-url=http://vk.example/token"}, "--vk-token-url: expected an https address"},
      {{"--vk-token-url=http://127.0.0.1:9/token"}, nullptr},
      {{"--google-issuer="}, "--google-issuer: empty"},
      {{"--telegram-updates=push"}, "--telegram-updates: expected polling or webhook"},
      {{"--telegram-bot-token-file=/nonexistent/token"}, "cannot read /nonexistent/token"},
      {{"--no-such-setting=1"}, "unknown option --no-such-setting"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    const auto result = read(row.args);
    if (row.problem == nullptr) {
      EXPECT_TRUE(std::holds_alternative<Config>(result)) << std::get<std::string>(result);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result));
      EXPECT_NE(std::get<std::string>(result).find(row.problem), std::string::npos)
          << std::get<std::string>(result);
    }
  }
}

TEST(ConfigTableTest, AVariableIsNamedInItsProblemAndAFlagWinsOverIt) {
  const auto broken = read({}, {{"VORENTA_WORKERS", "2000"}});
  ASSERT_TRUE(std::holds_alternative<std::string>(broken));
  EXPECT_EQ(std::get<std::string>(broken), "VORENTA_WORKERS --workers: at most 1024 (\"2000\")");
  const auto both = read({"--workers=3"}, {{"VORENTA_WORKERS", "7"}});
  ASSERT_TRUE(std::holds_alternative<Config>(both));
  EXPECT_EQ(std::get<Config>(both).workers, 3);
  EXPECT_EQ(describeSetting("public-url"), "VORENTA_PUBLIC_URL (--public-url)");
}

TEST(StartupReportTest, WarnsOfPlainHttpOnlyBeyondLoopback) {
  struct Case {
    std::string listen;
    bool warned;
  };
  const Case cases[] = {
      {"127.0.0.1:0", false}, {"127.3.2.1:0", false}, {"[::1]:0", false},
      {"localhost:0", false}, {"0.0.0.0:0", true},    {"[::]:0", true},
      {"10.0.0.5:0", true},   {"127.1:0", true},  // not how loopback is written
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.listen);
    const auto result = read({"--listen=" + row.listen, "--sms-test-mode"});
    ASSERT_TRUE(std::holds_alternative<Config>(result)) << std::get<std::string>(result);
    const auto warnings = describeStartup(std::get<Config>(result)).warnings;
    const bool warned = std::any_of(warnings.begin(), warnings.end(), [](const std::string& text) {
      return text.starts_with("plain HTTP");
    });
    EXPECT_EQ(warned, row.warned);
  }
}

TEST(StartupReportTest, SaysTestModeAndWeakHashingAndNamesNoSecret) {
  const auto result = read({"--password-memory-kib=8", "--yandex-client-id=app",
                            "--yandex-client-secret=very-secret", "--public-url=http://127.0.0.1:1",
                            "--bench-routes"});
  ASSERT_TRUE(std::holds_alternative<Config>(result)) << std::get<std::string>(result);
  const StartupReport report = describeStartup(std::get<Config>(result));
  std::string all;
  for (const auto& line : report.actions) all += line + "\n";
  for (const auto& line : report.warnings) all += "warning: " + line + "\n";
  EXPECT_NE(all.find("TEST MODE"), std::string::npos) << all;
  EXPECT_NE(all.find("warning: password hashing is below OWASP's minimum"), std::string::npos);
  EXPECT_NE(all.find("warning: benchmark routes are on"), std::string::npos);
  EXPECT_NE(all.find("through Yandex, which must send them back to "
                     "http://127.0.0.1:1/api/auth/oauth/yandex/callback"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("very-secret"), std::string::npos);
  EXPECT_FALSE(runsInTestMode(std::get<Config>(read({"--sms-gateway=https://sms.example/"}))));
}

}  // namespace
}  // namespace vorenta::server
