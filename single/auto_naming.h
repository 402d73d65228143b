// How the single-file page names the output after the input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/letters/charsets.h"

namespace varnok {

// Entries of the auto-naming list, by item index.
enum class NamingEntry : int {
  OutSameExtension = 0,  // "filename + _out + original file extention"
  OutTxt = 1,            // "filename + _out.txt"
  Ffdata = 2,            // "filename + .ffdata (ABBYY eFormFiller format)", eFormFiller mode only
};

// The extension of a file name: its last dot and what follows, unless that
// dot starts the name (".profile") or no dot follows the last \, / or :.
//   extension_of("D:\\texts\\archive.tar.gz") == ".gz"
//   extension_of("D:\\texts.old\\README") == ""
[[nodiscard]] std::string_view extension_of(std::string_view name) noexcept;

// The output name for `input` by the list entry `entry`, or nothing when no
// entry is selected (-1) or the index names no entry. The folder part stays.
//   derive_output_name("D:\\texts\\letter.xml", 0) == "D:\\texts\\letter_out.xml"
//   derive_output_name("letter", 2) == "letter.ffdata"
[[nodiscard]] std::optional<std::string> derive_output_name(std::string_view input, int entry);

// In the eFormFiller mode the naming entry picks the UTF-8 form: .ffdata
// files want plain UTF-8, the other entries get the byte order mark back.
// Charsets other than the two UTF-8 forms are left as they are.
//   eformfiller_output_charset(2, CharsetIndex::Win1257) == CharsetIndex::Utf8
//   eformfiller_output_charset(0, CharsetIndex::Utf8) == CharsetIndex::Utf8Bom
[[nodiscard]] CharsetIndex eformfiller_output_charset(int entry, CharsetIndex current) noexcept;

}  // namespace varnok
