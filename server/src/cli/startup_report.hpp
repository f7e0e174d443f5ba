// What the server is about to do with its settings, said once for both audiences: the server
// writes it to standard error as it starts, `--check-config` prints it before a restart. Both
// take every decision here (test mode, loopback, warnings), so the check cannot tell an operator
// something the server then does otherwise.
#pragma once

#include <string>
#include <vector>

#include "cli/config.hpp"

namespace vorenta::server {

struct StartupReport {
  /// What the server does, e.g. "run in TEST MODE: …", "sign people in through VK, …".
  std::vector<std::string> actions;
  /// What an operator should fix or know to be wrong on a real server.
  std::vector<std::string> warnings;
};

/// Without an SMS gateway the server sends no codes but hands each back as testCode; readConfig
/// has already refused that where others can reach the server, unless told so.
bool runsInTestMode(const Config& config);

/// The report for settings readConfig accepted. Secrets are never part of it.
StartupReport describeStartup(const Config& config);

}  // namespace vorenta::server
