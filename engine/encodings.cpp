/*
 * Ties each Encoding to its name, its aliases and, for code pages, a table from byte to character.
 * Going from a value is a direct index, so the tables must keep the order of the enum; going from
 * a name is a search through kNames that ignores ASCII case.
 */
#include "engine/encodings.h"

#include <algorithm>
#include <span>

#include "engine/code_page_tables.h"

namespace varnok {
namespace {

// Both members only refer to constant arrays, so nothing is allocated and the views stay valid for
// the whole run.
struct Names {
  std::string_view name;
  std::span<const std::string_view> aliases;
};

constexpr std::string_view kAsciiAliases[] = {"us-ascii", "ansi_x3.4-1968", "iso646-us", "646"};
constexpr std::string_view kCp771Aliases[] = {"kbl"};
constexpr std::string_view kCp775Aliases[] = {"ibm775", "cspc775baltic"};
constexpr std::string_view kCp1257Aliases[] = {"windows-1257", "winbaltrim", "win-1257"};
// Only case is ignored in a lookup, not punctuation, so each spelling with other dashes or
// underscores needs its own entry.
constexpr std::string_view kIso8859_13Aliases[] = {
    "iso8859-13", "iso_8859-13", "iso885913", "iso-ir-179", "latin7", "l7", "baltic"};
constexpr std::string_view kIso8859_4Aliases[] = {"iso8859-4", "iso_8859-4",  "iso_8859-4:1988",
                                                  "iso88594",  "iso-ir-110",  "latin4",
                                                  "l4",        "csisolatin4", "8859_4"};
constexpr std::string_view kIso8859_10Aliases[] = {"iso8859-10", "iso_8859-10", "iso_8859-10:1992",
                                                   "iso885910",  "iso-ir-157",  "latin6",
                                                   "l6",         "csisolatin6"};
constexpr std::string_view kUtf8Aliases[] = {"utf8"};
constexpr std::string_view kUtf8BomAliases[] = {"utf8-bom"};
constexpr std::string_view kUtf16LeAliases[] = {"utf16le"};
constexpr std::string_view kUtf16BeAliases[] = {"utf16be"};

// Indexed by Encoding.
constexpr Names kNames[kEncodingCount] = {
    {"ascii", kAsciiAliases},
    {"cp770", {}},
    {"cp771", kCp771Aliases},
    {"cp772", {}},
    {"cp773", {}},
    {"cp774", {}},
    {"cp775", kCp775Aliases},
    {"cp1257", kCp1257Aliases},
    {"iso-8859-13", kIso8859_13Aliases},
    {"iso-8859-4", kIso8859_4Aliases},
    {"iso-8859-10", kIso8859_10Aliases},
    {"utf-8", kUtf8Aliases},
    {"utf-8-bom", kUtf8BomAliases},
    {"utf-16le", kUtf16LeAliases},
    {"utf-16be", kUtf16BeAliases},
};

// Byte 41 hex maps to U+0041, while C4 hex maps to kNoChar.
constexpr std::array<char32_t, 256> make_ascii_table() {
  std::array<char32_t, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b) {
    t[b] = b < 0x80 ? static_cast<char32_t>(b) : kNoChar;
  }
  return t;
}

constexpr std::array<char32_t, 256> kAsciiTable = make_ascii_table();

// Changes A to Z only and does not depend on the locale.
constexpr char lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Different lengths are unequal, so "cp77" does not match "cp770".
bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// Anything that is not a code page, UTF-8 and UTF-16 included, gets the ASCII table.
const std::array<char32_t, 256>& code_page_table(Encoding e) noexcept {
  if (!is_code_page(e)) {
    return kAsciiTable;
  }
  // Needs the code pages to be consecutive from Cp770 on: Cp771, one after it, takes table 1.
  return detail::kCodePageTables[static_cast<std::size_t>(e) -
                                 static_cast<std::size_t>(Encoding::Cp770)];
}

// A value outside the table gives an empty name.
std::string_view encoding_name(Encoding e) noexcept {
  const auto i = static_cast<std::size_t>(e);
  return i < std::size(kNames) ? kNames[i].name : std::string_view{};
}

// The first match wins, so an alias repeated under a later encoding would never be reached.
// "Windows-1257" matches an alias in entry 7 and gives Cp1257.
std::optional<Encoding> encoding_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (equal_ignoring_case(name, kNames[i].name) ||
        std::ranges::any_of(kNames[i].aliases,
                            [&](std::string_view a) { return equal_ignoring_case(name, a); })) {
      return static_cast<Encoding>(i);
    }
  }
  return std::nullopt;
}

}  // namespace varnok
