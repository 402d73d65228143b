#include "engine/text/whole_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/letters/charsets.h"
#include "engine/text/byte_masks.h"
#include "engine/text/whole_text_kernels.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace varnok {

struct WholeTextTranscoder::Counts : detail::KernelCounts {};

namespace {

using detail::kInvalidFlag;
using detail::kLetterFlag;
using detail::kLossyFlag;

constexpr std::uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
constexpr std::uint8_t kReplacement[3] = {0xEF, 0xBF, 0xBD};  // U+FFFD
constexpr std::ptrdiff_t kInPending = -1;  // in the bytes held back from the last chunk

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

bool has_high_byte(const std::uint8_t* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return (w & kHighBits) != 0;
}

// The code point of the letter in column c, from its UTF-8 form.
constexpr char32_t letter_code_point(int c) {
  return static_cast<char32_t>((table_entry(kUtf8LeadRow, c) & 0x1F) << 6 |
                               (table_entry(kUtf8TrailRow, c) & 0x3F));
}

// The column of a Lithuanian letter, or -1.
constexpr int letter_column(char32_t c) noexcept {
  if (c < 0x100 || c > 0x17F) {
    return -1;
  }
  for (int col = 0; col < kLetterCount; ++col) {
    if (letter_code_point(col) == c) {
      return col;
    }
  }
  return -1;
}

// Base letters of U+00C0..U+017F, as Unicode decomposes them, with the
// usual spellings for those that do not decompose; empty for none.
// clang-format off
constexpr std::string_view kBaseLetters[] = {
  /* 00C0 */ "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
  /* 00D0 */ "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "ss",
  /* 00E0 */ "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
  /* 00F0 */ "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",
  /* 0100 */ "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
  /* 0110 */ "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
  /* 0120 */ "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
  /* 0130 */ "I", "i", "IJ", "ij", "J", "j", "K", "k", "q", "L", "l", "L", "l", "L", "l", "L",
  /* 0140 */ "l", "L", "l", "N", "n", "N", "n", "N", "n", "'n", "N", "n", "O", "o", "O", "o",
  /* 0150 */ "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
  /* 0160 */ "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
  /* 0170 */ "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
};
// clang-format on

// Every character of the code pages lies below this.
constexpr char32_t kReverseLimit = 0x2600;
using ReverseMap = std::array<std::uint8_t, kReverseLimit>;

constexpr int kSingleByteEncodings = 1 + kCodePageCount;  // Ascii and the code pages

// The byte of each character in each single-byte encoding; 0 for none (the
// NUL character is the one character whose byte is 0).
const std::array<ReverseMap, kSingleByteEncodings>& reverse_maps() {
  static const auto maps = [] {
    auto m = std::make_unique<std::array<ReverseMap, kSingleByteEncodings>>();
    for (int e = 0; e < kSingleByteEncodings; ++e) {
      const auto& table = code_page_table(static_cast<Encoding>(e));
      for (int b = 255; b > 0; --b) {
        if (table[b] < kReverseLimit) {
          (*m)[e][table[b]] = static_cast<std::uint8_t>(b);
        }
      }
    }
    return m;
  }();
  return *maps;
}

std::size_t put_utf8(char32_t c, std::uint8_t* out) noexcept {
  if (c < 0x80) {
    out[0] = static_cast<std::uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | c >> 6);
    out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<std::uint8_t>(0xE0 | c >> 12);
    out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<std::uint8_t>(0xF0 | c >> 18);
  out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

// Writes c in single-byte encoding `to`; sets kLossyFlag when it had to
// write a close form or "?". At most three bytes.
std::size_t put_single(Encoding to, char32_t c, std::uint8_t* out, std::uint8_t& flags) noexcept {
  if (c < 0x80) {
    out[0] = static_cast<std::uint8_t>(c);
    return 1;
  }
  if (c < kReverseLimit) {
    const std::uint8_t b = reverse_maps()[static_cast<std::size_t>(to)][c];
    if (b != 0) {
      out[0] = b;
      return 1;
    }
  }
  // ASCII is the transliteration of the letters, not a loss.
  const int column = letter_column(c);
  if (to == Encoding::Ascii && column >= 0) {
    out[0] = table_entry(to_int(CharsetIndex::Ascii), column);
    return 1;
  }
  flags |= kLossyFlag;
  std::string_view form = close_form(c);
  if (form.empty()) {
    form = "?";
  }
  std::memcpy(out, form.data(), form.size());
  return form.size();
}

struct Decoded {
  char32_t c = 0;
  int length = 0;  // 0: more bytes are needed to decide; -1: the first byte is invalid
};

// Decodes the character at p[0..n); RFC 3629 forms only.
Decoded decode_utf8(const std::uint8_t* p, std::size_t n, bool at_end) noexcept {
  const std::uint8_t b = p[0];
  if (b < 0x80) {
    return {b, 1};
  }
  int length;
  char32_t c;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    c = b & 0x0F;
    low = b == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    high = b == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    c = b & 0x07;
    low = b == 0xF0 ? 0x90 : 0x80;
    high = b == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
  } else {
    return {0, -1};
  }
  for (int k = 1; k < length; ++k) {
    if (static_cast<std::size_t>(k) >= n) {
      return {0, at_end ? -1 : 0};
    }
    const std::uint8_t t = p[k];
    if (t < low || t > high) {
      return {0, -1};
    }
    low = 0x80;
    high = 0xBF;
    c = c << 6 | (t & 0x3F);
  }
  return {c, length};
}

void note(std::int64_t& count, std::ptrdiff_t& first, std::ptrdiff_t at) noexcept {
  if (count++ == 0) {
    first = at;
  }
}

// Adds counts whose offsets are `shift` bytes further on.
void add_counts(detail::KernelCounts& to, const detail::KernelCounts& from,
                std::ptrdiff_t shift) noexcept {
  to.letters += from.letters;
  if (from.lossy > 0 && to.lossy == 0) {
    to.first_lossy = from.first_lossy + shift;
  }
  if (from.invalid > 0 && to.invalid == 0) {
    to.first_invalid = from.first_invalid + shift;
  }
  to.lossy += from.lossy;
  to.invalid += from.invalid;
}

// Line feeds in p[0..n), a word at a time.
[[maybe_unused]] std::int64_t count_line_feeds(const std::uint8_t* p, std::size_t n) noexcept {
#if VARNOK_SIMD_X86
  if (detail::simd_level() == detail::SimdLevel::Avx512) {
    return detail::count_line_feeds_avx512(p, n);
  }
  if (detail::simd_level() == detail::SimdLevel::Avx2) {
    return detail::count_line_feeds_avx2(p, n);
  }
#endif
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kFeeds = 0x0A0A0A0A0A0A0A0Aull;
  std::int64_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    w ^= kFeeds;
    // High bit set exactly in the bytes that were 0A.
    const std::uint64_t zero = ~(((w & kLow7) + kLow7) | w | kLow7);
    count += detail::count_high_bits(zero);
  }
  for (; i < n; ++i) {
    count += p[i] == '\n';
  }
  return count;
}

