// Whole-text conversion for every input and output the whole-text mode
// knows: UTF-16 is read into UTF-8 in front of the whole-text transcoder and
// written from UTF-8 behind it, and double-encoded UTF-8 is undone in front
// of it, so the transcoder itself sees only single bytes and UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/text/encodings.h"
#include "engine/text/repair.h"
#include "engine/text/utf16.h"
#include "engine/text/whole_text.h"

namespace varnok {

// Streaming: feed chunks of any size, then finish(); the output and the
// report are the same however the input is split. `repair` applies to a
// UTF-8 input only.
//   TextConverter t(Encoding::Utf16Le, Encoding::Cp1257);
//   out.resize(TextConverter::max_output(in.size()) + TextConverter::max_output(0));
//   std::size_t n = t.feed(in, out.data()); n += t.finish(out.data() + n);
class TextConverter {
 public:
  [[nodiscard]] static constexpr bool supports(Encoding e) noexcept {
    return WholeTextTranscoder::supports(e) || e == Encoding::Utf16Le || e == Encoding::Utf16Be;
  }

  // Both encodings must be supported.
  TextConverter(Encoding from, Encoding to, DoubleEncoding repair = {});

  // Room the output buffer needs for one feed() of n bytes, or for finish().
  [[nodiscard]] static constexpr std::size_t max_output(std::size_t n) noexcept {
    return Utf16Encoder::max_output(
        WholeTextTranscoder::max_output(Utf16Decoder::max_output(n) + 16) + 16);
  }

  [[nodiscard]] std::size_t feed(std::span<const std::uint8_t> chunk, std::uint8_t* out);
  [[nodiscard]] std::size_t finish(std::uint8_t* out);

  // Invalid input counted in bytes, an unpaired UTF-16 surrogate as two.
  [[nodiscard]] WholeTextReport report() const noexcept;

 private:
  std::size_t run(std::span<const std::uint8_t> chunk, std::uint8_t* out, bool at_end);

  std::optional<Utf16Decoder> decoder_;
  std::optional<DoubleEncodingRepair> repair_;
  WholeTextTranscoder transcoder_;
  std::optional<Utf16Encoder> encoder_;
  std::vector<std::uint8_t> front_;  // what the transcoder reads
  std::vector<std::uint8_t> back_;   // what it writes, when UTF-16 is written from it
};

// Whole-buffer conversion.
//   transcode_text(bytes_of("\xFF\xFE\x05\x01"), Encoding::Utf16Le, Encoding::Utf8).bytes
//       == "\xC4\x85"
[[nodiscard]] WholeTextResult transcode_text(std::span<const std::uint8_t> input, Encoding from,
                                             Encoding to, DoubleEncoding repair = {});

}  // namespace varnok
