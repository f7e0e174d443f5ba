// Writes the engine's constants the interface needs before any engine is loaded: for its
// TypeScript the palette (ui/src/kernel/palette.ts) and the defaults a habit's members read as,
// which the editor starts a new habit from (ui/src/kernel/habitDefaults.ts), as constants.json;
// for its style sheets the palette as custom properties, --habit-<key>, in palette.css. Run by
// the wasm build under Node; the C++ tables stay their one home. Usage: write_constants DIR
#include <fstream>
#include <iostream>
#include <string>

#include "vorenta/json.hpp"
#include "vorenta/model.hpp"
#include "vorenta/palette.hpp"

namespace {

/// Appends `"name":value` to an object being written, after a comma unless it is the first.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }
  ~ObjectWriter() { out_.push_back('}'); }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  void text(std::string_view name, std::string_view value) {
    key(name);
    vorenta::appendJsonString(out_, value);
  }
  void number(std::string_view name, double value) {
    key(name);
    vorenta::appendJsNumber(out_, value);
  }
  /// The name of a member whose value the caller writes next.
  void key(std::string_view name) {
    if (out_.back() != '{') out_.push_back(',');
    vorenta::appendJsonString(out_, name);
    out_.push_back(':');
  }

 private:
  std::string& out_;
};

std::string constantsJson() {
  std::string out;
  {
    ObjectWriter constants(out);
    constants.key("palette");
    out.push_back('[');
    for (const vorenta::PaletteColor& color : vorenta::kPalette) {
      if (out.back() != '[') out.push_back(',');
      ObjectWriter entry(out);
      entry.text("key", color.key);
      entry.text("base", color.base);
      entry.text("name", color.name);
    }
    out.push_back(']');
    constants.key("habitDefaults");
    const vorenta::HabitDefaults& habit = vorenta::kHabitDefaults;
    ObjectWriter defaults(out);
    defaults.text("icon", habit.icon);
    defaults.text("color", habit.color);
    defaults.text("type", habit.type);
    defaults.text("goalType", habit.goalType);
    defaults.number("goalTimes", habit.goalTimes);
    defaults.number("targetValue", habit.targetValue);
    defaults.number("gridWeeks", habit.gridWeeks);
    defaults.text("gridCell", habit.gridCell);
  }
  out.push_back('\n');
  return out;
}

std::string paletteCss() {
  std::string out = ":root {\n";
  for (const vorenta::PaletteColor& color : vorenta::kPalette) {
    out.append("  --habit-").append(color.key).append(": ").append(color.base).append(";\n");
  }
  out.append("}\n");
  return out;
}

bool write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return file.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_constants DIR\n";
    return 2;
  }
  const std::string folder = argv[1];
  const bool written = write(folder + "/constants.json", constantsJson()) &&
                       write(folder + "/palette.css", paletteCss());
  return written ? 0 : 1;
}
