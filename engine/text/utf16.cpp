/*
 * Converts between UTF-16 and UTF-8 as streams. The decoder pairs bytes into units and units into
 * characters; the encoder collects UTF-8 sequences and writes units behind a byte order mark.
 * Whatever a chunk leaves incomplete stays in the object for the next feed(), so finish() must
 * follow the last one to flush it. Output room is not checked here: the caller provides
 * max_output() bytes for each call.
 */
#include "engine/text/utf16.h"

namespace varnok {
namespace {

constexpr std::uint8_t kNotUtf8 = 0xFF;
constexpr char32_t kReplacement = 0xFFFD;

std::uint8_t* put_utf8(char32_t c, std::uint8_t* o) noexcept {
  if (c < 0x80) {
    *o++ = static_cast<std::uint8_t>(c);
  } else if (c < 0x800) {
    *o++ = static_cast<std::uint8_t>(0xC0 | c >> 6);
    *o++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = static_cast<std::uint8_t>(0xE0 | c >> 12);
    *o++ = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
    *o++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  } else {
    *o++ = static_cast<std::uint8_t>(0xF0 | c >> 18);
    *o++ = static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F));
    *o++ = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
    *o++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  }
  return o;
}

constexpr bool is_high_surrogate(std::uint16_t u) noexcept {
  return u >= 0xD800 && u <= 0xDBFF;
}

constexpr bool is_low_surrogate(std::uint16_t u) noexcept {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::uint8_t* Utf16Decoder::unit(std::uint16_t u, std::uint8_t* o) noexcept {
  if (high_ != 0) {
    if (is_low_surrogate(u)) {
      // Each half carries ten bits: D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600 hex.
      const char32_t c = 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (u - 0xDC00u);
      high_ = 0;
      return put_utf8(c, o);
    }
    // Only the waiting half is given up; u is still handled below, and may itself be a high half
    // that starts a new wait.
    high_ = 0;
    ++unpaired_;
    *o++ = kNotUtf8;  // the high half had no low half after it
  }
  if (is_high_surrogate(u)) {
    high_ = u;
    return o;
  }
  if (is_low_surrogate(u)) {
    ++unpaired_;
    *o++ = kNotUtf8;
    return o;
  }
  return put_utf8(u, o);
}

void Utf16Decoder::first_unit(std::uint8_t a, std::uint8_t b) noexcept {
  started_ = true;
  // Bytes FE FF read as little endian give FFFE, so the order flips before they are decoded and
  // they come out as U+FEFF.
  if ((big_endian_ ? a << 8 | b : b << 8 | a) == 0xFFFE) {
    big_endian_ = !big_endian_;
  }
}

std::size_t Utf16Decoder::feed(std::span<const std::uint8_t> chunk, std::uint8_t* out) noexcept {
  std::uint8_t* o = out;
  const std::uint8_t* p = chunk.data();
  std::size_t n = chunk.size();
  // Must run before any unit is built, since it may change the byte order. With a one-byte first
  // chunk it waits for the next chunk.
  if (!started_) {
    if (has_odd_ && n > 0) {
      first_unit(odd_, p[0]);
    } else if (!has_odd_ && n >= 2) {
      first_unit(p[0], p[1]);
    }
  }
  if (has_odd_ && n > 0) {
    const std::uint8_t a = odd_;
    const std::uint8_t b = *p++;
    --n;
    has_odd_ = false;
    o = unit(static_cast<std::uint16_t>(big_endian_ ? a << 8 | b : b << 8 | a), o);
  }
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const std::uint16_t u =
        static_cast<std::uint16_t>(big_endian_ ? p[i] << 8 | p[i + 1] : p[i + 1] << 8 | p[i]);
    // With a high half waiting, even ASCII must go through unit(), which reports the half as
    // unpaired.
    if (u < 0x80 && high_ == 0) {
      *o++ = static_cast<std::uint8_t>(u);
    } else {
      o = unit(u, o);
    }
  }
  if (i < n) {
    odd_ = p[i];
    has_odd_ = true;
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t Utf16Decoder::finish(std::uint8_t* out) noexcept {
  std::uint8_t* o = out;
  if (high_ != 0) {
    high_ = 0;
    ++unpaired_;
    *o++ = kNotUtf8;
  }
  // Not counted in unpaired_: one input byte gives one FF. After a waiting high half this is a
  // second FF.
  if (has_odd_) {
    has_odd_ = false;
    *o++ = kNotUtf8;
  }
  return static_cast<std::size_t>(o - out);
}

std::uint8_t* Utf16Encoder::start(std::uint8_t* o) noexcept {
  // finish() comes here too, so an empty text still gets its mark.
  if (!started_) {
    started_ = true;
    return put(0xFEFF, o);
  }
  return o;
}

std::uint8_t* Utf16Encoder::put(char32_t c, std::uint8_t* o) noexcept {
  auto unit = [this](char32_t u, std::uint8_t* q) {
    const auto hi = static_cast<std::uint8_t>(u >> 8);
    const auto lo = static_cast<std::uint8_t>(u & 0xFF);
    *q++ = big_endian_ ? hi : lo;
    *q++ = big_endian_ ? lo : hi;
    return q;
  };
  if (c < 0x10000) {
    return unit(c, o);
  }
  // The reverse of the decoder's sum: 1F600 leaves F600, whose top ten bits 3D give D83D and low
  // ten bits 200 give DE00.
  c -= 0x10000;
  o = unit(0xD800 + (c >> 10), o);
  return unit(0xDC00 + (c & 0x3FF), o);
}

std::size_t Utf16Encoder::feed(std::span<const std::uint8_t> chunk, std::uint8_t* out) noexcept {
  std::uint8_t* o = start(out);
  for (std::size_t i = 0; i < chunk.size();) {
    const std::uint8_t b = chunk[i];
    if (reader_.reading()) {
      // The broken sequence becomes one U+FFFD and i stays put, so b is read again as a possible
      // first byte.
      if (!reader_.take(b)) {
        o = put(kReplacement, o);
        continue;  // b starts afresh
      }
      ++i;
      if (!reader_.reading()) {
        o = put(reader_.code(), o);
      }
      continue;
    }
    ++i;
    if (b < 0x80) {
      o = put(b, o);
    } else if (!reader_.start(b)) {
      o = put(kReplacement, o);
    }
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t Utf16Encoder::finish(std::uint8_t* out) noexcept {
  std::uint8_t* o = start(out);
  // The text ended inside a sequence; dropping it keeps a repeated finish() from writing it twice.
  if (reader_.reading()) {
    reader_.drop();
    o = put(kReplacement, o);
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace varnok
