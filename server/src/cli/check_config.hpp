// `vorenta-server --check-config`: the settings read exactly as the server reads them, then
// checked against the machine (addresses, TLS files, the SMS gateway, the database's schema)
// without starting anything, for use before a restart.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/config.hpp"

namespace vorenta::server {

inline constexpr std::string_view kCheckConfigFlag = "--check-config";

/// Checks the settings in `args` (which may still hold kCheckConfigFlag and an --env-file) and
/// `processEnvironment`.
/// Writes what the server would do to `out` and each problem, naming its setting, to `errors`.
/// Gives the exit status: 0 when the server would start, 2 otherwise.
int checkConfig(const std::vector<std::string>& args, const Environment& processEnvironment,
                std::ostream& out, std::ostream& errors);

}  // namespace vorenta::server
