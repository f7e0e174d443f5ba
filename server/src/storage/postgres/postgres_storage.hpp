// The storage on PostgreSQL, for one or more server processes sharing one database.
#pragma once

#include <memory>
#include <string>

#include "storage/storage.hpp"

namespace vorenta::server {

/// Connects to `uri` (libpq's URI form), migrates the database and keeps at most `connections`
/// connections open; each call ends within `timeout`. The URI may carry a password: it is
/// passed to libpq and nowhere else.
std::unique_ptr<Storage> openPostgresqlStorage(const std::string& uri, int connections,
                                               Millis timeout);

}  // namespace vorenta::server
