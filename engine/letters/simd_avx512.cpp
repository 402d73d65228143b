// AVX-512 kernels, 64 bytes at a time. vpermi2b looks a byte of 80..FF up
// in a 128-entry table at once, and vpcompressb packs the bytes a position
// keeps, so there are no per-nibble tables and no packing tables here.
#include "engine/letters/simd.h"

#if VARNOK_SIMD_X86

// GCC 12 warns inside its own intrinsics, which start some results from an
// undefined vector (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

// Translates and scans text in whole 64-byte blocks, using compile-time tables held in registers.
// Each kernel stops at the last full block and reports how far it read, so fewer than 64 bytes are
// left for the caller to finish. Per-position decisions become 64-bit masks: popcounts of them
// give the letter counts, and compressing by them packs the output. The two kernels that read
// UTF-8 share one pair matcher and also read beyond the block, so they need readable bytes after
// the length they are given. The target attribute enables the instructions per function, so a
// caller must check the CPU before calling one.
#define VARNOK_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

namespace varnok::detail {
namespace {

using Half = std::array<std::uint8_t, 128>;  // entries for bytes 80..FF

// Single byte to UTF-8: the pair slot of each byte 80..FF (kNoSlot for
// none), for every input charset.
constexpr auto make_slot_tables() {
  std::array<Half, kSingleByteCount> t{};
  for (int i = 0; i < kSingleByteCount; ++i) {
    for (int b = 0x80; b < 0x100; ++b) {
      const std::uint32_t e = kToUtf8[i][b];
      // A real slot is at most 7F, so bit 7 alone tells it from kNoSlot. The pair C5 A1, for
      // example, gives (1 << 6) | 21 = 61. Bytes with an output length of 0 or 1 get kNoSlot.
      t[i][b - 0x80] = ((e >> 16) & 0xFF) == 2
                           ? static_cast<std::uint8_t>(utf8_pair_slot(
                                 static_cast<std::uint8_t>(e), static_cast<std::uint8_t>(e >> 8)))
                           : kNoSlot;
    }
  }
  return t;
}
constexpr auto kSlots = make_slot_tables();

// Interleaving first and second bytes of 32 positions: first j, second j.
constexpr auto make_interleave(int from) {
  std::array<std::uint8_t, 64> t{};
  for (int j = 0; j < 32; ++j) {
    // Index bit 6 selects the second source vector. With from = 32 and j = 0 the entries are 32
    // and 96: byte 32 of the first bytes, then byte 32 of the second bytes.
    t[2 * j] = static_cast<std::uint8_t>(from + j);
    t[2 * j + 1] = static_cast<std::uint8_t>(64 + from + j);
  }
  return t;
}
constexpr auto kInterleaveLow = make_interleave(0);
constexpr auto kInterleaveHigh = make_interleave(32);

VARNOK_AVX512 inline __m512i load(const std::uint8_t* p) {
  return _mm512_loadu_si512(p);
}

VARNOK_AVX512 inline void store(std::uint8_t* p, __m512i v) {
  _mm512_storeu_si512(p, v);
}

// A table of 32 entries, repeated to fill the 64 that vpermb indexes.
VARNOK_AVX512 inline __m512i load32(const std::array<std::uint8_t, 32>& t) {
  return _mm512_broadcast_i64x4(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.data())));
}

VARNOK_AVX512 inline __mmask64 eq(__m512i v, int byte) {
  return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(byte)));
}

VARNOK_AVX512 inline int count(__mmask64 m) {
  return static_cast<int>(_mm_popcnt_u64(m));
}

// Positions where (b, b2) is a letter's UTF-8 pair; `index` is kept for the
// letter lookup.
struct PairMatcher {
  __m512i lead;
  __m512i trail;

  VARNOK_AVX512 __mmask64 match(__m512i b, __m512i b2, __m512i& index) const {
    // This must compute the same hash as Utf8PairHash, because that hash placed the entries in the
    // tables. Byte additions wrap at 256, which is harmless as only the low five bits are used.
    constexpr int step = kUtf8PairVectors.hash.lead_step;
    index = b2;
    if constexpr (step != 0) {
      const __mmask64 odd = _mm512_test_epi8_mask(b, _mm512_set1_epi8(1));
      index = _mm512_mask_add_epi8(b2, odd, b2, _mm512_set1_epi8(static_cast<char>(step)));
    }
    // Many byte pairs share an index, so a match needs both the stored lead and the stored trail
    // to be equal. The index means something only where the returned mask is set.
    index = _mm512_and_si512(index, _mm512_set1_epi8(0x1F));
    return _mm512_cmpeq_epi8_mask(b, _mm512_permutexvar_epi8(index, lead)) &
           _mm512_cmpeq_epi8_mask(b2, _mm512_permutexvar_epi8(index, trail));
  }
};

VARNOK_AVX512 inline PairMatcher load_pair_matcher() {
  return {load32(kUtf8PairVectors.lead), load32(kUtf8PairVectors.trail)};
}

}  // namespace

