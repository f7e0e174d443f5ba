// Names of the desktop program that are fixed for the life of the product.
#pragma once

#include <string_view>

#include "vorenta/app_origin.hpp"
#include "vorenta/version.hpp"

namespace vorenta::host {

using vorenta::kAppOrigin;
using vorenta::kAppScheme;
using vorenta::kVersion;

// The application identifier: desktop notifications, the desktop entry, the window class and the
// installed icon are attributed to it. Never changes between releases.
inline constexpr std::string_view kApplicationId = "ru.vorenta.Vorenta";

inline constexpr std::string_view kProductName = "Vorenta";

}  // namespace vorenta::host
