#include "engine/letters/detect.h"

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
      // Well-formed UTF-8 with a multi-byte character is UTF-8, whatever
      // the letter counts say.
      {"one UTF-8 letter (85 is a cp770 letter)", "\xC4\x85", CharsetIndex::Utf8},
      {"two UTF-8 letters", "\xC4\x85\xC5\xA1", CharsetIndex::Utf8},
      {"typographic quotes (80, 9E are cp770 letters)", "\xE2\x80\x9Ezodis\xE2\x80\x9C",
       CharsetIndex::Utf8},
      {"UTF-8 without Lithuanian letters", "caf\xC3\xA9", CharsetIndex::Utf8},
      {"four-byte character", "\xF0\x9F\x98\x80", CharsetIndex::Utf8},
      // Anything ill-formed leaves it to the counts.
      {"lone lead byte at the end", "a\xC4", CharsetIndex::Ascii},
      {"letter then an unfinished one", "\xC4\x85\xC4", CharsetIndex::Dos770},
      {"overlong form", "\xC1\xBF", CharsetIndex::Win1257},
      {"surrogate", "\xED\xA0\x80", CharsetIndex::Dos770},
      {"above U+10FFFF", "\xF4\x90\x80\x80", CharsetIndex::Dos770},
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

  // Second bytes of UTF-8 letters also count as single-byte letters; the
  // counts are kept when the UTF-8 rule decides.
  const auto u = detect(bytes_of("\xC4\x85\xC5\xA1"));
  const std::array<std::int64_t, kCharsetCount> expected_u = {0, 0, 1, 0, 0, 1, 0, 2};
  EXPECT_EQ(u.scores, expected_u);
  EXPECT_TRUE(u.valid_utf8);
  const auto one = detect(bytes_of("\xC4\x85"));
  const std::array<std::int64_t, kCharsetCount> expected_one = {0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(one.scores, expected_one);
  EXPECT_TRUE(one.valid_utf8);

  EXPECT_FALSE(detect(bytes_of("plain")).valid_utf8);                 // no multi-byte character
  EXPECT_FALSE(detect(bytes_of("\xEF\xBB\xBF\xC4\x85")).valid_utf8);  // the mark decided
}

TEST(Detect, GuessDoesNotHoldAnUnfinishedCharacterAgainstUtf8) {
  Detector d;
  d.feed(bytes_of("\xC4\x85\xC5"));
  EXPECT_EQ(d.guess(), CharsetIndex::Utf8);
  EXPECT_EQ(d.finish().charset, CharsetIndex::Dos770);
  d.feed(bytes_of("\xA1"));
  EXPECT_EQ(d.finish().charset, CharsetIndex::Utf8);
  d.feed(bytes_of("\x80"));
  EXPECT_EQ(d.guess(), CharsetIndex::Dos770);
}

TEST(Detect, SameResultHoweverTheInputIsSplit) {
  const std::string samples[] = {
      "\xEF\xBB\xBF\xC4\x85",
      "x\xC4\x85\xC5\xA1\xC4\xC4\x84z",
      "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE\xC4\x85 ABC defgh ijk \xC5\xBE\xC5",
      "ab\xE2\x80\x9E\xC4\x85 \xF0\x9F\x98\x80z\xC5\xBE",
      "ab\xE2\x80\x9E\xC4\x85 \xF0\x9F\x98\x80z\xED\xA0\x80",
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
        ASSERT_EQ(split.valid_utf8, whole.valid_utf8) << "split at " << a << "," << b;
      }
    }
  }
}

}  // namespace
}  // namespace varnok
