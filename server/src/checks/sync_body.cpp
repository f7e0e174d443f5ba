#include "checks/sync_body.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "vorenta/json.hpp"

namespace vorenta::server {

namespace {

// Read as plain bytes; a byte-order mark is refused. The encoding is checked as the engine checks
// it, string by string once escapes are decoded (Key and String below): outside strings any
// byte that is not ASCII breaks the grammar anyway, and an escape can decode to a lone surrogate
// that checking the input's bytes would not see. The reader's own check of every byte would
// only repeat that, at a third of the whole pass.
using Stream = rapidjson::MemoryStream;

// Numbers arrive as their text and are read by the engine's own number reader, so a copy the
// server takes is one the engine takes: nothing beyond the double range.
constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag;

// A whole number of up to this many digits is always within the double range, so most numbers
// of a document need no conversion: only the version and the stamp are ever read.
constexpr std::size_t kShortInteger = 18;

// The document sits one level below the body, and must stay within what the engine parses.
constexpr int kMaxBodyDepth = kMaxJsonDepth + 1;

enum class TopMember { Other, Data, Stamp, Base };
enum class DocumentMember { Other, Version, Habits, Entries };

// Follows the parse events and remembers where `data` starts and ends, whether it passes the
// document checks, and the stamp. Later duplicate members win, as with JSON.parse.
class Locator : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Locator> {
 public:
  explicit Locator(const Stream& stream) : stream_(stream) {}

  bool Null() { return scalar(Kind::Null); }
  bool Bool(bool) { return scalar(Kind::Other); }
  // Every number comes here, as its text (kParseNumbersAsStringsFlag).
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view token(text, length);
    if (!wantsValue() && isShortInteger(token)) return scalar(Kind::Number);
    const auto number = readJsonNumber(token);
    return number && scalar(Kind::Number, *number);
  }
  // An escape can decode to a lone surrogate, and a string's raw bytes are not checked by the
  // reader: the engine refuses both as text that is not UTF-8.
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return vorenta::isValidUtf8({text, length}) && scalar(Kind::Other);
  }

  bool StartObject() { return open(true); }
  bool StartArray() { return open(false); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view name(text, length);
    if (!vorenta::isValidUtf8(name)) return false;
    if (depth_ == 1) {
      top_ = name == "data"            ? TopMember::Data
             : name == "updatedAt"     ? TopMember::Stamp
             : name == "baseUpdatedAt" ? TopMember::Base
                                       : TopMember::Other;
      if (top_ == TopMember::Data) {
        dataKeyEnd_ = stream_.Tell();
        dataIsObject_ = versionOk_ = habitsOk_ = entriesOk_ = false;
      }
    } else if (depth_ == 2 && top_ == TopMember::Data && dataIsObject_) {
      member_ = name == "version"   ? DocumentMember::Version
                : name == "habits"  ? DocumentMember::Habits
                : name == "entries" ? DocumentMember::Entries
                                    : DocumentMember::Other;
    }
    return true;
  }

  bool rootIsObject() const { return rootIsObject_; }
  bool documentOk() const {
    return dataEnd_ > 0 && dataIsObject_ && versionOk_ && habitsOk_ && entriesOk_;
  }
  std::size_t dataKeyEnd() const { return dataKeyEnd_; }
  std::size_t dataEnd() const { return dataEnd_; }
  std::optional<double> stamp() const { return stamp_; }
  /// The base as sent: none when absent or null, a number, or a fault for anything else.
  bool baseOk() const { return !baseGiven_ || baseIsNull_ || baseStamp_.has_value(); }
  std::optional<double> baseStamp() const { return baseIsNull_ ? std::nullopt : baseStamp_; }

 private:
  enum class Kind { Number, Object, Array, Null, Other };

  // Whether the value about to begin is one whose number is read: a stamp or the version.
  bool wantsValue() const {
    return (depth_ == 1 && (top_ == TopMember::Stamp || top_ == TopMember::Base)) ||
           (depth_ == 2 && top_ == TopMember::Data && dataIsObject_ &&
            member_ == DocumentMember::Version);
  }

