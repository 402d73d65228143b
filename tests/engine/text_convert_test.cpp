/*
 * Checks that text converted between UTF-8, UTF-16 and single-byte pages comes out byte for byte
 * as expected, and that double-encoded text is repaired on the way. The two case tables run
 * through one helper that feeds a converter piece by piece, so characters cut between feeds are
 * tested along with whole ones. The repair table takes its source encoding and layers from the
 * detector, which ties detection and conversion together. The round trip uses the one-call
 * conversion instead, and the last test sets the layers by hand to reach a character that cannot
 * be mapped back.
 */
#include "engine/text/text_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/text/text_detect.h"
#include "tests/engine/bytes.h"

namespace varnok {
namespace {

using namespace std::string_view_literals;
using test::bytes_of;
using test::text_of;

// Joins the output of all feeds and of the closing call into one string, so results for different
// chunk sizes compare directly. The chunk must be above zero, or the loop would not advance on
// input that isn't empty.
std::string convert_in_chunks(std::string_view in, Encoding from, Encoding to, std::size_t chunk,
                              DoubleEncoding repair = {}, WholeTextReport* report = nullptr) {
  TextConverter t(from, to, repair);
  std::string out;
  // One buffer serves every feed and the finish, since its contents are copied out before the next
  // call. Its size follows from the chunk, the most input a single feed gets here.
  std::vector<std::uint8_t> buffer(TextConverter::max_output(chunk));
  for (std::size_t i = 0; i < in.size(); i += chunk) {
    const std::size_t n = t.feed(bytes_of(in.substr(i, chunk)), buffer.data());
    out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // Input can end inside a character, which shows only now: the lone last byte of "x\0y" becomes a
  // replacement character here when fed a byte at a time. Empty input never enters the loop, so
  // its FF FE mark also comes from this call.
  const std::size_t n = t.finish(buffer.data());
  out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  // Read after the finish, so that a unit cut off at the end is already counted.
  if (report) {
    *report = t.report();
  }
  return out;
}

struct ConvertCase {
  const char* name;
  std::string_view in;
  Encoding from;
  Encoding to;
  // What can't be read becomes U+FFFD in Unicode output (EF BF BD, or FD FF in UTF-16 LE) and "?"
  // in cp1257.
  std::string_view out;
  std::int64_t invalid;
  // Line and column, both from 1, with columns in characters: the surrogate after "a\0" is at {1,
  // 2}, though it starts at the third byte. Stays {} when nothing is invalid.
  TextPlace first_invalid;
};

// The sv suffix keeps the NUL bytes that a plain C string would end at. Some literals are split
// because a hex escape would take a following "a" or "b" as another digit.
const ConvertCase kUtf16Cases[] = {
    {"LE with mark into UTF-8",
     "\xFF\xFE\x61\x01i\0a\0"sv,
     Encoding::Utf16Le,
     Encoding::Utf8,
     "\xC5\xA1ia"sv,
     0,
     {}},
    {"BE with mark into UTF-8",
     "\xFE\xFF\x01\x61\0i\0a"sv,
     Encoding::Utf16Be,
     Encoding::Utf8,
     "\xC5\xA1ia"sv,
     0,
     {}},
    {"a BE mark read as LE turns the order",
     "\xFE\xFF\x01\x61\0i"sv,
     Encoding::Utf16Le,
     Encoding::Utf8,
     "\xC5\xA1i"sv,
     0,
     {}},
    {"LE without mark into cp1257",
     "\x61\x01i\0a\0"sv,
     Encoding::Utf16Le,
     Encoding::Cp1257,
     "\xF0ia"sv,
     0,
     {}},
    {"LE into the UTF-8 mark form",
     "\xFF\xFEL\0"sv,
     Encoding::Utf16Le,
     Encoding::Utf8Bom,
     "\xEF\xBB\xBFL"sv,
     0,
     {}},
    {"surrogate pair",
     "\x3D\xD8\x00\xDE"sv,
     Encoding::Utf16Le,
     Encoding::Utf8,
     "\xF0\x9F\x98\x80"sv,
     0,
     {}},
    {"lone low surrogate",
     "a\0\x00\xDC"
     "b\0"sv,
     Encoding::Utf16Le,
     Encoding::Utf8,
     "a\xEF\xBF\xBD"
     "b"sv,
     2,  // bytes: the surrogate is two
     {1, 2}},
    {"high surrogate without its low half",
     "\n\0\x3D\xD8x\0"sv,
     Encoding::Utf16Le,
     Encoding::Utf8,
     "\n\xEF\xBF\xBDx"sv,
     2,  // bytes: the surrogate is two
     {2, 1}},
    {"high surrogate at the end",
     "x\0\x3D\xD8"sv,
     Encoding::Utf16Le,
     Encoding::Cp1257,
     "x?"sv,
     2,  // bytes: the surrogate is two
     {1, 2}},
    {"odd byte at the end",
     "x\0y"sv,
     Encoding::Utf16Le,
     Encoding::Utf8,
     "x\xEF\xBF\xBD"sv,
     1,
     {1, 2}},
    {"UTF-8 into LE, with a mark",
     "\xC5\xA1i\xF0\x9F\x98\x80"sv,
     Encoding::Utf8,
     Encoding::Utf16Le,
     "\xFF\xFE\x61\x01i\0\x3D\xD8\x00\xDE"sv,
     0,
     {}},
    {"UTF-8 mark form into BE",
     "\xEF\xBB\xBF\xC5\xA1"sv,
     Encoding::Utf8Bom,
     Encoding::Utf16Be,
     "\xFE\xFF\x01\x61"sv,
     0,
     {}},
    {"cp775 into BE",
     "\xD5x"sv,
     Encoding::Cp775,
     Encoding::Utf16Be,
     "\xFE\xFF\x01\x61\0x"sv,
     0,
     {}},
    {"broken UTF-8 into LE",
     "a\xC5"sv,
     Encoding::Utf8,
     Encoding::Utf16Le,
     "\xFF\xFE"
     "a\0\xFD\xFF"sv,
     1,
     {1, 2}},
    {"empty into LE", ""sv, Encoding::Utf8, Encoding::Utf16Le, "\xFF\xFE"sv, 0, {}},
    {"LE into BE",
     "\xFF\xFE\x61\x01"sv,
     Encoding::Utf16Le,
     Encoding::Utf16Be,
     "\xFE\xFF\x01\x61"sv,
     0,
     {}},
};

TEST(TextConvertTest, Utf16InAndOut) {
  for (const auto& c : kUtf16Cases) {
    // One byte splits every unit and mark, three cuts units at odd places, and size plus one feeds
    // all at once while staying above zero for the empty case.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, c.in.size() + 1}) {
      WholeTextReport report;
      EXPECT_EQ(convert_in_chunks(c.in, c.from, c.to, chunk, {}, &report), c.out)
          << c.name << ", chunks of " << chunk;
      EXPECT_EQ(report.invalid, c.invalid) << c.name;
      EXPECT_EQ(report.first_invalid, c.first_invalid) << c.name;
    }
  }
}

TEST(TextConvertTest, Utf16RoundTripIsExact) {
  // Letters, a quote, the euro sign, ASCII and a character beyond the BMP.
  const std::string utf8 =
      "\xC4\x84\xC5\xBE\xE2\x80\x9E\xE2\x82\xAC"
      "a\n"
      "\xF0\x9F\x98\x80";
  for (const Encoding e : {Encoding::Utf16Le, Encoding::Utf16Be}) {
    const auto utf16 = transcode_text(bytes_of(utf8), Encoding::Utf8, e);
    const auto back = transcode_text(utf16.bytes, e, Encoding::Utf8);
    EXPECT_EQ(text_of(back.bytes), utf8) << encoding_name(e);
    // Converting a second time also compares the UTF-16 bytes themselves, which the UTF-8
    // comparison alone would not cover.
    const auto again = transcode_text(back.bytes, Encoding::Utf8, e);
    EXPECT_EQ(again.bytes, utf16.bytes) << encoding_name(e);
  }
}

struct RepairCase {
  const char* name;
  std::string_view in;
  Encoding to;
  std::string_view out;
};

// Two layers undone by hand: C3 83 E2 80 A6 C3 82 C2 A1 reads as four characters whose cp1252
// bytes are C3 85 C2 A1; those read as two characters with the bytes C5 A1, the UTF-8 for "š".
const RepairCase kRepairCases[] = {
    {"one layer via cp1252", "\xC3\x85\xC2\xA1iandien"sv, Encoding::Utf8, "\xC5\xA1iandien"sv},
    {"two layers via cp1252", "\xC3\x83\xE2\x80\xA6\xC3\x82\xC2\xA1iandien"sv, Encoding::Utf8,
     "\xC5\xA1iandien"sv},
    {"one layer via cp1257", "\xC3\x85\xC2\xBEmon\xC3\x84\xE2\x80\x94s"sv, Encoding::Utf8,
     "\xC5\xBEmon\xC4\x97s"sv},
    {"two layers via cp1257",
     "\xC4\x86\xE2\x80\xA6\xC4\x80\xC2\xBEmon\xC4\x86\xE2\x80\x9E\xC4\x81\xE2\x82\xAC\xE2\x80\x9Ds"sv,
     Encoding::Utf8, "\xC5\xBEmon\xC4\x97s"sv},
    {"one layer via Latin-1", "\xC3\x84\xC2\x84\xC3\x85\xC2\xBEuolas \xC3\x84\xC2\x8Dia"sv,
     Encoding::Utf8, "\xC4\x84\xC5\xBEuolas \xC4\x8Dia"sv},
    {"repaired into cp1257", "\xC3\x85\xC2\xA1iandien"sv, Encoding::Cp1257, "\xF0iandien"sv},
    {"behind a mark, kept as UTF-8", "\xEF\xBB\xBF\xC3\x85\xC2\xA1ia"sv, Encoding::Utf8,
     "\xC5\xA1ia"sv},
    {"behind a mark, into the mark form", "\xEF\xBB\xBF\xC3\x85\xC2\xA1ia"sv, Encoding::Utf8Bom,
     "\xEF\xBB\xBF\xC5\xA1ia"sv},
};

TEST(TextConvertTest, RepairsWhatTheDetectionFinds) {
  for (const auto& c : kRepairCases) {
    const TextDetection d = detect_text(bytes_of(c.in));
    // Stops the test here, since with no layers found the conversions below would have nothing to
    // repair.
    ASSERT_GT(d.double_encoding.layers, 0) << c.name;
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, c.in.size() + 1}) {
      WholeTextReport report;
      EXPECT_EQ(convert_in_chunks(c.in, d.charset, c.to, chunk, d.double_encoding, &report), c.out)
          << c.name << ", chunks of " << chunk;
      // A repair changes the text yet must not count as loss.
      EXPECT_TRUE(report.lossless()) << c.name;
    }
    // Without the repair the text stays as it is.
    EXPECT_EQ(convert_in_chunks(c.in, Encoding::Utf8, Encoding::Utf8, 4),
              c.in.substr(c.in.starts_with("\xEF\xBB\xBF") ? 3 : 0))
        << c.name;
  }
}

TEST(TextConvertTest, RepairOfChangedTextCountsWhatDoesNotMapBack) {
  // Detected as double-encoded via cp1252, then read with a character that
  // page lacks: it is invalid, not dropped.
  WholeTextReport report;
  // C3 85 and C2 A1 map back to C5 and A1, which join into "š"; C4 85 is "ą", which has no cp1252
  // byte.
  const std::string out = convert_in_chunks("\xC3\x85\xC2\xA1 \xC4\x85"sv, Encoding::Utf8,
                                            Encoding::Utf8, 2, {1, {Misreading::Cp1252}}, &report);
  EXPECT_EQ(out, "\xC5\xA1 \xEF\xBF\xBD"sv);
  EXPECT_EQ(report.invalid, 1);
  // The column counts repaired characters: "š", the space, then the bad one at 3, where the
  // unrepaired input would have it at 4.
  EXPECT_EQ(report.first_invalid, (TextPlace{1, 3}));
}

}  // namespace
}  // namespace varnok