// Carriage returns in p[0..n-1) that no line feed follows: the line ends of
// old Mac files. The last byte is left to the caller, who may know the next.
[[maybe_unused]] std::int64_t count_lone_carriage_returns(const std::uint8_t* p,
                                                          std::size_t n) noexcept {
  if (n < 2 || std::memchr(p, '\r', n - 1) == nullptr) {
    return 0;  // most text, and all of Unix text
  }
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kReturns = 0x0D0D0D0D0D0D0D0Dull;
  constexpr std::uint64_t kFeeds = 0x0A0A0A0A0A0A0A0Aull;
  const auto zero_bytes = [](std::uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); };
  std::int64_t count = 0;
  std::size_t i = 0;
  for (; i + 9 <= n; i += 8) {
    std::uint64_t w;
    std::uint64_t next;  // the byte after each of w's
    std::memcpy(&w, p + i, 8);
    std::memcpy(&next, p + i + 1, 8);
    count += detail::count_high_bits(zero_bytes(w ^ kReturns) & ~zero_bytes(next ^ kFeeds));
  }
  for (; i + 1 < n; ++i) {
    count += p[i] == '\r' && p[i + 1] != '\n';
  }
  return count;
}

#if defined(__wasm_simd128__)
// Line feeds, and carriage returns in p[0..n-1) that no line feed follows,
// in one pass of 16 bytes at a time: WebAssembly has no wider vectors, and
// the word-at-a-time code of the two counts above is slow there.
std::int64_t count_line_breaks_wasm(const std::uint8_t* p, std::size_t n) noexcept {
  const v128_t feed = wasm_i8x16_splat('\n');
  const v128_t ret = wasm_i8x16_splat('\r');
  std::int64_t count = 0;
  std::size_t i = 0;
  while (i + 17 <= n) {
    // Each lane counts its breaks down from 0; summed before it can wrap.
    v128_t lanes = wasm_i8x16_splat(0);
    for (int round = 0; round < 255 && i + 17 <= n; ++round, i += 16) {
      const v128_t v = wasm_v128_load(p + i);
      const v128_t next = wasm_v128_load(p + i + 1);
      const v128_t breaks =
          wasm_v128_or(wasm_i8x16_eq(v, feed),
                       wasm_v128_andnot(wasm_i8x16_eq(v, ret), wasm_i8x16_eq(next, feed)));
      lanes = wasm_i8x16_sub(lanes, breaks);
    }
    const v128_t sums = wasm_i32x4_extadd_pairwise_i16x8(wasm_u16x8_extadd_pairwise_u8x16(lanes));
    count += wasm_i32x4_extract_lane(sums, 0) + wasm_i32x4_extract_lane(sums, 1) +
             wasm_i32x4_extract_lane(sums, 2) + wasm_i32x4_extract_lane(sums, 3);
  }
  for (; i < n; ++i) {
    count += p[i] == '\n' || (p[i] == '\r' && i + 1 < n && p[i + 1] != '\n');
  }
  return count;
}
#endif

