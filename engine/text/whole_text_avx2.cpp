// AVX2 kernels of the whole-text routes, 32 bytes at a time. A table of 128
// entries is eight pshufb over its rows, XORed together (see rows0 in
// WholeTextTables); set membership takes two pshufb over nibbles. Output
// bytes are packed by shuffles from small constant tables, 8 or 4
// positions at a time. Lithuanian text rarely has a whole vector of ASCII,
// so the mixed vectors are the ones that must be fast.
#include "engine/text/whole_text_kernels.h"

#if VARNOK_SIMD_X86

#include <immintrin.h>

#include <bit>
#include <cstring>

#include "engine/letters/avx2_pack.h"

#define VARNOK_AVX2 __attribute__((target("avx2,popcnt")))

namespace varnok::detail {
namespace {

using avx2::pack;
using avx2::put_pairs;

// Packing tables, indexed by a mask of the bytes to keep.

// Four slots of four bytes, of which the first is always written; the low
// four bits say which slots write their second byte, the high four which
// their third (never without the second).
constexpr auto make_triples() {
  std::array<std::array<std::uint8_t, 16>, 256> t{};
  for (int m = 0; m < 256; ++m) {
    int k = 0;
    for (int j = 0; j < 4; ++j) {
      t[m][k++] = static_cast<std::uint8_t>(4 * j);
      if (m & (1 << j)) {
        t[m][k++] = static_cast<std::uint8_t>(4 * j + 1);
      }
      if (m & (16 << j)) {
        t[m][k++] = static_cast<std::uint8_t>(4 * j + 2);
      }
    }
    while (k < 16) {
      t[m][k++] = 0x80;
    }
  }
  return t;
}
constexpr auto kTriples = make_triples();

// kHighNibbleBit for entries 00..7F: bit h of high nibble h.
constexpr NibbleSet make_low_nibble_bits() {
  NibbleSet bits{};
  for (int h = 0; h < 8; ++h) {
    bits[h] = static_cast<std::uint8_t>(1u << h);
  }
  return bits;
}
constexpr NibbleSet kLowNibbleBit = make_low_nibble_bits();

VARNOK_AVX2 inline __m256i load(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VARNOK_AVX2 inline void store(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

VARNOK_AVX2 inline __m256i bytes(std::uint8_t b) {
  return _mm256_set1_epi8(static_cast<char>(b));
}

VARNOK_AVX2 inline __m256i broadcast(const std::uint8_t* row16) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row16)));
}

VARNOK_AVX2 inline unsigned mask_of(__m256i v) {
  return static_cast<unsigned>(_mm256_movemask_epi8(v));
}

// Lookups in tables of Rows rows (see rows0 in WholeTextTables) by each
// lane's entry number in `entry`; lanes whose number is outside the tables
// get garbage. Row k answers where entry - 16 * k is 00..7F (pshufb gives 0
// above), so the rows up to the entry's own are XORed in. Several tables
// share the indexes.
template <int Rows, int Tables>
VARNOK_AVX2 inline void look_up(__m256i entry, const std::uint8_t* const (&rows)[Tables],
                                __m256i (&out)[Tables]) {
  const __m256i step = bytes(16);
  __m256i index = entry;
#pragma GCC unroll 4
  for (int j = 0; j < Tables; ++j) {
    out[j] = _mm256_shuffle_epi8(broadcast(rows[j]), index);
  }
#pragma GCC unroll 8
  for (int k = 1; k < Rows; ++k) {
    index = _mm256_sub_epi8(index, step);
    // The empty asm keeps the compiler from regrouping the chains (eight
    // constants, or all the lookups before the XORs), which runs out of
    // registers.
    __asm__("" : "+x"(index));
#pragma GCC unroll 4
    for (int j = 0; j < Tables; ++j) {
      out[j] = _mm256_xor_si256(out[j], _mm256_shuffle_epi8(broadcast(rows[j] + 16 * k), index));
      __asm__("" : "+x"(out[j]));
    }
  }
}