VARNOK_AVX512 std::size_t single_to_single_avx512(const std::uint8_t* p, std::size_t n,
                                                  std::uint8_t* out, int from, int to,
                                                  std::int64_t& replaced) noexcept {
  const SingleByteRoute& r = kSingleByteRoutes[from][to];
  // The lookup uses the low seven bits of a byte: bit 6 picks the low or high half, bits 0..5 the
  // entry. C5 becomes 45, entry 5 of map_high, which is map[C5].
  const __m512i map_low = load(r.map.data() + 0x80);
  const __m512i map_high = load(r.map.data() + 0xC0);
  const __m512i letters_low = load(r.letters.data() + 0x80);
  const __m512i letters_high = load(r.letters.data() + 0xC0);
  std::int64_t letters = 0;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i x = load(p + i);
    const __mmask64 high = _mm512_movepi8_mask(x);
    // Bit 7 is ignored by the lookup, so ASCII 45 would read the entry of C5. The mask prevents
    // that: where it is clear, this form keeps the index operand, which is the input byte itself.
    store(out + i, _mm512_mask2_permutex2var_epi8(map_low, x, high, map_high));
    const __m512i l = _mm512_maskz_permutex2var_epi8(high, letters_low, x, letters_high);
    letters += count(_mm512_test_epi8_mask(l, l));
  }
  replaced += letters;
  return i;
}

VARNOK_AVX512 Progress single_to_utf8_avx512(const std::uint8_t* p, std::size_t n,
                                             std::uint8_t* out, int from,
                                             std::int64_t& replaced) noexcept {
  constexpr int win = to_int(CharsetIndex::Win1257);
  const std::array<std::uint32_t, 256>& table = kToUtf8[from];
  const __m512i slots_low = load(kSlots[from].data());
  const __m512i slots_high = load(kSlots[from].data() + 64);
  // For a charset other than Windows-1257, a letter counts once for the step to Windows-1257 and
  // once more for the step to UTF-8, as the count in kToUtf8 does.
  const ByteMap& first_step = kSingleByteRoutes[from][win].letters;
  const __m512i first_low = load(first_step.data() + 0x80);
  const __m512i first_high = load(first_step.data() + 0xC0);
  const bool counts_first_step = from != win;
  const __m512i interleave_low = load(kInterleaveLow.data());
  const __m512i interleave_high = load(kInterleaveHigh.data());
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lead_bit = _mm512_set1_epi8(0x40);
  const __m512i lead_c4 = _mm512_set1_epi8(static_cast<char>(kPairLeadBase));
  const __m512i lead_c5 = _mm512_set1_epi8(static_cast<char>(kPairLeadBase + 1));
  constexpr std::uint64_t kFirsts = 0x5555555555555555ull;
  constexpr std::uint64_t kSeconds = 0xAAAAAAAAAAAAAAAAull;
  std::int64_t letters = 0;
  std::uint8_t* o = out;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i x = load(p + i);
    const __mmask64 high = _mm512_movepi8_mask(x);
    const __m512i slot = _mm512_maskz_permutex2var_epi8(high, slots_low, x, slots_high);
    // ASCII positions were zeroed in slot and so have bit 7 clear as well; the test against high
    // keeps them from passing as pairs.
    const __mmask64 pair = high & ~_mm512_movepi8_mask(slot);
    const __mmask64 ascii = _mm512_cmpgt_epi8_mask(x, zero);  // 01..7F
    // The vector path below keeps the first output byte of each position and cannot drop one, so a
    // single position that writes nothing sends the whole block to the table loop.
    if ((ascii | pair) != ~__mmask64{0}) {
      // A NUL or a byte that is dropped: byte by byte.
      for (std::size_t j = i; j < i + 64; ++j) {
        const std::uint32_t e = table[p[j]];
        o[0] = static_cast<std::uint8_t>(e);
        o[1] = static_cast<std::uint8_t>(e >> 8);
        // The length is 0, 1 or 2. After a dropped byte o stays put and the next store overwrites
        // what was written.
        o += (e >> 16) & 0xFF;
        letters += e >> 24;
      }
      continue;
    }
    letters += count(pair);
    if (counts_first_step) {
      const __m512i f = _mm512_maskz_permutex2var_epi8(high, first_low, x, first_high);
      letters += count(_mm512_test_epi8_mask(f, f));
    }
    // Bit 6 of the slot is the lead byte minus C4, so slot 61 gives lead C5 here and trail A1
    // below.
    const __mmask64 upper_lead = _mm512_test_epi8_mask(slot, lead_bit);
    const __m512i lead = _mm512_mask_blend_epi8(upper_lead, lead_c4, lead_c5);
    const __m512i first = _mm512_mask_blend_epi8(pair, x, lead);
    // trail = 80 | (slot & 3F): bit 7 set, bit 6 cleared, the rest kept.
    const __m512i second = _mm512_or_si512(_mm512_andnot_si512(lead_bit, slot),
                                           _mm512_set1_epi8(static_cast<char>(0x80)));
    const __m512i pairs_low = _mm512_permutex2var_epi8(first, interleave_low, second);
    const __m512i pairs_high = _mm512_permutex2var_epi8(first, interleave_high, second);
    // Each position owns two mask bits: the even one is always kept, the odd one only for a pair.
    // If only position 1 is a pair, its bit lands on bit 3 and the low mask byte becomes 5D,
    // keeping bytes 0, 2, 3, 4 and 6 of the first eight.
    const __mmask64 keep_low = kFirsts | _pdep_u64(pair & 0xFFFFFFFFu, kSeconds);
    const __mmask64 keep_high = kFirsts | _pdep_u64(pair >> 32, kSeconds);
    // All 64 bytes are stored, but o advances only by the kept ones, so the next store covers the
    // surplus. Output before this block is at most 2 * i bytes, so both stores end within 2 * (i +
    // 64), and out needs room for 2 * n bytes.
    store(o, _mm512_maskz_compress_epi8(keep_low, pairs_low));
    o += count(keep_low);
    store(o, _mm512_maskz_compress_epi8(keep_high, pairs_high));
    o += count(keep_high);
  }
  replaced += letters;
  return {i, static_cast<std::size_t>(o - out)};
}

