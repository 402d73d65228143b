// Sums of a line's pair costs, a lane per page, as the detection and the
// line-by-line look both add them. Internal to the engine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnok::detail {

// Sums a line's pair costs in every page, 16 lanes of 16 bits.
class LineSums {
 public:
#if defined(__SSE2__)
  void add(const std::uint8_t* row) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i zero = _mm_setzero_si128();
    low_ = _mm_add_epi16(low_, _mm_unpacklo_epi8(v, zero));
    high_ = _mm_add_epi16(high_, _mm_unpackhi_epi8(v, zero));
  }
  void store(std::uint16_t* sums) const noexcept {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), low_);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 8), high_);
  }
  // The lanes of `plain` whose sum is at most the least of them plus
  // `slack`, and that are in `lettered` or sum less than the least of
  // those less `slack`; both masks not 0. Without a branch: lines differ
  // in how many pages read them so.
  [[nodiscard]] unsigned read_so(unsigned plain, unsigned lettered, int slack) const noexcept {
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i low = _mm_xor_si128(low_, bias);  // unsigned order as signed
    const __m128i high = _mm_xor_si128(high_, bias);
    const __m128i bits_low = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    const __m128i bits_high =
        _mm_setr_epi16(256, 512, 1024, 2048, 4096, 8192, 16384, static_cast<short>(0x8000));
    const auto lanes = [](unsigned m, __m128i bits) {
      return _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(static_cast<short>(m)), bits), bits);
    };
    const __m128i top = _mm_set1_epi16(0x7FFF);
    const auto least = [&](__m128i in_low, __m128i in_high) {
      __m128i v =
          _mm_min_epi16(_mm_or_si128(_mm_and_si128(in_low, low), _mm_andnot_si128(in_low, top)),
                        _mm_or_si128(_mm_and_si128(in_high, high), _mm_andnot_si128(in_high, top)));
      v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
      v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
      v = _mm_min_epi16(v, _mm_srli_epi32(v, 16));
      return _mm_shuffle_epi32(_mm_shufflelo_epi16(v, 0), 0);
    };
    const __m128i plain_low = lanes(plain, bits_low);
    const __m128i plain_high = lanes(plain, bits_high);
    const __m128i lettered_low = lanes(lettered, bits_low);
    const __m128i lettered_high = lanes(lettered, bits_high);
    const __m128i s = _mm_set1_epi16(static_cast<short>(slack));
    const __m128i most = _mm_adds_epi16(least(plain_low, plain_high), s);
    const __m128i cheapest_lettered = least(lettered_low, lettered_high);
    const auto so = [&](__m128i x, __m128i in_plain, __m128i in_lettered) {
      const __m128i near = _mm_andnot_si128(_mm_cmpgt_epi16(x, most), in_plain);
      const __m128i sign = _mm_cmpgt_epi16(cheapest_lettered, _mm_adds_epi16(x, s));
      return _mm_and_si128(near, _mm_or_si128(in_lettered, sign));
    };
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_packs_epi16(so(low, plain_low, lettered_low), so(high, plain_high, lettered_high))));
  }

 private:
  __m128i low_ = _mm_setzero_si128();
  __m128i high_ = _mm_setzero_si128();
#else
  void add(const std::uint8_t* row) noexcept {
    for (std::size_t p = 0; p < 16; ++p) {
      sums_[p] = static_cast<std::uint16_t>(sums_[p] + row[p]);
    }
  }
  void store(std::uint16_t* sums) const noexcept {
    std::copy_n(sums_, 16, sums);
  }
  [[nodiscard]] unsigned read_so(unsigned plain, unsigned lettered, int slack) const noexcept {
    int cheapest_plain = INT32_MAX;
    int cheapest_lettered = INT32_MAX;
    for (std::size_t p = 0; p < 16; ++p) {
      cheapest_plain =
          (plain >> p & 1u) != 0 ? std::min<int>(cheapest_plain, sums_[p]) : cheapest_plain;
      cheapest_lettered = (lettered >> p & 1u) != 0 ? std::min<int>(cheapest_lettered, sums_[p])
                                                    : cheapest_lettered;
    }
    unsigned so = 0;
    for (std::size_t p = 0; p < 16; ++p) {
      so |= (plain >> p & 1u) != 0 && sums_[p] <= cheapest_plain + slack &&
                    ((lettered >> p & 1u) != 0 || sums_[p] + slack < cheapest_lettered)
                ? 1u << p
                : 0u;
    }
    return so;
  }

 private:
  std::uint16_t sums_[16] = {};
#endif
};

}  // namespace varnok::detail
