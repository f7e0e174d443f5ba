// `vorenta-server backup FILE` and `vorenta-server restore FILE`: the SQLite database's copies,
// for the operator. The settings (VORENTA_DATABASE, --database) name the database as for the
// server itself.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/config.hpp"

namespace vorenta::server {

/// True for the first argument of a database command.
bool isDatabaseCommand(std::string_view argument);

/// Runs the command in `commandLine` ("backup" or "restore", the file, then any settings). Reports
/// to `out` and `errors`; gives the exit status: 0 done, 1 failed, 2 a bad command or setting.
int runDatabaseCommand(const std::vector<std::string>& commandLine,
                       const Environment& processEnvironment, std::ostream& out,
                       std::ostream& errors);

/// The commands' part of --help.
std::string databaseCommandsUsage();

}  // namespace vorenta::server
