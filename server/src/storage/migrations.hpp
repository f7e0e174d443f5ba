// The schema changes of each backend, numbered from 1 and applied in order at start. They are
// the .sql files in server/migrations/<backend>/, built into the program; a database records the
// ones it has run in its schema_migrations table. Append only: a released migration never
// changes.
#pragma once

#include <span>
#include <string_view>

namespace vorenta::server {

struct Migration {
  int number = 0;
  std::string_view name;
  std::string_view sql;
};

std::span<const Migration> sqliteMigrations();
std::span<const Migration> postgresqlMigrations();

}  // namespace vorenta::server
