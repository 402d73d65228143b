// UTF-16 on either side of the whole-text conversion: read into UTF-8 in
// front of it, written from UTF-8 behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/letters/utf8.h"

namespace varnok {

// UTF-16 in, UTF-8 out, in chunks of any size; a byte order mark is decoded
// like any character (U+FEFF), and one of the other byte order at the start
// turns the reading round (as U+FFFE it would be no character). An unpaired surrogate, or an odd
// byte at the end, comes out as the byte FF, which is no UTF-8, so that whatever reads the output
// counts it as invalid as it does a broken UTF-8 sequence.
//   Utf16Decoder d(false); n = d.feed(bytes_of("\x05\x01"), out); // "\xC4\x85"
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool big_endian) noexcept : big_endian_(big_endian) {}

  // Room the output needs for one feed() of n bytes, or for finish().
  [[nodiscard]] static constexpr std::size_t max_output(std::size_t n) noexcept {
    return n / 2 * 3 + 8;
  }

  [[nodiscard]] std::size_t feed(std::span<const std::uint8_t> chunk, std::uint8_t* out) noexcept;
  [[nodiscard]] std::size_t finish(std::uint8_t* out) noexcept;

  // Unpaired surrogates so far. Each is two bytes of the input but one FF
  // of the output, so a count of invalid bytes adds one for each.
  [[nodiscard]] std::int64_t unpaired_surrogates() const noexcept { return unpaired_; }

 private:
  std::uint8_t* unit(std::uint16_t u, std::uint8_t* o) noexcept;
  void first_unit(std::uint8_t a, std::uint8_t b) noexcept;

  bool big_endian_;
  bool started_ = false;
  bool has_odd_ = false;
  std::uint8_t odd_ = 0;
  std::uint16_t high_ = 0;  // a high surrogate waiting for its low half; 0 for none
  std::int64_t unpaired_ = 0;
};

// Well-formed UTF-8 in, UTF-16 out with a byte order mark in front, in
// chunks of any size. Anything that is not UTF-8 becomes U+FFFD.
//   Utf16Encoder e(false); n = e.feed(bytes_of("\xC4\x85"), out); // "\xFF\xFE\x05\x01"
class Utf16Encoder {
 public:
  explicit Utf16Encoder(bool big_endian) noexcept : big_endian_(big_endian) {}

  [[nodiscard]] static constexpr std::size_t max_output(std::size_t n) noexcept {
    return 2 * n + 16;
  }

  [[nodiscard]] std::size_t feed(std::span<const std::uint8_t> chunk, std::uint8_t* out) noexcept;
  [[nodiscard]] std::size_t finish(std::uint8_t* out) noexcept;

 private:
  std::uint8_t* start(std::uint8_t* o) noexcept;
  std::uint8_t* put(char32_t c, std::uint8_t* o) noexcept;

  bool big_endian_;
  bool started_ = false;
  Utf8CharReader reader_;
};

}  // namespace varnok
