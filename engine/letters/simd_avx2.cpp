// AVX2 kernels, 32 bytes at a time. Bytes 80..FF are looked up with pshufb
// on their low nibble, one table per high nibble, or tested for membership in
// a set by two such lookups that share a bit. Letters are counted in byte
// lanes, summed with psadbw before a lane can overflow.
#include "engine/letters/simd.h"

#if VARNOK_SIMD_X86

#include <immintrin.h>

#include <cstring>
#include <utility>

#include "engine/letters/avx2_pack.h"

// Functions that use the intrinsics need this attribute, inline helpers included, because the
// compiler will not inline AVX2 code into a function built for the baseline. The two features are
// ones probe() demands before it offers the Avx2 level.
#define VARNOK_AVX2 __attribute__((target("avx2,popcnt")))

namespace varnok::detail {
namespace {

using avx2::pack;
using avx2::put_pairs;

// The unaligned form is required: kernels also load from p + i + 1 and p + i + 2.
VARNOK_AVX2 inline __m256i load(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VARNOK_AVX2 inline void store(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// pshufb looks up within each 128-bit half separately, so both halves need their own copy of the
// 16-byte table.
VARNOK_AVX2 inline __m256i broadcast(const std::uint8_t* table16) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table16)));
}

VARNOK_AVX2 inline __m256i low_nibbles(__m256i v) {
  return _mm256_and_si256(v, _mm256_set1_epi8(0x0F));
}

// AVX2 has no byte shift, so 16-bit lanes are shifted and the mask removes the bits that cross
// from the upper byte into the lower. Bytes 85 C4 form the lane C485, which becomes 0C48 and then
// 0C08.
VARNOK_AVX2 inline __m256i high_nibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// 1 in each lane whose byte is in the set (see NibbleSet), else 0.
VARNOK_AVX2 inline __m256i member(__m256i set, __m256i high_bit, __m256i lo, __m256i hi) {
  const __m256i both =
      _mm256_and_si256(_mm256_shuffle_epi8(set, lo), _mm256_shuffle_epi8(high_bit, hi));
  // Which bit survives the AND depends on the high nibble; the minimum turns any nonzero lane into
  // 1, so lanes can be added up as counts.
  return _mm256_min_epu8(both, _mm256_set1_epi8(1));
}

// Adds up 32 unsigned byte counters. psadbw against zero sums them in groups of eight into four
// 64-bit lanes, so the total, at most 32 * 255 = 8160, cannot overflow.
VARNOK_AVX2 inline std::uint64_t lane_sum(__m256i counts) {
  const __m256i s = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  return static_cast<std::uint64_t>(_mm256_extract_epi64(s, 0)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(s, 1)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(s, 2)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(s, 3));
}

// Vector form of NibbleTables: table[k] serves the bytes whose high nibble is nibble[k]. Only the
// first N entries are filled, so look_up must use the same N as load_nibbles.
struct Nibbles {
  __m256i nibble[8];
  __m256i table[8];
};

template <int N>
VARNOK_AVX2 inline void load_nibbles(const NibbleTables& t, Nibbles& v) {
  for (int k = 0; k < N; ++k) {
    v.nibble[k] = _mm256_set1_epi8(static_cast<char>(t.nibble[k]));
    v.table[k] = broadcast(t.table[k].data());
  }
}

// Each byte of a listed high nibble replaced by its table entry.
template <int N>
VARNOK_AVX2 inline __m256i look_up(const Nibbles& t, __m256i start, __m256i lo, __m256i hi) {
  // A byte whose high nibble is not listed keeps its lane of `start`: the byte itself in
  // single_to_single_n, kNoSlot in single_to_utf8_n.
  __m256i r = start;
  for (int k = 0; k < N; ++k) {
    r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(t.table[k], lo),
                           _mm256_cmpeq_epi8(hi, t.nibble[k]));
  }
  return r;
}

// 32-entry table lookup with indexes 0..1F.
struct Table32 {
  __m256i low;
  __m256i high;
};

VARNOK_AVX2 inline Table32 load32(const std::array<std::uint8_t, 32>& t) {
  return {broadcast(t.data()), broadcast(t.data() + 16)};
}

// For these indexes pshufb reads only the low four bits, so both tables are looked up and bit 7 of
// `upper` picks the result. Index 13 (hex) reads entry 3 of each table and takes the one from
// `high`.
VARNOK_AVX2 inline __m256i look_up32(const Table32& t, __m256i index, __m256i upper) {
  return _mm256_blendv_epi8(_mm256_shuffle_epi8(t.low, index), _mm256_shuffle_epi8(t.high, index),
                            upper);
}