  static bool isShortInteger(std::string_view token) {
    if (!token.empty() && token.front() == '-') token.remove_prefix(1);
    return !token.empty() && token.size() <= kShortInteger &&
           token.find_first_not_of("0123456789") == std::string_view::npos;
  }

  // A value begins at the current depth; `number` is set for the numbers wantsValue() names.
  void begin(Kind kind, std::optional<double> number) {
    if (depth_ == 0) {
      rootIsObject_ = kind == Kind::Object;
    } else if (depth_ == 1 && top_ == TopMember::Data) {
      dataIsObject_ = kind == Kind::Object;
    } else if (depth_ == 1 && top_ == TopMember::Stamp) {
      stamp_ = number;
    } else if (depth_ == 1 && top_ == TopMember::Base) {
      // A later duplicate replaces an earlier one, as with JSON.parse.
      baseGiven_ = true;
      baseIsNull_ = kind == Kind::Null;
      baseStamp_ = number;
    } else if (depth_ == 2 && top_ == TopMember::Data && dataIsObject_) {
      switch (member_) {
        case DocumentMember::Version:
          versionOk_ = number && *number == 1;
          break;
        case DocumentMember::Habits:
          habitsOk_ = kind == Kind::Array;
          break;
        case DocumentMember::Entries:
          entriesOk_ = kind == Kind::Object;
          break;
        case DocumentMember::Other:
          break;
      }
    }
  }

  bool scalar(Kind kind, std::optional<double> number = std::nullopt) {
    begin(kind, number);
    if (depth_ == 1 && top_ == TopMember::Data) dataEnd_ = stream_.Tell();
    return true;
  }

  bool open(bool object) {
    begin(object ? Kind::Object : Kind::Array, std::nullopt);
    return ++depth_ <= kMaxBodyDepth;
  }

  bool close() {
    --depth_;
    // The recursive reader reports the end of a container once it has taken the closing bracket.
    if (depth_ == 1 && top_ == TopMember::Data) dataEnd_ = stream_.Tell();
    return true;
  }

  const Stream& stream_;
  int depth_ = 0;
  TopMember top_ = TopMember::Other;
  DocumentMember member_ = DocumentMember::Other;
  bool rootIsObject_ = false;
  bool dataIsObject_ = false;
  bool versionOk_ = false;
  bool habitsOk_ = false;
  bool entriesOk_ = false;
  std::size_t dataKeyEnd_ = 0;
  std::size_t dataEnd_ = 0;
  std::optional<double> stamp_;
  bool baseGiven_ = false;
  bool baseIsNull_ = false;
  std::optional<double> baseStamp_;
};

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::variant<SyncPush, SyncBodyFault> readSyncPush(std::string_view body) {
  // A raw NUL is never valid JSON, but the reader would take it for the end of the input.
  if (body.empty() || std::memchr(body.data(), 0, body.size()) != nullptr) {
    return SyncBodyFault::BadJson;
  }
  Stream stream(body.data(), body.size());
  Locator locator(stream);
  rapidjson::Reader reader;
  if (reader.Parse<kFlags>(stream, locator).IsError()) return SyncBodyFault::BadJson;
  if (!locator.rootIsObject()) return SyncBodyFault::BadRequest;
  if (!locator.documentOk()) return SyncBodyFault::BadDocument;
  const auto stamp = locator.stamp();
  if (!stamp || !std::isfinite(*stamp) || *stamp < 0) return SyncBodyFault::BadStamp;
  const auto base = locator.baseStamp();
  if (!locator.baseOk() || (base && (!std::isfinite(*base) || *base < 0))) {
    return SyncBodyFault::BadStamp;
  }

  // The slice from the end of the "data" key runs over the colon and any white space.
  std::size_t start = locator.dataKeyEnd();
  while (start < body.size() && (isJsonSpace(body[start]) || body[start] == ':')) ++start;
  return SyncPush{body.substr(start, locator.dataEnd() - start), *stamp, base};
}

}  // namespace vorenta::server
