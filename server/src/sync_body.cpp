#include "sync_body.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "vorenta/json.hpp"

namespace vorenta::server {

namespace {

// Read as plain bytes: the encoding is checked by the parser, and a byte-order mark is refused.
using Stream = rapidjson::MemoryStream;

// Not kParseFullPrecisionFlag: RapidJSON 1.1 shifts by an undefined amount in that mode for
// numbers like 0e64. Only the stamp is read as a number, and the document is kept as text.
constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

// The document sits one level below the body, and must stay within what the engine parses.
constexpr int kMaxBodyDepth = kMaxJsonDepth + 1;

enum class TopMember { Other, Data, Stamp };
enum class DocumentMember { Other, Version, Habits, Entries };

// Follows the parse events and remembers where `data` starts and ends, whether it passes the
// document checks, and the stamp. Later duplicate members win, as with JSON.parse.
class Locator : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Locator> {
 public:
  explicit Locator(const Stream& stream) : stream_(stream) {}

  bool Null() { return scalar(std::nullopt); }
  bool Bool(bool) { return scalar(std::nullopt); }
  bool Int(int n) { return scalar(static_cast<double>(n)); }
  bool Uint(unsigned n) { return scalar(static_cast<double>(n)); }
  bool Int64(std::int64_t n) { return scalar(static_cast<double>(n)); }
  bool Uint64(std::uint64_t n) { return scalar(static_cast<double>(n)); }
  bool Double(double n) { return scalar(n); }
  bool String(const char*, rapidjson::SizeType, bool) { return scalar(std::nullopt); }

  bool StartObject() { return open(true); }
  bool StartArray() { return open(false); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view name(text, length);
    if (depth_ == 1) {
      top_ = name == "data"        ? TopMember::Data
             : name == "updatedAt" ? TopMember::Stamp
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

 private:
  enum class Kind { Number, Object, Array, Other };

  // A value begins at the current depth.
  void begin(Kind kind, std::optional<double> number) {
    if (depth_ == 0) {
      rootIsObject_ = kind == Kind::Object;
    } else if (depth_ == 1 && top_ == TopMember::Data) {
      dataIsObject_ = kind == Kind::Object;
    } else if (depth_ == 1 && top_ == TopMember::Stamp) {
      stamp_ = number;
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

  bool scalar(std::optional<double> number) {
    begin(number ? Kind::Number : Kind::Other, number);
    if (depth_ == 1 && top_ == TopMember::Data) dataEnd_ = stream_.Tell();
    return true;
  }

  bool open(bool object) {
    begin(object ? Kind::Object : Kind::Array, std::nullopt);
    return ++depth_ <= kMaxBodyDepth;
  }

  bool close() {
    --depth_;
    // The reader reports the end of a container before it takes the closing bracket.
    if (depth_ == 1 && top_ == TopMember::Data) dataEnd_ = stream_.Tell() + 1;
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

  // The slice from the end of the "data" key runs over the colon and any white space.
  std::size_t start = locator.dataKeyEnd();
  while (start < body.size() && (isJsonSpace(body[start]) || body[start] == ':')) ++start;
  return SyncPush{body.substr(start, locator.dataEnd() - start), *stamp};
}

}  // namespace vorenta::server
