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

/// The colour the habit at `position` (counted over every habit of the document) gets when it
/// comes without one: the palette in turn, so habits added together are told apart at a glance.
constexpr std::string_view paletteColorInTurn(std::size_t position) {
  return kPalette[position % kPalette.size()].key;
}

}  // namespace vorenta
