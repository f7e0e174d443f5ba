// A request and an answer as the transport hands them over: plain data, no library types, so
// the routes and their tests never see how the bytes travel.
#pragma once

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorenta::server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// Case-insensitive, as header names are; the first match.
inline std::optional<std::string_view> findHeader(const HeaderList& headers,
                                                  std::string_view name) {
  const auto same = [name](std::string_view other) {
    if (other.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(name[i])) !=
          std::tolower(static_cast<unsigned char>(other[i]))) {
        return false;
      }
    }
    return true;
  };
  for (const auto& [key, value] : headers) {
    if (same(key)) return std::string_view(value);
  }
  return std::nullopt;
}

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  HeaderList headers;
  std::string body;  // empty until the body is read
  std::string remoteAddress;

  /// The target without its query.
  std::string_view path() const {
    const std::string_view all = target;
    return all.substr(0, all.find('?'));
  }
  std::optional<std::string_view> header(std::string_view name) const {
    return findHeader(headers, name);
  }
};

/// An answer's body in three pieces laid end to end: the middle one is shared, so a large kept
/// document goes to the socket from where it is kept instead of being copied into each answer.
struct AnswerBody {
  std::string before;
  std::shared_ptr<const std::string> shared;  // may be null
  std::string after;

  std::size_t size() const { return before.size() + (shared ? shared->size() : 0) + after.size(); }
  std::string text() const { return shared ? before + *shared + after : before; }
};

struct HttpAnswer {
  int status = 200;
  HeaderList headers;
  AnswerBody body;

  void setHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
  std::optional<std::string_view> header(std::string_view name) const {
    return findHeader(headers, name);
  }
};

}  // namespace vorenta::server
