/*
 * Turns blocks of 64 bytes into two 64-bit masks each, one for bytes of 80 hex or above and one
 * for those below 20 hex, and counts the former. byte_masks picks an AVX-512, AVX2 or scalar loop
 * by simd_level(); the three must give the same masks and count, since callers cannot tell which
 * one ran.
 */
#include "engine/byte_masks.h"

#include <cstring>

#include "engine/simd.h"

#if VARNOK_SIMD_X86
#include <immintrin.h>
#endif

namespace varnok::detail {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
// Moves bit 8k of a word to bit k of its top byte.
constexpr std::uint64_t kGather = 0x0102040810204080ull;

// Bit 8k times bit 56 - 7k of kGather lands on bit 56 + k. With only byte 1 high, 8000 hex shifts
// to 100 hex, the product has bit 57 set, and the result is 2.
std::uint64_t gather(std::uint64_t high_bits) noexcept {
  return ((high_bits >> 7) & kOnes) * kGather >> 56;
}

std::uint64_t byte_masks_scalar(const std::uint8_t* p, std::size_t blocks, std::uint64_t* high,
                                std::uint64_t* low) noexcept {
  std::uint64_t count = 0;
  for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
    std::uint64_t h = 0;
    std::uint64_t l = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      std::uint64_t w;
      std::memcpy(&w, p + 8 * k, 8);
      // Below 20: adding 60 to the low seven bits leaves the high bit
      // clear, and no carry crosses into the next byte.
      const std::uint64_t below = ~((w & kLow7) + 0x6060606060606060ull) & ~w & kHighBits;
      // The bit order rests on the first byte being the lowest of w, as a little-endian load
      // leaves it.
      h |= gather(w & kHighBits) << (8 * k);
      // 1F + 60 gives 7F, high bit clear, so it counts as below; 20 + 60 gives 80 and does not. 9F
      // has the low bits of 1F, but ~w drops it.
      l |= gather(below) << (8 * k);
      // The product sums eight bytes of 0 or 1 in the top byte; the sum is at most 8, so it cannot
      // overflow.
      count += ((w >> 7) & kOnes) * kOnes >> 56;
    }
    high[b] = h;
    low[b] = l;
  }
  return count;
}

#if VARNOK_SIMD_X86
// The intrinsic returns a signed int; without the unsigned cast, bit 31 would spread over the
// upper half of the mask.
__attribute__((target("avx2"))) std::uint64_t mask32(__m256i v) noexcept {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

__attribute__((target("avx2,popcnt"))) std::uint64_t byte_masks_avx2(const std::uint8_t* p,
                                                                     std::size_t blocks,
                                                                     std::uint64_t* high,
                                                                     std::uint64_t* low) noexcept {
  const __m256i top = _mm256_set1_epi8(0x1F);
  std::uint64_t count = 0;
  for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    high[b] = mask32(v0) | mask32(v1) << 32;
    // Below 20: the unsigned minimum with 1F leaves the byte as it is.
    low[b] = mask32(_mm256_cmpeq_epi8(_mm256_min_epu8(v0, top), v0)) |
             mask32(_mm256_cmpeq_epi8(_mm256_min_epu8(v1, top), v1)) << 32;
    count += static_cast<std::uint64_t>(_mm_popcnt_u64(high[b]));
  }
  return count;
}

__attribute__((target("avx512f,avx512bw,popcnt"))) std::uint64_t byte_masks_avx512(
    const std::uint8_t* p, std::size_t blocks, std::uint64_t* high, std::uint64_t* low) noexcept {
  const __m512i below = _mm512_set1_epi8(0x20);
  std::uint64_t count = 0;
  for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
    const __m512i v = _mm512_loadu_si512(p);
    high[b] = _mm512_movepi8_mask(v);
    // The compare has to be unsigned: as signed numbers, bytes from 80 hex up are negative and
    // would pass as below 20.
    low[b] = _mm512_cmplt_epu8_mask(v, below);
    count += static_cast<std::uint64_t>(_mm_popcnt_u64(high[b]));
  }
  return count;
}
#endif

}  // namespace

std::uint64_t byte_masks(const std::uint8_t* p, std::size_t blocks, std::uint64_t* high,
                         std::uint64_t* low) noexcept {
#if VARNOK_SIMD_X86
  switch (simd_level()) {
    case SimdLevel::Avx512:
      return byte_masks_avx512(p, blocks, high, low);
    case SimdLevel::Avx2:
      return byte_masks_avx2(p, blocks, high, low);
    case SimdLevel::Scalar:
      break;
  }
#endif
  return byte_masks_scalar(p, blocks, high, low);
}

}  // namespace varnok::detail
