/*
 * Runs text through up to three stages: a front one that decodes UTF-16 or undoes double encoding,
 * the transcoder for single bytes and UTF-8, and a UTF-16 encoder behind it. The constructor picks
 * the stages; run() moves each chunk along through two reused buffers, and finish() ends the
 * stages from front to back.
 */
#include "engine/text/text_convert.h"

#include <cstring>

namespace varnok {
namespace {

bool is_utf16(Encoding e) noexcept {
  return e == Encoding::Utf16Le || e == Encoding::Utf16Be;
}

// What the transcoder reads and writes in place of UTF-16.
Encoding inner(Encoding e) noexcept {
  return is_utf16(e) ? Encoding::Utf8 : e;
}

}  // namespace

TextConverter::TextConverter(Encoding from, Encoding to, DoubleEncoding repair)
    : transcoder_(inner(from), inner(to)) {
  // At most one front stage exists: a repair asked for with an input other than UTF-8 is ignored.
  if (is_utf16(from)) {
    decoder_.emplace(from == Encoding::Utf16Be);
  } else if (is_utf8(from) && repair.layers > 0) {
    repair_.emplace(repair);
  }
  if (is_utf16(to)) {
    encoder_.emplace(to == Encoding::Utf16Be);
  }
}

std::size_t TextConverter::run(std::span<const std::uint8_t> chunk, std::uint8_t* out,
                               bool at_end) {
  std::span<const std::uint8_t> text = chunk;
  if (decoder_ || repair_) {
    front_.resize(Utf16Decoder::max_output(chunk.size()) +
                  DoubleEncodingRepair::max_output(chunk.size()));
    std::size_t n = 0;
    if (decoder_) {
      n = decoder_->feed(chunk, front_.data());
      // Ending the front stage can still yield bytes, so it comes before the transcoder is fed,
      // and the transcoder's own end comes after that.
      if (at_end) {
        n += decoder_->finish(front_.data() + n);
      }
    } else {
      n = repair_->feed(chunk, front_.data());
      if (at_end) {
        n += repair_->finish(front_.data() + n);
      }
    }
    text = {front_.data(), n};
  }
  // An empty feed is left out: finish() alone ends the text.
  if (!encoder_) {
    // With no UTF-16 to write, the transcoder fills the caller's buffer directly.
    std::size_t n = text.empty() ? 0 : transcoder_.feed(text, out);
    return at_end ? n + transcoder_.finish(out + n) : n;
  }
  // Room for a feed and a finish of the transcoder, as both can land here in one call.
  back_.resize(WholeTextTranscoder::max_output(text.size()) + WholeTextTranscoder::max_output(0));
  std::size_t m = text.empty() ? 0 : transcoder_.feed(text, back_.data());
  if (at_end) {
    m += transcoder_.finish(back_.data() + m);
  }
  std::size_t n = encoder_->feed({back_.data(), m}, out);
  return at_end ? n + encoder_->finish(out + n) : n;
}

std::size_t TextConverter::feed(std::span<const std::uint8_t> chunk, std::uint8_t* out) {
  return run(chunk, out, false);
}

std::size_t TextConverter::finish(std::uint8_t* out) {
  return run({}, out, true);
}

WholeTextReport TextConverter::report() const noexcept {
  WholeTextReport r = transcoder_.report();
  if (decoder_) {
    r.invalid += decoder_->unpaired_surrogates();
  }
  return r;
}

WholeTextResult transcode_text(std::span<const std::uint8_t> input, Encoding from, Encoding to,
                               DoubleEncoding repair) {
  TextConverter t(from, to, repair);
  WholeTextResult result;
  // Sized for the one feed and the one finish below, then cut to the bytes written.
  result.bytes.resize(TextConverter::max_output(input.size()) + TextConverter::max_output(0));
  std::size_t n = t.feed(input, result.bytes.data());
  n += t.finish(result.bytes.data() + n);
  result.bytes.resize(n);
  result.report = t.report();
  return result;
}

}  // namespace varnok