// UTF-8 letter pairs starting at each position: lanes of FF where (b, b2) is
// the pair of a letter; `index` and `upper` are kept for the letter lookup.
struct PairMatcher {
  Table32 lead;
  Table32 trail;

  // The index is a hash of the pair: the low five bits of b2, moved on by lead_step when b is odd.
  // It only picks a candidate. Both bytes are then compared with the table entries, so a pair that
  // merely lands on the same index is rejected.
  VARNOK_AVX2 __m256i match(__m256i b, __m256i b2, __m256i& index, __m256i& upper) const {
    constexpr int step = kUtf8PairVectors.hash.lead_step;
    index = _mm256_and_si256(b2, _mm256_set1_epi8(0x1F));
    if constexpr (step != 0) {
      const __m256i odd = _mm256_and_si256(b, _mm256_set1_epi8(1));
      // The compare gives FF where b is odd, so the AND leaves the step there and 0 elsewhere. The
      // later addition may wrap, since only its low five bits are used.
      const __m256i add = _mm256_and_si256(_mm256_cmpeq_epi8(odd, _mm256_set1_epi8(1)),
                                           _mm256_set1_epi8(static_cast<char>(step)));
      index = _mm256_and_si256(_mm256_add_epi8(b2, add), _mm256_set1_epi8(0x1F));
    }
    // An index of at most 1F becomes at most F8, so this 16-bit shift spills nothing into the
    // neighbouring byte.
    upper = _mm256_slli_epi16(index, 3);  // bit 4 to bit 7, which blendv reads
    const __m256i lead_ok = _mm256_cmpeq_epi8(b, look_up32(lead, index, upper));
    const __m256i trail_ok = _mm256_cmpeq_epi8(b2, look_up32(trail, index, upper));
    return _mm256_and_si256(lead_ok, trail_ok);
  }
};

VARNOK_AVX2 inline PairMatcher load_pair_matcher() {
  return {load32(kUtf8PairVectors.lead), load32(kUtf8PairVectors.trail)};
}

template <int N>
VARNOK_AVX2 std::size_t single_to_single_n(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                           const SingleByteVectors& v,
                                           std::int64_t& replaced) noexcept {
  Nibbles map;
  load_nibbles<N>(v.map, map);
  const __m256i letters = broadcast(v.letters.data());
  const __m256i high_bit = broadcast(kHighNibbleBit.data());
  std::uint64_t count = 0;
  std::size_t i = 0;
  while (i + 32 <= n) {
    __m256i lanes = _mm256_setzero_si256();
    // A block adds at most 1 to a lane, so 255 blocks fit before the lanes must be summed; a 256th
    // could wrap a lane to 0.
    for (int k = 0; k < 255 && i + 32 <= n; ++k, i += 32) {
      const __m256i x = load(p + i);
      const __m256i lo = low_nibbles(x);
      const __m256i hi = high_nibbles(x);
      store(out + i, look_up<N>(map, x, lo, hi));
      lanes = _mm256_add_epi8(lanes, member(letters, high_bit, lo, hi));
    }
    count += lane_sum(lanes);
  }
  replaced += static_cast<std::int64_t>(count);
  // A multiple of 32; up to 31 bytes at the end are left to the caller.
  return i;
}

