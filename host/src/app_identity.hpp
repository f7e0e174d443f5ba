// Names that are fixed for the life of the product.
#pragma once

#include <string_view>

namespace vorenta::host {

// The private origin of the interface. Local storage (the user's whole document) belongs to this
// origin and the sync server allows exactly it, so these values never change once released.
inline constexpr std::string_view kAppScheme = "vorenta";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "vorenta://app";

// The application identifier: desktop notifications, the desktop entry and the window class are
// attributed to it. Never changes between releases.
inline constexpr std::string_view kApplicationId = "ru.vorenta.Vorenta";

inline constexpr std::string_view kProductName = "Vorenta";
inline constexpr std::string_view kVersion = "1.0.0";

}  // namespace vorenta::host
