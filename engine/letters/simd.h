// Vector kernels for the hot loops of the detection, the UTF-8 check and the
// transcoding, and the choice between them and the portable scalar code.
// Internal to the engine. Each kernel works on whole vectors only and says
// how far it got; the caller does the rest, and everything else, byte by byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/letters/tables.h"

// x86-64 kernels are built with per-function target attributes (the rest of
// the build stays at the baseline) and chosen at run time. GCC and Clang
// only: clang-cl lacks the run-time CPU check, and MSVC the attributes.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_MSC_VER)
#define VARNOK_SIMD_X86 1
#else
#define VARNOK_SIMD_X86 0
#endif

namespace varnok::detail {

// Each level's processors run all the levels below it.
enum class SimdLevel : std::uint8_t {
  Scalar,
  Avx2,    // with POPCNT
  Avx512,  // F, BW, VL, VBMI, VBMI2, with BMI2 and POPCNT
};

// The best level this processor runs, found once.
[[nodiscard]] SimdLevel supported_simd_level() noexcept;

// The level the engine uses; the supported one unless lowered.
[[nodiscard]] SimdLevel simd_level() noexcept;

// Sets the level (never above the supported one) and returns the previous
// one. For tests and the benchmark, which compare the paths.
SimdLevel set_simd_level(SimdLevel level) noexcept;

struct Progress {
  std::size_t read = 0;
  std::size_t written = 0;
};

#if VARNOK_SIMD_X86
// Single byte to single byte over the first bytes of p[0..n); returns the
// number converted (out gets as many).
std::size_t single_to_single_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                  const SingleByteVectors& v, std::int64_t& replaced) noexcept;

// Single byte to UTF-8; `table` is the scalar form of the same route.
// Writes up to 16 bytes past what it reports written.
Progress single_to_utf8_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                             const ToUtf8Vectors& v, const std::array<std::uint32_t, 256>& table,
                             std::int64_t& replaced) noexcept;

// UTF-8 to single byte for positions 0..n-1, reading their two lookahead
// bytes p[n], p[n+1] too. Writes up to 8 bytes past what it reports written.
Progress utf8_to_single_avx2(const std::uint8_t* p, std::size_t n, std::uint8_t* out, int to,
                             std::int64_t& replaced) noexcept;

// Letter counts of positions 0..n-1: per single-byte row, and UTF-8 pairs
// starting there (reads p[n] as the last follower). Returns positions done.
std::size_t detect_avx2(const std::uint8_t* p, std::size_t n,
                        std::array<std::uint64_t, kSingleByteCount>& row_letters,
                        std::uint64_t& utf8_pairs) noexcept;

// UTF-8 validity from a character boundary, up to the first block holding
// something ill-formed; returns the bytes checked. They are well formed but
// for a character the last block may leave unfinished. high_seen: a byte of
// 80 or above was among them. Serves the AVX-512 level too.
std::size_t validate_utf8_avx2(const std::uint8_t* p, std::size_t n, bool& high_seen) noexcept;

// The same four, 64 bytes at a time. Stores run up to 64 bytes past what
// they report written.
std::size_t single_to_single_avx512(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                    int from, int to, std::int64_t& replaced) noexcept;
Progress single_to_utf8_avx512(const std::uint8_t* p, std::size_t n, std::uint8_t* out, int from,
                               std::int64_t& replaced) noexcept;
Progress utf8_to_single_avx512(const std::uint8_t* p, std::size_t n, std::uint8_t* out, int to,
                               std::int64_t& replaced) noexcept;
std::size_t detect_avx512(const std::uint8_t* p, std::size_t n,
                          std::array<std::uint64_t, kSingleByteCount>& row_letters,
                          std::uint64_t& utf8_pairs) noexcept;
#endif

}  // namespace varnok::detail
