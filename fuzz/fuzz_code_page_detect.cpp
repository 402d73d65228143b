// The code-page choice on any bytes: never a crash, the same result whole or
// chunked, and a result that fits the bytes.
#include <cstdint>
#include <cstdlib>

#include "engine/text/code_page_detect.h"

namespace {

bool same(const varnok::CodePageChoice& a, const varnok::CodePageChoice& b) {
  if (a.charset != b.charset || a.unknown != b.unknown ||
      a.named_for_letters != b.named_for_letters || a.confidence != b.confidence ||
      a.runner_up != b.runner_up || a.margin != b.margin || a.pairs != b.pairs ||
      a.non_ascii_bytes != b.non_ascii_bytes || a.same_reading != b.same_reading) {
    return false;
  }
  for (std::size_t p = 0; p < a.readings.size(); ++p) {
    const auto& x = a.readings[p];
    const auto& y = b.readings[p];
    if (x.cost != y.cost || x.lithuanian_letters != y.lithuanian_letters ||
        x.capitals_inside_words != y.capitals_inside_words ||
        x.small_after_capitals != y.small_after_capitals || x.box_by_letters != y.box_by_letters ||
        x.unlikely_pairs != y.unlikely_pairs) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const auto whole = varnok::detect_code_page(input);
  varnok::CodePageDetector d;
  std::size_t step = 1 + (data[0] & 31);
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t len = at + step <= input.size() ? step : input.size() - at;
    d.feed(input.subspan(at, len));
    at += len;
    step = 1 + ((step * 5 + data[0]) & 31);
  }
  if (!same(d.finish(), whole)) {
    std::abort();
  }
  std::size_t non_ascii = 0;
  for (const std::uint8_t b : input) {
    non_ascii += b >= 0x80;
  }
  // Plain ASCII is Ascii; anything else is one of the ten pages, and the
  // runner-up reads it otherwise unless every page reads it the same.
  const bool fits =
      non_ascii == whole.non_ascii_bytes &&
      (non_ascii == 0
           ? whole.charset == varnok::Encoding::Ascii && !whole.unknown
           : varnok::is_code_page(whole.charset) && varnok::is_code_page(whole.runner_up) &&
                 (whole.runner_up == whole.charset) == (whole.same_reading == (1u << 10) - 1));
  if (!fits) {
    std::abort();
  }
  return 0;
}
