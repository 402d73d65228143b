// Left-packing of bytes for the AVX2 kernels: the tables and the two ways
// they are used. Internal to the engine; include only from code built for
// x86-64 with VARNOK_SIMD_X86.
#pragma once

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnok::detail::avx2 {

// Bytes j of 8 with bit j set, moved to the front.
inline constexpr auto kKeep = [] {
  std::array<std::uint64_t, 256> t{};
  for (int m = 0; m < 256; ++m) {
    int k = 0;
    for (int j = 0; j < 8; ++j) {
      if (m & (1 << j)) {
        t[m] |= static_cast<std::uint64_t>(j) << (8 * k++);
      }
    }
  }
  return t;
}();

// Eight (first, second) byte pairs: every first byte, and the second byte of
// pair j when bit j is set.
inline constexpr auto kPairs = [] {
  std::array<std::array<std::uint8_t, 16>, 256> t{};
  for (int m = 0; m < 256; ++m) {
    int k = 0;
    for (int j = 0; j < 8; ++j) {
      t[m][k++] = static_cast<std::uint8_t>(2 * j);
      if (m & (1 << j)) {
        t[m][k++] = static_cast<std::uint8_t>(2 * j + 1);
      }
    }
    while (k < 16) {
      t[m][k++] = 0x80;
    }
  }
  return t;
}();

// Writes the first bytes of eight pairs (and the second ones the mask asks
// for), 16 bytes in all; returns how many of them count.
__attribute__((target("avx2,popcnt"))) inline std::size_t put_pairs(std::uint8_t* o, __m128i pairs,
                                                                    unsigned mask) {
  const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairs[mask].data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(pairs, order));
  return 8 + static_cast<std::size_t>(std::popcount(mask));
}

// Packs the bytes of v that `keep` marks to the front of o, storing up to 32
// bytes; returns their count.
__attribute__((target("avx2,popcnt"))) inline std::size_t pack(std::uint8_t* o, __m256i v,
                                                               unsigned keep) {
  constexpr std::uint64_t kSecondHalf = 0x0808080808080808ull;
  const unsigned m0 = keep & 0xFF;
  const unsigned m1 = (keep >> 8) & 0xFF;
  const unsigned m2 = (keep >> 16) & 0xFF;
  const unsigned m3 = keep >> 24;
  const __m256i order = _mm256_set_epi64x(
      static_cast<long long>(kKeep[m3] + kSecondHalf), static_cast<long long>(kKeep[m2]),
      static_cast<long long>(kKeep[m1] + kSecondHalf), static_cast<long long>(kKeep[m0]));
  const __m256i packed = _mm256_shuffle_epi8(v, order);
  const __m128i low = _mm256_castsi256_si128(packed);
  const __m128i high = _mm256_extracti128_si256(packed, 1);
  std::uint8_t* const start = o;
  const auto put = [&o](std::uint64_t b, unsigned mask) {
    std::memcpy(o, &b, 8);
    o += std::popcount(mask);
  };
  put(static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)), m0);
  put(static_cast<std::uint64_t>(_mm_extract_epi64(low, 1)), m1);
  put(static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)), m2);
  put(static_cast<std::uint64_t>(_mm_extract_epi64(high, 1)), m3);
  return static_cast<std::size_t>(o - start);
}

}  // namespace varnok::detail::avx2
