// Generated pages that only the repair of double-encoded text reads; they are
// no charset of their own. Internal to the engine.
#pragma once

#include <array>

#include "engine/text/encodings.h"

namespace varnok::detail {

// Windows-1252, as glibc's iconv converts it; kNoChar where it has no character.
extern const std::array<char32_t, 256> kCp1252Table;

}  // namespace varnok::detail
