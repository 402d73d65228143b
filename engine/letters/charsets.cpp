/*
 * Holds the names and labels of the charsets and finds a charset by name. The lookups by
 * CharsetIndex go through entry(), which picks a row of one constant table. charset_from_name()
 * runs the other way: it walks the same rows and compares the name with each canonical name and
 * alias by charset_names_match().
 */
#include "engine/letters/charsets.h"

#include <algorithm>
#include <cctype>
#include <ranges>

namespace varnok {
namespace {

struct CatalogueEntry {
  std::string_view label;
  std::string_view name;
  std::span<const std::string_view> aliases;
};

// iconv's names among them; its other spellings (ISO8859-13, ISO_8859-4,
// ISO885913) differ only in '-' and '_', which charset_names_match() passes over.
constexpr std::string_view kAsciiAliases[] = {"us-ascii", "csascii"};
// A code page that shares an entry finds that entry, not the page: "cp772" gives Dos775.
constexpr std::string_view kDos775Aliases[] = {"cp772", "cp774", "ibm775"};
constexpr std::string_view kDos771Aliases[] = {"cp773", "kbl"};
constexpr std::string_view kWin1257Aliases[] = {"windows-1257", "iso-8859-13", "latin7", "l7"};
constexpr std::string_view kLatin4Aliases[] = {"latin4", "l4", "iso-8859-10", "latin6", "l6"};

// Indexed by CharsetIndex + 1.
constexpr CatalogueEntry kCatalogue[] = {
    {"Autodetect Lithuanian charset", "auto", {}},
    {"ASCII", "ascii", kAsciiAliases},
    {"772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian characters) ; 774 / "
     "Lithuanian Standard LST 1283:1993 (Lithuanian and English characters) ; 775 (Microsoft)",
     "cp775", kDos775Aliases},
    {"770 / IBM Baltic / Lithuanian Standard RST 1095-89", "cp770", {}},
    {"771 / KBL / Baltic Amadeus (Lithuanian and Russian characters) ; 773 Lithuanian (mix of 771 "
     "and 775)",
     "cp771", kDos771Aliases},
    {"Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13", "cp1257", kWin1257Aliases},
    {"Latin-4 / ISO-8859-4 ; Latin-6 / ISO-8859-10", "iso-8859-4", kLatin4Aliases},
    {"UTF-8 BOM (byte order mark)", "utf-8-bom", {}},
    {"UTF-8", "utf-8", {}},
};

// Clamps, so an out-of-range value still gives a valid row: 99 gives the Utf8 row and -5 the
// Autodetect row. The + 1 moves Autodetect (-1) to row 0.
const CatalogueEntry& entry(CharsetIndex c) noexcept {
  const auto i = std::clamp(to_int(c), -1, kCharsetCount - 1);
  return kCatalogue[i + 1];
}

}  // namespace

bool charset_names_match(std::string_view a, std::string_view b) noexcept {
  // A plain loop: clang 14 with libstdc++ 12 cannot build views::filter.
  const auto skip = [](std::string_view s, std::size_t i) {
    while (i < s.size() && (s[i] == '-' || s[i] == '_')) {
      ++i;
    }
    return i;
  };
  std::size_t i = skip(a, 0);
  std::size_t j = skip(b, 0);
  while (i < a.size() && j < b.size()) {
    // The casts are needed because std::tolower is undefined for negative values, which a plain
    // char above 0x7F can have.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[j]))) {
      return false;
    }
    // Each index moves past separators on its own, so the strings need not line up. For "UTF8" and
    // "utf-8", after the F the first index is 3 and the second 4, both at '8'.
    i = skip(a, i + 1);
    j = skip(b, j + 1);
  }
  // Both must be used up, so "cp77" does not match "cp775"; trailing separators have already been
  // passed over.
  return i == a.size() && j == b.size();
}

std::string_view charset_label(CharsetIndex c) noexcept {
  return entry(c).label;
}

std::string_view charset_name(CharsetIndex c) noexcept {
  return entry(c).name;
}

std::span<const std::string_view> charset_aliases(CharsetIndex c) noexcept {
  return entry(c).aliases;
}

std::optional<CharsetIndex> charset_from_name(std::string_view name) noexcept {
  // Starts at -1 so that "auto" is found as well. The first match wins, so a spelling listed under
  // two entries would always give the lower index.
  for (int i = -1; i < kCharsetCount; ++i) {
    const auto c = static_cast<CharsetIndex>(i);
    if (charset_names_match(name, charset_name(c))) {
      return c;
    }
    for (auto alias : charset_aliases(c)) {
      if (charset_names_match(name, alias)) {
        return c;
      }
    }
  }
  return std::nullopt;
}

}  // namespace varnok