template <int N>
VARNOK_AVX2 Progress single_to_utf8_n(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                      const ToUtf8Vectors& v,
                                      const std::array<std::uint32_t, 256>& table,
                                      std::int64_t& replaced) noexcept {
  Nibbles slots;
  load_nibbles<N>(v.slots, slots);
  const __m256i first_step = broadcast(v.first_step_letters.data());
  const __m256i high_bit = broadcast(kHighNibbleBit.data());
  const __m256i no_slot = _mm256_set1_epi8(static_cast<char>(kNoSlot));
  const __m256i lead_base = _mm256_set1_epi8(static_cast<char>(kPairLeadBase));
  const __m256i lead_bit = _mm256_set1_epi8(0x40);
  const __m256i trail_bit = _mm256_set1_epi8(static_cast<char>(0x80));
  std::uint64_t count = 0;
  std::uint8_t* o = out;
  std::size_t i = 0;
  while (i + 32 <= n) {
    // Two routes append at o. A block made up of 01..7F and bytes with a slot is converted as
    // vectors; any other block goes through `table`. Both add to `count`, so the total does not
    // depend on the route.
    __m256i lanes = _mm256_setzero_si256();
    // Each block adds at most 2 to a lane.
    for (int k = 0; k < 127 && i + 32 <= n; ++k, i += 32) {
      const __m256i x = load(p + i);
      const __m256i lo = low_nibbles(x);
      const __m256i hi = high_nibbles(x);
      const __m256i slot = look_up<N>(slots, no_slot, lo, hi);
      // The compare is signed: 80..FF are negative and fail, and so does 00.
      const __m256i ascii = _mm256_cmpgt_epi8(x, _mm256_setzero_si256());  // 01..7F
      const __m256i pair = _mm256_cmpgt_epi8(slot, _mm256_set1_epi8(-1));  // slot 00..7F
      if (_mm256_movemask_epi8(_mm256_or_si256(ascii, pair)) != -1) {
        // A NUL or a byte that is dropped (or not looked up): byte by byte.
        for (std::size_t j = i; j < i + 32; ++j) {
          // An entry holds two output bytes in bits 0..15, their number in bits 16..23 and the
          // amount to add to `count` above that. Both bytes are stored whatever the number, but o
          // advances only by it, so the next store overwrites the surplus. Number 0 drops the
          // byte.
          const std::uint32_t e = table[p[j]];
          o[0] = static_cast<std::uint8_t>(e);
          o[1] = static_cast<std::uint8_t>(e >> 8);
          o += (e >> 16) & 0xFF;
          count += e >> 24;
        }
        // The block still uses up one of the 127 rounds, although its count bypassed the lanes.
        continue;
      }
      // Lanes of `pair` are FF, which is -1, so subtracting them adds 1 for each letter.
      lanes = _mm256_sub_epi8(lanes, pair);
      // Members of this set count a second time when the route asks for it. That is why the loop
      // stops at 127 blocks: 127 * 2 = 254 fits a byte, 128 * 2 would wrap to 0.
      if (v.counts_first_step) {
        lanes = _mm256_add_epi8(lanes, member(first_step, high_bit, lo, hi));
      }
      // Bit 6 of the slot chooses between two neighbouring lead bytes and bits 0..5 go into the
      // trail byte. Slot 45 (hex) gives kPairLeadBase + 1 and 85, slot 05 gives kPairLeadBase and
      // 85. Subtracting the FF of the compare adds the 1.
      const __m256i lead =
          _mm256_sub_epi8(lead_base, _mm256_cmpeq_epi8(_mm256_and_si256(slot, lead_bit), lead_bit));
      // An ASCII lane keeps its byte here and gets a meaningless second byte below; the mask tells
      // the two kinds of lane apart.
      const __m256i first = _mm256_blendv_epi8(x, lead, pair);
      const __m256i second = _mm256_or_si256(_mm256_andnot_si256(lead_bit, slot), trail_bit);
      // Lanes: pairs of bytes 0..7 and 16..23, then of 8..15 and 24..31.
      const __m256i low_pairs = _mm256_unpacklo_epi8(first, second);
      const __m256i high_pairs = _mm256_unpackhi_epi8(first, second);
      const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(pair));
      // Unpacking works within 128-bit halves, so text order needs the lower halves of both
      // vectors first, then the upper ones. The mask is cut into bytes in the same order.
      o += put_pairs(o, _mm256_castsi256_si128(low_pairs), mask & 0xFF);
      o += put_pairs(o, _mm256_castsi256_si128(high_pairs), (mask >> 8) & 0xFF);
      o += put_pairs(o, _mm256_extracti128_si256(low_pairs, 1), (mask >> 16) & 0xFF);
      o += put_pairs(o, _mm256_extracti128_si256(high_pairs, 1), mask >> 24);
    }
    count += lane_sum(lanes);
  }
  replaced += static_cast<std::int64_t>(count);
  return {i, static_cast<std::size_t>(o - out)};
}

// Turns a run-time count into a template argument, so the lookup loops have a length fixed at
// compile time. Any count outside 0..7 takes N = 8, the size of the arrays in Nibbles.
template <typename Kernel>
auto by_count(int count, Kernel&& kernel) {
  switch (count) {
    case 0:
      return kernel.template operator()<0>();
    case 1:
      return kernel.template operator()<1>();
    case 2:
      return kernel.template operator()<2>();
    case 3:
      return kernel.template operator()<3>();
    case 4:
      return kernel.template operator()<4>();
    case 5:
      return kernel.template operator()<5>();
    case 6:
      return kernel.template operator()<6>();
    case 7:
      return kernel.template operator()<7>();
    default:
      return kernel.template operator()<8>();
  }
}

}  // namespace

