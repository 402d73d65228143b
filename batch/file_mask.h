// File-name masks as the batch search applies them.
#pragma once

#include <string_view>

namespace varnok {

// Whether a file name (its last path component, UTF-8 or any bytes) matches a
// mask.
//
// Matching ignores letter case in ASCII, Latin-1 and Latin Extended-A (all
// Lithuanian letters among them); other characters compare exactly. Characters are whole UTF-8
// sequences, and a byte that is not part of a valid sequence is a character on its own.
//   "*"      any run of characters, the empty one too
//   "?"      any one character
//   "[...]"  one character from a set: single characters and ranges ("a-z");
//            "!" first negates the set; "]" first and "-" first or last stand
//            for themselves; a "[" without a closing "]" is an ordinary
//            character. There is no escape character.
// Three endings are special:
//   "*.*"  matches as if the mask ended in "*": "*.*" takes every name;
//   "."    takes only names without an extension (no "." at all, or only a
//          leading one), matched against the mask without its final ".";
//   ".*"   also takes names that match the mask without those two characters.
//
//   matches_mask("B.TXT", "*.txt") == true
//   matches_mask("X.\xC5\xBD", "*.\xC5\xBE") == true   (Z-caron, z-caron)
//   matches_mask("a.txt2", "*.txt") == false
//   matches_mask("README", "*.") == true
[[nodiscard]] bool matches_mask(std::string_view name, std::string_view mask) noexcept;

}  // namespace varnok
