/*
 * Reads whole tables out of an SQLite database image in memory, without the SQLite library.
 * Opening checks the file header and sets the page sizes that later reads depend on. A table is
 * then looked up by name in the schema tree rooted at page 1, which gives its root page and its
 * CREATE TABLE text. Walking the tree from that root collects the rows: each cell's payload is
 * gathered, through overflow pages if need be, and decoded into values. The CREATE TABLE text
 * supplies the column names and whatever the stored records leave out. Damage met on the way makes
 * the whole lookup return none, not a partial table.
 */
#include "vorenta/import/sqlite_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vorenta/json.hpp"

namespace vorenta {
namespace {

// The length is given because the closing zero byte belongs to the signature; built from the
// pointer alone, the view would stop before it.
constexpr std::string_view kMagic{"SQLite format 3\0", 16};
// 16 MiB for one record. A larger one fails the read of its table; it is not cut short.
constexpr std::uint64_t kMaxPayload = std::uint64_t{16} << 20;
constexpr std::size_t kMaxRows = 2'000'000;

// B-tree page kinds.
constexpr unsigned char kInteriorTable = 0x05;
constexpr unsigned char kLeafTable = 0x0D;

// Does no bounds check: the caller makes sure that `length` bytes, at most 4, exist from `at` on.
// The bytes 10 00 (hex) give 4096.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, std::size_t length) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

/// SQLite's variable-length integer at `at` (1 to 9 bytes); none when it runs past the end.
std::optional<std::uint64_t> readVarint(std::string_view bytes, std::size_t& at) {
  // Each byte gives seven bits, high ones first, and its top bit says that more follow: 81 48
  // (hex) is 1 * 128 + 72 = 200. `at` ends just past the number, so calls can follow one another.
  std::uint64_t value = 0;
  for (int i = 0; i < 9; ++i) {
    if (at >= bytes.size()) return std::nullopt;
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    // The ninth byte gives all eight of its bits: 8 * 7 + 8 makes the full 64.
    if (i == 8) return (value << 8) | byte;
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) return value;
  }
  return value;
}

// Changes ASCII letters only and keeps the length, so a position found in the lowered copy is also
// valid in the original text.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

/// A record: its header of serial types, then the values.
std::optional<std::vector<SqliteValue>> readRecord(std::string_view record) {
  std::size_t at = 0;
  const auto headerSize = readVarint(record, at);
  // The header size counts its own varint, so a size smaller than what was just read is malformed.
  if (!headerSize || *headerSize > record.size() || *headerSize < at) return std::nullopt;
  std::vector<std::uint64_t> types;
  while (at < *headerSize) {
    const auto type = readVarint(record, at);
    // A type that runs over the header's end would take its bytes from the values.
    if (!type || at > *headerSize) return std::nullopt;
    types.push_back(*type);
  }
  std::vector<SqliteValue> values;
  std::size_t body = *headerSize;
  for (const std::uint64_t type : types) {
    // Indexed by serial type: types 5 and 6 jump to 6 and 8 bytes.
    static constexpr std::size_t kIntegerSizes[] = {0, 1, 2, 3, 4, 6, 8};
    if (type == 0) {
      values.emplace_back(std::monostate{});
    } else if (type <= 6) {
      const std::size_t size = kIntegerSizes[type];
      if (body + size > record.size()) return std::nullopt;
      std::uint64_t bits = 0;
      for (std::size_t i = 0; i < size; ++i) {
        bits = (bits << 8) | static_cast<unsigned char>(record[body + i]);
      }
      // Sign-extend from the stored width.
      const unsigned shift = static_cast<unsigned>(64 - 8 * size);
      // Moves the stored sign bit up to bit 63, then shifts back with the sign: one byte FF has
      // shift 56 and becomes -1, not 255.
      values.emplace_back(static_cast<std::int64_t>(bits << shift) >> shift);
      body += size;
    } else if (type == 7) {
      if (body + 8 > record.size()) return std::nullopt;
      std::uint64_t bits = 0;
      for (std::size_t i = 0; i < 8; ++i) {
        bits = (bits << 8) | static_cast<unsigned char>(record[body + i]);
      }
      double number = 0;
      // The bits are already in order as a 64-bit number, so copying them gives the IEEE 754
      // double whatever the machine's byte order.
      std::memcpy(&number, &bits, sizeof number);
      values.emplace_back(number);
      body += 8;
    } else if (type == 8 || type == 9) {
      // The constants 0 and 1 live in the type itself and take no bytes from the body.
      values.emplace_back(static_cast<std::int64_t>(type - 8));
    } else if (type >= 12) {
      // Even types are blobs and odd ones text; both come out as strings. Type 23 is a text of (23
      // - 12) / 2 = 5 bytes.
      const std::uint64_t size = (type - 12) / 2;
      // Compared by subtraction because a huge `size` could wrap a sum. `body` never passes the
      // record's end, so the difference cannot wrap either.
      if (size > record.size() - body) return std::nullopt;
      values.emplace_back(std::string(record.substr(body, static_cast<std::size_t>(size))));
      body += static_cast<std::size_t>(size);
    } else {
      return std::nullopt;  // 10 and 11 are reserved
    }
  }
  return values;
}

/// The column definitions between the outer parentheses of CREATE TABLE, split at top-level
/// commas (quotes and nested parentheses respected).
std::vector<std::string_view> columnDefinitions(std::string_view sql) {
  std::vector<std::string_view> out;
  const auto open = sql.find('(');
  if (open == std::string_view::npos) return out;
  int depth = 0;
  char quote = 0;
  std::size_t start = open + 1;
  for (std::size_t i = open + 1; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote != 0) {
      // A doubled quote closes here and opens again at the next character, so it needs no case of
      // its own.
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if ((c == ',' || c == ')') && depth == 0) {
      // For "(a INTEGER, b DECIMAL(5,2))" the pieces are "a INTEGER" and " b DECIMAL(5,2)": the
      // inner comma is at depth 1, and the leading space is left for the caller to trim.
      out.push_back(sql.substr(start, i - start));
      start = i + 1;
      if (c == ')') break;
    }
  }
  return out;
}

struct Column {
  std::string name;
  // SQLite keeps the value of an INTEGER PRIMARY KEY column as the row id and stores NULL in the
  // record, so such a column must be filled from the row id.
  bool rowidAlias = false;
  /// What a row older than the column reads: ALTER TABLE … ADD COLUMN leaves the rows stored
  /// before it short, and SQLite answers them with the column's default.
  SqliteValue fallback;
};

/// Where the word (lower case) starts in `text` outside quotes, standing alone; npos for none.
std::size_t findWord(std::string_view text, std::string_view word) {
  // `text` must already be lowered: the word-boundary test knows only lower-case letters, digits
  // and the underscore.
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      quote = c;
      continue;
    }
    if (c == '[') {
      quote = ']';
      continue;
    }
    const auto isWordChar = [](char ch) {
      return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    };
    if (text.compare(i, word.size(), word) == 0 && (i == 0 || !isWordChar(text[i - 1])) &&
        (i + word.size() == text.size() || !isWordChar(text[i + word.size()]))) {
      return i;
    }
  }
  return std::string_view::npos;
}