std::size_t single_to_single_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                  const SingleByteVectors& v, std::int64_t& replaced) noexcept {
  return by_count(v.map.count,
                  [&]<int N>() { return single_to_single_n<N>(p, n, out, v, replaced); });
}

Progress single_to_utf8_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                             const ToUtf8Vectors& v, const std::array<std::uint32_t, 256>& table,
                             std::int64_t& replaced) noexcept {
  return by_count(v.slots.count,
                  [&]<int N>() { return single_to_utf8_n<N>(p, n, out, v, table, replaced); });
}

// Each position is judged as the possible start of a character and gives one byte or none. A
// letter pair followed by 41 gives the letter, nothing for the trail byte, then 41; NUL and
// unmatched characters give nothing. No state passes between blocks: a character starting in the
// last lane is converted from the lookahead, and its remaining bytes are dropped in the next
// block.
VARNOK_AVX2 Progress utf8_to_single_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                         int to, std::int64_t& replaced) noexcept {
  const PairMatcher pairs = load_pair_matcher();
  const Table32 letter = load32(kUtf8PairVectors.letter[to]);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i hyphen = _mm256_set1_epi8('-');
  std::uint64_t count = 0;
  std::uint8_t* o = out;
  std::size_t i = 0;
  while (i + 32 <= n) {
    __m256i lanes = zero;
    for (int k = 0; k < 255 && i + 32 <= n; ++k, i += 32) {
      const __m256i b = load(p + i);
      const __m256i b2 = load(p + i + 1);
      // The furthest byte read is p[i + 33], which is p[n + 1] when the block ends at n, so two
      // bytes past n must be readable.
      const __m256i b3 = load(p + i + 2);
      __m256i index;
      __m256i upper;
      const __m256i is_letter = pairs.match(b, b2, index, upper);
      // U+2010..U+2015 (E2 80 90..95), U+FE58 (EF B9 98), U+FE63 (EF B9 A3),
      // U+FF0D (EF BC 8D).
      const __m256i b3_from_90 = _mm256_sub_epi8(b3, _mm256_set1_epi8(static_cast<char>(0x90)));
      // Less 90, the third bytes 90..95 become 0..5, and the saturating subtraction of 5 makes
      // them 0. 96 leaves 1, and 8F wraps to FF and leaves FA.
      const __m256i general = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8(static_cast<char>(0xE2))),
                           _mm256_cmpeq_epi8(b2, _mm256_set1_epi8(static_cast<char>(0x80)))),
          _mm256_cmpeq_epi8(_mm256_subs_epu8(b3_from_90, _mm256_set1_epi8(5)), zero));
      // This and `wide` test only the last two bytes; the lead EF they share is checked once, in
      // `dash`.
      const __m256i small = _mm256_and_si256(
          _mm256_cmpeq_epi8(b2, _mm256_set1_epi8(static_cast<char>(0xB9))),
          _mm256_or_si256(_mm256_cmpeq_epi8(b3, _mm256_set1_epi8(static_cast<char>(0x98))),
                          _mm256_cmpeq_epi8(b3, _mm256_set1_epi8(static_cast<char>(0xA3)))));
      const __m256i wide =
          _mm256_and_si256(_mm256_cmpeq_epi8(b2, _mm256_set1_epi8(static_cast<char>(0xBC))),
                           _mm256_cmpeq_epi8(b3, _mm256_set1_epi8(static_cast<char>(0x8D))));
      const __m256i dash = _mm256_or_si256(
          general, _mm256_and_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8(static_cast<char>(0xEF))),
                                    _mm256_or_si256(small, wide)));
      const __m256i ascii = _mm256_cmpgt_epi8(b, zero);  // 01..7F
      // The letter table is indexed by the same hash as the pair tables, so its result means
      // something only where the match succeeded. Other lanes keep b.
      __m256i value = _mm256_blendv_epi8(b, look_up32(letter, index, upper), is_letter);
      value = _mm256_blendv_epi8(value, hyphen, dash);
      lanes = _mm256_sub_epi8(lanes, is_letter);
      // Lanes outside this mask still hold leftover bytes in `value`, so o may advance only by
      // what pack returns.
      const auto keep = static_cast<unsigned>(
          _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(ascii, is_letter), dash)));

      o += pack(o, value, keep);
    }
    count += lane_sum(lanes);
  }
  replaced += static_cast<std::int64_t>(count);
  return {i, static_cast<std::size_t>(o - out)};
}

