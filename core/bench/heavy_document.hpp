// The heavy document of the benchmarks: 30 habits with five years of daily entries and a note on
// about one day in twenty.
#pragma once

#include <cstdint>
#include <string>

#include "vorenta/days.hpp"

namespace vorenta::bench {

inline constexpr int kHeavyHabits = 30;
inline constexpr int kHeavyYears = 5;

std::string heavyDocumentJson(Day today, std::uint64_t seed = 42);

}  // namespace vorenta::bench
