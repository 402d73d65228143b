// Tells from a text's bytes which of the eight charsets it is in.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/charsets.h"

namespace varnok {

struct Detection {
  CharsetIndex charset = CharsetIndex::Ascii;
  // Letters the text would hold in each charset; all 0 when a byte order mark
  // decided. Ascii and Utf8Bom never score.
  std::array<std::int64_t, kCharsetCount> scores{};
  bool byte_order_mark = false;
};

// Streaming detection: feed the text in chunks of any size, then finish().
// The result is the same however the text is split.
//   Detector d; d.feed(bytes); Detection r = d.finish();
class Detector {
 public:
  void feed(std::span<const std::uint8_t> chunk) noexcept;

  // True once the byte order mark has decided; more input changes nothing.
  [[nodiscard]] bool decided() const noexcept { return bom_ == Bom::Present; }

  [[nodiscard]] Detection finish() const noexcept;

 private:
  enum class Bom : std::uint8_t { Pending, Present, Absent };

  std::array<std::uint64_t, 256> counts_{};
  std::array<std::uint64_t, 6> row_letters_{};  // counted by rows where vectors did
  std::uint64_t utf8_pairs_ = 0;
  std::uint8_t head_[3] = {};
  int head_length_ = 0;
  Bom bom_ = Bom::Pending;
  int previous_ = -1;  // last byte of the previous chunk, for pairs across the split
};

// Whole-buffer detection.
//   detect(bytes_of("\xC4\x85\xC5\xA1")).charset == CharsetIndex::Utf8
[[nodiscard]] Detection detect(std::span<const std::uint8_t> text) noexcept;

}  // namespace varnok