/// The literal after DEFAULT in a column definition: a number, a quoted text (SQLite reads a
/// double-quoted one as text there too), NULL, TRUE or FALSE. An expression in parentheses, or
/// anything else, reads as NULL.
SqliteValue defaultOf(std::string_view definition) {
  const std::string lower = lowered(definition);
  const std::size_t word = findWord(lower, "default");
  if (word == std::string::npos) return std::monostate{};
  // Found in the lowered copy but cut from the original, so a quoted default keeps its capitals. 7
  // is the length of "default".
  std::string_view rest = definition.substr(word + 7);
  const auto start = rest.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::monostate{};
  rest.remove_prefix(start);
  if (rest[0] == '\'' || rest[0] == '"') {
    std::string text;
    for (std::size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] != rest[0]) {
        text.push_back(rest[i]);
      } else if (i + 1 < rest.size() && rest[i + 1] == rest[0]) {
        // The extra step passes the second quote: 'it''s' reads as it's.
        text.push_back(rest[i++]);  // a doubled quote stands for one
      } else {
        return text;
      }
    }
    return std::monostate{};
  }
  const std::string token = lowered(rest.substr(0, rest.find_first_of(" \t\r\n,")));
  if (token == "true") return std::int64_t{1};
  if (token == "false") return std::int64_t{0};
  const bool hasSign = !token.empty() && (token[0] == '-' || token[0] == '+');
  const bool negative = hasSign && token[0] == '-';
  const std::string_view digits = std::string_view(token).substr(hasSign ? 1 : 0);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    // Not a whole number: a real, or nothing this reader needs.
    if (const auto real = readJsonNumber(token)) return *real;
    return std::monostate{};
  }
  std::int64_t whole = 0;
  for (const char digit : digits) {
    // Tests before multiplying, so `whole` cannot overflow; a number beyond INT64_MAX reads as
    // NULL.
    if (whole > (INT64_MAX - (digit - '0')) / 10) return std::monostate{};
    whole = whole * 10 + (digit - '0');
  }
  return negative ? -whole : whole;
}

