// The twelve habit colours: the one table of them. A habit stores a colour's key; the interface
// draws its base colour (it gets this table at build time, core/wasm/write_constants.cpp), and
// the importers match other trackers' colours against the same bases.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vorenta {

struct PaletteColor {
  std::string_view key;
  std::string_view base;  ///< "#rrggbb"
  std::string_view name;  ///< the swatch's title; Russian in both languages
};

/// In the order of the editor's swatches, which is also the order habits added without a colour
/// take them in.
inline constexpr std::array<PaletteColor, 12> kPalette = {{
    {"teal", "#2dd4a8", "Мята"},
    {"green", "#7cc46b", "Трава"},
    {"sky", "#5db4e8", "Небо"},
    {"blue", "#6f8ef7", "Василёк"},
    {"violet", "#a78bfa", "Лаванда"},
    {"pink", "#ef79b8", "Пион"},
    {"red", "#ef6e6e", "Рябина"},
    {"orange", "#f29e57", "Облепиха"},
    {"yellow", "#e8c552", "Мёд"},
    {"sand", "#cdb88f", "Песок"},
    {"graphite", "#9aa7b4", "Графит"},
    {"cocoa", "#b58a6f", "Какао"},
}};

/// "#rrggbb" in lower case, as the interface appends an alpha byte to it.
constexpr bool isBaseColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (const char c : text.substr(1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

constexpr bool paletteIsWellFormed() {
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    if (!isBaseColor(kPalette[i].base) || kPalette[i].key.empty()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kPalette[j].key == kPalette[i].key) return false;
    }
  }
  return true;
}
static_assert(paletteIsWellFormed(), "every colour needs a key of its own and a #rrggbb base");

/// The colour the habit at `position` (counted over every habit of the document) gets when it
/// comes without one: the palette in turn, so habits added together are told apart at a glance.
constexpr std::string_view paletteColorInTurn(std::size_t position) {
  return kPalette[position % kPalette.size()].key;
}

}  // namespace vorenta
