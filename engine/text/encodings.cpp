/*
 * Maps each charset to its byte table, canonical name, aliases and label, and maps a name back to
 * its charset. The numeric value of Encoding ties it together: it picks the row of the names table
 * directly and, less the value of Cp770, the row of the generated code page tables. The name
 * search runs the other way and turns the row it stops at back into an Encoding. All data here is
 * constant and outlives every caller, so the views and references handed out stay valid, and no
 * call has to come before another.
 */
#include "engine/text/encodings.h"

#include "engine/letters/charsets.h"

#include <algorithm>
#include <ranges>
#include <span>

#include "engine/text/code_page_tables.h"

namespace varnok {
namespace {

// Holds views only: the text lives in string literals and the alias lists in the constant arrays
// below. An encoding without further names has an empty span.
struct Names {
  std::string_view name;
  std::span<const std::string_view> aliases;
  std::string_view label;
};

constexpr std::string_view kAsciiAliases[] = {"us-ascii", "ansi_x3.4-1968", "iso646-us", "646",
                                              "csascii"};
constexpr std::string_view kCp771Aliases[] = {"kbl"};
constexpr std::string_view kCp775Aliases[] = {"ibm775", "cspc775baltic"};
constexpr std::string_view kCp1257Aliases[] = {"windows-1257", "winbaltrim", "win-1257"};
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
// iconv's UTF-16 reads the byte order from the mark and writes one: read
// as utf-16le, a mark of the other order turns the reading round.
constexpr std::string_view kUtf16LeAliases[] = {"utf16le", "utf-16", "utf16"};
constexpr std::string_view kUtf16BeAliases[] = {"utf16be"};

// Indexed by Encoding.
constexpr Names kNames[kEncodingCount] = {
    {"ascii", kAsciiAliases, "ASCII (Lithuanian letters without diacritics)"},
    {"cp770", {}, "770 / IBM Baltic / Lithuanian Standard RST 1095-89"},
    {"cp771", kCp771Aliases, "771 / KBL / Baltic Amadeus (Lithuanian and Russian characters)"},
    {"cp772", {}, "772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian characters)"},
    {"cp773", {}, "773 Lithuanian (mix of 771 and 775)"},
    {"cp774", {}, "774 / Lithuanian Standard LST 1283:1993 (Lithuanian and English characters)"},
    {"cp775", kCp775Aliases, "775 (Microsoft)"},
    {"cp1257", kCp1257Aliases, "Windows-1257 / IBM Baltic RIM"},
    {"iso-8859-13", kIso8859_13Aliases, "Latin-7 / ISO-8859-13"},
    {"iso-8859-4", kIso8859_4Aliases, "Latin-4 / ISO-8859-4"},
    {"iso-8859-10", kIso8859_10Aliases, "Latin-6 / ISO-8859-10"},
    {"utf-8", kUtf8Aliases, "UTF-8"},
    {"utf-8-bom", kUtf8BomAliases, "UTF-8 BOM (byte order mark)"},
    {"utf-16le", kUtf16LeAliases, "UTF-16 little-endian"},
    {"utf-16be", kUtf16BeAliases, "UTF-16 big-endian"},
};

constexpr std::array<char32_t, 256> make_ascii_table() {
  std::array<char32_t, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b) {
    // 7F maps to itself and 80 is the first byte to give kNoChar. Byte 0 is a defined character,
    // U+0000, so a zero entry must not be taken for an undefined one.
    t[b] = b < 0x80 ? static_cast<char32_t>(b) : kNoChar;
  }
  return t;
}

constexpr std::array<char32_t, 256> kAsciiTable = make_ascii_table();

}  // namespace

const std::array<char32_t, 256>& code_page_table(Encoding e) noexcept {
  // Keeps the subtraction below within the ten rows: Cp775 is 6, less 1 for Cp770, so row 5.
  // Without it Ascii (0) would wrap round to a huge index, and Utf8 (11) would give 10, one past
  // the last row.
  if (!is_code_page(e)) {
    return kAsciiTable;
  }
  return detail::kCodePageTables[static_cast<std::size_t>(e) -
                                 static_cast<std::size_t>(Encoding::Cp770)];
}

std::string_view encoding_name(Encoding e) noexcept {
  const auto i = static_cast<std::size_t>(e);
  // Encoding can hold any 8-bit value, so a number cast to it, such as 15, may lie past the last
  // row; it gets an empty view instead of a read beyond the table.
  return i < std::size(kNames) ? kNames[i].name : std::string_view{};
}

std::span<const std::string_view> encoding_aliases(Encoding e) noexcept {
  const auto i = static_cast<std::size_t>(e);
  return i < std::size(kNames) ? kNames[i].aliases : std::span<const std::string_view>{};
}

std::string_view encoding_label(Encoding e) noexcept {
  const auto i = static_cast<std::size_t>(e);
  return i < std::size(kNames) ? kNames[i].label : std::string_view{};
}

std::optional<Encoding> encoding_from_name(std::string_view name) noexcept {
  // Tries a row's canonical name and then its aliases before moving on, so a name that matched two
  // rows would go to the earlier Encoding. "latin7" matches no canonical name and is found among
  // the aliases of row 8, Iso8859_13.
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (charset_names_match(name, kNames[i].name) ||
        std::any_of(kNames[i].aliases.begin(), kNames[i].aliases.end(),
                    [&](std::string_view a) { return charset_names_match(name, a); })) {
      // The row number is the answer, which holds only while the rows keep the order of the
      // enumerators.
      return static_cast<Encoding>(i);
    }
  }
  return std::nullopt;
}

}  // namespace varnok