// Line breaks in p[0..n): line feeds, and carriage returns before anything
// but a line feed; a return in the last place counts when `next_known`.
std::int64_t count_line_breaks(const std::uint8_t* p, std::size_t n, bool next_known) noexcept {
  if (n == 0) {
    return 0;
  }
#if defined(__wasm_simd128__)
  return count_line_breaks_wasm(p, n) + (next_known && p[n - 1] == '\r' ? 1 : 0);
#else
  return count_line_feeds(p, n) + count_lone_carriage_returns(p, n) +
         (next_known && p[n - 1] == '\r' ? 1 : 0);
#endif
}

// A table of 128 or fewer entries as rows of 16 for the AVX2 lookups, each
// XOR the row before.
void xor_rows(const std::uint8_t* table, std::size_t n, std::uint8_t* rows) noexcept {
  for (std::size_t k = 0; k < n; ++k) {
    rows[k] = static_cast<std::uint8_t>(table[k] ^ (k >= 16 ? table[k - 16] : 0));
  }
}

// The entries e < n with in(e), as a set of 128 by nibbles.
template <typename In>
detail::NibbleSet nibble_set(std::size_t n, In in) {
  detail::NibbleSet set{};
  for (std::size_t e = 0; e < n; ++e) {
    if (in(e)) {
      set[e & 0x0F] = static_cast<std::uint8_t>(set[e & 0x0F] | 1u << (e >> 4));
    }
  }
  return set;
}

