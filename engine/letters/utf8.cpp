#include "engine/letters/utf8.h"

#include <cstring>

#include "engine/letters/simd.h"

namespace varnok {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

}  // namespace

std::size_t Utf8Validator::scan(const std::uint8_t* p, std::size_t i, std::size_t n) noexcept {
  while (i < n) {
    const std::uint8_t b = p[i];
    if (need_ > 0) {
      if (b < low_ || b > high_) {
        failed_ = true;
        error_at_ = start_;
        return i;
      }
      --need_;
      low_ = 0x80;
      high_ = 0xBF;
      ++i;
      continue;
    }
    if (b < 0x80) {
      // Runs of ASCII a word at a time.
      for (++i; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & kHighBits) {
          break;
        }
      }
      continue;
    }
    saw_multibyte_ = true;
    start_ = offset_ + i;
    low_ = 0x80;
    high_ = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need_ = 2;
      if (b == 0xE0) {
        low_ = 0xA0;  // shorter forms exist
      } else if (b == 0xED) {
        high_ = 0x9F;  // surrogates
      }
    } else if (b >= 0xF0 && b <= 0xF4) {
      need_ = 3;
      if (b == 0xF0) {
        low_ = 0x90;
      } else if (b == 0xF4) {
        high_ = 0x8F;  // above U+10FFFF
      }
    } else {
      // A stray continuation byte, C0 or C1 (always overlong), F5 and above.
      failed_ = true;
      error_at_ = start_;
      return i;
    }
    ++i;
  }
  return n;
}

void Utf8Validator::feed(std::span<const std::uint8_t> chunk) noexcept {
  if (failed_ || chunk.empty()) {
    return;
  }
  const std::uint8_t* p = chunk.data();
  const std::size_t n = chunk.size();
  // First the end of a character the previous chunk left open.
  std::size_t i = need_ > 0 ? scan(p, 0, n < need_ ? n : need_) : 0;
#if VARNOK_SIMD_X86
  if (!failed_ && need_ == 0 && detail::simd_level() != detail::SimdLevel::Scalar) {
    bool high = false;
    std::size_t done = i + detail::validate_utf8_avx2(p + i, n - i, high);
    if (done > i) {
      saw_multibyte_ = saw_multibyte_ || high;
      // The kernel's last block may end inside a character; read that one
      // again below, from its first byte.
      if (p[done - 1] >= 0xC0) {
        done -= 1;
      } else if (p[done - 2] >= 0xE0) {
        done -= 2;
      } else if (p[done - 3] >= 0xF0) {
        done -= 3;
      }
      i = done;
    }
  }
#endif
  if (!failed_) {
    scan(p, i, n);
  }
  offset_ += n;
}

bool is_valid_utf8(std::span<const std::uint8_t> text) noexcept {
  Utf8Validator v;
  v.feed(text);
  return v.valid();
}

}  // namespace varnok
