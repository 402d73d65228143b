// Which runs of letters Lithuanian words hold, from the hunspell-lt word
// list (scripts/make-word-grams.py): enough to tell "Žinynas" from cp771's
// "Činynas" for the same bytes, which letter pairs cannot. No dictionary:
// a name or a typo is as unknown as a wrong reading.
#pragma once

#include <cstdint>
#include <span>

namespace varnok {

// The word's letters in the model's Latin alphabet, small: 1 (a) to 26 (z),
// then "ąčęėįšųūž" 27 to 35. How many of its runs of four (word edges
// included) and of its starts of four and five letters hold a Lithuanian
// letter and are in no word of the list; 0 for a word without such letters.
//   unknown_word_grams(letters of "žinynas") == 0
//   unknown_word_grams(letters of "činynas") > 0
[[nodiscard]] int unknown_word_grams(std::span<const std::uint8_t> letters);

}  // namespace varnok
