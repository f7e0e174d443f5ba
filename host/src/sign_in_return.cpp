#include "sign_in_return.hpp"

#include <algorithm>

namespace vorenta::host {

std::string withReturnAddress(std::string_view startAddress, std::string_view returnAddress) {
  const std::string_view beforeFragment = startAddress.substr(0, startAddress.find('#'));
  const char separator = beforeFragment.find('?') == std::string_view::npos ? '?' : '&';
  return std::string(beforeFragment) + separator + std::string(kReturnAddressParameter) + "=" +
         percentEncode(returnAddress);
}

std::optional<SignInReturn> readSignInReturn(std::string_view requestHead, std::string_view path) {
  constexpr std::string_view kGet = "GET ";
  if (!requestHead.starts_with(kGet)) return std::nullopt;
  const std::string_view line = requestHead.substr(0, requestHead.find("\r\n"));
  const auto targetEnd = line.find(' ', kGet.size());
  if (targetEnd == std::string_view::npos) return std::nullopt;
  const std::string_view target = line.substr(kGet.size(), targetEnd - kGet.size());
  const auto queryStart = target.find('?');
  if (target.substr(0, queryStart) != path || queryStart == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view query = target.substr(queryStart + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    const auto equals = pair.find('=');
    const std::string name = percentDecodeLenient(pair.substr(0, equals), PlusSign::Space);
    if (name != "oauth" && name != "oauth_error") continue;
    const std::string value = equals == std::string_view::npos
                                  ? ""
                                  : percentDecodeLenient(pair.substr(equals + 1), PlusSign::Space);
    return SignInReturn{name, value};
  }
  return std::nullopt;
}

std::string startPageWith(std::string_view startAddress, const SignInReturn& result) {
  const std::string_view page = startAddress.substr(0, startAddress.find_first_of("?#"));
  return std::string(page) + "?" + result.parameter + "=" + percentEncode(result.value);
}

std::string_view signInDonePage() {
  return "<!doctype html><html lang=\"ru\"><meta charset=\"utf-8\"><title>Ворента</title>"
         "<body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\">"
         "<h1>Ворента</h1><p>Вход завершён — эту вкладку можно закрыть.</p>"
         "<p lang=\"en\">Sign-in finished — you can close this tab.</p></body></html>";
}

}  // namespace vorenta::host
