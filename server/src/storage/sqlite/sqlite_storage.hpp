// The storage on one SQLite file, for a server that is the file's only writer.
#pragma once

#include <memory>
#include <string>

#include "storage/storage.hpp"

namespace vorenta::server {

/// Opens (creating when needed) and migrates an SQLite database; `readers` connections serve
/// reads beside the one writer. Each call ends within `timeout` (the setting's default), its
/// waits for the writer, a reader and the file's lock included.
std::unique_ptr<Storage> openSqliteStorage(const std::string& path, int readers,
                                           Millis timeout = 5 * kSecond);

}  // namespace vorenta::server
