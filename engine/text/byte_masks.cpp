#include "engine/text/byte_masks.h"

#include <cstring>

#include "engine/letters/simd.h"

#if VARNOK_SIMD_X86
// GCC 12 warns inside its own intrinsics, which start some results from an
// undefined vector (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace varnok::detail {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
// Moves bit 8k of a word to bit k of its top byte.
constexpr std::uint64_t kGather = 0x0102040810204080ull;

std::uint64_t gather(std::uint64_t high_bits) noexcept {
  return ((high_bits >> 7) & kOnes) * kGather >> 56;
}

// The high bits of a word summed.
std::uint64_t sum(std::uint64_t high_bits) noexcept {
  return ((high_bits >> 7) & kOnes) * kOnes >> 56;
}

[[maybe_unused]] ByteTotals byte_masks_scalar(const std::uint8_t* p, std::size_t blocks,
                                              std::uint64_t* high, std::uint64_t* zero) noexcept {
  ByteTotals t;
  for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
    std::uint64_t h = 0;
    std::uint64_t z = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      std::uint64_t w;
      std::memcpy(&w, p + 8 * k, 8);
      // Adding 60 to the low seven bits leaves the high bit clear below 20,
      // and adding 7F only at 0; no carry crosses into the next byte.
      const std::uint64_t below = ~((w & kLow7) + 0x6060606060606060ull) & ~w & kHighBits;
      if (below != 0) {
        const std::uint64_t nul = ~(((w & kLow7) + kLow7) | w | kLow7);
        z |= gather(nul) << (8 * k);
        t.nul += sum(nul);
        for (std::size_t j = 0; j < 8; ++j) {
          t.stray += is_stray_control(p[8 * k + j]) ? 1 : 0;
        }
      }
      h |= gather(w & kHighBits) << (8 * k);
      t.high += sum(w & kHighBits);
    }
    high[b] = h;
    zero[b] = z;
  }
  return t;
}

#if VARNOK_SIMD_X86
__attribute__((target("avx2"))) std::uint64_t mask32(__m256i v) noexcept {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// Bit k set when byte k is a stray control, of 32.
__attribute__((target("avx2"))) std::uint64_t stray32(__m256i v, __m256i zero) noexcept {
  // The layout controls among 00..0F and among 10..1F, by the low nibble.
  const __m256i layout0 = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, 0, 0);
  const __m256i layout1 = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0,  //
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0);
  const __m256i below = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v);
  const __m256i nibble = _mm256_and_si256(v, _mm256_set1_epi8(0x0F));
  const __m256i upper = _mm256_slli_epi16(v, 3);  // bit 4 to the top of each byte
  const __m256i layout = _mm256_blendv_epi8(_mm256_shuffle_epi8(layout0, nibble),
                                            _mm256_shuffle_epi8(layout1, nibble), upper);
  return mask32(_mm256_andnot_si256(_mm256_or_si256(layout, zero), below));
}

