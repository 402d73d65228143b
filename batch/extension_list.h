// The extension field of a batch run: cutting its text into items, and the
// file-name mask each item stands for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnok {

// Cuts an extension list into its items, in order.
//
// Items are separated by ";" and by runs of bytes <= 32 (spaces, tabs, line
// breaks); whitespace around an item is skipped. An item that begins with a
// double quotation mark runs to the closing one (or to the end of the text)
// and may hold ";" and spaces; "" inside it stands for one quotation mark.
// An empty stretch before the first ";", between two of them or after the last
// gives an empty item; a text that is empty or only whitespace gives none.
// Items keep their case, dots and repeats.
//
//   split_extension_list("txt;c;h;") == {"txt", "c", "h", ""}
//   split_extension_list("txt xml")  == {"txt", "xml"}
[[nodiscard]] std::vector<std::string> split_extension_list(std::string_view text);

// The items of a whole-text run, as people type extensions: "*.txt", ".txt"
// and "txt" are one extension, and an item that repeats an earlier one in
// another letter case is left out, as matching ignores case anyway.
//   whole_text_extension_items({"*.txt", ".TXT", "xml", "*.*"}) == {"txt", "xml", "*"}
[[nodiscard]] std::vector<std::string> whole_text_extension_items(
    const std::vector<std::string>& items);

// The mask an item selects files by: "*." followed by the item.
//   extension_mask("txt") == "*.txt"
[[nodiscard]] std::string extension_mask(std::string_view item);

}  // namespace varnok
