// The platform backend: everything that knows the toolkit and the web engine sits behind these
// functions. Today one file implements them with GTK 3 and WebKitGTK (platform_gtk.cpp); another
// system gets a file of its own beside it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "host_config.hpp"

namespace vorenta::host::platform {

/// Runs `work` on a new thread with a stack of `stackBytes` and waits for it to end. False when
/// such a thread cannot be created.
bool runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work);

/// Opens the window of `config`, loads its start page and runs the native event loop until the
/// window is closed. Returns the description of the error when the shell cannot start or fails
/// while running.
std::optional<std::string> runShell(const HostConfig& config);

}  // namespace vorenta::host::platform