void make_avx2_tables(detail::WholeTextTables& t) {
  xor_rows(t.plane0.data(), 128, t.rows0.data());
  if (t.into_utf8) {
    // The second byte of a UTF-8 character is 80..BF: bit 6 marks a letter.
    std::array<std::uint8_t, 128> marked = t.plane1;
    for (std::size_t e = 0; e < 128; ++e) {
      if (t.flags[e] & kLetterFlag) {
        marked[e] |= 0x40;
      }
    }
    xor_rows(marked.data(), 128, t.rows1.data());
  } else {
    xor_rows(t.plane1.data(), 128, t.rows1.data());
  }
  xor_rows(t.plane2.data(), 128, t.rows2.data());
  t.letter_set = nibble_set(128, [&](std::size_t e) { return t.flags[e] & kLetterFlag; });
  t.long_set = nibble_set(128, [&](std::size_t e) { return t.lengths[e] >= 2; });
  t.longer_set = nibble_set(128, [&](std::size_t e) { return t.lengths[e] == 3; });
  t.lossy_set = nibble_set(128, [&](std::size_t e) { return t.flags[e] & kLossyFlag; });
  t.invalid_set = nibble_set(128, [&](std::size_t e) { return t.flags[e] & kInvalidFlag; });
  xor_rows(t.two.data(), 128, t.two_rows.data());
  xor_rows(t.two.data() + 128, 128, t.two_rows.data() + 128);
  xor_rows(t.three.data(), 64, t.three_rows.data());
  // The letters lie in U+0100..U+017F, entries 00..7F of `two`.
  t.two_letters = nibble_set(128, [&](std::size_t e) { return t.flags2[e] & kLetterFlag; });
  t.two_lossy_low = nibble_set(128, [&](std::size_t e) { return t.flags2[e] & kLossyFlag; });
  t.two_lossy_high = nibble_set(128, [&](std::size_t e) { return t.flags2[128 + e] & kLossyFlag; });
  t.three_lossy = nibble_set(64, [&](std::size_t e) { return t.flags3[e] & kLossyFlag; });
}

detail::WholeTextTables make_tables(Encoding from, Encoding to, bool count_letters) {
  detail::WholeTextTables t;
  if (is_single_byte(from)) {
    t.into_utf8 = is_utf8(to);
    const auto& table = code_page_table(from);
    for (int b = 0; b < 256; ++b) {
      detail::ByteEntry& e = t.bytes[b];
      const char32_t c = table[b];
      if (c == kNoChar) {
        e.flags = kInvalidFlag;
        e.length = static_cast<std::uint8_t>(
            is_utf8(to) ? (std::memcpy(e.bytes, kReplacement, 3), 3) : (e.bytes[0] = '?', 1));
      } else {
        std::uint8_t buffer[4] = {};
        e.length = static_cast<std::uint8_t>(is_utf8(to) ? put_utf8(c, buffer)
                                                         : put_single(to, c, buffer, e.flags));
        std::memcpy(e.bytes, buffer, 3);
        if (count_letters && letter_column(c) >= 0) {
          e.flags |= kLetterFlag;
        }
      }
      t.one_byte = t.one_byte && e.length == 1;
      if (b >= 0x80) {
        t.plane0[b - 0x80] = e.bytes[0];
        t.plane1[b - 0x80] = e.bytes[1];
        t.plane2[b - 0x80] = e.bytes[2];
        t.lengths[b - 0x80] = e.length;
        t.flags[b - 0x80] = e.flags;
      }
    }
  } else if (is_single_byte(to)) {
    // Only one-byte results go to the vector code: the longer close forms
    // ("...", "EUR") are left to the scalar code.
    auto entry = [&](char32_t c, std::uint8_t& byte, std::uint8_t& flags) {
      std::uint8_t buffer[4] = {};
      std::uint8_t f = 0;
      const std::size_t n = put_single(to, c, buffer, f);
      byte = n == 1 ? buffer[0] : 0;
      flags =
          static_cast<std::uint8_t>(f | (count_letters && letter_column(c) >= 0 ? kLetterFlag : 0));
    };
    for (char32_t c = 0x80; c < 0x180; ++c) {
      const std::size_t index = ((0xC0 | c >> 6) & 3) << 6 | (c & 0x3F);
      entry(c, t.two[index], t.flags2[index]);
    }
    for (char32_t c = 0x2000; c < 0x2040; ++c) {
      entry(c, t.three[c & 0x3F], t.flags3[c & 0x3F]);
    }
  }
  make_avx2_tables(t);
  return t;
}

