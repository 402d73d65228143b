// Bit masks of the bytes the detection looks at closer, 64 bytes to a
// mask, so that its loops visit only those bytes. Internal to the engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnok::detail {

inline constexpr std::size_t kMaskBlock = 64;

// For each of the `blocks` 64-byte blocks of p: bit k of high[i] is set
// when byte 64 * i + k is 80 hex or above, of low[i] when it is below 20
// hex. Returns the number of bytes of 80 hex or above. Vector code where
// the processor has it.
std::uint64_t byte_masks(const std::uint8_t* p, std::size_t blocks, std::uint64_t* high,
                         std::uint64_t* low) noexcept;

}  // namespace varnok::detail
