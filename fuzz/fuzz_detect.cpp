// The detection on any bytes: the same result whole or chunked.
#include <cstdint>
#include <cstdlib>

#include "engine/detect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const auto whole = varnok::detect(input);
  varnok::Detector d;
  std::size_t step = 1 + (data[0] & 31);
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t len = at + step <= input.size() ? step : input.size() - at;
    d.feed(input.subspan(at, len));
    at += len;
    step = 1 + ((step * 5 + data[0]) & 31);
  }
  const auto chunked = d.finish();
  if (chunked.charset != whole.charset || chunked.scores != whole.scores) {
    std::abort();
  }
  return 0;
}
