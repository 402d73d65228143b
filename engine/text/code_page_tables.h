// The generated tables behind code_page_table(). Internal to the engine.
#pragma once

#include <array>

#include "engine/text/encodings.h"

namespace varnok::detail {

// One row per code page, in the order of Encoding from Cp770.
extern const std::array<std::array<char32_t, 256>, kCodePageCount> kCodePageTables;

}  // namespace varnok::detail
