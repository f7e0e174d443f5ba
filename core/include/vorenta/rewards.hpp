// Rewards derived from the document: the whale's eight levels.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "vorenta/days.hpp"

namespace vorenta {

struct WhaleLevel {
  std::string_view nameRu;
  std::string_view nameEn;
  double at;  ///< the completion total from which the level holds
};

/// The eight levels in ascending order of threshold.
const std::array<WhaleLevel, 8>& whaleLevels();

struct WhaleLevelInfo {
  int level = 0;  ///< 0 to 7; screens show level + 1
  std::string_view name;
  double current = 0;
  std::optional<double> nextAt;  ///< none at the last level
  double progress = 0;           ///< 0 to 1 towards the next level; 1 at the last
};

WhaleLevelInfo levelForTotal(double total, Language language);

}  // namespace vorenta
