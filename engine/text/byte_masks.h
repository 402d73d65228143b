// Bit masks and counts of the bytes the detection looks at closer, 64
// bytes to a mask, so that its loops visit only those bytes. Internal to
// the engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnok::detail {

inline constexpr std::size_t kMaskBlock = 64;

// C0 controls that text files hold: backspace, tab, line feed, vertical tab,
// form feed, carriage return, the DOS end-of-file mark and escape (printer
// and terminal codes). The others, but NUL, are stray controls.
inline constexpr std::uint32_t kLayoutControls = 1u << 0x08 | 1u << 0x09 | 1u << 0x0A | 1u << 0x0B |
                                                 1u << 0x0C | 1u << 0x0D | 1u << 0x1A | 1u << 0x1B;

constexpr bool is_stray_control(std::uint8_t b) noexcept {
  return b != 0 && b < 0x20 && (kLayoutControls >> b & 1u) == 0;
}

// How many bytes of w have their high bit set, when w has no other bits set:
// a multiply, where std::popcount calls a library function unless the
// build assumes the processor's popcnt instruction.
constexpr int count_high_bits(std::uint64_t w) noexcept {
  return static_cast<int>(((w >> 7) * 0x0101010101010101ull) >> 56);
}

struct ByteTotals {
  std::uint64_t high = 0;   // bytes of 80 hex or above
  std::uint64_t nul = 0;    // zero bytes
  std::uint64_t stray = 0;  // stray controls
};

// For each of the `blocks` 64-byte blocks of p: bit k of high[i] is set
// when byte 64 * i + k is 80 hex or above, of zero[i] when it is 0. Returns
// the totals over all blocks. Vector code where the processor has it.
ByteTotals byte_masks(const std::uint8_t* p, std::size_t blocks, std::uint64_t* high,
                      std::uint64_t* zero) noexcept;

}  // namespace varnok::detail
