// The rules' results as plain JavaScript values.
#pragma once

#include <emscripten/val.h>

#include <array>
#include <optional>

#include "vorenta/grid.hpp"
#include "vorenta/overview.hpp"
#include "vorenta/queries.hpp"
#include "vorenta/rewards.hpp"
#include "vorenta/stats.hpp"

namespace vorenta::bindings {

emscripten::val statsValue(const HabitStats& stats);
emscripten::val gridValue(const GridCells& grid);
emscripten::val monthsValue(const std::array<MonthRate, 12>& months);
emscripten::val achievementsValue(const std::array<Achievement, 6>& tiles);
emscripten::val questValue(const WeeklyQuest& quest);
emscripten::val levelValue(const WhaleLevelInfo& info);
emscripten::val overviewValue(const RuleQueries::Overview& overview);

std::optional<UnitPlace> unitPlaceFromText(const std::string& place);

/// Registers the value objects above; called from the one binding block.
void bindValueObjects();

}  // namespace vorenta::bindings
