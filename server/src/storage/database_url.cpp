/*
 * Turns a database setting into a kind and a location, and edits PostgreSQL URIs as plain text.
 * One prefix test decides both what parses as PostgreSQL and what gets redacted. The two functions
 * that add parameters do not check the scheme, so callers must pass them a PostgreSQL URI. Each
 * function works on its own copy and keeps no state between calls.
 */
#include "storage/database_url.hpp"

#include <array>
#include <cctype>

namespace vorenta::server {

namespace {

constexpr std::array kPostgresqlSchemes = {std::string_view("postgresql://"),
                                           std::string_view("postgres://")};

bool isPostgresql(std::string_view text) {
  for (const auto scheme : kPostgresqlSchemes) {
    if (text.starts_with(scheme)) return true;
  }
  return false;
}

// Percent-encodes everything but unreserved characters, so any password fits in a query value.
std::string percentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: isalnum is undefined for negative values, and the shift below must
  // give an index from 0 to 15. For example '@' is 0x40 and becomes "%40".
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<DatabaseUrl> parseDatabaseUrl(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (isPostgresql(text)) return DatabaseUrl{DatabaseKind::Postgresql, std::string(text)};
  if (text.starts_with("sqlite:")) {
    std::string_view path = text.substr(7);
    // sqlite:///var/lib/x.db names the absolute path /var/lib/x.db.
    if (path.starts_with("//")) path.remove_prefix(2);
    if (path.empty()) return std::nullopt;
    return DatabaseUrl{DatabaseKind::Sqlite, std::string(path)};
  }
  // Any other scheme is a mistake, not a file name.
  if (text.find("://") != std::string_view::npos) return std::nullopt;
  return DatabaseUrl{DatabaseKind::Sqlite, std::string(text)};
}

std::string redactedDatabaseUrl(std::string_view text) {
  std::string out(text);
  if (!isPostgresql(text)) return out;
  // user:password@ in the authority.
  const auto authority = out.find("://") + 3;
  const auto end = out.find_first_of("/?", authority);
  // The last '@' before the path or query ends the user part, so a raw '@' inside the password is
  // masked too.
  const auto at = out.rfind('@', end == std::string::npos ? out.size() : end);
  if (at != std::string::npos && at >= authority) {
    const auto colon = out.find(':', authority);
    // The colon must come before the '@', or the port in "ann@db:5432" would be taken for a
    // password. "ann:pw@db" becomes "ann:***@db".
    if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
  }
  // password=… among the parameters.
  for (auto found = out.find("password="); found != std::string::npos;
       found = out.find("password=", found + 1)) {
    // Only a match right after '?' or '&' starts a parameter.
    if (found == 0 || (out[found - 1] != '?' && out[found - 1] != '&')) continue;
    const auto value = found + 9;
    const auto stop = out.find('&', value);
    out.replace(value, (stop == std::string::npos ? out.size() : stop) - value, "***");
  }
  return out;
}

std::string withPassword(std::string_view uri, std::string_view password) {
  std::string out(uri);
  out += out.find('?') == std::string::npos ? '?' : '&';
  out += "password=" + percentEncoded(password);
  return out;
}

std::string withDefaultParameter(std::string_view uri, std::string_view key,
                                 std::string_view value) {
  const auto query = uri.find('?');
  if (query != std::string_view::npos) {
    std::string_view rest = uri.substr(query + 1);
    while (!rest.empty()) {
      const auto amp = rest.find('&');
      const auto parameter = rest.substr(0, amp);
      // The size test keeps the index below in range, and the '=' stops key "connect" from
      // matching "connect_timeout=5". An empty value still counts as set.
      if (parameter.size() > key.size() && parameter.starts_with(key) &&
          parameter[key.size()] == '=') {
        return std::string(uri);
      }
      rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    }
  }
  std::string out(uri);
  out += query == std::string_view::npos ? '?' : '&';
  out += key;
  out += '=';
  out += percentEncoded(value);
  return out;
}

}  // namespace vorenta::server
