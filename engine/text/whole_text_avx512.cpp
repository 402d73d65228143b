// AVX-512 kernels of the whole-text routes, 64 bytes at a time: vpermi2b
// looks bytes 80..FF up in the route's 128-entry planes, vpcompressb packs
// the output bytes. Lithuanian text rarely has a whole vector of ASCII, so
// the mixed vectors are the ones that must be fast.
#include "engine/text/whole_text_kernels.h"

#if VARNOK_SIMD_X86

// GCC 12 warns inside its own intrinsics (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <bit>

// Set per function, so the rest of the build needs no AVX-512 flags. The helpers carry it too,
// since these intrinsics inline only into a function with a matching target. The CPU must have all
// of these extensions before a kernel is entered.
#define VARNOK_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

namespace varnok::detail {
namespace {

VARNOK_AVX512 inline __m512i load(const std::uint8_t* p) {
  return _mm512_loadu_si512(p);
}

// Writes all 64 bytes however few of them the kernel goes on to count, so the output needs that
// slack past its end.
VARNOK_AVX512 inline void store(std::uint8_t* p, __m512i v) {
  _mm512_storeu_si512(p, v);
}

VARNOK_AVX512 inline __m512i bytes(std::uint8_t b) {
  return _mm512_set1_epi8(static_cast<char>(b));
}

// Three output bytes per input position, 21 positions to a vector: lane k
// holds byte k % 3 of position k / 3 of window w.
struct Spread {
  std::array<std::uint8_t, 64> first_two{};  // from plane 0 (k % 3 == 0) or plane 1 (+64)
  std::array<std::uint8_t, 64> position{};   // k / 3 of the window
};

// In window 1, lane 4 is byte 1 of position 21 + 1 = 22, so its first_two is 64 + 22 = 86. Lane 63
// would begin a 22nd position; it is held at the window's last one and dropped later through
// kWhich.
constexpr Spread make_spread(int w) {
  Spread s;
  for (int k = 0; k < 64; ++k) {
    const int pos = 21 * w + (k / 3 < 21 ? k / 3 : 20);
    s.position[k] = static_cast<std::uint8_t>(pos);
    // Lanes with k % 3 == 2 get a plane 0 byte only as a filler, which the kThirdLanes step
    // overwrites.
    s.first_two[k] = static_cast<std::uint8_t>(k % 3 == 1 ? 64 + pos : pos);
  }
  return s;
}

constexpr Spread kSpread[3] = {make_spread(0), make_spread(1), make_spread(2)};

// A lane is kept when its number here is below the character's length, so the 3 in lane 63 fails
// for lengths 1 to 3.
constexpr auto make_which() {
  std::array<std::uint8_t, 64> t{};
  for (int k = 0; k < 64; ++k) {
    t[k] = static_cast<std::uint8_t>(k < 63 ? k % 3 : 3);  // lane 63 holds nothing
  }
  return t;
}
constexpr auto kWhich = make_which();

constexpr std::uint64_t third_lanes() {
  std::uint64_t m = 0;
  for (int k = 2; k < 63; k += 3) {
    m |= std::uint64_t{1} << k;
  }
  return m;
}
constexpr std::uint64_t kThirdLanes = third_lanes();

// Lanes that must not count have to arrive with flags 0, and vectors in input order. The first
// offset is taken while the total is still 0, so it must be set before the total grows: at = 128
// with lossy bits 4 and 6 gives first_lossy 132 and adds 2.
VARNOK_AVX512 inline void tally(__m512i flags, std::size_t at, KernelCounts& counts) {
  counts.letters += _mm_popcnt_u64(_mm512_test_epi8_mask(flags, bytes(kLetterFlag)));
  const std::uint64_t lossy = _mm512_test_epi8_mask(flags, bytes(kLossyFlag));
  if (lossy != 0) {
    if (counts.lossy == 0) {
      counts.first_lossy = static_cast<std::ptrdiff_t>(at + std::countr_zero(lossy));
    }
    counts.lossy += _mm_popcnt_u64(lossy);
  }
  const std::uint64_t invalid = _mm512_test_epi8_mask(flags, bytes(kInvalidFlag));
  if (invalid != 0) {
    if (counts.invalid == 0) {
      counts.first_invalid = static_cast<std::ptrdiff_t>(at + std::countr_zero(invalid));
    }
    counts.invalid += _mm_popcnt_u64(invalid);
  }
}

}  // namespace

VARNOK_AVX512 Progress whole_from_single_avx512(const std::uint8_t* p, std::size_t n,
                                                std::uint8_t* out, const WholeTextTables& t,
                                                KernelCounts& counts) noexcept {
  const __m512i p0lo = load(t.plane0.data());
  const __m512i p0hi = load(t.plane0.data() + 64);
  const __m512i flo = load(t.flags.data());
  const __m512i fhi = load(t.flags.data() + 64);
  std::size_t i = 0;
  std::uint8_t* o = out;
  if (t.one_byte) {
    for (; i + 64 <= n; i += 64, o += 64) {
      const __m512i v = load(p + i);
      const __mmask64 high = _mm512_movepi8_mask(v);
      if (high == 0) {
        store(o, v);
        continue;
      }
      // The lookup uses only the low seven bits of a byte, so E0 finds entry 96. ASCII bytes hit
      // entries as well, which is why the blend keeps them from v and the tally zeroes their
      // flags.
      store(o, _mm512_mask_blend_epi8(high, v, _mm512_permutex2var_epi8(p0lo, v, p0hi)));
      tally(_mm512_maskz_permutex2var_epi8(high, flo, v, fhi), i, counts);
    }
    return {i, static_cast<std::size_t>(o - out)};
  }
  const __m512i p1lo = load(t.plane1.data());
  const __m512i p1hi = load(t.plane1.data() + 64);
  const __m512i p2lo = load(t.plane2.data());
  const __m512i p2hi = load(t.plane2.data() + 64);
  const __m512i llo = load(t.lengths.data());
  const __m512i lhi = load(t.lengths.data() + 64);
  const __m512i which = load(kWhich.data());
  // Lane 63 is masked out because the step is 63: that byte is loaded again as lane 0 of the next
  // round and would otherwise be counted twice.
  constexpr __mmask64 k63 = ~std::uint64_t{0} >> 1;
  // 63 positions a round: three windows of 21, three output bytes each.
  for (; i + 64 <= n; i += 63) {
    const __m512i v = load(p + i);
    const __mmask64 high = _mm512_movepi8_mask(v) & k63;
    if (high == 0) {
      // Stores 64 bytes but advances 63; the extra byte lies past the reported output, and a
      // following round overwrites it.
      store(o, v);
      o += 63;
      continue;
    }
    const __m512i b0 = _mm512_mask_blend_epi8(high, v, _mm512_permutex2var_epi8(p0lo, v, p0hi));
    const __m512i b1 = _mm512_permutex2var_epi8(p1lo, v, p1hi);
    const __m512i b2 = _mm512_permutex2var_epi8(p2lo, v, p2hi);
    const __m512i len =
        _mm512_mask_blend_epi8(high, bytes(1), _mm512_permutex2var_epi8(llo, v, lhi));
    tally(_mm512_maskz_permutex2var_epi8(high, flo, v, fhi), i, counts);
    for (const Spread& s : kSpread) {
      const __m512i position = load(s.position.data());
      // Index bit 6 picks b1 over b0, which fills the first two lanes of each triple; the masked
      // permute then puts b2 in the third.
      __m512i spread = _mm512_permutex2var_epi8(b0, load(s.first_two.data()), b1);
      spread = _mm512_mask_permutexvar_epi8(spread, kThirdLanes, position, b2);
      const __m512i lengths = _mm512_permutexvar_epi8(position, len);
      // A position of length 2 keeps lanes 0 and 1 of its triple and drops lane 2; packing the
      // kept lanes closes the gaps.
      const __mmask64 keep = _mm512_cmplt_epu8_mask(which, lengths);
      store(o, _mm512_maskz_compress_epi8(keep, spread));
      o += _mm_popcnt_u64(keep);
    }
  }
  return {i, static_cast<std::size_t>(o - out)};
}

namespace {

// The bytes of a vector that form whole characters of the kinds the caller
// takes: leads `lead2` (one continuation) and `lead3` (two). Returns the
// number of positions that are whole characters, or 0 when the vector holds
// something else.
VARNOK_AVX512 inline unsigned whole_characters(__mmask64 high, __mmask64 lead2, __mmask64 lead3,
                                               __mmask64 cont) {
  // A character cut off by the vector's end is left for the next round: a three-byte lead at 62
  // ends the count there, and a lead at 63 ends it at 63. The result is thus 62, 63 or 64, which
  // leaves 0 free to mean failure.
  unsigned k = 64;
  if ((lead3 >> 62) & 1) {
    k = 62;
  } else if (((lead2 | lead3) >> 63) & 1) {
    k = 63;
  }
  // Shifting a 64-bit value by 64 is undefined, so the full mask is a case of its own.
  const __mmask64 in = k == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1;
  lead2 &= in;
  lead3 &= in;
  cont &= in;
  high &= in;
  // Each lead asks for continuations in the next one or two lanes. For 41 C4 8D, lead2 is binary
  // 010 and expected is 100, equal to cont. A stray continuation in lane 0 has no lead and fails,
  // so a vector must start at a character boundary.
  const __mmask64 expected = lead2 << 1 | lead3 << 1 | lead3 << 2;
  if ((lead2 | lead3 | cont) != high || expected != cont) {
    return 0;
  }
  return k;
}

}  // namespace

VARNOK_AVX512 Progress whole_utf8_to_single_avx512(const std::uint8_t* p, std::size_t n,
                                                   std::uint8_t* out, const WholeTextTables& t,
                                                   KernelCounts& counts) noexcept {
  const __m512i two0 = load(t.two.data());
  const __m512i two1 = load(t.two.data() + 64);
  const __m512i two2 = load(t.two.data() + 128);
  const __m512i two3 = load(t.two.data() + 192);
  const __m512i flags0 = load(t.flags2.data());
  const __m512i flags1 = load(t.flags2.data() + 64);
  const __m512i flags2 = load(t.flags2.data() + 128);
  const __m512i flags3 = load(t.flags2.data() + 192);
  const __m512i three = load(t.three.data());
  const __m512i three_flags = load(t.flags3.data());
  std::size_t i = 0;
  std::uint8_t* o = out;
  // The load at i + 2 ends at i + 66, so two bytes beyond the vector must be readable.
  while (i + 66 <= n) {
    const __m512i v = load(p + i);
    const __mmask64 high = _mm512_movepi8_mask(v);
    if (high == 0) {
      store(o, v);
      i += 64;
      o += 64;
      continue;
    }
    const __m512i v1 = load(p + i + 1);
    const __m512i v2 = load(p + i + 2);
    // The subtraction wraps, so bytes below C2 become large and one unsigned compare accepts just
    // C2..C5.
    const __mmask64 lead2 = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, bytes(0xC2)), bytes(3));
    const __mmask64 lead3 =
        _mm512_cmpeq_epi8_mask(v, bytes(0xE2)) & _mm512_cmpeq_epi8_mask(v1, bytes(0x80));
    const __mmask64 cont = high & _mm512_cmplt_epu8_mask(v, bytes(0xC0));
    const unsigned k = whole_characters(high, lead2, lead3, cont);
    if (k == 0) {
      break;
    }
    const __mmask64 in = k == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1;
    // There is no byte shift, but masking to two bits first keeps each result within its byte. C5
    // BE gives 1 << 6 | 3E = 7E, entry 126.
    const __m512i index = _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(v, bytes(3)), 6),
                                          _mm512_and_si512(v1, bytes(0x3F)));
    // A two-table lookup sees seven index bits; bit 7 chooses between entries 0..127 and 128..255.
    const __mmask64 upper = _mm512_movepi8_mask(index);
    const __m512i r2 = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(two0, index, two1),
                                              _mm512_permutex2var_epi8(two2, index, two3));
    // The lookup takes the low six bits of v2, so the trail byte needs no masking: 93 reads entry
    // 13 hex.
    const __m512i r3 = _mm512_permutexvar_epi8(v2, three);
    __m512i r = _mm512_mask_blend_epi8(lead2 & in, v, r2);
    r = _mm512_mask_blend_epi8(lead3 & in, r, r3);
    // A 0 entry is a character the scalar code must write.
    if ((_mm512_testn_epi8_mask(r, r) & (lead2 | lead3) & in) != 0) {
      break;
    }
    __m512i f = _mm512_maskz_mov_epi8(
        lead2 & in, _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(flags0, index, flags1),
                                           _mm512_permutex2var_epi8(flags2, index, flags3)));
    f = _mm512_mask_permutexvar_epi8(f, lead3 & in, v2, three_flags);
    tally(f, i, counts);
    // The result sits in the lead's lane, so continuations are dropped and each character gives
    // one byte.
    const __mmask64 keep = (~high & in) | ((lead2 | lead3) & in);
    store(o, _mm512_maskz_compress_epi8(keep, r));
    o += _mm_popcnt_u64(keep);
    i += k;
  }
  return {i, static_cast<std::size_t>(o - out)};
}

