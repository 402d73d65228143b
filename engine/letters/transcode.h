// The byte-level conversion between two charsets. Only the eighteen
// Lithuanian letters are translated; what happens to other bytes depends on
// the route (see Route).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/letters/charsets.h"

namespace varnok {

enum class Route : std::uint8_t {
  SingleToSingle,  // same length; other bytes unchanged, NUL kept
  Utf8ToSingle,    // ASCII and letters kept, nine dash forms become "-", the rest dropped
  SingleToUtf8,    // via Windows-1257; NUL and unknown high bytes dropped
  DropBom,         // Utf8Bom to Utf8: first three bytes and NUL dropped
  AddBom,          // Utf8 to Utf8Bom: EF BB BF prepended, NUL dropped
  Same,            // one UTF-8 form to itself: byte for byte
};

// The route between two charsets, both 0..7.
//   route_for(CharsetIndex::Win1257, CharsetIndex::Utf8) == Route::SingleToUtf8
[[nodiscard]] constexpr Route route_for(CharsetIndex from, CharsetIndex to) noexcept {
  if (is_single_byte(from)) {
    return is_single_byte(to) ? Route::SingleToSingle : Route::SingleToUtf8;
  }
  if (is_single_byte(to)) {
    return Route::Utf8ToSingle;
  }
  if (from == to) {
    return Route::Same;
  }
  return from == CharsetIndex::Utf8Bom ? Route::DropBom : Route::AddBom;
}

// Streaming conversion: feed chunks of any size, then finish(). The output
// and the letter count are the same however the input is split.
//   Transcoder t(CharsetIndex::Win1257, CharsetIndex::Utf8);
//   out.resize(Transcoder::max_output(in.size()) + Transcoder::max_output(0));
//   std::size_t n = t.feed(in, out.data()); n += t.finish(out.data() + n);
class Transcoder {
 public:
  // Both charsets must be 0..7 (Autodetect is resolved before).
  Transcoder(CharsetIndex from, CharsetIndex to) noexcept;

  // Room the output buffer needs for one feed() of n bytes, or for finish().
  [[nodiscard]] static constexpr std::size_t max_output(std::size_t n) noexcept {
    return 2 * n + 8;
  }

  // Converts a chunk into `out`, which has room for max_output(chunk.size());
  // returns the number of bytes written.
  [[nodiscard]] std::size_t feed(std::span<const std::uint8_t> chunk, std::uint8_t* out) noexcept;

  // Writes what the end of input completes (room for max_output(0)).
  [[nodiscard]] std::size_t finish(std::uint8_t* out) noexcept;

  // Letters replaced so far. A letter of a charset other than Windows-1257
  // converted to UTF-8 counts twice, once for each step of that route.
  [[nodiscard]] std::int64_t replaced_letters() const noexcept { return replaced_; }

  [[nodiscard]] Route route() const noexcept { return route_; }

 private:
  std::size_t start(std::uint8_t* out) noexcept;
  std::size_t utf8_to_single(const std::uint8_t* p, std::size_t n, std::uint8_t* out) noexcept;

  CharsetIndex from_;
  CharsetIndex to_;
  Route route_;
  bool started_ = false;
  int skip_ = 0;  // leading bytes still to drop unseen
  std::uint8_t pending_[2] = {};
  int pending_length_ = 0;
  std::int64_t replaced_ = 0;
};

struct Transcoded {
  std::vector<std::uint8_t> bytes;
  std::int64_t replaced_letters = 0;
};

// Whole-buffer conversion.
//   transcode(bytes_of("\xC4\x84"), CharsetIndex::Utf8, CharsetIndex::Ascii).bytes == "A"
[[nodiscard]] Transcoded transcode(std::span<const std::uint8_t> input, CharsetIndex from,
                                   CharsetIndex to);

}  // namespace varnok
