/*
 * Works on names as plain text and never looks at the disk. derive_output_name cuts off what
 * extension_of finds and adds the ending of the chosen entry, and eformfiller_output_charset reads
 * the same entry numbers to pick the charset.
 */
#include "single/auto_naming.h"

namespace varnok {

std::string_view extension_of(std::string_view name) noexcept {
  const auto at = name.find_last_of("\\/:.");
  // Turning away index 0 here also keeps name[at - 1] below within the text.
  if (at == std::string_view::npos || at == 0 || name[at] != '.') {
    return {};
  }
  // A dot right after a folder separator starts a dot-file's name.
  if (name[at - 1] == '\\' || name[at - 1] == '/') {
    return {};
  }
  return name.substr(at);
}

std::optional<std::string> derive_output_name(std::string_view input, int entry) {
  const auto extension = extension_of(input);
  // The extension is the tail of `input`, so "letter.xml" keeps 10 - 4 = 6 characters, "letter".
  const std::string stem(input.substr(0, input.size() - extension.size()));
  switch (entry) {
    case static_cast<int>(NamingEntry::OutSameExtension):
      return stem + "_out" + std::string(extension);
    case static_cast<int>(NamingEntry::OutTxt):
      return stem + "_out.txt";
    case static_cast<int>(NamingEntry::Ffdata):
      return stem + ".ffdata";
    default:
      return std::nullopt;
  }
}

CharsetIndex eformfiller_output_charset(int entry, CharsetIndex current) noexcept {
  if (entry == static_cast<int>(NamingEntry::Ffdata)) {
    return CharsetIndex::Utf8;
  }
  const bool other_entry = entry == static_cast<int>(NamingEntry::OutSameExtension) ||
                           entry == static_cast<int>(NamingEntry::OutTxt);
  if (other_entry && current == CharsetIndex::Utf8) {
    return CharsetIndex::Utf8Bom;
  }
  return current;
}

}  // namespace varnok