// Counts letters for the rows and UTF-8 pairs in one pass, adding to the caller's totals. The pair
// test at the last position reads the byte after it, which is why Detector::count passes n - 1.
VARNOK_AVX2 std::size_t detect_avx2(const std::uint8_t* p, std::size_t n,
                                    std::array<std::uint64_t, kSingleByteCount>& row_letters,
                                    std::uint64_t& utf8_pairs) noexcept {
  // Rows without letters of 80 and above (Ascii) are left out.
  constexpr auto rows = [] {
    // The list is built at compile time, so kRows can size the vector arrays and fix the loop
    // lengths. If row 0 alone had no letters, r would begin 1, 2, 3.
    std::array<int, kSingleByteCount> r{};
    int count = 0;
    for (int row = 0; row < kSingleByteCount; ++row) {
      bool any = false;
      for (auto bits : kLetterRowSets[row]) {
        any = any || bits != 0;
      }
      if (any) {
        r[count++] = row;
      }
    }
    return std::pair{r, count};
  }();
  constexpr int kRows = rows.second;

  const PairMatcher pairs = load_pair_matcher();
  const __m256i high_bit = broadcast(kHighNibbleBit.data());
  __m256i sets[kRows];
  for (int r = 0; r < kRows; ++r) {
    sets[r] = broadcast(kLetterRowSets[rows.first[r]].data());
  }
  std::size_t i = 0;
  while (i + 32 <= n) {
    __m256i lanes[kRows];
    for (auto& l : lanes) {
      l = _mm256_setzero_si256();
    }
    __m256i pair_lanes = _mm256_setzero_si256();
    for (int k = 0; k < 255 && i + 32 <= n; ++k, i += 32) {
      const __m256i b = load(p + i);
      const __m256i b2 = load(p + i + 1);
      const __m256i lo = low_nibbles(b);
      // The high-nibble lookup is the same for each row, so it is done once per block here instead
      // of in member() for each row.
      const __m256i hi = _mm256_shuffle_epi8(high_bit, high_nibbles(b));
      for (int r = 0; r < kRows; ++r) {
        const __m256i both = _mm256_and_si256(_mm256_shuffle_epi8(sets[r], lo), hi);
        lanes[r] = _mm256_add_epi8(lanes[r], _mm256_min_epu8(both, _mm256_set1_epi8(1)));
      }
      __m256i index;
      __m256i upper;
      // match() gives FF for a pair, so subtracting adds 1. The index and upper outputs serve only
      // the letter lookup and are ignored here.
      pair_lanes = _mm256_sub_epi8(pair_lanes, pairs.match(b, b2, index, upper));
    }
    for (int r = 0; r < kRows; ++r) {
      row_letters[rows.first[r]] += lane_sum(lanes[r]);
    }
    utf8_pairs += lane_sum(pair_lanes);
  }
  return i;
}

namespace {

// UTF-8 validity by three nibble lookups per byte pair (the method of Keiser
// and Lemire, "Validating UTF-8 in less than one instruction per byte"):
// each lookup gives the errors that byte's nibble allows, and a pair is
// ill-formed when all three agree on one. A separate test checks that the
// third and fourth bytes of long characters are continuations.
namespace utf8_check {
constexpr std::uint8_t kTooShort = 1 << 0;      // a lead or ASCII where a continuation belongs
constexpr std::uint8_t kTooLong = 1 << 1;       // a continuation after ASCII
constexpr std::uint8_t kOverlong3 = 1 << 2;     // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;      // F4 90..BF, F5..FF
constexpr std::uint8_t kSurrogate = 1 << 4;     // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;     // C0, C1
// Can share bit 6 with kOverlong4: both need a second byte of 80..8F, and both make the pair
// ill-formed. Low nibbles 1..4 lack the bit in kFirstLow, so F1..F4 pass.
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5..FF 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
// Has to be bit 7, because the validator cancels it by XOR against a mask of 80. By itself it is
// no error: third and fourth bytes set it too.
constexpr std::uint8_t kTwoConts = 1 << 7;      // a continuation after a continuation
// Errors that do not depend on the first byte's low nibble. Each kFirstLow entry lets them
// through, leaving the two high nibbles to decide.
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

// By the high nibble of the first byte of the pair.
constexpr std::uint8_t kFirstHigh[16] = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,
};
// By the low nibble of the first byte.
constexpr std::uint8_t kFirstLow[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,
    kCarry | kOverlong2,
    kCarry,
    kCarry,
    kCarry | kTooLarge,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
};
// By the high nibble of the second byte.
constexpr std::uint8_t kSecondHigh[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
};
}  // namespace utf8_check

