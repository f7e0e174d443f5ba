// Where the data lives, as one setting: "sqlite:PATH" (or a bare file path) for one server on
// one file, "postgresql://…" (libpq's URI form) for servers sharing a PostgreSQL database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorenta::server {

enum class DatabaseKind { Sqlite, Postgresql };

struct DatabaseUrl {
  DatabaseKind kind = DatabaseKind::Sqlite;
  /// The SQLite file, or the PostgreSQL URI as given.
  std::string location;
};

/// None when the text names no database this server can use.
std::optional<DatabaseUrl> parseDatabaseUrl(std::string_view text);

/// The URL with any password in it replaced by "***", for messages and logs.
std::string redactedDatabaseUrl(std::string_view text);

/// A PostgreSQL URI that also carries `password`, for libpq only: never show or log it.
std::string withPassword(std::string_view uri, std::string_view password);

/// A PostgreSQL URI with the parameter `key` set to `value`, unless the URI sets it already.
std::string withDefaultParameter(std::string_view uri, std::string_view key,
                                 std::string_view value);

}  // namespace vorenta::server
