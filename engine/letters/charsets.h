// The charset catalogue: the eight charsets and the code of each Lithuanian
// letter in each of them. Everything else in the engine derives from
// LithuanianCharsetTable; there is no second copy of the letter codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace varnok {

// Values are stored in the settings file and map to list item indexes, so they
// never change.
enum class CharsetIndex : std::int32_t {
  Autodetect = -1,  // input side only
  Ascii = 0,
  Dos775 = 1,
  Dos770 = 2,
  Dos771 = 3,
  Win1257 = 4,
  Latin4 = 5,
  Utf8Bom = 6,
  Utf8 = 7,
};

inline constexpr int kCharsetCount = 8;
inline constexpr int kLetterCount = 18;  // nine capitals, then the nine small letters
inline constexpr int kUtf8LeadRow = 6;   // first byte of each letter's UTF-8 form
inline constexpr int kUtf8TrailRow = 7;  // second byte

[[nodiscard]] constexpr std::int32_t to_int(CharsetIndex c) noexcept {
  return static_cast<std::int32_t>(c);
}

// The charset with value v (-1..7), or nothing.
//   charset_from_int(4) == CharsetIndex::Win1257
[[nodiscard]] constexpr std::optional<CharsetIndex> charset_from_int(std::int64_t v) noexcept {
  if (v < -1 || v >= kCharsetCount) {
    return std::nullopt;
  }
  return static_cast<CharsetIndex>(v);
}

[[nodiscard]] constexpr bool is_single_byte(CharsetIndex c) noexcept {
  return to_int(c) >= 0 && to_int(c) <= 5;
}
[[nodiscard]] constexpr bool is_utf8(CharsetIndex c) noexcept {
  return c == CharsetIndex::Utf8Bom || c == CharsetIndex::Utf8;
}

// Row r, column c is byte r * 18 + c. Rows 0..5 are the single-byte charsets,
// rows 6 and 7 the two bytes of each letter's UTF-8 form.
// Columns: A C E E. I S U U. Z (with diacritics), then the small letters.
// clang-format off
inline constexpr std::array<std::uint8_t, kCharsetCount * kLetterCount> LithuanianCharsetTable = {
  /* Ascii   */ 0x41, 0x43, 0x45, 0x45, 0x49, 0x53, 0x55, 0x55, 0x5A,
                0x61, 0x63, 0x65, 0x65, 0x69, 0x73, 0x75, 0x75, 0x7A,
  /* Dos775  */ 0xB5, 0xB6, 0xB7, 0xB8, 0xBD, 0xBE, 0xC6, 0xC7, 0xCF,
                0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8,
  /* Dos770  */ 0x8F, 0x80, 0x8B, 0x90, 0xAD, 0x9F, 0xA7, 0xA6, 0x92,
                0x85, 0x87, 0x8A, 0x82, 0x8D, 0x9E, 0x97, 0x96, 0x91,
  /* Dos771  */ 0xDC, 0xDE, 0xF0, 0xF2, 0xF4, 0xF6, 0xF8, 0xFA, 0xFC,
                0xDD, 0xDF, 0xF1, 0xF3, 0xF5, 0xF7, 0xF9, 0xFB, 0xFD,
  /* Win1257 */ 0xC0, 0xC8, 0xC6, 0xCB, 0xC1, 0xD0, 0xD8, 0xDB, 0xDE,
                0xE0, 0xE8, 0xE6, 0xEB, 0xE1, 0xF0, 0xF8, 0xFB, 0xFE,
  /* Latin4  */ 0xA1, 0xC8, 0xCA, 0xCC, 0xC7, 0xA9, 0xD9, 0xDE, 0xAE,
                0xB1, 0xE8, 0xEA, 0xEC, 0xE7, 0xB9, 0xF9, 0xFE, 0xBE,
  /* UTF-8 1 */ 0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0xC5, 0xC5, 0xC5, 0xC5,
                0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0xC5, 0xC5, 0xC5, 0xC5,
  /* UTF-8 2 */ 0x84, 0x8C, 0x98, 0x96, 0xAE, 0xA0, 0xB2, 0xAA, 0xBD,
                0x85, 0x8D, 0x99, 0x97, 0xAF, 0xA1, 0xB3, 0xAB, 0xBE,
};
// clang-format on

[[nodiscard]] constexpr std::uint8_t table_entry(int row, int column) noexcept {
  return LithuanianCharsetTable[static_cast<std::size_t>(row * kLetterCount + column)];
}

// The lowest column whose entry in single-byte row `row` (0..5) is b, or -1.
//   column_of_byte(CharsetIndex::Win1257, 0xDE) == 8   (Z with caron)
[[nodiscard]] constexpr int column_of_byte(CharsetIndex row, std::uint8_t b) noexcept {
  for (int c = 0; c < kLetterCount; ++c) {
    if (table_entry(to_int(row), c) == b) {
      return c;
    }
  }
  return -1;
}

// The column whose UTF-8 form is (lead, trail), or -1.
//   column_of_utf8_pair(0xC4, 0x84) == 0   (A with ogonek)
[[nodiscard]] constexpr int column_of_utf8_pair(std::uint8_t lead, std::uint8_t trail) noexcept {
  for (int c = 0; c < kLetterCount; ++c) {
    if (table_entry(kUtf8LeadRow, c) == lead && table_entry(kUtf8TrailRow, c) == trail) {
      return c;
    }
  }
  return -1;
}

// The label the window's charset lists show, e.g. "UTF-8" for Utf8.
[[nodiscard]] std::string_view charset_label(CharsetIndex c) noexcept;

// The canonical command-line name: "auto", "ascii", "cp775", ... "utf-8".
[[nodiscard]] std::string_view charset_name(CharsetIndex c) noexcept;

// Further names accepted for a charset on the command line.
[[nodiscard]] std::span<const std::string_view> charset_aliases(CharsetIndex c) noexcept;

// Whether two charset names are the same without regard to letter case, '-'
// or '_': "ISO_8859-4" matches "iso-8859-4", "UTF8" matches "utf-8".
[[nodiscard]] bool charset_names_match(std::string_view a, std::string_view b) noexcept;

// Looks a name or alias up without regard to letter case, '-' or '_', so
// that iconv's spellings work too.
//   charset_from_name("ISO8859-13") == CharsetIndex::Win1257
[[nodiscard]] std::optional<CharsetIndex> charset_from_name(std::string_view name) noexcept;

}  // namespace varnok
