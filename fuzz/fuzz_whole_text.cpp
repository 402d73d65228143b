// The whole-text routes on any bytes, for all 169 pairs: no crash, the same
// output and report however the input is chunked and whichever kernels run,
// UTF-8 output always valid, and a single-byte text through UTF-8 and back
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/letters/simd.h"
#include "engine/text/whole_text.h"

namespace {

using varnok::Encoding;
using varnok::WholeTextResult;
using varnok::WholeTextTranscoder;

// Both charset bytes are reduced modulo this before the cast to Encoding, so a byte of 200 becomes
// 200 % 13 = 5 and no value past the range reaches the transcoder.
constexpr int kConvertible = 13;  // Ascii .. Utf8Bom

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(const std::vector<std::uint8_t>& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::uint8_t b = s[i];
    std::size_t n;
    // These bounds hold for the second byte of a sequence only; the loop below widens them to
    // 80..BF after it. E0 80 80 fails because 80 is below A0 (overlong), and ED A0 80 fails
    // because A0 is above 9F (a surrogate).
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (b < 0x80) {
      n = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      low = b == 0xE0 ? 0xA0 : 0x80;
      high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      low = b == 0xF0 ? 0x90 : 0x80;
      high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      // Reached by 80..C1 (stray continuation bytes and the overlong leads C0 and C1) and by
      // F5..FF.
      return false;
    }
    // A sequence cut off by the end of the text is refused here, before the loop would index past
    // the vector.
    if (i + n > s.size()) {
      return false;
    }
    for (std::size_t k = 1; k < n; ++k) {
      if (s[i + k] < low || s[i + k] > high) {
        return false;
      }
      low = 0x80;
      high = 0xBF;
    }
    i += n;
  }
  return true;
}

bool same(const WholeTextResult& a, const WholeTextResult& b) {
  const auto& x = a.report;
  const auto& y = b.report;
  return a.bytes == b.bytes && x.replaced_letters == y.replaced_letters &&
         x.unrepresentable == y.unrepresentable &&
         x.first_unrepresentable == y.first_unrepresentable && x.invalid == y.invalid &&
         x.first_invalid == y.first_invalid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) {
    return 0;
  }
  const auto from = static_cast<Encoding>(data[0] % kConvertible);
  const auto to = static_cast<Encoding>(data[1] % kConvertible);
  const std::span<const std::uint8_t> input(data + 3, size - 3);

  // The setter returns the level it replaces. That level is put back before `whole` is computed,
  // so `whole` runs the kernels in force at entry and later inputs are not left on the scalar
  // ones.
  const auto saved = varnok::detail::set_simd_level(varnok::detail::SimdLevel::Scalar);
  const auto scalar = varnok::transcode_whole_text(input, from, to);
  // The AVX2 kernels too where the processor has better ones.
  if (varnok::detail::supported_simd_level() > varnok::detail::SimdLevel::Avx2) {
    varnok::detail::set_simd_level(varnok::detail::SimdLevel::Avx2);
    check(same(varnok::transcode_whole_text(input, from, to), scalar));
  }
  varnok::detail::set_simd_level(saved);
  const auto whole = varnok::transcode_whole_text(input, from, to);
  check(same(whole, scalar));

  // Chunk sizes from the third byte: 1..128, varying.
  WholeTextTranscoder t(from, to);
  WholeTextResult chunked;
  // feed() gets a bare pointer and no size, so all the room must exist before the first call; the
  // vector is cut to the bytes written afterwards.
  chunked.bytes.resize(WholeTextTranscoder::max_output(input.size()) * 2 + 256);
  std::size_t n = 0;
  std::size_t step = 1 + (data[2] & 127);
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t len = at + step <= input.size() ? step : input.size() - at;
    n += t.feed(input.subspan(at, len), chunked.bytes.data() + n);
    at += len;
    // With a third byte of 5 the steps run 6, then 1 + ((42 + 5) & 127) = 48, then 1 + ((336 + 5)
    // & 127) = 86. The step is at least 1, so the loop always advances.
    step = 1 + ((step * 7 + data[2]) & 127);
  }
  n += t.finish(chunked.bytes.data() + n);
  chunked.bytes.resize(n);
  chunked.report = t.report();
  check(same(chunked, whole));

  if (varnok::is_utf8(to)) {
    check(valid_utf8(whole.bytes));
  }
  // The way back is compared only when no byte was invalid: a byte the charset leaves undefined
  // was written as a substitute and cannot be recovered.
  if (varnok::is_single_byte(from) && varnok::is_utf8(to) && whole.report.invalid == 0) {
    const auto back = varnok::transcode_whole_text(whole.bytes, to, from);
    check(back.report.lossless());
    check(std::vector<std::uint8_t>(input.begin(), input.end()) == back.bytes);
  }
  return 0;
}