VARNOK_AVX512 Progress utf8_to_single_avx512(const std::uint8_t* p, std::size_t n,
                                             std::uint8_t* out, int to,
                                             std::int64_t& replaced) noexcept {
  const PairMatcher pairs = load_pair_matcher();
  const __m512i letter = load32(kUtf8PairVectors.letter[to]);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i hyphen = _mm512_set1_epi8('-');
  std::int64_t letters = 0;
  std::uint8_t* o = out;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i b = load(p + i);
    const __m512i b2 = load(p + i + 1);
    // The lookahead loads reach p[i + 65], so two bytes after n must be readable. They also let a
    // sequence that crosses a block boundary be decided at its first byte.
    const __m512i b3 = load(p + i + 2);
    __m512i index;
    const __mmask64 is_letter = pairs.match(b, b2, index);
    // U+2010..U+2015 (E2 80 90..95), U+FE58 (EF B9 98), U+FE63 (EF B9 A3),
    // U+FF0D (EF BC 8D).
    const __mmask64 general =
        eq(b, 0xE2) & eq(b2, 0x80) &
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(b3, _mm512_set1_epi8(static_cast<char>(0x90))),
                               _mm512_set1_epi8(5));
    // These two masks leave the lead byte untested; the shared EF is checked once where they are
    // combined into dash.
    const __mmask64 small = eq(b2, 0xB9) & (eq(b3, 0x98) | eq(b3, 0xA3));
    const __mmask64 wide = eq(b2, 0xBC) & eq(b3, 0x8D);
    const __mmask64 dash = general | (eq(b, 0xEF) & (small | wide));
    const __mmask64 ascii = _mm512_cmpgt_epi8_mask(b, zero);  // 01..7F
    __m512i value = _mm512_mask_permutexvar_epi8(b, is_letter, index, letter);
    value = _mm512_mask_blend_epi8(dash, value, hyphen);
    // A whole sequence is written at its lead position. Its continuation bytes are neither ASCII
    // nor a stored lead, so they fall out here, as do NUL and unknown sequences.
    const __mmask64 keep = ascii | is_letter | dash;
    // The output never runs ahead of the input, so a full 64-byte store stays within the first n
    // bytes of out.
    store(o, _mm512_maskz_compress_epi8(keep, value));
    o += count(keep);
    letters += count(is_letter);
  }
  replaced += letters;
  return {i, static_cast<std::size_t>(o - out)};
}

VARNOK_AVX512 std::size_t detect_avx512(const std::uint8_t* p, std::size_t n,
                                        std::array<std::uint64_t, kSingleByteCount>& row_letters,
                                        std::uint64_t& utf8_pairs) noexcept {
  const PairMatcher pairs = load_pair_matcher();
  const __m512i rows_low = load(kLetterRows.data() + 0x80);
  const __m512i rows_high = load(kLetterRows.data() + 0xC0);
  std::array<std::uint64_t, kSingleByteCount> counts{};
  std::uint64_t pair_count = 0;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i b = load(p + i);
    // This reads up to p[i + 64], so one byte after n must be readable. A pair that starts on the
    // last byte of a block is counted in that block.
    const __m512i b2 = load(p + i + 1);
    const __mmask64 high = _mm512_movepi8_mask(b);
    const __m512i rows = _mm512_maskz_permutex2var_epi8(high, rows_low, b, rows_high);
    for (int r = 0; r < kSingleByteCount; ++r) {
      // Bit r marks a letter of row r, so a byte that is a letter in several charsets adds to each
      // of their counts.
      counts[r] += static_cast<std::uint64_t>(
          count(_mm512_test_epi8_mask(rows, _mm512_set1_epi8(static_cast<char>(1 << r)))));
    }
    __m512i index;
    pair_count += static_cast<std::uint64_t>(count(pairs.match(b, b2, index)));
  }
  for (int r = 0; r < kSingleByteCount; ++r) {
    // Totals are added to what the caller passed in, so results from several calls accumulate.
    row_letters[r] += counts[r];
  }
  utf8_pairs += pair_count;
  return i;
}

}  // namespace varnok::detail

#endif  // VARNOK_SIMD_X86
