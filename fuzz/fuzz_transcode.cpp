// The transcoder on any bytes, for all 64 pairs: no crash, the same output
// however the input is chunked, and the invariants of each route.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/letters/transcode.h"

namespace {

using varnok::CharsetIndex;

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

bool valid_utf8(const std::vector<std::uint8_t>& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::uint8_t b = s[i];
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
    if (n == 0 || i + n > s.size() || (n == 2 && b < 0xC2)) {
      return false;
    }
    for (std::size_t k = 1; k < n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        return false;
      }
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const auto from = static_cast<CharsetIndex>(data[0] & 7);
  const auto to = static_cast<CharsetIndex>((data[0] >> 3) & 7);
  const std::span<const std::uint8_t> input(data + 2, size - 2);
  const auto whole = varnok::transcode(input, from, to);

  // Chunk sizes taken from the second byte: 1..16, repeated.
  varnok::Transcoder t(from, to);
  std::vector<std::uint8_t> chunked(varnok::Transcoder::max_output(input.size()) * 2 + 64);
  std::size_t n = 0;
  std::size_t step = 1 + (data[1] & 15);
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t len = at + step <= input.size() ? step : input.size() - at;
    n += t.feed(input.subspan(at, len), chunked.data() + n);
    at += len;
    step = 1 + ((step * 7 + data[1]) & 15);
  }
  n += t.finish(chunked.data() + n);
  chunked.resize(n);
  check(chunked == whole.bytes);
  check(t.replaced_letters() == whole.replaced_letters);

  if (varnok::is_single_byte(from) && varnok::is_single_byte(to)) {
    check(whole.bytes.size() == input.size());
  }
  if (varnok::is_single_byte(from) && varnok::is_utf8(to)) {
    check(valid_utf8(whole.bytes));
    // And back: every non-NUL ASCII byte and every letter of the input's
    // charset survives; other bytes were dropped or read as Windows-1257.
    std::vector<std::uint8_t> kept;
    for (std::uint8_t b : input) {
      if ((b != 0 && b < 0x80) || varnok::column_of_byte(from, b) >= 0) {
        kept.push_back(b);
      }
    }
    const auto clean = varnok::transcode(kept, from, to);
    check(varnok::transcode(clean.bytes, to, from).bytes == kept);
  }
  return 0;
}
