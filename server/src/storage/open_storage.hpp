// The one place that turns the database setting into a storage backend.
#pragma once

#include <memory>
#include <string>

#include "cli/config.hpp"
#include "storage/storage.hpp"

namespace vorenta::server {

/// Opens and migrates the database `config.database` names; raises std::runtime_error when it
/// cannot. Messages never contain a password.
std::unique_ptr<Storage> openStorage(const Config& config);

/// The database setting as it may be shown: any password replaced by "***".
std::string describeDatabase(const Config& config);

}  // namespace vorenta::server