const detail::WholeTextTables& shared_tables(Encoding from, Encoding to, bool count_letters) {
  constexpr std::size_t kPairs = std::size_t{kEncodingCount} * kEncodingCount;
  static std::array<std::once_flag, kPairs> once;
  static std::array<std::unique_ptr<const detail::WholeTextTables>, kPairs> made;
  // count_letters follows from the pair.
  const std::size_t i =
      static_cast<std::size_t>(from) * kEncodingCount + static_cast<std::size_t>(to);
  std::call_once(once[i], [&] {
    made[i] = std::make_unique<const detail::WholeTextTables>(make_tables(from, to, count_letters));
  });
  return *made[i];
}

}  // namespace

std::string_view close_form(char32_t c) noexcept {
  switch (c) {
    case 0x2010:  // hyphen ... horizontal bar
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0xFE58:  // small em dash
    case 0xFE63:  // small hyphen-minus
    case 0xFF0D:  // fullwidth hyphen-minus
      return "-";
    case 0x201E:  // double low-9 quotation mark
    case 0x201C:
    case 0x201D:
    case 0x201F:
    case 0x00AB:
    case 0x00BB:
      return "\"";
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2039:
    case 0x203A:
      return "'";
    case 0x2026:
      return "...";
    case 0x20AC:
      return "EUR";
    case 0x00A0:  // no-break space
      return " ";
    default:
      break;
  }
  if (c >= 0xC0 && c < 0x180) {
    return kBaseLetters[c - 0xC0];
  }
  return {};
}

WholeTextTranscoder::WholeTextTranscoder(Encoding from, Encoding to)
    : from_(from),
      to_(to),
      // Letters keep their bytes between the two UTF-8 forms and within one
      // encoding, so nothing is replaced there.
      count_letters_(from != to && !(is_utf8(from) && is_utf8(to))),
      head_done_(!is_utf8(from)),
      tables_(&shared_tables(from, to, count_letters_)) {}

WholeTextTranscoder::~WholeTextTranscoder() = default;
WholeTextTranscoder::WholeTextTranscoder(WholeTextTranscoder&&) noexcept = default;
WholeTextTranscoder& WholeTextTranscoder::operator=(WholeTextTranscoder&&) noexcept = default;

std::size_t WholeTextTranscoder::start(std::uint8_t* out) noexcept {
  if (started_) {
    return 0;
  }
  started_ = true;
  if (to_ != Encoding::Utf8Bom) {
    return 0;
  }
  std::memcpy(out, kBom, 3);
  return 3;
}

std::size_t WholeTextTranscoder::feed(std::span<const std::uint8_t> chunk,
                                      std::uint8_t* out) noexcept {
  std::size_t written = start(out);
  const std::uint8_t* p = chunk.data();
  std::size_t n = chunk.size();
  if (!head_done_) {
    // A leading byte order mark is dropped; the bytes of a partial one are text.
    while (n > 0 && pending_length_ < 3 && *p == kBom[pending_length_]) {
      pending_[pending_length_++] = *p++;
      --n;
    }
    if (pending_length_ == 3) {
      pending_length_ = 0;
      head_done_ = true;
    } else if (n > 0) {
      head_done_ = true;
    } else {
      return written;
    }
  }
  Counts counts;
  written += convert(p, n, out + written, counts);
  settle(p, n, counts);
  return written;
}

std::size_t WholeTextTranscoder::finish(std::uint8_t* out) noexcept {
  std::size_t written = start(out);
  head_done_ = true;
  Counts counts;
  const std::uint8_t* p = nullptr;
  std::size_t n = 0;
  written += flush_pending(p, n, out + written, counts, true);
  settle(p, 0, counts);
  return written;
}

std::size_t WholeTextTranscoder::convert(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                         Counts& counts) noexcept {
  if (is_single_byte(from_)) {
    return from_single(p, n, out, counts);
  }
  const std::uint8_t* rest = p;
  std::size_t left = n;
  std::size_t written = flush_pending(rest, left, out, counts, false);
  if (left == 0) {
    return written;
  }
  // Offsets stay relative to p.
  Counts tail;
  written += from_utf8(rest, left, out + written, tail, false);
  add_counts(counts, tail, rest - p);
  return written;
}

