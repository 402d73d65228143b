#include "batch/file_mask.h"

#include <cstdint>

namespace varnok {
namespace {

// A byte that does not start a valid UTF-8 sequence decodes to this plus the
// byte, so it equals only itself.
constexpr char32_t kRawByte = 0x110000;

struct Char {
  char32_t code;
  std::size_t length;
};

bool is_continuation(std::uint8_t b) noexcept {
  return (b & 0xC0) == 0x80;
}

// One character at s[i]; i < s.size(). Overlong forms, surrogates and values
// beyond U+10FFFF are not valid sequences.
Char decode(std::string_view s, std::size_t i) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
  const std::uint8_t lead = byte(0);
  const Char raw{kRawByte + lead, 1};
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  char32_t code = 0;
  std::uint8_t low = 0x80;  // allowed range of the second byte
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) {
      low = 0xA0;
    } else if (lead == 0xED) {
      high = 0x9F;
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) {
      low = 0x90;
    } else if (lead == 0xF4) {
      high = 0x8F;
    }
  } else {
    return raw;
  }
  if (s.size() - i < length || byte(1) < low || byte(1) > high) {
    return raw;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (!is_continuation(byte(k))) {
      return raw;
    }
    code = (code << 6) | (byte(k) & 0x3F);
  }
  return {code, length};
}

// Letter case is folded for ASCII, the rest of Latin-1 and Latin Extended-A,
// which hold every letter of the charsets this program converts. Letters
// whose case pairs leave these blocks (dotted and dotless i, long s, sharp s)
// keep their own case.
char32_t to_lower(char32_t c) noexcept {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
    return c + 0x20;
  }
  if (c == 0x178) {
    return 0xFF;
  }
  // Latin Extended-A pairs its letters capital first; where the pattern
  // shifts by one, the capital sits at an odd code.
  const bool even_capital =
      (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  const bool odd_capital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if ((even_capital && c % 2 == 0) || (odd_capital && c % 2 == 1)) {
    return c + 1;
  }
  return c;
}

char32_t to_upper(char32_t c) noexcept {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
    return c - 0x20;
  }
  if (c == 0xFF) {
    return 0x178;
  }
  const bool even_capital =
      (c >= 0x101 && c <= 0x12F) || (c >= 0x133 && c <= 0x137) || (c >= 0x14B && c <= 0x177);
  const bool odd_capital = (c >= 0x13A && c <= 0x148) || (c >= 0x17A && c <= 0x17E);
  if ((even_capital && c % 2 == 1) || (odd_capital && c % 2 == 0)) {
    return c - 1;
  }
  return c;
}

bool in_range(char32_t c, char32_t low, char32_t high) noexcept {
  const auto inside = [&](char32_t x) { return low <= x && x <= high; };
  return inside(c) || inside(to_lower(c)) || inside(to_upper(c));
}

constexpr std::size_t kUnclosed = std::string_view::npos;

// Matches c against the set whose "[" is at mask[open]. Returns the position
// after its "]", or kUnclosed when the set has no end.
std::size_t match_set(std::string_view mask, std::size_t open, char32_t c, bool& matched) noexcept {
  std::size_t j = open + 1;
  bool negate = false;
  if (j < mask.size() && mask[j] == '!') {
    negate = true;
    ++j;
  }
  bool found = false;
  for (bool first = true;; first = false) {
    if (j >= mask.size()) {
      return kUnclosed;
    }
    if (mask[j] == ']' && !first) {
      matched = found != negate;
      return j + 1;
    }
    const Char low = decode(mask, j);
    j += low.length;
    char32_t high = low.code;
    if (j + 1 < mask.size() && mask[j] == '-' && mask[j + 1] != ']') {
      const Char h = decode(mask, j + 1);
      high = h.code;
      j += 1 + h.length;
    }
    found = found || in_range(c, low.code, high);
  }
}

// Plain wildcard matching, without the special endings. Greedy with one
// backtracking point: the last "*" seen takes one more character on each
// mismatch, which keeps the work at O(name * mask).
bool glob(std::string_view name, std::string_view mask) noexcept {
  std::size_t n = 0;
  std::size_t m = 0;
  std::size_t star_m = kUnclosed;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (m < mask.size()) {
      if (mask[m] == '*') {
        star_m = ++m;
        star_n = n;
        continue;
      }
      const Char c = decode(name, n);
      if (mask[m] == '?') {
        n += c.length;
        ++m;
        continue;
      }
      bool matched = false;
      const std::size_t set_end = mask[m] == '[' ? match_set(mask, m, c.code, matched) : kUnclosed;
      if (set_end != kUnclosed) {
        if (matched) {
          n += c.length;
          m = set_end;
          continue;
        }
      } else {
        const Char mc = decode(mask, m);
        if (to_lower(mc.code) == to_lower(c.code)) {
          n += c.length;
          m += mc.length;
          continue;
        }
      }
    }
    if (star_m == kUnclosed) {
      return false;
    }
    star_n += decode(name, star_n).length;
    n = star_n;
    m = star_m;
  }
  while (m < mask.size() && mask[m] == '*') {
    ++m;
  }
  return m == mask.size();
}

bool has_extension(std::string_view name) noexcept {
  return name.find('.', 1) != std::string_view::npos;
}

}  // namespace

bool matches_mask(std::string_view name, std::string_view mask) noexcept {
  if (mask.ends_with("*.*")) {
    return glob(name, mask.substr(0, mask.size() - 2));
  }
  if (mask.ends_with('.')) {
    return !has_extension(name) && glob(name, mask.substr(0, mask.size() - 1));
  }
  if (mask.ends_with(".*")) {
    return glob(name, mask) || glob(name, mask.substr(0, mask.size() - 2));
  }
  return glob(name, mask);
}

}  // namespace varnok
