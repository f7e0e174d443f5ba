// Seeded random documents for comparing builds: small histories with the malformed members an
// imported or synchronised document may carry.
#pragma once

#include <cstdint>
#include <string>

#include "vorenta/days.hpp"

namespace vorenta::testing {

/// The document's JSON text; `today` falls inside its histories.
std::string randomDocument(std::uint64_t seed, Day today);

}  // namespace vorenta::testing
