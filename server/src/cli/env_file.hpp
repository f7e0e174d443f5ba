// Settings files in the form systemd's EnvironmentFile= reads (NAME=VALUE lines, # comments),
// so the operator's commands see the settings the service runs with.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/config.hpp"

namespace vorenta::server {

inline constexpr std::string_view kEnvFileFlag = "--env-file";

/// The variables in `path`. Throws std::runtime_error naming the file and line it cannot read.
std::map<std::string, std::string> readEnvironmentFile(const std::string& path);

/// Takes "--env-file FILE" (or "--env-file=FILE") out of `args`. The environment given back
/// looks in that file first, as the service does, then in `environment`; without the flag it is
/// `environment` itself. Throws as readEnvironmentFile does.
Environment withEnvironmentFile(std::vector<std::string>& args, Environment environment);

}  // namespace vorenta::server
