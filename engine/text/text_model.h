// The model of Lithuanian text behind the code-page detection: each character
// becomes one of a few dozen symbols (a letter of the Lithuanian alphabet, a
// Cyrillic letter, a word edge, a box-drawing sign, an undefined byte ...)
// with its letter case, and each pair of neighbouring symbols has a cost, the
// quantised -log2 of how likely text holds it. Internal to the engine.
#pragma once

#include <cstdint>

#include "engine/text/text_model_data.h"

namespace varnok::detail {

struct ModelSymbol {
  std::uint8_t symbol = 0;
  std::uint8_t letter_case = 0;  // model::Case
};

// How the model sees character c; kNoChar (an undefined byte) included.
//   model_symbol(U'\u0161').symbol == model_symbol(U'\u0160').symbol   (s caron)
[[nodiscard]] ModelSymbol model_symbol(char32_t c) noexcept;

// The cost of b right after a, in 1/model::kCostScale bit; `same` when the
// two are the same character (a frame's line of box drawing is ordinary).
// Inline: the detection scores every pair it met in every page.
[[nodiscard]] inline int pair_cost(ModelSymbol a, ModelSymbol b, bool same) noexcept {
  if (same && a.symbol == model::kBox) {
    return model::kBoxRepeatCost;
  }
  return model::kPairCost[a.symbol][b.symbol] + model::kCaseCost[a.letter_case][b.letter_case];
}

// What a character is, for the evidence a detection shows.
enum class SymbolKind : std::uint8_t {
  Edge,        // ASCII punctuation, digits, spaces, controls
  Lithuanian,  // a letter of the Lithuanian alphabet (a..z and the eighteen)
  Cyrillic,
  Foreign,  // a Latin letter of another language
  Sign,     // punctuation, symbols, mathematical signs
  Box,      // box drawing and blocks
  Invalid,  // an undefined byte or a C1 control
};

[[nodiscard]] constexpr SymbolKind symbol_kind(ModelSymbol s) noexcept {
  const std::uint8_t v = s.symbol;
  if (v == model::kEdge) {
    return SymbolKind::Edge;
  }
  if (v < model::kFirstCyrillic) {
    return SymbolKind::Lithuanian;
  }
  if (v < model::kForeign) {
    return SymbolKind::Cyrillic;
  }
  if (v == model::kForeign || v == model::kRareForeign) {
    return SymbolKind::Foreign;
  }
  if (v == model::kBox) {
    return SymbolKind::Box;
  }
  if (v == model::kControl || v == model::kUndefined) {
    return SymbolKind::Invalid;
  }
  return SymbolKind::Sign;
}

[[nodiscard]] constexpr bool is_letter(ModelSymbol s) noexcept {
  const SymbolKind k = symbol_kind(s);
  return k == SymbolKind::Lithuanian || k == SymbolKind::Cyrillic || k == SymbolKind::Foreign;
}

}  // namespace varnok::detail
