#include "engine/letters/detect.h"

#include <algorithm>
#include <cstring>

#include "engine/letters/simd.h"
#include "engine/letters/tables.h"

namespace varnok {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

bool is_utf8_letter(std::uint8_t lead, std::uint8_t trail) noexcept {
  return detail::utf8_pair_column(lead, trail) >= 0;
}

}  // namespace

void Detector::feed(std::span<const std::uint8_t> chunk) noexcept {
  if (bom_ == Bom::Present || chunk.empty()) {
    return;
  }
  if (bom_ == Bom::Pending) {
    for (std::size_t i = 0; i < chunk.size() && head_length_ < 3; ++i) {
      head_[head_length_++] = chunk[i];
    }
    if (head_length_ == 3) {
      bom_ = head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF ? Bom::Present : Bom::Absent;
      if (bom_ == Bom::Present) {
        return;
      }
    }
  }
  // The counting and the UTF-8 check each read a block while it is still in
  // the processor's cache.
  constexpr std::size_t kBlock = std::size_t{64} << 10;
  for (std::size_t at = 0; at < chunk.size(); at += kBlock) {
    const auto block = chunk.subspan(at, std::min(kBlock, chunk.size() - at));
    count(block.data(), block.size());
    utf8_.feed(block);
  }
}

void Detector::count(const std::uint8_t* p, std::size_t n) noexcept {
  if (previous_ >= 0 && is_utf8_letter(static_cast<std::uint8_t>(previous_), p[0])) {
    ++utf8_pairs_;
  }

  std::size_t i = 0;
#if VARNOK_SIMD_X86
  switch (detail::simd_level()) {
    case detail::SimdLevel::Avx512:
      i = detail::detect_avx512(p, n - 1, row_letters_, utf8_pairs_);
      break;
    case detail::SimdLevel::Avx2:
      i = detail::detect_avx2(p, n - 1, row_letters_, utf8_pairs_);
      break;
    case detail::SimdLevel::Scalar:
      break;
  }
#endif
  // Only bytes of 80 and above score, so runs of ASCII are skipped a word at
  // a time.
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t end = i + 8 < n ? i + 8 : n;
    for (; i < end; ++i) {
      const std::uint8_t b = p[i];
      ++counts_[b];
      if ((b & 0xFE) == 0xC4 && i + 1 < n && is_utf8_letter(b, p[i + 1])) {
        ++utf8_pairs_;
      }
    }
  }
  previous_ = p[n - 1];
}

Detection Detector::finish() const noexcept {
  return scored(utf8_.valid() && utf8_.saw_multibyte());
}

CharsetIndex Detector::guess() const noexcept {
  return scored(utf8_.valid_so_far() && utf8_.saw_multibyte()).charset;
}

Detection Detector::scored(bool valid_utf8) const noexcept {
  Detection result;
  if (bom_ == Bom::Present) {
    result.charset = CharsetIndex::Utf8Bom;
    result.byte_order_mark = true;
    return result;
  }
  for (int r = 0; r < detail::kSingleByteCount; ++r) {
    result.scores[r] = static_cast<std::int64_t>(row_letters_[r]);
  }
  for (int b = 0x80; b < 0x100; ++b) {
    const std::uint8_t rows = detail::kLetterRows[b];
    for (int r = 0; r < detail::kSingleByteCount; ++r) {
      if (rows & (1u << r)) {
        result.scores[r] += static_cast<std::int64_t>(counts_[b]);
      }
    }
  }
  result.scores[to_int(CharsetIndex::Utf8)] = static_cast<std::int64_t>(utf8_pairs_);

  // Letter counts cannot tell UTF-8 from a DOS page: the second bytes of
  // UTF-8 letters and quotes are letters there too. Well-formed UTF-8 with
  // a multi-byte character is almost never anything else.
  if (valid_utf8) {
    result.charset = CharsetIndex::Utf8;
    result.valid_utf8 = true;
    return result;
  }
  // Strictly greater wins, so ties go to the lowest index.
  std::int64_t best = 0;
  for (int c = 0; c < kCharsetCount; ++c) {
    if (result.scores[c] > best) {
      best = result.scores[c];
      result.charset = static_cast<CharsetIndex>(c);
    }
  }
  return result;
}

Detection detect(std::span<const std::uint8_t> text) noexcept {
  Detector d;
  d.feed(text);
  return d.finish();
}

}  // namespace varnok
