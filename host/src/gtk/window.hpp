// The one window: its web engine with the persistent profile, the web view and the GTK window.
#pragma once

#include <optional>
#include <string>

#include "shell.hpp"

namespace vorenta::host::gtk {

/// Creates the window of `shell.config`, loads its start page and shows it. Returns the
/// description of the error when something cannot be created.
std::optional<std::string> openWindow(Shell& shell);

}  // namespace vorenta::host::gtk
