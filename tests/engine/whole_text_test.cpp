/*
 * Checks the conversion that keeps every character, by fixed examples, against iconv and against
 * its own scalar code. Most tests run once for each level from simd_levels(), with an AtLevel
 * object alive around the calls. The chunked() helper drives a WholeTextTranscoder by hand and
 * returns the same result type as transcode_whole_text(), so expect_same() can compare any two
 * runs, report included. For random and long text the scalar run is the reference; the examples
 * and the iconv test do not rely on it.
 */
#include "engine/text/whole_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/engine/bytes.h"
#include "tests/engine/simd_levels.h"

#if __has_include(<iconv.h>)
#include <iconv.h>
#define VARNOK_HAVE_ICONV 1
#else
// Here the iconv test still exists without the header, but reports itself as skipped.
#define VARNOK_HAVE_ICONV 0
#endif

namespace varnok {
namespace {

using Bytes = std::vector<std::uint8_t>;
using detail::SimdLevel;
using test::AtLevel;
using test::bytes_of;
using test::text_of;

using test::kCodePages;

// The 13 encodings make 169 routes when each is paired with each. An encoding left off this list
// gets no chunk or vector test.
constexpr Encoding kConvertible[] = {
    Encoding::Ascii,      Encoding::Cp770,     Encoding::Cp771,      Encoding::Cp772,
    Encoding::Cp773,      Encoding::Cp774,     Encoding::Cp775,      Encoding::Cp1257,
    Encoding::Iso8859_13, Encoding::Iso8859_4, Encoding::Iso8859_10, Encoding::Utf8,
    Encoding::Utf8Bom,
};

// Feeds `in` in chunks of the given sizes (the last one repeated).
WholeTextResult chunked(const Bytes& in, Encoding from, Encoding to,
                        const std::vector<std::size_t>& sizes) {
  // One object for all the chunks: it has to carry cut characters, the line and column, and the
  // counts from one feed to the next.
  WholeTextTranscoder t(from, to);
  WholeTextResult r;
  Bytes out;
  std::size_t at = 0;
  // Sizes {2, 3, 1} cut ten bytes into 2, 3, 1, 1, 1, 1, 1. The list must not be empty, and its
  // last size must not be 0, or the loop would never reach the end.
  for (std::size_t k = 0; at < in.size(); ++k) {
    const std::size_t size = std::min(sizes[std::min(k, sizes.size() - 1)], in.size() - at);
    // Grown before the call, since feed() gets a bare pointer and no size. The buffer is used
    // again for each chunk, so only its first n bytes are new.
    out.resize(WholeTextTranscoder::max_output(size));
    const std::size_t n = t.feed({in.data() + at, size}, out.data());
    r.bytes.insert(r.bytes.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    at += size;
  }
  // finish() may write with no new input: a lead byte at the very end of the text can only be
  // judged there. It is called for empty input too.
  out.resize(WholeTextTranscoder::max_output(0));
  const std::size_t n = t.finish(out.data());
  r.bytes.insert(r.bytes.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
  // Read after finish(), so that a fault found at the end of the text is counted.
  r.report = t.report();
  return r;
}

// Compares the bytes and each count and place on its own, without stopping at the first
// difference. A field added to the report needs its own line here, or a difference in it goes
// unseen.
void expect_same(const WholeTextResult& a, const WholeTextResult& b, const std::string& what) {
  EXPECT_EQ(text_of(a.bytes), text_of(b.bytes)) << what;
  EXPECT_EQ(a.report.replaced_letters, b.report.replaced_letters) << what;
  EXPECT_EQ(a.report.unrepresentable, b.report.unrepresentable) << what;
  EXPECT_EQ(a.report.first_unrepresentable, b.report.first_unrepresentable) << what;
  EXPECT_EQ(a.report.invalid, b.report.invalid) << what;
  EXPECT_EQ(a.report.first_invalid, b.report.first_invalid) << what;
}

// Every byte a code page defines survives the trip through UTF-8, NUL
// included; the undefined ones are reported, never passed on.
TEST(WholeText, CodePageToUtf8AndBackIsIdentical) {
  // The input is up to 3 * 256 = 768 bytes for each code page, fewer where the page leaves bytes
  // undefined.
  for (auto level : test::simd_levels()) {
    AtLevel at(level);
    for (auto e : kCodePages) {
      Bytes in;
      for (int rep = 0; rep < 3; ++rep) {  // long enough for the vector code
        for (int b = 0; b < 256; ++b) {
          // An undefined byte has no character to come back from: cp1257's 81 turns into a
          // question mark.
          if (code_page_table(e)[static_cast<std::size_t>(b)] != kNoChar) {
            in.push_back(static_cast<std::uint8_t>(b));
          }
        }
      }
      const auto there = transcode_whole_text(in, e, Encoding::Utf8);
      EXPECT_TRUE(there.report.lossless()) << encoding_name(e);
      // Starts from the bytes just made, so a wrong character on the way out shows here unless the
      // way back undoes it.
      const auto back = transcode_whole_text(there.bytes, Encoding::Utf8, e);
      EXPECT_EQ(text_of(back.bytes), text_of(in)) << encoding_name(e);
      EXPECT_TRUE(back.report.lossless()) << encoding_name(e);
    }
  }
}

#if VARNOK_HAVE_ICONV
// What iconv makes of each byte: its output, or nothing where it refuses.
std::vector<std::string> iconv_bytes(Encoding from, Encoding to) {
  // Two kinds of empty: an empty string at a byte means that iconv refused the byte, an empty
  // vector that it does not know this pair of encodings.
  std::vector<std::string> result(256);
  const std::string f{encoding_name(from)};
  const std::string t{encoding_name(to)};
  // iconv_open takes the target first, the reverse of this function's own order.
  iconv_t cd = iconv_open(t.c_str(), f.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return {};
  }
  for (int b = 0; b < 256; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[8];
    char* ip = in;
    char* op = out;
    std::size_t il = 1;
    std::size_t ol = sizeof out;
    // Sets the converter back to its initial state, so that a refused byte cannot affect the next
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1)) {
      result[static_cast<std::size_t>(b)].assign(out, op);
    }
  }
  iconv_close(cd);
  return result;
}
#endif

// Between two code pages every character the target holds becomes iconv's
// byte; the others are reported as not representable.
TEST(WholeText, CodePageToCodePageAgreesWithIconv) {
#if VARNOK_HAVE_ICONV
  for (auto from : kCodePages) {
    for (auto to : kCodePages) {
      const auto expected = iconv_bytes(from, to);
      // A pair that iconv cannot open is passed over and not counted as a failure.
      if (expected.empty()) {
        continue;
      }
      for (int b = 0; b < 256; ++b) {
        if (code_page_table(from)[static_cast<std::size_t>(b)] == kNoChar) {
          continue;
        }
        // One byte per call, so that the count of exactly 1 below speaks of this byte alone.
        const Bytes in{static_cast<std::uint8_t>(b)};
        const auto r = transcode_whole_text(in, from, to);
        const std::string& want = expected[static_cast<std::size_t>(b)];
        // iconv refuses a character that the target does not hold, whereas the conversion still
        // writes something in its place. So only the report is compared here, not the bytes.
        if (want.empty()) {
          EXPECT_EQ(r.report.unrepresentable, 1)
              << encoding_name(from) << "->" << encoding_name(to) << " byte " << b;
        } else {
          EXPECT_EQ(text_of(r.bytes), want)
              << encoding_name(from) << "->" << encoding_name(to) << " byte " << b;
          EXPECT_TRUE(r.report.lossless());
        }
      }
    }
  }
#else
  GTEST_SKIP() << "no iconv on this system";
#endif
}

TEST(WholeText, ConversionsByExample) {
  // Places are line and column, both from 1, and {} means none. In the row with quotes and euro,
  // the quote, Z, the letter, the closing quote and a space take columns 1 to 5, so the dash is
  // the first loss, at {1, 6}.
  const struct {
    const char* name;
    Encoding from;
    Encoding to;
    std::string in;
    std::string out;
    // Lithuanian letters converted; other letters with diacritics do not count, so the cp775 row
    // with German and Polish gives 1.
    std::int64_t letters;
    // Counts characters of the input, not bytes written: the euro sign turned into EUR is one
    // loss, as is the ellipsis turned into three dots.
    std::int64_t lossy;
    TextPlace first_lossy;
    // Counts bytes, not sequences: the surrogate ED A0 80 gives three question marks and a count
    // of 3, and the cut BOM EF BB gives 2.
    std::int64_t invalid;
    // The column counts characters: C4 85 before the fault is one, so a fault at the third byte is
    // at {1, 2}.
    TextPlace first_invalid;
  } cases[] = {
      {"German and Polish into UTF-8",
       Encoding::Cp775,
       Encoding::Utf8,
       "M\x81ller \xAD\xB5",
       "M\xC3\xBCller \xC5\x81\xC4\x84",
       1,
       0,
       {},
       0,
       {}},
      {"NUL kept",
       Encoding::Cp1257,
       Encoding::Utf8,
       std::string("a\0b", 3),
       std::string("a\0b", 3),
       0,
       0,
       {},
       0,
       {}},
      {"quotes, dash, euro, ellipsis into cp775",
       Encoding::Utf8,
       Encoding::Cp775,
       "\xE2\x80\x9EZ\xC5\xAB\xE2\x80\x9C \xE2\x80\x93\n1 \xE2\x82\xAC\xE2\x80\xA6",
       "\xF7Z\xD7\xF2 -\n1 EUR...",
       1,
       3,
       {1, 6},
       0,
       {}},
      {"diacritics to the base letter, the rest to ?",
       Encoding::Utf8,
       Encoding::Iso8859_4,
       "\xC5\x99\xD0\x96",
       "r?",
       0,
       2,
       {1, 1},
       0,
       {}},
      {"a cp1257 quote kept as it is",
       Encoding::Utf8,
       Encoding::Cp1257,
       "\xE2\x80\x9E",
       "\x84",
       0,
       0,
       {},
       0,
       {}},
      {"invalid UTF-8 into UTF-8",
       Encoding::Utf8,
       Encoding::Utf8,
       "ab\xC4\n\xFF\xC0\x80",
       "ab\xEF\xBF\xBD\n\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       0,
       0,
       {},
       4,
       {1, 3}},
      {"invalid UTF-8 into a single byte",
       Encoding::Utf8,
       Encoding::Cp1257,
       "\xC4\x85\xED\xA0\x80",
       "\xE0???",
       1,
       0,
       {},
       3,
       {1, 2}},
      {"surrogates and beyond U+10FFFF are not UTF-8",
       Encoding::Utf8,
       Encoding::Utf8,
       "\xF4\x90\x80\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       0,
       0,
       {},
       4,
       {1, 1}},
      {"ascii output transliterates the letters",
       Encoding::Utf8,
       Encoding::Ascii,
       "\xC4\x84\xC5\xBEuolas \xC3\xA9",
       "Azuolas e",
       2,
       1,
       {1, 9},
       0,
       {}},
      {"ascii input above 7F",
       Encoding::Ascii,
       Encoding::Utf8,
       "ab\x80",
       "ab\xEF\xBF\xBD",
       0,
       0,
       {},
       1,
       {1, 3}},
      {"cp1257 undefined byte",
       Encoding::Cp1257,
       Encoding::Cp775,
       "x\x81",
       "x?",
       0,
       0,
       {},
       1,
       {1, 2}},
      {"BOM added",
       Encoding::Cp1257,
       Encoding::Utf8Bom,
       "a",
       "\xEF\xBB\xBF"
       "a",
       0,
       0,
       {},
       0,
       {}},
      {"BOM dropped",
       Encoding::Utf8,
       Encoding::Utf8,
       "\xEF\xBB\xBF"
       "a\xEF\xBB\xBF",
       "a\xEF\xBB\xBF",
       0,
       0,
       {},
       0,
       {}},
      {"BOM kept once",
       Encoding::Utf8Bom,
       Encoding::Utf8Bom,
       "\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a",
       0,
       0,
       {},
       0,
       {}},
      {"part of a BOM is text",
       Encoding::Utf8,
       Encoding::Cp1257,
       "\xEF\xBB",
       "??",
       0,
       0,
       {},
       2,
       {1, 1}},
      {"no letters counted within one encoding",
       Encoding::Cp775,
       Encoding::Cp775,
       "\xD0\xD1",
       "\xD0\xD1",
       0,
       0,
       {},
       0,
       {}},
      {"columns count characters",
       Encoding::Utf8,
       Encoding::Cp1257,
       "\xC4\x85\xC4\x85\n\xC5\xA1\xC5\xA1\xE2\x86\x92",
       "\xE0\xE0\n\xF0\xF0?",
       4,
       1,
       {2, 3},
       0,
       {}},
  };
  for (const auto& c : cases) {
    for (auto level : test::simd_levels()) {
      AtLevel at(level);
      // Each level is held to the handwritten result, so a mistake shared by the scalar and the
      // vector code would show as well.
      const auto r = transcode_whole_text(bytes_of(c.in), c.from, c.to);
      EXPECT_EQ(text_of(r.bytes), c.out) << c.name;
      EXPECT_EQ(r.report.replaced_letters, c.letters) << c.name;
      EXPECT_EQ(r.report.unrepresentable, c.lossy) << c.name;
      EXPECT_EQ(r.report.first_unrepresentable, c.first_lossy) << c.name;
      EXPECT_EQ(r.report.invalid, c.invalid) << c.name;
      EXPECT_EQ(r.report.first_invalid, c.first_invalid) << c.name;
    }
  }
}

// Text dense in what matters: ASCII runs, Lithuanian letters, quotes and
// dashes, and unless `clean`, what the vector code leaves to the scalar code
// (box drawing, Cyrillic, emoji, broken sequences, NUL, a BOM inside).
Bytes random_utf8(std::mt19937& rng, std::size_t size, bool clean) {
  // Even `clean` text can lose characters on the way: the ellipsis and the r with caron are in
  // this list, and cp775 gets the ellipsis as three dots.
  static const std::vector<std::string> common = {
      "Labas rytas, ",
      "\xC4\x85",
      "\xC4\x8D",
      "\xC5\xBE",
      "\xC5\xAB",
      "\xC4\x96",
      "\n",
      "\xE2\x80\x9E",
      "\xE2\x80\x9C",
      "\xE2\x80\x93",
      "\xC3\xBC",
      "\xC2\xA0",
      "abcdefgh",
      "ijklmnopqrstuvwxyz0123456789",
      "\xE2\x80\xA6",
      "\xC5\x99",
  };
  // Pieces are joined blindly, so a lone C4 followed by a lone 80 makes one valid character. The
  // expected result must therefore come from a conversion, not from counting pieces.
  static const std::vector<std::string> rare = {
      "\xE2\x94\x80", "\xD0\x96",     "\xE2\x82\xAC",       "\xF0\x9F\x98\x80", "\xC4",
      "\x80",         "\xED\xA0\x80", std::string(1, '\0'), "\xEF\xBB\xBF",
  };
  Bytes out;
  // `size` is a lower bound: the last piece goes in whole, and the longest has 28 bytes.
  while (out.size() < size) {
    const bool pick_rare = !clean && rng() % 4 == 0;
    const auto& from = pick_rare ? rare : common;
    const auto& piece = from[rng() % from.size()];
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

// The vector code gives what the scalar code gives, and any split gives what
// the whole buffer gives, on every route.
TEST(WholeText, ChunkedAndVectorEqualWholeScalar) {
  std::mt19937 rng(10);
  // Rounds 0 and 1 use about 300 bytes, 2 and 3 about 4000; the odd rounds are the clean ones.
  for (int round = 0; round < 4; ++round) {
    const bool small = round < 2;
    const Bytes utf8 = random_utf8(rng, small ? 300 : 4000, round % 2 == 1);
    Bytes single(utf8.size());
    for (auto& b : single) {
      // Three bytes in four are small letters, which gives ASCII runs; the fourth may be any byte,
      // NUL, line ends and bytes undefined in a code page among them.
      b = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 'a' + rng() % 26);
    }
    // The last size repeats, so the first list goes on byte by byte and the second in steps of 66.
    // Sizes 64, 65 and 66 shift the chunk ends against blocks of 64 bytes.
    std::vector<std::vector<std::size_t>> splits = {{2, 3, 1}, {7, 64, 65, 66}, {127}};
    if (small) {
      splits.push_back({1});
    }
    for (auto from : kConvertible) {
      // Single-byte encodings, ASCII included, read the random bytes; only the two UTF-8 forms
      // read the UTF-8 text.
      const Bytes& in = is_utf8(from) ? utf8 : single;
      for (auto to : kConvertible) {
        WholeTextResult reference;
        {
          // The inner block ends the scalar setting before the loop below sets a level of its own.
          AtLevel scalar(SimdLevel::Scalar);
          reference = transcode_whole_text(in, from, to);
        }
        const std::string what = std::string(encoding_name(from)) + "->" +
                                 std::string(encoding_name(to)) + " round " + std::to_string(round);
        for (auto level : test::simd_levels()) {
          AtLevel at(level);
          expect_same(transcode_whole_text(in, from, to), reference, what);
          for (const auto& sizes : splits) {
            // Compared with the scalar run of the whole buffer, so one check covers both the level
            // and the split.
            expect_same(chunked(in, from, to, sizes), reference, what + " chunked");
          }
        }
      }
    }
  }
}

// Long enough that the vector code sums its per-lane counts of letters and
// line feeds several times over, and the places come late.
TEST(WholeText, LongTextCountsAsThePlainCode) {
  std::string text;
  // A line has 57 bytes, so the loop stops after 702 lines, the first multiple of 57 to reach
  // 40000 (702 * 57 = 40014). The numbers expected below rest on this; changing the line changes
  // them.
  while (text.size() < 40000) {
    text +=
        "\xC4\x84\xC5\xBEuolas, \xC5\xA1"
        "altinis ir \xC4\x97gl\xC4\x97 \xE2\x80\x9E"
        "ta\xC5\xA1ka\xE2\x80\x9C \xE2\x80\x93 vir\xC5\xA1\xC5\xB3.\n";
  }
  // Every lane a letter, then a line feed, in every vector.
  for (int k = 0; k < 12000; ++k) {
    text += "\xC4\x85";
  }
  text += std::string(9000, '\n');
  text += "pabaiga \xE2\x86\x92 \xC5\x99\n";
  const Bytes utf8(text.begin(), text.end());
  for (auto e : kConvertible) {
    WholeTextResult there;
    WholeTextResult back;
    {
      AtLevel scalar(SimdLevel::Scalar);
      there = transcode_whole_text(utf8, Encoding::Utf8, e);
      // The way back starts from the scalar output, and so do the level runs below, so a fault in
      // one direction does not spoil the check of the other.
      back = transcode_whole_text(there.bytes, e, Encoding::Utf8);
    }
    if (!is_utf8(e)) {
      // Each line has 8 Lithuanian letters, so 8 * 702 + 12000 = 17616. ASCII output counts them
      // as well, although it writes only the base letters.
      EXPECT_EQ(there.report.replaced_letters, 8 * 702 + 12000) << encoding_name(e);
    }
    if (e == Encoding::Cp1257) {
      // cp1257 holds the quotes and the dash of the lines, so the arrow is the first loss:
      // "pabaiga" and a space take columns 1 to 8.
      EXPECT_EQ(there.report.first_unrepresentable, (TextPlace{703 + 9000, 9}));
    }
    for (auto level : test::simd_levels()) {
      AtLevel at(level);
      const std::string what =
          std::string(encoding_name(e)) + " level " + std::to_string(static_cast<int>(level));
      expect_same(transcode_whole_text(utf8, Encoding::Utf8, e), there, what);
      expect_same(transcode_whole_text(there.bytes, e, Encoding::Utf8), back, what + " back");
    }
  }
}

// Places count lines and characters across chunks, and the first one stays
// the first.
TEST(WholeText, FirstPlaceAcrossChunks) {
  std::string text;
  for (int line = 0; line < 40; ++line) {
    text += "Eilut\xC4\x97 su \xC5\xBEod\xC5\xBEiais ir tarpais, ilgesn\xC4\x97 nei vektorius.\n";
  }
  text += "xx\xE2\x94\x80 \xE2\x94\x80\n\xFF";
  for (auto level : test::simd_levels()) {
    AtLevel at(level);
    // Chunks of 1 cut every multi-byte character, and 100000 takes the whole text in one feed.
    for (std::size_t size : {1u, 3u, 100u, 100000u}) {
      const auto r =
          chunked(Bytes(text.begin(), text.end()), Encoding::Utf8, Encoding::Cp1257, {size});
      EXPECT_EQ(r.report.unrepresentable, 2);
      EXPECT_EQ(r.report.first_unrepresentable, (TextPlace{41, 3})) << size;
      EXPECT_EQ(r.report.invalid, 1);
      EXPECT_EQ(r.report.first_invalid, (TextPlace{42, 1})) << size;
    }
  }
}

// Every line end counts: LF, CR LF, and a lone CR as old Mac files have
// them, also where a chunk ends between the CR and its LF.
TEST(WholeText, PlacesCountEveryKindOfLineEnd) {
  struct Case {
    std::string text;
    // Where the box character stands, the only one in each text that cp1257 lacks.
    TextPlace first;
  };
  const std::string box = "\xE2\x94\x80";  // box drawing, not in cp1257
  const Case cases[] = {
      {"ab\ncd\n" + box, {3, 1}},
      {"ab\r\ncd\r\nx" + box, {3, 2}},
      {"ab\rcd\r" + box, {3, 1}},
      {"ab\rcd\rxy" + box, {3, 3}},
      {"\r\r\n\n\r" + box, {5, 1}},
      {std::string(70, 'a') + "\r" + std::string(70, 'b') + "\r\n" + box, {3, 1}},
  };
  for (auto level : test::simd_levels()) {
    AtLevel at(level);
    for (const Case& c : cases) {
      for (std::size_t size : {1u, 2u, 3u, 100000u}) {
        const auto r =
            chunked(Bytes(c.text.begin(), c.text.end()), Encoding::Utf8, Encoding::Cp1257, {size});
        // PrintToString writes CR and LF as escapes, so the failing text can be read.
        EXPECT_EQ(r.report.first_unrepresentable, c.first)
            << testing::PrintToString(c.text) << ", chunks of " << size;
      }
    }
  }
}

// The result is ASCII and may be longer than the one character it stands for. An empty result
// means that there is no close form: the Cyrillic letter asked for last becomes a question mark in
// the ISO 8859-4 example above.
TEST(WholeText, CloseForms) {
  EXPECT_EQ(close_form(U'\u2015'), "-");
  EXPECT_EQ(close_form(U'\uFF0D'), "-");
  EXPECT_EQ(close_form(U'\u00BB'), "\"");
  EXPECT_EQ(close_form(U'\u2026'), "...");
  EXPECT_EQ(close_form(U'\u20AC'), "EUR");
  EXPECT_EQ(close_form(U'\u0158'), "R");
  EXPECT_EQ(close_form(U'\u00DF'), "ss");
  EXPECT_EQ(close_form(U'\u0416'), "");
}

}  // namespace
}  // namespace varnok
