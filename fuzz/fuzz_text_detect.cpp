// The whole-text detection chain and the conversion it leads to, on any
// bytes: no crash; the same detection and the same conversion however the
// input is chunked; never binary for well-formed UTF-8 with a multi-byte
// character; and whatever it repairs or reads from UTF-16 comes out as
// well-formed UTF-8.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/letters/utf8.h"
#include "engine/text/text_convert.h"
#include "engine/text/text_detect.h"

namespace {

using namespace varnok;

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

bool same(const TextDetection& a, const TextDetection& b) {
  return a.charset == b.charset && a.binary == b.binary && a.utf32 == b.utf32 &&
         a.unknown == b.unknown && a.confidence == b.confidence && a.rule == b.rule &&
         a.double_encoding == b.double_encoding && detection_label(a) == detection_label(b) &&
         detection_explanation(a) == detection_explanation(b);
}

std::vector<std::uint8_t> convert(std::span<const std::uint8_t> in, std::size_t chunk,
                                  const TextDetection& d, Encoding to, WholeTextReport& report) {
  TextConverter t(d.charset, to, d.double_encoding);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(TextConverter::max_output(chunk));
  for (std::size_t i = 0; i < in.size(); i += chunk) {
    const std::size_t n = t.feed(in.subspan(i, std::min(chunk, in.size() - i)), buffer.data());
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  const std::size_t n = t.finish(buffer.data());
  out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  report = t.report();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  // The first byte picks the chunk size and the output; the rest is the text.
  const std::size_t chunk = 1 + data[0] % 17;
  const std::span<const std::uint8_t> text(data + 1, size - 1);

  const TextDetection whole = detect_text(text);
  TextDetector split;
  for (std::size_t i = 0; i < text.size(); i += chunk) {
    split.feed(text.subspan(i, std::min(chunk, text.size() - i)));
  }
  check(same(whole, split.finish()));

  Utf8Validator utf8;
  utf8.feed(text);
  if (utf8.valid() && utf8.saw_multibyte()) {
    check(!whole.binary && !whole.unknown);
  }
  if (!whole.convertible()) {
    return 0;
  }

  constexpr Encoding kTargets[] = {Encoding::Utf8, Encoding::Cp1257, Encoding::Utf16Le,
                                   Encoding::Cp775};
  const Encoding to = kTargets[(data[0] / 17) % 4];
  WholeTextReport whole_report;
  WholeTextReport split_report;
  const auto once = convert(text, text.size() + 1, whole, to, whole_report);
  const auto chunked = convert(text, chunk, whole, to, split_report);
  check(once == chunked);
  check(whole_report.replaced_letters == split_report.replaced_letters &&
        whole_report.unrepresentable == split_report.unrepresentable &&
        whole_report.invalid == split_report.invalid &&
        whole_report.first_invalid == split_report.first_invalid &&
        whole_report.first_unrepresentable == split_report.first_unrepresentable);
  if (to == Encoding::Utf8) {
    check(is_valid_utf8(once));
  }
  // A repair undoes a misreading exactly: nothing of it is invalid.
  if (whole.double_encoding.layers > 0) {
    check(whole_report.invalid == 0);
  }
  return 0;
}