// The order of the result matters: a column's index here is the index of its value in a record.
// Table constraints must therefore be left out, or the values after them would shift.
std::vector<Column> columnsOf(std::string_view sql) {
  std::vector<Column> columns;
  for (std::string_view definition : columnDefinitions(sql)) {
    const auto first = definition.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) continue;
    definition.remove_prefix(first);
    std::string name;
    std::size_t after = 0;
    if (definition[0] == '"' || definition[0] == '`' || definition[0] == '[') {
      const char close = definition[0] == '[' ? ']' : definition[0];
      after = definition.find(close, 1);
      if (after == std::string_view::npos) continue;
      name = std::string(definition.substr(1, after - 1));
      ++after;
    } else {
      // A column may have no type, in which case the search finds nothing and the name runs to the
      // definition's end.
      after = std::min(definition.find_first_of(" \t\r\n"), definition.size());
      name = std::string(definition.substr(0, after));
      // Tested for unquoted names only: a column named "check" in quotes is still a column.
      const std::string word = lowered(name);
      if (word == "constraint" || word == "primary" || word == "unique" || word == "check" ||
          word == "foreign") {
        continue;  // a table constraint, not a column
      }
    }
    const std::string rest = lowered(definition.substr(after));
    const auto type = rest.find_first_not_of(" \t\r\n");
    // INT PRIMARY KEY does not alias the row id in SQLite; the type has to be spelled INTEGER.
    const bool integerType = type != std::string::npos && rest.compare(type, 7, "integer") == 0;
    columns.push_back({name, integerType && rest.find("primary key") != std::string::npos,
                       defaultOf(definition.substr(after))});
  }
  return columns;
}

}  // namespace