template <int Rows>
VARNOK_AVX2 inline __m256i look_up(__m256i entry, const std::uint8_t* rows) {
  const std::uint8_t* const tables[1] = {rows};
  __m256i out[1];
  look_up<Rows>(entry, tables, out);
  return out[0];
}

// The lanes of a set: lo holds the low nibbles, high_bit the bit of each
// lane's high nibble (kHighNibbleBit or kLowNibbleBit looked up).
VARNOK_AVX2 inline unsigned members(const NibbleSet& set, __m256i lo, __m256i high_bit) {
  const __m256i both = _mm256_and_si256(_mm256_shuffle_epi8(broadcast(set.data()), lo), high_bit);
  return ~mask_of(_mm256_cmpeq_epi8(both, _mm256_setzero_si256()));
}

VARNOK_AVX2 inline __m256i low_nibbles(__m256i v) {
  return _mm256_and_si256(v, bytes(0x0F));
}

VARNOK_AVX2 inline __m256i high_nibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), bytes(0x0F));
}

void note_lanes(unsigned lanes, std::size_t at, std::int64_t& count, std::ptrdiff_t& first) {
  if (lanes == 0) {
    return;
  }
  if (count == 0) {
    first = static_cast<std::ptrdiff_t>(at + static_cast<unsigned>(std::countr_zero(lanes)));
  }
  count += std::popcount(lanes);
}

VARNOK_AVX2 inline std::size_t put_triples(std::uint8_t* o, __m128i slots, unsigned mask) {
  const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTriples[mask].data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(slots, order));
  return 4 + static_cast<std::size_t>(std::popcount(mask));
}

// Writes each position's bytes: b0 always, b1 where `two_or_more`, b2
// where `three`; returns the count.
VARNOK_AVX2 inline std::size_t put_bytes(std::uint8_t* o, __m256i b0, __m256i b1,
                                         const std::uint8_t* rows2, __m256i entry,
                                         unsigned two_or_more, unsigned three) {
  // Lanes: pairs of positions 0..7 and 16..23, then of 8..15 and 24..31.
  const __m256i low_pairs = _mm256_unpacklo_epi8(b0, b1);
  const __m256i high_pairs = _mm256_unpackhi_epi8(b0, b1);
  std::uint8_t* const start = o;
  if (three == 0) {
    o += put_pairs(o, _mm256_castsi256_si128(low_pairs), two_or_more & 0xFF);
    o += put_pairs(o, _mm256_castsi256_si128(high_pairs), (two_or_more >> 8) & 0xFF);
    o += put_pairs(o, _mm256_extracti128_si256(low_pairs, 1), (two_or_more >> 16) & 0xFF);
    o += put_pairs(o, _mm256_extracti128_si256(high_pairs, 1), two_or_more >> 24);
    return static_cast<std::size_t>(o - start);
  }
  const __m256i b2 = look_up<8>(entry, rows2);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low_thirds = _mm256_unpacklo_epi8(b2, zero);
  const __m256i high_thirds = _mm256_unpackhi_epi8(b2, zero);
  // Slots of four bytes; lanes of positions 0..3 and 16..19, 4..7 and
  // 20..23, 8..11 and 24..27, 12..15 and 28..31.
  const __m256i slots[4] = {
      _mm256_unpacklo_epi16(low_pairs, low_thirds),
      _mm256_unpackhi_epi16(low_pairs, low_thirds),
      _mm256_unpacklo_epi16(high_pairs, high_thirds),
      _mm256_unpackhi_epi16(high_pairs, high_thirds),
  };
  auto mask = [&](int group) {
    return ((two_or_more >> (4 * group)) & 0x0F) | ((three >> (4 * group)) & 0x0F) << 4;
  };
  for (int g = 0; g < 4; ++g) {
    o += put_triples(o, _mm256_castsi256_si128(slots[g]), mask(g));
  }
  for (int g = 0; g < 4; ++g) {
    o += put_triples(o, _mm256_extracti128_si256(slots[g], 1), mask(4 + g));
  }
  return static_cast<std::size_t>(o - start);
}

