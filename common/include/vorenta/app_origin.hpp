// The desktop program's private origin, shared by the host (which serves it) and the sync server
// (which allows it). Local storage, the user's whole document, belongs to this origin, so these
// values never change once released.
#pragma once

#include <string_view>

namespace vorenta {

inline constexpr std::string_view kAppScheme = "vorenta";
inline constexpr std::string_view kAppOrigin = "vorenta://app";

}  // namespace vorenta