VARNOK_AVX512 Progress whole_utf8_to_utf8_avx512(const std::uint8_t* p, std::size_t n,
                                                 std::uint8_t* out) noexcept {
  std::size_t i = 0;
  std::uint8_t* o = out;
  while (i + 66 <= n) {
    const __m512i v = load(p + i);
    const __mmask64 high = _mm512_movepi8_mask(v);
    // Stored before the check; if the vector fails, o has not moved and these bytes are not
    // reported as written.
    store(o, v);
    if (high == 0) {
      i += 64;
      o += 64;
      continue;
    }
    const __mmask64 lead2 = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, bytes(0xC2)), bytes(0x1D));
    // E0 and ED are left out because their second byte has a narrower range, which the lane masks
    // do not test.
    const __mmask64 lead3 = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, bytes(0xE1)), bytes(0x0B)) |
                            _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, bytes(0xFE)), bytes(0xEE));
    const __mmask64 cont = high & _mm512_cmplt_epu8_mask(v, bytes(0xC0));
    const unsigned k = whole_characters(high, lead2, lead3, cont);
    if (k == 0) {
      break;
    }
    i += k;
    o += k;
  }
  return {i, static_cast<std::size_t>(o - out)};
}

VARNOK_AVX512 std::int64_t count_line_feeds_avx512(const std::uint8_t* p, std::size_t n) noexcept {
  std::int64_t count = 0;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    count += _mm_popcnt_u64(_mm512_cmpeq_epi8_mask(load(p + i), bytes('\n')));
  }
  for (; i < n; ++i) {
    count += p[i] == '\n';
  }
  return count;
}

}  // namespace varnok::detail

#endif
