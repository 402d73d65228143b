// Test helpers for writing byte strings as text.
#pragma once

#include "engine/text/encodings.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::test {

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::string text_of(const std::vector<std::uint8_t>& v) {
  return {v.begin(), v.end()};
}

// The single-byte code pages.
inline constexpr Encoding kCodePages[] = {
    Encoding::Cp770,     Encoding::Cp771,      Encoding::Cp772,  Encoding::Cp773,
    Encoding::Cp774,     Encoding::Cp775,      Encoding::Cp1257, Encoding::Iso8859_13,
    Encoding::Iso8859_4, Encoding::Iso8859_10,
};

}  // namespace varnok::test