// Byte lanes counted, summed before a lane can overflow.
struct LaneCount {
  __m256i lanes;
  int rounds = 0;

  VARNOK_AVX2 LaneCount() : lanes(_mm256_setzero_si256()) {}

  VARNOK_AVX2 void add(__m256i ones, std::int64_t& total) {
    lanes = _mm256_add_epi8(lanes, ones);
    if (++rounds == 255) {
      flush(total);
    }
  }

  VARNOK_AVX2 void flush(std::int64_t& total) {
    const __m256i s = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    total += _mm256_extract_epi64(s, 0) + _mm256_extract_epi64(s, 1) + _mm256_extract_epi64(s, 2) +
             _mm256_extract_epi64(s, 3);
    lanes = _mm256_setzero_si256();
    rounds = 0;
  }
};

// Into UTF-8: every byte 80..FF is two bytes or three, three where the
// first is E0 or above, and the undefined ones are three (U+FFFD). rows1
// marks the letters in bit 6 of their second byte.
VARNOK_AVX2 Progress into_utf8(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                               const WholeTextTables& t, KernelCounts& counts) {
  const __m256i high_bit_table = broadcast(kHighNibbleBit.data());
  const std::uint8_t* const planes[2] = {t.rows0.data(), t.rows1.data()};
  LaneCount letters;
  std::size_t i = 0;
  std::uint8_t* o = out;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = load(p + i);
    const unsigned high = mask_of(v);
    if (high == 0) {
      store(o, v);
      o += 32;
      continue;
    }
    const __m256i entry = _mm256_xor_si256(v, bytes(0x80));  // bytes 80..FF: 00..7F
    __m256i b[2];
    look_up<8>(entry, planes, b);
    const __m256i first = _mm256_blendv_epi8(v, b[0], v);
    // Bit 7 of v moved to bit 6: the mark counts only where v is 80..FF.
    const __m256i letter =
        _mm256_and_si256(_mm256_and_si256(b[1], _mm256_srli_epi16(v, 1)), bytes(0x40));
    letters.add(_mm256_min_epu8(letter, bytes(1)), counts.letters);
    const __m256i second = _mm256_andnot_si256(bytes(0x40), b[1]);
    const unsigned three = mask_of(_mm256_cmpgt_epi8(first, bytes(0xDF))) & high;
    if (three != 0) {
      const __m256i high_bit = _mm256_shuffle_epi8(high_bit_table, high_nibbles(v));
      note_lanes(members(t.invalid_set, low_nibbles(v), high_bit), i, counts.invalid,
                 counts.first_invalid);
    }
    o += put_bytes(o, first, second, t.rows2.data(), entry, high, three);
  }
  letters.flush(counts.letters);
  return {i, static_cast<std::size_t>(o - out)};
}

template <bool OneByte>
VARNOK_AVX2 Progress from_single(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                 const WholeTextTables& t, KernelCounts& counts) {
  const __m256i high_bit_table = broadcast(kHighNibbleBit.data());
  const __m256i letter_set = broadcast(t.letter_set.data());
  const __m256i bad_set =
      _mm256_or_si256(broadcast(t.lossy_set.data()), broadcast(t.invalid_set.data()));
  LaneCount letters;
  std::size_t i = 0;
  std::uint8_t* o = out;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = load(p + i);
    if (mask_of(v) == 0) {
      store(o, v);
      o += 32;
      continue;
    }
    const __m256i entry = _mm256_xor_si256(v, bytes(0x80));  // bytes 80..FF: 00..7F
    const __m256i lo = low_nibbles(v);
    const __m256i high_bit = _mm256_shuffle_epi8(high_bit_table, high_nibbles(v));
    const __m256i letter = _mm256_and_si256(_mm256_shuffle_epi8(letter_set, lo), high_bit);
    letters.add(_mm256_min_epu8(letter, bytes(1)), counts.letters);
    const __m256i bad = _mm256_and_si256(_mm256_shuffle_epi8(bad_set, lo), high_bit);
    if (!_mm256_testz_si256(bad, bad)) {
      note_lanes(members(t.lossy_set, lo, high_bit), i, counts.lossy, counts.first_lossy);
      note_lanes(members(t.invalid_set, lo, high_bit), i, counts.invalid, counts.first_invalid);
    }
    const unsigned two_or_more = OneByte ? 0 : members(t.long_set, lo, high_bit);
    if (two_or_more == 0) {
      store(o, _mm256_blendv_epi8(v, look_up<8>(entry, t.rows0.data()), v));
      o += 32;
      continue;
    }
    const std::uint8_t* const planes[2] = {t.rows0.data(), t.rows1.data()};
    __m256i b[2];
    look_up<8>(entry, planes, b);
    o += put_bytes(o, _mm256_blendv_epi8(v, b[0], v), b[1], t.rows2.data(), entry, two_or_more,
                   members(t.longer_set, lo, high_bit));
  }
  letters.flush(counts.letters);
  return {i, static_cast<std::size_t>(o - out)};
}

