// Reading the rows of a table straight from the bytes of a SQLite database file (format 3), for
// imports of other trackers' backups. Read-only and self-contained: the engine runs in the web
// page too, where no SQLite library is at hand, and an import only walks one or two tables.
// Every page number, offset and length is checked against the file, so a damaged or hostile
// file gives "none", never a crash or an endless walk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorenta {

/// A stored value: NULL, an integer, a real, or text (blobs are read as their bytes).
using SqliteValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct SqliteRow {
  std::int64_t rowid = 0;
  std::vector<SqliteValue> values;  ///< in the table's column order; missing trailing ones NULL
};

/// Reads a file's bytes in place: they must outlive the reader.
class SqliteFile {
 public:
  /// None unless the bytes start with SQLite's header, use a valid page size and UTF-8 text.
  static std::optional<SqliteFile> open(std::string_view bytes);

  /// The names of a table's columns, in order, from its CREATE TABLE statement (the name
  /// matched without regard to case); none when there is no such table.
  std::optional<std::vector<std::string>> columns(std::string_view table) const;

  /// Every row of the table in rowid order; none when the table is missing or damaged. An
  /// INTEGER PRIMARY KEY column reads as the rowid it stands for; a column added after a row
  /// was stored reads as its declared default, as SQLite answers it.
  std::optional<std::vector<SqliteRow>> rows(std::string_view table) const;

  /// The number an application keeps in the header's "user version" (PRAGMA user_version):
  /// Android's database helper writes its schema version there; 0 when nothing was set.
  std::int64_t userVersion() const;

 private:
  explicit SqliteFile(std::string_view bytes) : bytes_(bytes) {}

  struct TableInfo {
    std::uint32_t rootPage = 0;
    std::string sql;
  };
  std::optional<TableInfo> findTable(std::string_view name) const;
  /// Appends the rows under a b-tree page; `pagesLeft` bounds the walk (a page met twice in a
  /// damaged file would otherwise be walked again and again).
  bool walkTable(std::uint32_t page, std::size_t& pagesLeft, std::vector<SqliteRow>& out) const;
  /// A cell's payload starting at `cell` on page `pageNumber`, with its overflow pages.
  std::optional<std::string> payload(std::size_t cell, std::uint32_t pageNumber,
                                     std::uint64_t size) const;
  std::string_view page(std::uint32_t number) const;
  std::size_t pageCount() const { return bytes_.size() / pageSize_; }

  std::string_view bytes_;
  std::size_t pageSize_ = 0;
  std::size_t usableSize_ = 0;
};

}  // namespace vorenta
