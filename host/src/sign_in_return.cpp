#include "sign_in_return.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vorenta::host {
namespace {

// Compares all of both, so the time taken says nothing of where they differ.
bool sameSecret(std::string_view a, std::string_view b) {
  unsigned char differs = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    differs |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return differs == 0 && !a.empty();
}

std::string_view trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

bool isHostHeader(std::string_view line) {
  constexpr std::string_view kName = "host:";
  return line.size() >= kName.size() &&
         std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

// The Host headers of the head (a browser sends exactly one).
std::vector<std::string_view> hostHeaders(std::string_view head) {
  std::vector<std::string_view> hosts;
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at + 2 < head.size()) {
    const std::size_t start = at + 2;
    const std::size_t end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end - start);
    if (line.empty()) break;
    if (isHostHeader(line)) hosts.push_back(trimmed(line.substr(5)));
    at = end;
  }
  return hosts;
}

using Query = std::vector<std::pair<std::string, std::string>>;

Query readQuery(std::string_view query) {
  Query pairs;
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    const auto equals = pair.find('=');
    pairs.emplace_back(percentDecodeLenient(pair.substr(0, equals), PlusSign::Space),
                       equals == std::string_view::npos
                           ? ""
                           : percentDecodeLenient(pair.substr(equals + 1), PlusSign::Space));
  }
  return pairs;
}

}  // namespace

std::string base64Url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(c);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(buffer >> bits) & 0x3F];
    }
  }
  if (bits > 0) out += kAlphabet[(buffer << (6 - bits)) & 0x3F];
  return out;
}

std::string withSignInParameters(std::string_view startAddress, std::string_view returnAddress,
                                 std::string_view challenge, std::string_view state) {
  const std::string_view beforeFragment = startAddress.substr(0, startAddress.find('#'));
  const char separator = beforeFragment.find('?') == std::string_view::npos ? '?' : '&';
  return std::string(beforeFragment) + separator + std::string(kReturnAddressParameter) + "=" +
         percentEncode(returnAddress) + "&" + std::string(kChallengeParameter) + "=" +
         percentEncode(challenge) + "&code_challenge_method=S256&" + std::string(kStateParameter) +
         "=" + percentEncode(state);
}

std::optional<SignInReturn> readSignInReturn(std::string_view requestHead, std::string_view path,
                                             int port, std::string_view state) {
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
  // A page elsewhere that points the browser at this port (DNS rebinding, say) names its own
  // host; only the listener's own address is the server's redirect.
  const auto hosts = hostHeaders(requestHead);
  const std::string portText = ":" + std::to_string(port);
  if (hosts.size() != 1 || (hosts[0] != "127.0.0.1" + portText && hosts[0] != "[::1]" + portText)) {
    return std::nullopt;
  }
  std::string_view query = target.substr(queryStart + 1);
  query = query.substr(0, query.find('#'));
  const Query pairs = readQuery(query);
  const auto stated = std::count_if(pairs.begin(), pairs.end(),
                                    [](const auto& pair) { return pair.first == kStateParameter; });
  const auto ours = std::find_if(pairs.begin(), pairs.end(),
                                 [](const auto& pair) { return pair.first == kStateParameter; });
  if (stated != 1 || !sameSecret(ours->second, state)) return std::nullopt;
  for (const auto& [name, value] : pairs) {
    if (name == "oauth" || name == "oauth_error" || name == "step_up") {
      return SignInReturn{name, value};
    }
  }
  return std::nullopt;
}

std::string startPageWith(std::string_view startAddress, const SignInReturn& result,
                          std::string_view verifier) {
  const std::string_view page = startAddress.substr(0, startAddress.find_first_of("?#"));
  std::string address =
      std::string(page) + "?" + result.parameter + "=" + percentEncode(result.value);
  if (result.parameter == "oauth") address += "&verifier=" + percentEncode(verifier);
  return address;
}

std::string_view signInDonePage() {
  return "<!doctype html><html lang=\"ru\"><meta charset=\"utf-8\"><title>Ворента</title>"
         "<body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\">"
         "<h1>Ворента</h1><p>Вход завершён — эту вкладку можно закрыть.</p>"
         "<p lang=\"en\">Sign-in finished — you can close this tab.</p></body></html>";
}

}  // namespace vorenta::host
