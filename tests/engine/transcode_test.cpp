/*
 * Checks the letter conversion between the single-byte charsets and UTF-8 in three ways: against
 * fixed examples, against itself and, where the header exists, against iconv. The examples go
 * through the one-shot transcode(), and its result is then the measure for a Transcoder fed in
 * pieces. Such an object takes its feeds in text order, then one finish(), each writing where the
 * last one stopped. The last two tests take their letters from table_entry(), so they cover
 * whatever columns the table has.
 */
#include "engine/letters/transcode.h"

#include <gtest/gtest.h>
#if __has_include(<iconv.h>)
#include <iconv.h>
#define VARNOK_HAVE_ICONV 1
#else
// With 0 the iconv test is not compiled at all, so it does not show up even as skipped.
#define VARNOK_HAVE_ICONV 0
#endif

#include <string>

#include "tests/engine/bytes.h"

namespace varnok {
namespace {

using std::string_literals::operator""s;
using test::bytes_of;
using test::text_of;
constexpr auto Ascii = CharsetIndex::Ascii;
constexpr auto Dos775 = CharsetIndex::Dos775;
constexpr auto Dos770 = CharsetIndex::Dos770;
constexpr auto Dos771 = CharsetIndex::Dos771;
constexpr auto Win1257 = CharsetIndex::Win1257;
constexpr auto Latin4 = CharsetIndex::Latin4;
constexpr auto Utf8Bom = CharsetIndex::Utf8Bom;
constexpr auto Utf8 = CharsetIndex::Utf8;

// One conversion with its exact output. `replaced` counts letters recognised, not bytes changed:
// cp1257 to cp1257 leaves E0 x FE as it is and still counts 2.
struct TranscodeCase {
  const char* what;
  CharsetIndex from;
  CharsetIndex to;
  // A std::string, so that a row can hold NUL; such rows need the s suffix, as a plain literal
  // would end at the first NUL.
  std::string input;
  std::string output;
  std::int64_t replaced;
};

// NUL stays between single-byte charsets and within one UTF-8 form, and is dropped on the other
// UTF-8 routes. The count depends on how a byte was read: from cp775 both B5 and C0 give C4 84,
// but B5 is a letter of that page and counts 2, while C0 is read as cp1257 and counts 1.
const TranscodeCase kCases[] = {
    // Single byte to single byte: same length, NUL and non-letters kept.
    {"cp1257 small letters to cp775", Win1257, Dos775,
     "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE\0\x96"s, "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\0\x96"s,
     9},
    {"latin4 U-macron and C-caron to cp1257", Latin4, Win1257, "\xDE\xC8", "\xDB\xC8", 2},
    {"ascii input recognises nothing", Ascii, Win1257, "abc\xE0\xFF", "abc\xE0\xFF", 0},
    {"same charset still counts", Win1257, Win1257, "\xE0x\xFE", "\xE0x\xFE", 2},
    {"to ascii drops diacritics", Dos771, Ascii, "\xF0\xF2\xF8\xFA", "EEUU", 4},
    // UTF-8 to single byte.
    {"S-caron u-macron to cp1257", Utf8, Win1257, "\xC5\xA0\xC5\xAB", "\xD0\xFB", 2},
    {"dashes become hyphens", Utf8, Win1257,
     "\xE2\x80\x90\xE2\x80\x93\xE2\x80\x95\xEF\xB9\x98\xEF\xB9\xA3\xEF\xBC\x8D", "------", 0},
    {"other characters vanish", Utf8, Win1257, "\xE2\x80\xA6\xC3\xA9\xE2\x82\xAC\xE2\x80\x96", "",
     0},
    {"BOM of a Utf8 input vanishes", Utf8, Win1257, "\xEF\xBB\xBFok", "ok", 0},
    {"Utf8Bom input skips three bytes unseen", Utf8Bom, Win1257, "abcd", "d", 0},
    {"short Utf8Bom input", Utf8Bom, Ascii, "\xC4\x84", "", 0},
    {"lone lead byte at the end", Utf8, Win1257, "a\xC4", "a", 0},
    {"lead byte before a letter", Utf8, Win1257, "\xC4\xC4\x84", "\xC0", 1},
    {"Azuolas", Utf8, Ascii, "\xC4\x84\xC5\xBEuolas", "Azuolas", 2},
    {"NUL dropped", Utf8, Dos770, "a\0b"s, "ab", 0},
    // Single byte to UTF-8.
    {"cp775 letter counts twice", Dos775, Utf8, "\xB5", "\xC4\x84", 2},
    {"cp775 non-letter read as cp1257", Dos775, Utf8, "\xC0", "\xC4\x84", 1},
    {"ascii text gets a BOM", Win1257, Utf8Bom, "abc\x96",
     "\xEF\xBB\xBF"
     "abc",
     0},
    {"empty input to Utf8Bom", Win1257, Utf8Bom, "", "\xEF\xBB\xBF", 0},
    {"NUL dropped to UTF-8", Dos770, Utf8, "a\0\x85"s, "a\xC4\x85", 2},
    {"ascii input read as cp1257", Ascii, Utf8, "\xFE\xFF", "\xC5\xBE", 1},
    // Between the UTF-8 forms.
    {"drop BOM and NUL", Utf8Bom, Utf8, "XYZa\0b"s, "ab", 0},
    {"add BOM twice", Utf8, Utf8Bom, "\xEF\xBB\xBFz", "\xEF\xBB\xBF\xEF\xBB\xBFz", 0},
    {"same form is identity", Utf8Bom, Utf8Bom, "\xEF\xBB\xBF\0\xC4"s, "\xEF\xBB\xBF\0\xC4"s, 0},
    {"same form without BOM", Utf8, Utf8, "\0\xFF"s, "\0\xFF"s, 0},
};

TEST(Transcode, Routes) {
  for (const auto& c : kCases) {
    const auto r = transcode(bytes_of(c.input), c.from, c.to);
    EXPECT_EQ(text_of(r.bytes), c.output) << c.what;
    EXPECT_EQ(r.replaced_letters, c.replaced) << c.what;
  }
}

// Cuts the sample at two places a <= b, so pieces may be empty at either end or in the middle. Its
// 41 bytes give 42 * 43 / 2 = 903 splits for each pair of charsets.
TEST(Transcode, SameBytesHoweverTheInputIsSplit) {
  // Ends in a lone lead byte, so that finish() too meets an unfinished character.
  const std::string sample =
      "\xEF\xBB\xBF\xC4\x84\xC5\xBE\0uolas plain ASCII run \xE2\x80\x93 \xEF\xBC\x8D\xE0\xB5\xDE\xC4"s;
  const auto all = bytes_of(sample);
  for (int f = 0; f < kCharsetCount; ++f) {
    for (int t = 0; t < kCharsetCount; ++t) {
      const auto from = static_cast<CharsetIndex>(f);
      const auto to = static_cast<CharsetIndex>(t);
      const auto whole = transcode(all, from, to);
      for (std::size_t a = 0; a <= all.size(); ++a) {
        for (std::size_t b = a; b <= all.size(); ++b) {
          Transcoder tr(from, to);
          // Room for four calls, three feeds and the finish, each allowed the bound for the whole
          // input.
          std::vector<std::uint8_t> out(Transcoder::max_output(all.size()) * 4);
          std::size_t n = tr.feed(all.subspan(0, a), out.data());
          n += tr.feed(all.subspan(a, b - a), out.data() + n);
          n += tr.feed(all.subspan(b), out.data() + n);
          n += tr.finish(out.data() + n);
          // Cut to the bytes written, or the unused tail would make the vectors differ.
          out.resize(n);
          ASSERT_EQ(out, whole.bytes) << f << "->" << t << " split " << a << "," << b;
          ASSERT_EQ(tr.replaced_letters(), whole.replaced_letters) << f << "->" << t;
        }
      }
    }
  }
}

// The charset's number is also its row in the letter table. NUL is left out of the text because
// the way to UTF-8 drops it.
TEST(Transcode, SingleByteRoundTripThroughUtf8KeepsAsciiAndLetters) {
  for (int f = 1; f <= 5; ++f) {
    const auto from = static_cast<CharsetIndex>(f);
    std::string text;
    for (int c = 1; c < 0x80; ++c) {
      text.push_back(static_cast<char>(c));
    }
    for (int c = 0; c < kLetterCount; ++c) {
      text.push_back(static_cast<char>(table_entry(f, c)));
    }
    for (auto utf : {Utf8, Utf8Bom}) {
      const auto there = transcode(bytes_of(text), from, utf);
      const auto back = transcode(there.bytes, utf, from);
      EXPECT_EQ(text_of(back.bytes), text) << f;
    }
  }
}

#if VARNOK_HAVE_ICONV
// The system's iconv knows the legacy code pages; every letter must agree.
TEST(Transcode, LetterTableAgreesWithIconv) {
  // Indexed by table row, so the order must follow the rows; row 0 is not asked for.
  const char* names[] = {nullptr, "CP775", "CP770", "CP771", "CP1257", "ISO-8859-4"};
  for (int row = 1; row <= 5; ++row) {
    iconv_t cd = iconv_open("UTF-8", names[row]);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << names[row];
    for (int c = 0; c < kLetterCount; ++c) {
      char in[1] = {static_cast<char>(table_entry(row, c))};
      char out[8] = {};
      // iconv moves these pointers and lowers the counts, so each letter needs fresh ones;
      // afterwards op marks the end of the output.
      char* ip = in;
      char* op = out;
      std::size_t il = 1;
      std::size_t ol = sizeof out;
      ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1));
      // Each column holds a letter's two UTF-8 bytes in two rows: for cp775's B5 they are C4 and
      // 84.
      const std::string expected = {static_cast<char>(table_entry(kUtf8LeadRow, c)),
                                    static_cast<char>(table_entry(kUtf8TrailRow, c))};
      EXPECT_EQ(std::string(out, op), expected) << names[row] << " column " << c;
    }
    iconv_close(cd);
  }
}

#endif

}  // namespace
}  // namespace varnok
