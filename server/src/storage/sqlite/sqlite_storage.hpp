// The storage on one SQLite file, for a server that is the file's only writer.
#pragma once

#include <memory>
#include <string>

#include "storage/storage.hpp"

namespace vorenta::server {

/// Opens (creating when needed) and migrates an SQLite database; `readers` connections serve
/// reads beside the one writer.
std::unique_ptr<Storage> openSqliteStorage(const std::string& path, int readers);

}  // namespace vorenta::server
