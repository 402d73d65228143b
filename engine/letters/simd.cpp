/*
 * Asks the processor once which kernels it can run and keeps the level in use in one atomic, which
 * starts at that answer and can be lowered but not raised above it.
 */
#include "engine/letters/simd.h"

#include <atomic>

namespace varnok::detail {
namespace {

SimdLevel probe() noexcept {
#if VARNOK_SIMD_X86
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("popcnt")) {
    return SimdLevel::Scalar;
  }
  // One missing feature is enough to fall back to Avx2.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2")) {
    return SimdLevel::Avx512;
  }
  return SimdLevel::Avx2;
#endif
  return SimdLevel::Scalar;
}

std::atomic<SimdLevel>& chosen() noexcept {
  static std::atomic<SimdLevel> level{supported_simd_level()};
  return level;
}

}  // namespace

SimdLevel supported_simd_level() noexcept {
  static const SimdLevel level = probe();
  return level;
}

SimdLevel simd_level() noexcept {
  return chosen().load(std::memory_order_relaxed);
}

SimdLevel set_simd_level(SimdLevel level) noexcept {
  // Levels compare in declaration order, so Avx512 asked of an AVX2 processor becomes Avx2.
  if (level > supported_simd_level()) {
    level = supported_simd_level();
  }
  return chosen().exchange(level, std::memory_order_relaxed);
}

}  // namespace varnok::detail
