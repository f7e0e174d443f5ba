// The private origin: a custom URI scheme whose requests the asset table answers.
#pragma once

#include <webkit2/webkit2.h>

#include "host_config.hpp"

namespace vorenta::host::gtk {

/// Registers the app scheme on `context`, served from `config`'s asset table. `config` must
/// outlive the context.
void registerAppScheme(WebKitWebContext* context, const HostConfig& config);

}  // namespace vorenta::host::gtk
