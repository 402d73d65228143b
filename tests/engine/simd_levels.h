// Test helpers for running the same checks at every vector level.
#pragma once

#include <vector>

#include "engine/letters/simd.h"

namespace varnok::test {

// Every level this processor runs, the scalar code first.
inline std::vector<detail::SimdLevel> simd_levels() {
  using detail::SimdLevel;
  std::vector<SimdLevel> all;
  for (auto level : {SimdLevel::Scalar, SimdLevel::Avx2, SimdLevel::Avx512}) {
    if (level <= detail::supported_simd_level()) {
      all.push_back(level);
    }
  }
  return all;
}

// Runs the code in its scope at one level and restores the level after.
class AtLevel {
 public:
  explicit AtLevel(detail::SimdLevel level) : saved_(detail::set_simd_level(level)) {}
  AtLevel(const AtLevel&) = delete;
  AtLevel& operator=(const AtLevel&) = delete;
  ~AtLevel() { detail::set_simd_level(saved_); }

 private:
  detail::SimdLevel saved_;
};

}  // namespace varnok::test
