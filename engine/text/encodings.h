// The charsets of the whole-text mode: ten full single-byte code pages, plus
// ASCII and the UTF forms. Unlike the letter catalogue (charsets.h), each
// code page here is its own charset with every byte it defines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace varnok {

enum class Encoding : std::uint8_t {
  Ascii,
  Cp770,
  Cp771,
  Cp772,
  Cp773,
  Cp774,
  Cp775,
  Cp1257,
  Iso8859_13,
  Iso8859_4,
  Iso8859_10,
  Utf8,
  Utf8Bom,
  Utf16Le,  // recognised by name; not converted yet
  Utf16Be,
};

inline constexpr int kCodePageCount = 10;        // Cp770 .. Iso8859_10
inline constexpr int kEncodingCount = 15;        // Ascii .. Utf16Be
inline constexpr char32_t kNoChar = 0xFFFFFFFF;  // a byte the code page leaves undefined

// True for the ten single-byte code pages (not Ascii).
//   is_code_page(Encoding::Cp775) && !is_code_page(Encoding::Ascii)
[[nodiscard]] constexpr bool is_code_page(Encoding e) noexcept {
  return e >= Encoding::Cp770 && e <= Encoding::Iso8859_10;
}

// True for the charsets of one byte per character: Ascii and the code pages.
[[nodiscard]] constexpr bool is_single_byte(Encoding e) noexcept {
  return e == Encoding::Ascii || is_code_page(e);
}

[[nodiscard]] constexpr bool is_utf8(Encoding e) noexcept {
  return e == Encoding::Utf8 || e == Encoding::Utf8Bom;
}

// The character of each byte, 256 entries: the code page's own table, and for
// any other encoding the ASCII one (00-7F themselves, 80-FF kNoChar).
//   code_page_table(Encoding::Cp775)[0xB5] == U'\u0104'
[[nodiscard]] const std::array<char32_t, 256>& code_page_table(Encoding e) noexcept;

// The canonical name: "ascii", "cp775", "iso-8859-13", "utf-8-bom", ...
[[nodiscard]] std::string_view encoding_name(Encoding e) noexcept;

// Further names accepted for an encoding, iconv's among them.
[[nodiscard]] std::span<const std::string_view> encoding_aliases(Encoding e) noexcept;

// What the encoding is, in a few words: "775 (Microsoft)".
[[nodiscard]] std::string_view encoding_label(Encoding e) noexcept;

// Looks a name up without regard to letter case; iconv's spellings are
// accepted too.
//   encoding_from_name("IBM775") == Encoding::Cp775
[[nodiscard]] std::optional<Encoding> encoding_from_name(std::string_view name) noexcept;

}  // namespace varnok
