// Writes the engine's constants the interface's TypeScript needs before any engine is loaded:
// the palette (ui/src/kernel/palette.ts) and the defaults a habit's members read as, which the
// editor starts a new habit from. Run by the wasm build under Node; the C++ tables stay their
// one home. Usage: write_constants OUT.json
#include <fstream>
#include <iostream>
#include <string>

#include "vorenta/json.hpp"
#include "vorenta/model.hpp"
#include "vorenta/palette.hpp"

namespace {

std::string constantsJson() {
  using vorenta::appendJsNumber;
  using vorenta::appendJsonString;
  std::string out = R"({"palette":[)";
  for (const vorenta::PaletteColor& color : vorenta::kPalette) {
    if (out.back() != '[') out.push_back(',');
    out.append(R"({"key":)");
    appendJsonString(out, color.key);
    out.append(R"(,"base":)");
    appendJsonString(out, color.base);
    out.append(R"(,"name":)");
    appendJsonString(out, color.name);
    out.push_back('}');
  }
  const vorenta::HabitDefaults& habit = vorenta::kHabitDefaults;
  const auto text = [&out](std::string_view name, std::string_view value) {
    appendJsonString(out, name);
    out.push_back(':');
    appendJsonString(out, value);
  };
  const auto number = [&out](std::string_view name, double value) {
    appendJsonString(out, name);
    out.push_back(':');
    appendJsNumber(out, value);
  };
  out.append(R"(],"habitDefaults":{)");
  text("icon", habit.icon);
  out.push_back(',');
  text("color", habit.color);
  out.push_back(',');
  text("type", habit.type);
  out.push_back(',');
  text("goalType", habit.goalType);
  out.push_back(',');
  number("goalTimes", habit.goalTimes);
  out.push_back(',');
  number("targetValue", habit.targetValue);
  out.push_back(',');
  number("gridWeeks", habit.gridWeeks);
  out.push_back(',');
  text("gridCell", habit.gridCell);
  out.append("}}\n");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_constants OUT.json\n";
    return 2;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << constantsJson();
  return file.good() ? 0 : 1;
}