// The 32 bytes before each byte of `in`, shifted in from `previous` by k.
template <int k>
VARNOK_AVX2 inline __m256i before(__m256i in, __m256i previous) {
  // alignr shifts each 128-bit half separately, so it needs the 16 bytes before each half. The
  // permute supplies them: the upper half of `previous`, then the lower half of `in`. With k = 1,
  // lane 0 gets the last byte of `previous` and lane 16 gets byte 15 of `in`.
  return _mm256_alignr_epi8(in, _mm256_permute2x128_si256(previous, in, 0x21), 16 - k);
}

}  // namespace

VARNOK_AVX2 std::size_t validate_utf8_avx2(const std::uint8_t* p, std::size_t n,
                                           bool& high_seen) noexcept {
  using namespace utf8_check;
  const __m256i first_high = broadcast(kFirstHigh);
  const __m256i first_low = broadcast(kFirstLow);
  const __m256i second_high = broadcast(kSecondHigh);
  // Over these, the last three bytes start a character the block cannot hold.
  const __m256i incomplete_above =
      _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                       static_cast<char>(0xDF), static_cast<char>(0xBF));
  // Zeros stand for ASCII before the text, so p must be at a character boundary: a continuation as
  // the first byte is reported as kTooLong.
  __m256i previous = _mm256_setzero_si256();
  __m256i previous_incomplete = _mm256_setzero_si256();
  __m256i high = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i in = load(p + i);
    // This value survives only for an ASCII block, which cannot continue a character left open. A
    // block with high bytes replaces it with the pair test, which sees the open lead through
    // `previous`.
    __m256i error = previous_incomplete;
    if (_mm256_movemask_epi8(in) != 0) {
      high = _mm256_or_si256(high, in);
      const __m256i prev1 = before<1>(in, previous);
      // For C4 41, kFirstHigh[C], kFirstLow[4] and kSecondHigh[4] share kTooShort, so the lane is
      // an error. For C4 85, kSecondHigh[8] lacks that bit and the lane is 0.
      const __m256i special =
          _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(first_high, high_nibbles(prev1)),
                                            _mm256_shuffle_epi8(first_low, low_nibbles(prev1))),
                           _mm256_shuffle_epi8(second_high, high_nibbles(in)));
      // Third and fourth bytes: must be continuations exactly where the
      // lookups marked two continuations in a row.
      const __m256i third =
          _mm256_subs_epu8(before<2>(in, previous), _mm256_set1_epi8(0xE0 - 0x80));
      // Less 60 (hex), only bytes from E0 up keep bit 7, and less 70 only those from F0 up: E2
      // gives 82, DF gives 7F. Bit 7 thus marks the third byte after a long lead and the fourth
      // after a four-byte lead.
      const __m256i fourth =
          _mm256_subs_epu8(before<3>(in, previous), _mm256_set1_epi8(0xF0 - 0x80));
      const __m256i must_continue = _mm256_and_si256(_mm256_or_si256(third, fourth),
                                                     _mm256_set1_epi8(static_cast<char>(0x80)));
      // In E2 80 90 the lane of 90 has kTwoConts in `special` and 80 in the mask, and they cancel.
      // Either one alone stays as an error, as do the other bits of `special`.
      error = _mm256_xor_si256(must_continue, special);
      // Nonzero only if the last byte is C0 or more, the one before it E0 or more, or the third
      // from the end F0 or more. A block ending in C4 leaves 05.
      previous_incomplete = _mm256_subs_epu8(in, incomplete_above);
    } else {
      previous_incomplete = _mm256_setzero_si256();
    }
    // Leaving before i advances makes the result the start of the offending block.
    if (!_mm256_testz_si256(error, error)) {
      break;
    }
    // ASCII blocks must be remembered too, or the next block's first bytes would be paired with
    // stale ones.
    previous = in;
  }
  high_seen = _mm256_movemask_epi8(high) != 0;
  // A character still open at the end of the last block is not an error here; the caller has to
  // settle it with the bytes that follow.
  return i;
}

}  // namespace varnok::detail

#endif  // VARNOK_SIMD_X86