std::size_t WholeTextTranscoder::write_character(char32_t c, std::ptrdiff_t at, std::uint8_t* out,
                                                 Counts& counts) noexcept {
  if (count_letters_ && letter_column(c) >= 0) {
    ++counts.letters;
  }
  if (is_utf8(to_)) {
    return put_utf8(c, out);
  }
  std::uint8_t flags = 0;
  const std::size_t n = put_single(to_, c, out, flags);
  if (flags & kLossyFlag) {
    note(counts.lossy, counts.first_lossy, at);
  }
  return n;
}

std::size_t WholeTextTranscoder::write_invalid(std::ptrdiff_t at, std::uint8_t* out,
                                               Counts& counts) noexcept {
  note(counts.invalid, counts.first_invalid, at);
  if (is_utf8(to_)) {
    std::memcpy(out, kReplacement, 3);
    return 3;
  }
  out[0] = '?';
  return 1;
}

std::size_t WholeTextTranscoder::from_single(const std::uint8_t* p, std::size_t n,
                                             std::uint8_t* out, Counts& counts) noexcept {
  const detail::WholeTextTables& t = *tables_;
  std::uint8_t* o = out;
  std::size_t i = 0;
#if VARNOK_SIMD_X86
  const detail::SimdLevel level = detail::simd_level();
  if (level != detail::SimdLevel::Scalar) {
    detail::KernelCounts k;
    const detail::Progress done = level == detail::SimdLevel::Avx512
                                      ? detail::whole_from_single_avx512(p, n, o, t, k)
                                      : detail::whole_from_single_avx2(p, n, o, t, k);
    i = done.read;
    o += done.written;
    add_counts(counts, k, 0);
  }
#endif
  std::int64_t letters = 0;
  std::uint8_t seen = 0;
  const std::size_t start = i;
  if (t.one_byte) {
    // One load and one store a byte; the rare losses are found afterwards.
    for (; i < n; ++i) {
      const detail::ByteEntry& e = t.bytes[p[i]];
      *o++ = e.bytes[0];
      letters += e.flags & kLetterFlag;
      seen |= e.flags;
    }
  } else {
    while (i < n) {
      // ASCII bytes are themselves in every encoding.
      if (i + 8 <= n && !has_high_byte(p + i)) {
        std::memcpy(o, p + i, 8);
        o += 8;
        i += 8;
        continue;
      }
      const std::size_t end = i + 8 < n ? i + 8 : n;
      for (; i < end; ++i) {
        const detail::ByteEntry& e = t.bytes[p[i]];
        std::memcpy(o, e.bytes, 3);
        o += e.length;
        letters += e.flags & kLetterFlag;
        seen |= e.flags;
      }
    }
  }
  counts.letters += letters;
  if (seen & (kLossyFlag | kInvalidFlag)) {
    for (std::size_t k = start; k < n; ++k) {
      const std::uint8_t flags = t.bytes[p[k]].flags;
      if (flags & kLossyFlag) {
        note(counts.lossy, counts.first_lossy, static_cast<std::ptrdiff_t>(k));
      } else if (flags & kInvalidFlag) {
        note(counts.invalid, counts.first_invalid, static_cast<std::ptrdiff_t>(k));
      }
    }
  }
  return static_cast<std::size_t>(o - out);
}