// As whole_characters of the AVX-512 code, for 32 positions.
inline unsigned whole_characters(unsigned high, unsigned lead2, unsigned lead3, unsigned cont) {
  unsigned k = 32;
  if ((lead3 >> 30) & 1) {
    k = 30;
  } else if (((lead2 | lead3) >> 31) & 1) {
    k = 31;
  }
  const unsigned in = k == 32 ? ~0u : (1u << k) - 1;
  lead2 &= in;
  lead3 &= in;
  cont &= in;
  high &= in;
  const unsigned expected = lead2 << 1 | lead3 << 1 | lead3 << 2;
  if ((lead2 | lead3 | cont) != high || expected != cont) {
    return 0;
  }
  return k;
}

// Lanes of bytes 80..BF.
VARNOK_AVX2 inline unsigned continuations(__m256i v) {
  return mask_of(_mm256_cmpgt_epi8(bytes(0xC0), v)) & mask_of(v);
}

// FF in the lanes of bytes first..first+count.
VARNOK_AVX2 inline __m256i in_range(__m256i v, std::uint8_t first, std::uint8_t count) {
  const __m256i d = _mm256_sub_epi8(v, bytes(first));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(d, bytes(count)), d);
}

}  // namespace

VARNOK_AVX2 Progress whole_from_single_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                            const WholeTextTables& t,
                                            KernelCounts& counts) noexcept {
  if (t.into_utf8) {
    return into_utf8(p, n, out, t, counts);
  }
  return t.one_byte ? from_single<true>(p, n, out, t, counts)
                    : from_single<false>(p, n, out, t, counts);
}

