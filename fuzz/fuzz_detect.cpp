// The detection and the UTF-8 check on any bytes: the same result whole or
// chunked, and the check agrees with a plain decoder.
#include <cstdint>
#include <cstdlib>

#include "engine/letters/detect.h"
#include "engine/letters/utf8.h"

namespace {

// One character at a time, straight from RFC 3629.
bool decodes(std::span<const std::uint8_t> in) {
  for (std::size_t p = 0; p < in.size();) {
    const std::uint8_t b = in[p];
    std::size_t length = 1;
    std::uint32_t code = b;
    // F8..FF begin no character of any length.
    if (b >= 0xF8) {
      return false;
    }
    if (b >= 0xF0) {
      length = 4;
      code = b & 0x07;
    } else if (b >= 0xE0) {
      length = 3;
      code = b & 0x0F;
    } else if (b >= 0xC0) {
      length = 2;
      code = b & 0x1F;
    } else if (b >= 0x80) {
      return false;
    }
    // A character cut short by the end of the input is invalid, and this check keeps the reads
    // below in bounds.
    if (p + length > in.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if ((in[p + k] & 0xC0) != 0x80) {
        return false;
      }
      code = code << 6 | (in[p + k] & 0x3Fu);
    }
    // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, below 80 hex. ED A0 80
    // gives D800, a surrogate, and fails too.
    const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
      return false;
    }
    p += length;
  }
  return true;
}

}  // namespace

// The first byte only steers the chunk lengths; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const auto whole = varnok::detect(input);
  varnok::Detector d;
  varnok::Utf8Validator v;
  std::size_t step = 1 + (data[0] & 31);
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t len = at + step <= input.size() ? step : input.size() - at;
    d.feed(input.subspan(at, len));
    v.feed(input.subspan(at, len));
    at += len;
    // Lengths stay within 1 to 32 and vary, so characters get split at different places. A first
    // byte of 3 gives steps 4, 24, 28.
    step = 1 + ((step * 5 + data[0]) & 31);
  }
  const auto chunked = d.finish();
  if (chunked.charset != whole.charset || chunked.scores != whole.scores ||
      chunked.valid_utf8 != whole.valid_utf8) {
    std::abort();
  }
  const bool valid = decodes(input);
  if (v.valid() != valid || varnok::is_valid_utf8(input) != valid) {
    std::abort();
  }
  const bool bom = input.size() >= 3 && input[0] == 0xEF && input[1] == 0xBB && input[2] == 0xBF;
  // Plain ASCII decodes, yet valid_utf8 must be false for it, hence saw_multibyte. Input with a
  // byte order mark is exempt from this comparison.
  if (!bom && whole.valid_utf8 != (valid && v.saw_multibyte())) {
    std::abort();
  }
  return 0;
}