// Decides the characters begun in the bytes held back from the last chunk,
// taking what they need from the front of p (and moving p past it).
std::size_t WholeTextTranscoder::flush_pending(const std::uint8_t*& p, std::size_t& n,
                                               std::uint8_t* out, Counts& counts,
                                               bool at_end) noexcept {
  std::uint8_t* o = out;
  while (pending_length_ > 0) {
    std::uint8_t window[8] = {};
    std::memcpy(window, pending_, pending_length_);
    const std::size_t taken = std::min<std::size_t>(n, 4);
    if (taken > 0) {
      std::memcpy(window + pending_length_, p, taken);
    }
    const std::size_t available = pending_length_ + taken;
    const Decoded d = decode_utf8(window, available, at_end);
    if (d.length == 0) {
      // Still not enough bytes: everything waits.
      std::memcpy(pending_ + pending_length_, p, n);
      pending_length_ += static_cast<int>(n);
      p += n;
      n = 0;
      return static_cast<std::size_t>(o - out);
    }
    std::size_t used;
    if (d.length < 0) {
      o += write_invalid(kInPending, o, counts);
      used = 1;
    } else {
      o += write_character(d.c, kInPending, o, counts);
      used = static_cast<std::size_t>(d.length);
    }
    if (used <= static_cast<std::size_t>(pending_length_)) {
      pending_length_ -= static_cast<int>(used);
      std::memmove(pending_, pending_ + used, pending_length_);
    } else {
      const std::size_t from_p = used - pending_length_;
      p += from_p;
      n -= from_p;
      pending_length_ = 0;
    }
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t WholeTextTranscoder::from_utf8(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                           Counts& counts, bool at_end) noexcept {
  const detail::WholeTextTables& t = *tables_;
  std::uint8_t* o = out;
  std::size_t i = 0;
  const bool into_utf8 = is_utf8(to_);
  const detail::SimdLevel level = detail::simd_level();
  // After a vector the kernel could not take, the scalar code goes on to
  // the next character boundary past one vector's length.
  const std::size_t stretch = level == detail::SimdLevel::Avx2 ? 32 : 64;
  while (i < n) {
#if VARNOK_SIMD_X86
    if (level != detail::SimdLevel::Scalar) {
      detail::KernelCounts k;
      const bool wide = level == detail::SimdLevel::Avx512;
      const detail::Progress done =
          into_utf8 ? (wide ? detail::whole_utf8_to_utf8_avx512(p + i, n - i, o)
                            : detail::whole_utf8_to_utf8_avx2(p + i, n - i, o))
                    : (wide ? detail::whole_utf8_to_single_avx512(p + i, n - i, o, t, k)
                            : detail::whole_utf8_to_single_avx2(p + i, n - i, o, t, k));
      add_counts(counts, k, static_cast<std::ptrdiff_t>(i));
      i += done.read;
      o += done.written;
      if (i >= n) {
        break;
      }
    }
#endif
    // A stretch byte by byte, up to a character boundary at or past `end`.
    const std::size_t end = std::min(n, i + stretch);
    while (i < end) {
      if (i + 8 <= n && !has_high_byte(p + i)) {
        std::memcpy(o, p + i, 8);
        o += 8;
        i += 8;
        continue;
      }
      const std::uint8_t b = p[i];
      if (b < 0x80) {
        *o++ = b;
        ++i;
        continue;
      }
      // The usual characters of Lithuanian text by the vector tables:
      // U+0080..U+017F and U+2000..U+203F.
      if (b >= 0xC2 && b <= 0xC5 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
        if (into_utf8) {
          o[0] = b;
          o[1] = p[i + 1];
          o += 2;
          i += 2;
          continue;
        }
        const std::size_t index = (b & 3u) << 6 | (p[i + 1] & 0x3Fu);
        if (t.two[index] != 0) {
          *o++ = t.two[index];
          counts.letters += t.flags2[index] & kLetterFlag;
          if (t.flags2[index] & kLossyFlag) {
            note(counts.lossy, counts.first_lossy, static_cast<std::ptrdiff_t>(i));
          }
          i += 2;
          continue;
        }
      } else if (!into_utf8 && b == 0xE2 && i + 2 < n && p[i + 1] == 0x80 &&
                 (p[i + 2] & 0xC0) == 0x80) {
        const std::size_t index = p[i + 2] & 0x3Fu;
        if (t.three[index] != 0) {
          *o++ = t.three[index];
          if (t.flags3[index] & kLossyFlag) {
            note(counts.lossy, counts.first_lossy, static_cast<std::ptrdiff_t>(i));
          }
          i += 3;
          continue;
        }
      }
      const Decoded d = decode_utf8(p + i, n - i, at_end);
      if (d.length == 0) {
        // The last character goes on in the next chunk.
        pending_length_ = static_cast<int>(n - i);
        std::memcpy(pending_, p + i, n - i);
        return static_cast<std::size_t>(o - out);
      }
      const auto at = static_cast<std::ptrdiff_t>(i);
      if (d.length < 0) {
        o += write_invalid(at, o, counts);
        ++i;
        continue;
      }
      if (into_utf8) {
        if (count_letters_ && letter_column(d.c) >= 0) {
          ++counts.letters;
        }
        std::memcpy(o, p + i, static_cast<std::size_t>(d.length));
        o += d.length;
      } else {
        o += write_character(d.c, at, o, counts);
      }
      i += static_cast<std::size_t>(d.length);
    }
  }
  return static_cast<std::size_t>(o - out);
}

// Counts the report in, and finds the places of first ones from this chunk.
void WholeTextTranscoder::settle(const std::uint8_t* p, std::size_t n,
                                 const Counts& counts) noexcept {
  // A return that ended the last chunk was a line break of its own unless
  // this one begins with the line feed of the pair.
  if (return_pending_ && n > 0) {
    return_pending_ = false;
    if (p[0] != '\n') {
      ++line_;
      column_ = 0;
    }
  }
  report_.replaced_letters += counts.letters;
  const bool want_lossy = report_.unrepresentable == 0 && counts.lossy > 0;
  const bool want_invalid = report_.invalid == 0 && counts.invalid > 0;
  report_.unrepresentable += counts.lossy;
  report_.invalid += counts.invalid;
  const bool utf8 = is_utf8(from_);
  auto starts_character = [utf8](std::uint8_t b) { return !utf8 || (b & 0xC0) != 0x80; };
  auto place_of = [&](std::ptrdiff_t at) {
    if (at < 0) {
      // The character began before this chunk; the counts include its start.
      return TextPlace{line_, std::max<std::int64_t>(column_, 1)};
    }
    // The character at `end` is no line feed, so a return before it ends a line.
    const auto end = static_cast<std::size_t>(at);
    const std::int64_t breaks = count_line_breaks(p, end, true);
    std::int64_t column = column_;
    std::size_t from = 0;
    if (breaks > 0) {
      from = end;
      while (p[from - 1] != '\n' && p[from - 1] != '\r') {
        --from;
      }
      column = 0;
    }
    for (std::size_t k = from; k < end; ++k) {
      column += starts_character(p[k]) ? 1 : 0;
    }
    return TextPlace{line_ + breaks, column + 1};
  };
  if (want_lossy) {
    report_.first_unrepresentable = place_of(counts.first_lossy);
  }
  if (want_invalid) {
    report_.first_invalid = place_of(counts.first_invalid);
  }
  if (report_.unrepresentable > 0 && report_.invalid > 0) {
    return;  // both places known: no more counting of lines
  }
  // Lines, then the characters after the last line break.
  line_ += count_line_breaks(p, n, false);
  return_pending_ = n > 0 && p[n - 1] == '\r';
  const std::uint8_t* from = p;
  for (std::size_t k = n; k > 0; --k) {
    if (p[k - 1] == '\n' || p[k - 1] == '\r') {
      from = p + k;
      column_ = 0;
      break;
    }
  }
  for (const std::uint8_t* q = from; q < p + n; ++q) {
    column_ += starts_character(*q) ? 1 : 0;
  }
}

WholeTextResult transcode_whole_text(std::span<const std::uint8_t> input, Encoding from,
                                     Encoding to) {
  WholeTextTranscoder t(from, to);
  WholeTextResult result;
  result.bytes.resize(WholeTextTranscoder::max_output(input.size()) +
                      WholeTextTranscoder::max_output(0));
  std::size_t n = t.feed(input, result.bytes.data());
  n += t.finish(result.bytes.data() + n);
  result.bytes.resize(n);
  result.report = t.report();
  return result;
}

}  // namespace varnok
