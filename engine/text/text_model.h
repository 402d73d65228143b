// The model of Lithuanian text behind the code-page detection: each character
// becomes one of a few dozen symbols (a letter of the Lithuanian alphabet, a
// Cyrillic letter, a word edge, a box-drawing sign, an undefined byte ...)
// with its letter case, and each pair of neighbouring symbols has a cost, the
// quantised -log2 of how likely text holds it. Internal to the engine.
#pragma once

#include <cstdint>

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
[[nodiscard]] int pair_cost(ModelSymbol a, ModelSymbol b, bool same) noexcept;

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

[[nodiscard]] SymbolKind symbol_kind(ModelSymbol s) noexcept;

[[nodiscard]] bool is_letter(ModelSymbol s) noexcept;

}  // namespace varnok::detail
