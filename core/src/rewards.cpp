#include "vorenta/rewards.hpp"

#include <algorithm>

namespace vorenta {

const std::array<WhaleLevel, 8>& whaleLevels() {
  static constexpr std::array<WhaleLevel, 8> kLevels = {{
      {"Икринка", "Roe", 0},
      {"Малёк", "Fry", 10},
      {"Рыбка", "Fish", 40},
      {"Дельфин", "Dolphin", 120},
      {"Акула дисциплины", "Discipline shark", 300},
      {"Белуха", "Beluga", 700},
      {"Горбатый кит", "Humpback", 1500},
      {"Синий кит", "Blue whale", 4000},
  }};
  return kLevels;
}

WhaleLevelInfo levelForTotal(double total, Language language) {
  const auto& levels = whaleLevels();
  int level = 0;
  for (int i = 0; i < static_cast<int>(levels.size()); ++i) {
    if (levels[i].at <= total) level = i;
  }
  const WhaleLevel& current = levels[level];
  WhaleLevelInfo info;
  info.level = level;
  info.name = language == Language::En ? current.nameEn : current.nameRu;
  info.current = total;
  if (level + 1 < static_cast<int>(levels.size())) {
    info.nextAt = levels[level + 1].at;
    info.progress = std::min(1.0, (total - current.at) / (*info.nextAt - current.at));
  } else {
    info.progress = 1;
  }
  return info;
}

}  // namespace vorenta
