// The notification bridge in WebKitGTK: the injected scripts and the script message handler.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell.hpp"

namespace vorenta::host::gtk {

/// Adds the bridge's scripts to `content` and connects its handler to `shell`. Returns the
/// description of the error when the handler cannot be registered.
std::optional<std::string> installBridge(WebKitUserContentManager* content, Shell& shell);

}  // namespace vorenta::host::gtk
