// How the web engine paints, chosen once at start from what the machine has. Platform-free.
#pragma once

#include <string>

namespace vorenta::host {

/// Whether the kernel's folder of graphics devices (/dev/dri) holds a render node ("renderD…"),
/// through which GL can draw on a GPU. Without one, GL is Mesa's software rasteriser.
bool hasRenderNode(const std::string& deviceFolder);

}  // namespace vorenta::host
