#include "engine/detect.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/bytes.h"

namespace varnok {
namespace {

using test::bytes_of;

struct DetectCase {
  const char* what;
  std::string text;
  CharsetIndex expected;
};

TEST(Detect, ChoosesTheCharsetWithMostLetters) {
  using std::string_literals::operator""s;
  const DetectCase cases[] = {
      {"empty", "", CharsetIndex::Ascii},
      {"plain ASCII", "Labas rytas\r\n", CharsetIndex::Ascii},
      {"one byte", "\xEF", CharsetIndex::Ascii},
      {"two BOM bytes only", "\xEF\xBB", CharsetIndex::Ascii},
      {"BOM alone", "\xEF\xBB\xBF", CharsetIndex::Utf8Bom},
      {"BOM before cp1257 text", "\xEF\xBB\xBF\xE0\xE8\xE6", CharsetIndex::Utf8Bom},
      {"cp1257 small letters", "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE", CharsetIndex::Win1257},
      {"one UTF-8 letter ties with cp770", "\xC4\x85", CharsetIndex::Dos770},
      {"two UTF-8 letters", "\xC4\x85\xC5\xA1", CharsetIndex::Utf8},
      {"lone lead byte at the end", "a\xC4", CharsetIndex::Ascii},
      {"cp775 word", "\xB5\xD8uolas", CharsetIndex::Dos775},
      {"NUL bytes do not score", "\0\0\0"s, CharsetIndex::Ascii},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect(bytes_of(c.text)).charset, c.expected) << c.what;
  }
}

TEST(Detect, ReportsEveryScore) {
  const auto d = detect(bytes_of("\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE"));
  const std::array<std::int64_t, kCharsetCount> expected = {0, 0, 0, 3, 9, 2, 0, 0};
  EXPECT_EQ(d.scores, expected);
  EXPECT_FALSE(d.byte_order_mark);

  // Second bytes of UTF-8 letters also count as single-byte letters.
  const auto u = detect(bytes_of("\xC4\x85\xC5\xA1"));
  const std::array<std::int64_t, kCharsetCount> expected_u = {0, 0, 1, 0, 0, 1, 0, 2};
  EXPECT_EQ(u.scores, expected_u);
}

TEST(Detect, SameResultHoweverTheInputIsSplit) {
  const std::string samples[] = {
      "\xEF\xBB\xBF\xC4\x85",
      "x\xC4\x85\xC5\xA1\xC4\xC4\x84z",
      "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE\xC4\x85 ABC defgh ijk \xC5\xBE\xC5",
  };
  for (const auto& s : samples) {
    const auto whole = detect(bytes_of(s));
    for (std::size_t a = 0; a <= s.size(); ++a) {
      for (std::size_t b = a; b <= s.size(); ++b) {
        Detector d;
        const auto all = bytes_of(s);
        d.feed(all.subspan(0, a));
        d.feed(all.subspan(a, b - a));
        d.feed(all.subspan(b));
        const auto split = d.finish();
        ASSERT_EQ(split.charset, whole.charset) << "split at " << a << "," << b;
        ASSERT_EQ(split.scores, whole.scores) << "split at " << a << "," << b;
      }
    }
  }
}

}  // namespace
}  // namespace varnok
