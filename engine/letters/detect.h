// Tells from a text's bytes which of the eight charsets it is in.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/letters/charsets.h"
#include "engine/letters/utf8.h"

namespace varnok {

// In order: a byte order mark decides Utf8Bom; a text that is well-formed
// UTF-8 throughout and holds a multi-byte character is Utf8; otherwise the
// charset with the most letters wins, ties to the lowest index.
struct Detection {
  CharsetIndex charset = CharsetIndex::Ascii;
  // Letters the text would hold in each charset; all 0 when a byte order mark
  // decided. Ascii and Utf8Bom never score.
  std::array<std::int64_t, kCharsetCount> scores{};
  bool byte_order_mark = false;
  bool valid_utf8 = false;  // well-formed UTF-8 decided, whatever the scores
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

  // What the text so far points to, before it ends: as finish(), but a
  // character cut off by the end of the input so far does not count against
  // UTF-8.
  [[nodiscard]] CharsetIndex guess() const noexcept;

 private:
  enum class Bom : std::uint8_t { Pending, Present, Absent };

  void count(const std::uint8_t* p, std::size_t n) noexcept;
  [[nodiscard]] Detection scored(bool valid_utf8) const noexcept;

  Utf8Validator utf8_;

  std::array<std::uint64_t, 256> counts_{};
  std::array<std::uint64_t, 6> row_letters_{};  // counted by rows where vectors did
  std::uint64_t utf8_pairs_ = 0;
  std::uint8_t head_[3] = {};
  int head_length_ = 0;
  Bom bom_ = Bom::Pending;
  int previous_ = -1;  // last byte of the previous chunk, for pairs across the split
};

// Whole-buffer detection.
//   detect(bytes_of("\xC4\x85")).charset == CharsetIndex::Utf8
[[nodiscard]] Detection detect(std::span<const std::uint8_t> text) noexcept;

}  // namespace varnok