__attribute__((target("avx2,popcnt"))) ByteTotals byte_masks_avx2(const std::uint8_t* p,
                                                                  std::size_t blocks,
                                                                  std::uint64_t* high,
                                                                  std::uint64_t* zero) noexcept {
  ByteTotals t;
  const __m256i none = _mm256_setzero_si256();
  for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i z0 = _mm256_cmpeq_epi8(v0, none);
    const __m256i z1 = _mm256_cmpeq_epi8(v1, none);
    high[b] = mask32(v0) | mask32(v1) << 32;
    zero[b] = mask32(z0) | mask32(z1) << 32;
    t.high += static_cast<std::uint64_t>(_mm_popcnt_u64(high[b]));
    t.nul += static_cast<std::uint64_t>(_mm_popcnt_u64(zero[b]));
    t.stray += static_cast<std::uint64_t>(_mm_popcnt_u64(stray32(v0, z0) | stray32(v1, z1) << 32));
  }
  return t;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt"))) ByteTotals byte_masks_avx512(
    const std::uint8_t* p, std::size_t blocks, std::uint64_t* high, std::uint64_t* zero) noexcept {
  // The layout controls, looked up by the low six bits of a byte below 20.
  const __m512i layout = _mm512_set_epi64(0, 0, 0, 0, 0x00000000'0000FFFFull << 16,  //
                                          0, 0x0000FFFF'FFFFFFFFull, 0);
  const __m512i below20 = _mm512_set1_epi8(0x20);
  ByteTotals t;
  for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
    const __m512i v = _mm512_loadu_si512(p);
    const std::uint64_t below = _mm512_cmplt_epu8_mask(v, below20);
    const std::uint64_t z = _mm512_testn_epi8_mask(v, v);
    const __m512i l = _mm512_permutexvar_epi8(v, layout);
    const std::uint64_t stray = below & ~z & _mm512_testn_epi8_mask(l, l);
    high[b] = _mm512_movepi8_mask(v);
    zero[b] = z;
    t.high += static_cast<std::uint64_t>(_mm_popcnt_u64(high[b]));
    t.nul += static_cast<std::uint64_t>(_mm_popcnt_u64(z));
    t.stray += static_cast<std::uint64_t>(_mm_popcnt_u64(stray));
  }
  return t;
}
#endif

#if defined(__wasm_simd128__)
// WebAssembly SIMD, 16 bytes at a time; the page's engine has no other.
ByteTotals byte_masks_wasm(const std::uint8_t* p, std::size_t blocks, std::uint64_t* high,
                           std::uint64_t* zero) noexcept {
  // The layout controls among 00..0F, and among 10..1F by the byte less 10;
  // a swizzle gives 0 for an index past 0F, so each table sees only its own.
  const v128_t layout0 = wasm_i8x16_make(0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, 0, 0);
  const v128_t layout1 = wasm_i8x16_make(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0);
  const v128_t x10 = wasm_i8x16_splat(0x10);
  const v128_t x20 = wasm_i8x16_splat(0x20);
  const v128_t none = wasm_i8x16_splat(0);
  ByteTotals t;
  for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
    std::uint64_t h = 0;
    std::uint64_t z = 0;
    std::uint64_t stray = 0;
    for (int k = 0; k < 4; ++k) {
      const v128_t v = wasm_v128_load(p + 16 * k);
      const v128_t nul = wasm_i8x16_eq(v, none);
      const v128_t below = wasm_u8x16_lt(v, x20);
      const int shift = 16 * k;
      h |= static_cast<std::uint64_t>(wasm_i8x16_bitmask(v)) << shift;
      z |= static_cast<std::uint64_t>(wasm_i8x16_bitmask(nul)) << shift;
      if (wasm_v128_any_true(below)) {
        const v128_t layout = wasm_v128_or(wasm_i8x16_swizzle(layout0, v),
                                           wasm_i8x16_swizzle(layout1, wasm_i8x16_sub(v, x10)));
        stray |= static_cast<std::uint64_t>(
                     wasm_i8x16_bitmask(wasm_v128_andnot(below, wasm_v128_or(layout, nul))))
                 << shift;
      }
    }
    high[b] = h;
    zero[b] = z;
    t.high += static_cast<std::uint64_t>(__builtin_popcountll(h));
    t.nul += static_cast<std::uint64_t>(__builtin_popcountll(z));
    t.stray += static_cast<std::uint64_t>(__builtin_popcountll(stray));
  }
  return t;
}
#endif

}  // namespace

ByteTotals byte_masks(const std::uint8_t* p, std::size_t blocks, std::uint64_t* high,
                      std::uint64_t* zero) noexcept {
#if VARNOK_SIMD_X86
  switch (simd_level()) {
    case SimdLevel::Avx512:
      return byte_masks_avx512(p, blocks, high, zero);
    case SimdLevel::Avx2:
      return byte_masks_avx2(p, blocks, high, zero);
    case SimdLevel::Scalar:
      break;
  }
#endif
#if defined(__wasm_simd128__)
  return byte_masks_wasm(p, blocks, high, zero);
#else
  return byte_masks_scalar(p, blocks, high, zero);
#endif
}

}  // namespace varnok::detail