VARNOK_AVX2 Progress whole_utf8_to_single_avx2(const std::uint8_t* p, std::size_t n,
                                               std::uint8_t* out, const WholeTextTables& t,
                                               KernelCounts& counts) noexcept {
  const __m256i high_bit_table = broadcast(kHighNibbleBit.data());
  const __m256i low_bit_table = broadcast(kLowNibbleBit.data());
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  std::uint8_t* o = out;
  while (i + 34 <= n) {
    const __m256i v = load(p + i);
    const unsigned high = mask_of(v);
    if (high == 0) {
      store(o, v);
      i += 32;
      o += 32;
      continue;
    }
    const __m256i v1 = load(p + i + 1);
    const __m256i v2 = load(p + i + 2);
    const __m256i at_two = in_range(v, 0xC2, 3);
    const __m256i at_three =
        _mm256_and_si256(_mm256_cmpeq_epi8(v, bytes(0xE2)), _mm256_cmpeq_epi8(v1, bytes(0x80)));
    const unsigned lead2 = mask_of(at_two);
    const unsigned lead3 = mask_of(at_three);
    const unsigned k = whole_characters(high, lead2, lead3, continuations(v));
    if (k == 0) {
      break;
    }
    const unsigned in = k == 32 ? ~0u : (1u << k) - 1;
    const unsigned two = lead2 & in;
    const unsigned three = lead3 & in;
    // Counted only once the whole vector is sure to be taken.
    __m256i r = v;
    unsigned lossy = 0;
    int letters = 0;
    if (two != 0) {
      // `two` by ((lead & 3) << 6) | (trail & 3F): C4, C5 below 80, C2, C3 above.
      const __m256i index = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(v, bytes(3)), 6),
                                            _mm256_and_si256(v1, bytes(0x3F)));
      const __m256i lo = low_nibbles(index);
      const __m256i hi = high_nibbles(index);
      const __m256i low_bit = _mm256_shuffle_epi8(low_bit_table, hi);
      __m256i r2 = look_up<8>(index, t.two_rows.data());
      lossy = members(t.two_lossy_low, lo, low_bit);
      const unsigned upper = mask_of(index) & two;
      if (upper != 0) {
        const __m256i high_bit = _mm256_shuffle_epi8(high_bit_table, hi);
        const __m256i upper_entry = _mm256_xor_si256(index, bytes(0x80));
        r2 = _mm256_blendv_epi8(r2, look_up<8>(upper_entry, t.two_rows.data() + 128), index);
        lossy |= members(t.two_lossy_high, lo, high_bit);
      }
      // A 0 entry is a character the scalar code must write.
      if ((mask_of(_mm256_cmpeq_epi8(r2, zero)) & two) != 0) {
        break;
      }
      letters = std::popcount(members(t.two_letters, lo, low_bit) & two);
      lossy &= two;
      r = _mm256_blendv_epi8(r, r2, at_two);
    }
    if (three != 0) {
      // `three` by the third byte, 80..BF.
      const __m256i r3 = look_up<4>(_mm256_xor_si256(v2, bytes(0x80)), t.three_rows.data());
      if ((mask_of(_mm256_cmpeq_epi8(r3, zero)) & three) != 0) {
        break;
      }
      const __m256i high_bit = _mm256_shuffle_epi8(high_bit_table, high_nibbles(v2));
      lossy |= members(t.three_lossy, low_nibbles(v2), high_bit) & three;
      r = _mm256_blendv_epi8(r, r3, at_three);
    }
    counts.letters += letters;
    note_lanes(lossy, i, counts.lossy, counts.first_lossy);
    o += pack(o, r, (~high & in) | two | three);
    i += k;
  }
  return {i, static_cast<std::size_t>(o - out)};
}

VARNOK_AVX2 Progress whole_utf8_to_utf8_avx2(const std::uint8_t* p, std::size_t n,
                                             std::uint8_t* out) noexcept {
  std::size_t i = 0;
  std::uint8_t* o = out;
  while (i + 34 <= n) {
    const __m256i v = load(p + i);
    const unsigned high = mask_of(v);
    store(o, v);
    if (high == 0) {
      i += 32;
      o += 32;
      continue;
    }
    const unsigned lead2 = mask_of(in_range(v, 0xC2, 0x1D));
    const unsigned lead3 = mask_of(_mm256_or_si256(
        in_range(v, 0xE1, 0x0B), _mm256_cmpeq_epi8(_mm256_and_si256(v, bytes(0xFE)), bytes(0xEE))));
    const unsigned k = whole_characters(high, lead2, lead3, continuations(v));
    if (k == 0) {
      break;
    }
    i += k;
    o += k;
  }
  return {i, static_cast<std::size_t>(o - out)};
}

VARNOK_AVX2 std::int64_t count_line_feeds_avx2(const std::uint8_t* p, std::size_t n) noexcept {
  const __m256i feed = bytes('\n');
  LaneCount feeds;
  std::int64_t count = 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    feeds.add(_mm256_sub_epi8(_mm256_setzero_si256(), _mm256_cmpeq_epi8(load(p + i), feed)), count);
  }
  feeds.flush(count);
  for (; i < n; ++i) {
    count += p[i] == '\n';
  }
  return count;
}

}  // namespace varnok::detail

#endif