std::optional<SqliteFile> SqliteFile::open(std::string_view bytes) {
  // The header is 100 bytes long; the fixed offsets read below and in userVersion() rely on this
  // check.
  if (bytes.size() < 100 || bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  SqliteFile file(bytes);
  const std::uint32_t size = bigEndian(bytes, 16, 2);
  // 65536 does not fit the two-byte field, so the format writes it as 1.
  file.pageSize_ = size == 1 ? 65536 : size;
  // A power of two from 512 to 65536.
  if (file.pageSize_ < 512 || (file.pageSize_ & (file.pageSize_ - 1)) != 0) return std::nullopt;
  const auto reserved = static_cast<unsigned char>(bytes[20]);
  // The format's minimum of 480 usable bytes also keeps the subtractions in payload() from going
  // below zero.
  if (file.pageSize_ - reserved < 480) return std::nullopt;
  file.usableSize_ = file.pageSize_ - reserved;
  if (bigEndian(bytes, 56, 4) > 1) return std::nullopt;  // UTF-16 text
  return file;
}

std::int64_t SqliteFile::userVersion() const {
  // A signed 32-bit number at offset 60 of the header.
  return static_cast<std::int32_t>(bigEndian(bytes_, 60, 4));
}

std::string_view SqliteFile::page(std::uint32_t number) const {
  // Pages count from 1. Zero, or a page not wholly inside the file, gives an empty view, which
  // callers treat as failure.
  if (number == 0) return {};
  const std::size_t start = static_cast<std::size_t>(number - 1) * pageSize_;
  if (start + pageSize_ > bytes_.size()) return {};
  return bytes_.substr(start, pageSize_);
}

std::optional<std::string> SqliteFile::payload(std::size_t cell, std::uint32_t pageNumber,
                                               std::uint64_t size) const {
  const std::string_view here = page(pageNumber);
  // Checked before anything is allocated, since `size` comes straight from the file.
  if (size > kMaxPayload) return std::nullopt;
  // How much of the payload stays on the page; the rest runs through overflow pages.
  const std::size_t usable = usableSize_;
  const std::size_t maxLocal = usable - 35;
  const std::size_t minLocal = ((usable - 12) * 32 / 255) - 23;
  std::size_t local = static_cast<std::size_t>(size);
  if (size > maxLocal) {
    // Chosen so that the last overflow page is full if the page has room. With 4096 usable bytes
    // the limits are 489 and 4061: 5000 bytes keep 489 + 4511 % 4092 = 908 here and fill one
    // overflow page with 4092. For 4100 bytes the sum is 4100, over the limit, so 489 stay.
    const std::size_t k = minLocal + static_cast<std::size_t>((size - minLocal) % (usable - 4));
    local = k <= maxLocal ? k : minLocal;
  }
  if (cell + local > usable) return std::nullopt;
  std::string out(here.substr(cell, local));
  if (local == size) return out;
  if (cell + local + 4 > usable) return std::nullopt;
  // The number of the first overflow page follows directly after the local bytes.
  std::uint32_t next = bigEndian(here, cell + local, 4);
  std::size_t pagesLeft = pageCount();  // a loop in the chain ends here
  while (out.size() < size) {
    const std::string_view overflow = page(next);
    if (overflow.empty() || pagesLeft-- == 0) return std::nullopt;
    // An overflow page starts with the four-byte number of the next one, which leaves usable - 4
    // bytes for data; the last page may be only partly used.
    const std::size_t take = std::min<std::size_t>(usable - 4, size - out.size());
    out.append(overflow.substr(4, take));
    next = bigEndian(overflow, 0, 4);
  }
  return out;
}

bool SqliteFile::walkTable(std::uint32_t number, std::size_t& pagesLeft,
                           std::vector<SqliteRow>& out) const {
  // Goes depth first, left to right, so rows arrive in the order of the tree. `pagesLeft` is
  // shared by the whole recursion and starts at the file's page count, so a tree that loops back
  // on itself runs out and fails. After a failure `out` may hold some rows; callers drop them.
  const std::string_view here = page(number);
  if (here.empty() || pagesLeft == 0) return false;
  --pagesLeft;
  // Page 1 begins with the file header, so its tree header comes 100 bytes later; cell offsets
  // still count from the start of the page.
  const std::size_t header = number == 1 ? 100 : 0;
  const auto kind = static_cast<unsigned char>(here[header]);
  if (kind != kLeafTable && kind != kInteriorTable) return false;
  const std::size_t cells = bigEndian(here, header + 3, 2);
  // An interior page's header has four more bytes, for its right-most child.
  const std::size_t pointers = header + (kind == kLeafTable ? 8 : 12);
  if (pointers + 2 * cells > usableSize_) return false;
  for (std::size_t i = 0; i < cells; ++i) {
    std::size_t at = bigEndian(here, pointers + 2 * i, 2);
    if (at >= usableSize_) return false;
    if (kind == kInteriorTable) {
      // An interior cell starts with its child's page number; the key after it is not needed for a
      // full walk.
      if (at + 4 > usableSize_ || !walkTable(bigEndian(here, at, 4), pagesLeft, out)) return false;
      continue;
    }
    const std::string_view cellBytes = here.substr(0, usableSize_);
    // The payload size comes before the row id, and each read moves `at`, so these two calls must
    // keep their order; `at` then points at the payload.
    const auto size = readVarint(cellBytes, at);
    const auto rowid = readVarint(cellBytes, at);
    if (!size || !rowid) return false;
    const auto record = payload(at, number, *size);
    const auto values = record ? readRecord(*record) : std::nullopt;
    if (!values || out.size() == kMaxRows) return false;
    out.push_back({static_cast<std::int64_t>(*rowid), *values});
  }
  // The right-most child has no cell of its own and holds the largest row ids, so it comes last.
  if (kind == kInteriorTable) return walkTable(bigEndian(here, header + 8, 4), pagesLeft, out);
  return true;
}

std::optional<SqliteFile::TableInfo> SqliteFile::findTable(std::string_view name) const {
  std::vector<SqliteRow> schema;
  std::size_t pagesLeft = pageCount();
  if (!walkTable(1, pagesLeft, schema)) return std::nullopt;
  const std::string wanted = lowered(name);
  for (const SqliteRow& row : schema) {
    // type, name, tbl_name, rootpage, sql
    if (row.values.size() < 5) continue;
    const auto* type = std::get_if<std::string>(&row.values[0]);
    const auto* tableName = std::get_if<std::string>(&row.values[1]);
    const auto* root = std::get_if<std::int64_t>(&row.values[3]);
    const auto* sql = std::get_if<std::string>(&row.values[4]);
    // Entries whose fields have other types, such as automatic indexes with a NULL sql, are passed
    // over. The range test makes the cast to a 32-bit page number exact.
    if (type && *type == "table" && tableName && lowered(*tableName) == wanted && root && sql &&
        *root > 0 && *root <= 0xFFFFFFFF) {
      return TableInfo{static_cast<std::uint32_t>(*root), *sql};
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> SqliteFile::columns(std::string_view table) const {
  const auto info = findTable(table);
  if (!info) return std::nullopt;
  std::vector<std::string> names;
  for (const Column& column : columnsOf(info->sql)) names.push_back(column.name);
  return names;
}

std::optional<std::vector<SqliteRow>> SqliteFile::rows(std::string_view table) const {
  const auto info = findTable(table);
  if (!info) return std::nullopt;
  std::vector<SqliteRow> rows;
  // A fresh budget: the schema walk in findTable() used its own.
  std::size_t pagesLeft = pageCount();
  if (!walkTable(info->rootPage, pagesLeft, rows)) return std::nullopt;
  const std::vector<Column> columns = columnsOf(info->sql);
  for (SqliteRow& row : rows) {
    const std::size_t stored = row.values.size();
    // Only ever grows a row. With 12 columns declared and 10 values stored, columns 10 and 11,
    // counting from 0, take their defaults below.
    row.values.resize(std::max(stored, columns.size()));
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].rowidAlias) {
        row.values[c] = row.rowid;
      } else if (c >= stored) {
        row.values[c] = columns[c].fallback;
      }
    }
  }
  return rows;
}

}  // namespace vorenta
