#include "engine/text/text_detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/text/code_page_detect.h"
#include "tests/engine/bytes.h"
#include "tests/engine/simd_levels.h"

namespace varnok {
namespace {

using namespace std::string_view_literals;
using detail::SimdLevel;
using test::AtLevel;
using test::bytes_of;

// Every rule ahead of the single-byte choice, with the label `detect` shows.
struct FrontCase {
  const char* name;
  std::string_view text;
  std::string_view label;
  DetectionRule rule;
};

// "šiandien" and "žmonės" misread once or twice; both pages read these bytes
// alike, so the Lithuanian page is named.
constexpr auto kSiandienVia1252 = "\xC3\x85\xC2\xA1iandien"sv;
constexpr auto kSiandienVia1252Twice = "\xC3\x83\xE2\x80\xA6\xC3\x82\xC2\xA1iandien"sv;
constexpr auto kZmonesVia1257 = "\xC3\x85\xC2\xBEmon\xC3\x84\xE2\x80\x94s"sv;
constexpr auto kZmonesVia1257Twice =
    "\xC4\x86\xE2\x80\xA6\xC4\x80\xC2\xBEmon\xC4\x86\xE2\x80\x9E\xC4\x81\xE2\x82\xAC\xE2\x80\x9Ds"sv;
constexpr auto kAzuolasViaLatin1 = "\xC3\x84\xC2\x84\xC3\x85\xC2\xBEuolas \xC3\x84\xC2\x8Dia"sv;

// 200 UTF-16 units, then 140 bytes of ASCII: more than a block of it.
const std::string kUtf16ThenAscii = [] {
  std::string s;
  for (int i = 0; i < 40; ++i) {
    s += "L\0a\0b\0a\0s\0"sv;
  }
  for (int i = 0; i < 20; ++i) {
    s += "vakaras";
  }
  return s;
}();

const FrontCase kFrontCases[] = {
    {"empty", ""sv, "ascii", DetectionRule::Ascii},
    {"plain ASCII", "Labas\r\n\tvakaras\f\n"sv, "ascii", DetectionRule::Ascii},
    {"printer codes are text", "\x1B[1mLabas\x1B[0m\x08_\x1A"sv, "ascii", DetectionRule::Ascii},
    {"UTF-8 mark", "\xEF\xBB\xBFLabas"sv, "utf-8-bom", DetectionRule::ByteOrderMark},
    {"UTF-8 mark over cp1257 bytes", "\xEF\xBB\xBF\xF0ia"sv, "utf-8-bom",
     DetectionRule::ByteOrderMark},
    {"UTF-8 mark alone", "\xEF\xBB\xBF"sv, "utf-8-bom", DetectionRule::ByteOrderMark},
    {"UTF-16 LE mark", "\xFF\xFEL\0a\0"sv, "utf-16le", DetectionRule::ByteOrderMark},
    {"UTF-16 BE mark", "\xFE\xFF\0L\0a"sv, "utf-16be", DetectionRule::ByteOrderMark},
    {"UTF-16 LE mark alone", "\xFF\xFE"sv, "utf-16le", DetectionRule::ByteOrderMark},
    {"UTF-32 LE mark", "\xFF\xFE\0\0L\0\0\0"sv, "utf-32 (not supported)",
     DetectionRule::ByteOrderMark},
    {"UTF-32 BE mark", "\0\0\xFE\xFF\0\0\0L"sv, "utf-32 (not supported)",
     DetectionRule::ByteOrderMark},
    {"one UTF-8 letter", "\xC4\x85"sv, "utf-8", DetectionRule::Utf8},
    {"UTF-8 quotes", "\xE2\x80\x9Esveiki\xE2\x80\x9C"sv, "utf-8", DetectionRule::Utf8},
    {"UTF-8 with a NUL byte", "\xC5\xA1i\0"sv, "utf-8", DetectionRule::Utf8},
    {"UTF-16 LE without a mark", "L\0a\0b\0a\0s\0\n\0"sv, "utf-16le", DetectionRule::Utf16Zeros},
    {"UTF-16 LE Lithuanian", "a\x01i\0a\0n\0d\0i\0e\0n\0"sv, "utf-16le", DetectionRule::Utf16Zeros},
    {"UTF-16 BE without a mark", "\0L\0a\0b\0a\0s"sv, "utf-16be", DetectionRule::Utf16Zeros},
    {"NUL in ASCII", "Labas\0vakaras"sv, "binary", DetectionRule::Binary},
    // The last byte is a cut unit, as it may be after a mark.
    {"UTF-16 LE of odd length", "L\0a\0b\0a\0s\0\n"sv, "utf-16le", DetectionRule::Utf16Zeros},
    // "c\n" as one unit would be U+0A63; UTF-16 text has no units of two
    // ASCII characters to speak of, nor long runs without a zero byte.
    {"ASCII beside zeros", "a\0b\0c\n"sv, "binary", DetectionRule::Binary},
    {"ASCII after UTF-16", kUtf16ThenAscii, "binary", DetectionRule::Binary},
    {"16-bit numbers", "\x01\0\x02\0\x03\0\x04\0"sv, "binary", DetectionRule::Binary},
    {"NUL among legacy bytes", "\xF0\0\xE0"sv, "binary", DetectionRule::Binary},
    {"control bytes", "\x01\x02\x03\x04Labas vakaras"sv, "binary", DetectionRule::Binary},
    {"double-encoded via cp1252", kSiandienVia1252, "utf-8, double-encoded via cp1252",
     DetectionRule::Utf8},
    {"double-encoded twice via cp1252", kSiandienVia1252Twice,
     "utf-8, double-encoded twice via cp1252", DetectionRule::Utf8},
    {"double-encoded via cp1257", kZmonesVia1257, "utf-8, double-encoded via cp1257",
     DetectionRule::Utf8},
    {"double-encoded twice via cp1257", kZmonesVia1257Twice,
     "utf-8, double-encoded twice via cp1257", DetectionRule::Utf8},
    {"double-encoded via Latin-1", kAzuolasViaLatin1, "utf-8, double-encoded via iso-8859-1",
     DetectionRule::Utf8},
    {"double-encoded behind a mark", "\xEF\xBB\xBF\xC3\x85\xC2\xA1ia"sv,
     "utf-8-bom, double-encoded via cp1252", DetectionRule::ByteOrderMark},
    // Latin-1 typography that would read back as one Lithuanian letter:
    // "\u00c5\u00a0i Lofoten", "\u00c4\u2026 und so".
    {"A ring and a no-break space", "\xC3\x85\xC2\xA0i Lofoten"sv, "utf-8", DetectionRule::Utf8},
    {"A umlaut and an ellipsis", "\xC3\x84\xE2\x80\xA6 und so"sv, "utf-8", DetectionRule::Utf8},
    {"two such letters",
     "\xC3\x85\xC2\xA0"
     "alt\xC3\x84\xE2\x80\xA6"sv,
     "utf-8, double-encoded via cp1257", DetectionRule::Utf8},
    // Read back, these are UTF-8 but hold no Lithuanian letter.
    {"misread without letters", "\xC3\x83\xC2\xA9t\xC3\x83\xC2\xA9"sv, "utf-8",
     DetectionRule::Utf8},
    {"genuine UTF-8 Lithuanian", "\xC5\xA1iandien \xC5\xBEmon\xC4\x97s"sv, "utf-8",
     DetectionRule::Utf8},
    // ISO-8859-4 capitals whose "\u0116\u017d" is CC AE, UTF-8's combining
    // mark below U+032E; the same marks in phonetics stay UTF-8.
    {"ISO-8859-4 capitals that are UTF-8 by chance", "NEAPIBR\xCC\xAETAS"sv, "iso-8859-4",
     DetectionRule::CodePage},
    {"UTF-8 marks below letters", "t\xCC\xAAo\xCC\xB0 t\xCC\xAA"sv, "utf-8", DetectionRule::Utf8},
    // Well-formed UTF-8 is never binary, whatever its share of control bytes.
    {"a mark below beside a control byte", "\x05]\xCC\xB8"sv, "utf-8", DetectionRule::Utf8},
};

TextDetection detect_in_chunks(std::string_view text, std::size_t chunk) {
  TextDetector d;
  for (std::size_t i = 0; i < text.size(); i += chunk) {
    d.feed(bytes_of(text.substr(i, chunk)));
  }
  return d.finish();
}

TEST(TextDetectTest, FrontRules) {
  for (const auto& c : kFrontCases) {
    const TextDetection whole = detect_text(bytes_of(c.text));
    EXPECT_EQ(detection_label(whole), c.label) << c.name;
    EXPECT_EQ(whole.rule, c.rule) << c.name;
    EXPECT_EQ(whole.convertible(), !whole.binary && !whole.utf32) << c.name;
    // The same, however the text is split.
    for (const std::size_t chunk : {1, 2, 3, 5}) {
      const TextDetection split = detect_in_chunks(c.text, chunk);
      EXPECT_EQ(detection_label(split), c.label) << c.name << ", chunks of " << chunk;
      EXPECT_EQ(detection_explanation(split), detection_explanation(whole))
          << c.name << ", chunks of " << chunk;
    }
  }
}

// A detector that stops counting pairs once the text is plainly UTF-8 gives
// the same answer as one that counts them all, or says it cannot: the text
// proved not to be UTF-8 after the counting stopped.
TEST(TextDetectTest, PairCountingStopsOnlyWhereTheAnswerCannotStand) {
  constexpr std::size_t kPiece = std::size_t{64} << 10;  // the detector's own
  const auto utf8_text = [](std::size_t size) {
    std::string s;
    while (s.size() < size) {
      s += "\xC4\x85\xC5\xBEuolas \xC5\xA1iandien\n";
    }
    return s;
  };
  const std::string cp1257 = "\xF0iandien \xFEmon\xEBs\n";
  const std::string marks = [] {
    std::string s;
    while (s.size() < 200'000) {
      s += "NEAPIBR\xCC\xAETAS IR KITI\n";  // ISO-8859-4's "ĖŽ": a mark below in UTF-8
    }
    return s;
  }();
  // "\xC3\x84" split by the second piece's boundary, and nowhere else.
  std::string split_letter = utf8_text(kPiece);
  split_letter.resize(2 * kPiece - 1, 'a');
  split_letter += "\xC3\x84rzte " + utf8_text(kPiece);
  const struct {
    const char* name;
    std::string text;
    bool complete;
  } cases[] = {
      {"UTF-8", utf8_text(300'000), true},
      {"UTF-8, \"\xC3\x84\" late", utf8_text(300'000) + "\xC3\x84rzte\n", true},
      {"UTF-8, \"\xC3\x84\" across pieces", split_letter, true},
      {"marks below only", marks, true},
      {"marks below, then a letter late", marks + "\xC4\x85", true},
      // The first piece ends on a mark's lead byte: one byte beyond ASCII
      // that is no mark yet.
      {"a mark below across pieces", std::string(kPiece - 8, 'a') + marks, true},
      {"single-byte from the start", cp1257 + utf8_text(200'000), true},
      {"UTF-8 mark, then not UTF-8", "\xEF\xBB\xBF" + utf8_text(200'000) + cp1257, true},
      {"UTF-8, then cp1257 after pieces", utf8_text(300'000) + cp1257, false},
      {"UTF-8, then cp1257 after a piece", "\xC4\x85" + std::string(kPiece, 'a') + cp1257, false},
      {"UTF-8, cut at the end", utf8_text(200'000) + "\xC4", false},
  };
  for (const auto& c : cases) {
    const auto bytes = bytes_of(c.text);
    const TextDetection whole = detect_text(bytes);
    for (const std::size_t step : {bytes.size(), kPiece + 7, std::size_t{1000}}) {
      const auto why = testing::Message() << c.name << ", steps of " << step;
      TextDetector d(PairCounting::UntilUtf8);
      for (std::size_t at = 0; at < bytes.size(); at += step) {
        d.feed(bytes.subspan(at, std::min(step, bytes.size() - at)));
      }
      const TextDetection r = d.finish();
      ASSERT_EQ(d.complete(), c.complete) << why;
      if (!c.complete) {
        EXPECT_TRUE(r.unknown) << why;
        EXPECT_FALSE(r.convertible()) << why;
        EXPECT_NE(whole.rule, DetectionRule::Utf8) << why;
        EXPECT_FALSE(detection_explanation(r).empty()) << why;  // safe to show
        continue;
      }
      EXPECT_EQ(detection_label(r), detection_label(whole)) << why;
      EXPECT_EQ(detection_explanation(r), detection_explanation(whole)) << why;
      EXPECT_EQ(r.mixture_suspect, whole.mixture_suspect) << why;
      EXPECT_EQ(r.mixture_scan_lines, whole.mixture_scan_lines) << why;
    }
  }
  EXPECT_TRUE(detect_text(bytes_of(utf8_text(300'000) + "\xC3\x84rzte\n")).mixture_suspect);
  EXPECT_TRUE(detect_text(bytes_of(split_letter)).mixture_suspect);
  EXPECT_EQ(detect_text(bytes_of(marks)).rule, DetectionRule::CodePage);
}

TEST(TextDetectTest, LegacyBytesGoToTheSingleByteChoice) {
  const TextDetection d = detect_text(bytes_of("\xF0iandien \xE0\xE8\xE6"));
  EXPECT_EQ(d.rule, DetectionRule::CodePage);
  EXPECT_TRUE(is_code_page(d.charset)) << encoding_name(d.charset);
  EXPECT_FALSE(d.binary);
  EXPECT_FALSE(detection_explanation(d).empty());
}

TEST(TextDetectTest, MarksDecideEarly) {
  TextDetector d;
  d.feed(bytes_of("\xFF"));
  EXPECT_FALSE(d.decided());
  d.feed(bytes_of("\xFE"));
  EXPECT_FALSE(d.decided());  // FF FE 00 00 would be UTF-32
  d.feed(bytes_of("L"));
  EXPECT_TRUE(d.decided());
  EXPECT_EQ(d.finish().charset, Encoding::Utf16Le);
}

TEST(TextDetectTest, ExplanationNamesTheEvidence) {
  const auto lines = detection_explanation(detect_text(bytes_of("Labas\0"sv)));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "decided by: NUL bytes");
  EXPECT_EQ(lines[1], "runner-up: none");
  const auto utf16 = detection_explanation(detect_text(bytes_of("\0L\0a\0b\0a\0s"sv)));
  EXPECT_EQ(utf16[1], "runner-up: none");

  // A catalogue piece of the same few messages over and over: its pairs
  // cost more than ordinary text, but it holds nothing but Lithuanian.
  std::ifstream f(std::string(VARNOK_DETECT_FILES) + "/iso-8859-4.pieces-235.txt",
                  std::ios::binary);
  const std::string piece((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const TextDetection named = detect_text(bytes_of(piece));
  EXPECT_EQ(detection_label(named), "iso-8859-4");
  EXPECT_EQ(named.confidence, Confidence::Likely);
  const auto why = detection_explanation(named);
  EXPECT_EQ(why.back(),
            "its pairs cost more than ordinary text, but it holds Lithuanian letters and nothing "
            "else beyond ASCII: named for them, likely at most");
}

// Lines left out of whether the text reads as text, and --explain saying
// so: a letters table among cp1257 lines counts as text (a row of signs is
// odd), and so do lines of foreign names or of signs among enough
// Lithuanian ones, and English lines with their quotes.
TEST(TextDetectTest, ExplanationNamesTheLinesLeftOut) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Importuojant pasirinkt\xE0 fail\xE0 \xE1vyko klaida\n"
       "\xB0 \xB1 \xD7 \xF7 \xA7\n"
       "\xD0"
       "alinant rakt\xE0 \xE1vyko klaida\n"
       "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE\n"sv,
       "1 line(s) of letters, counted as text (of 4)"},
      // A catalogue of places: names in other languages beside their
      // Lithuanian forms.
      {"msgid \"Z\xFCrich\"\n"
       "msgstr \"Ci\xFBrichas\"\n"
       "msgid \"K\xF6ln\"\n"
       "msgstr \"Kelnas\"\n"
       "msgid \"\xC5lesund\"\n"
       "msgstr \"Olesunas\"\n"
       "msgid \"\xC9vian\"\n"
       "msgstr \"Evjanas\"\n"
       "msgid \"\xD9\xF3"
       "d\xEA\"\n"
       "msgstr \"Lodz\xEB\"\n"
       "msgstr \"\xD0veicarijos kantonas\"\n"
       "msgstr \"Vokietijos \xFE"
       "em\xEB\"\n"
       "msgstr \"Pranc\xFBzijos regionas\"\n"
       "msgstr \"\xD0vedijos l\xEBnas\"\n"
       "msgstr \"Danijos sal\xF8 grup\xEB\"\n"
       "msgstr \"Austrijos \xFE"
       "em\xEB\"\n"
       "msgstr \"\xC8"
       "ekijos kra\xF0tas\"\n"sv,
       "1 odd line(s), 4 line(s) of words in other languages (of 14)"},
      // English “quotes”, and a line of signs among ASCII beside enough
      // lines of Lithuanian.
      {"msgid \"Options are \x93toggle-shade\x94, \x93minimize\x94, \x93shade\x94, \x93menu\x94 "
       "and "
       "\x93none\x94.\"\n"
       "msgstr \"Jei lazdel\xEB nepalaiko profilio, bus naudojama vert\xEB \x84"
       "default\x93.\"\n"
       "Spartinimo profilis pel\xEBs jud\xEBjimui\n"
       "Jei jutiklinis kilim\xEBlis nepalaiko profilio\n"
       "Valdymo lazdel\xEBs greitis\n"
       "\xD0is parametras nusako efekt\xE0\n"
       "/Test Statistic/df/\xB1/P(T\xD7t)\xF7two-tailed\xB0\n"sv,
       "1 line(s) of ASCII with quotes or dashes, counted as text, 1 line(s) of ASCII with signs "
       "beside lines of Lithuanian letters (of 7)"},
  };
  for (const auto& [text, left_out] : cases) {
    const TextDetection d = detect_text(bytes_of(text));
    EXPECT_EQ(detection_label(d), "cp1257") << left_out;
    const auto lines = detection_explanation(d);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "left out of whether it reads as text: " + std::string(left_out)),
              lines.end())
        << left_out;
  }

  // English originals with their “quotes” beside the translations, in cp775.
  std::ifstream f(std::string(VARNOK_DETECT_FILES) + "/cp775.pieces-83.txt", std::ios::binary);
  const std::string piece((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto why = detection_explanation(detect_text(bytes_of(piece)));
  EXPECT_NE(std::find(why.begin(), why.end(),
                      "left out of whether it reads as text: 3 line(s) of ASCII with quotes or "
                      "dashes, counted as text (of 5)"),
            why.end());
}

TEST(TextDetectTest, RepairMessages) {
  EXPECT_EQ(repair_message({1, {Misreading::Cp1257}}),
            "Repaired double-encoded text (read as cp1257 once too often)");
  EXPECT_EQ(repair_message({2, {Misreading::Cp1257, Misreading::Cp1257}}),
            "Repaired double-encoded text (read as cp1257 twice too often)");
  EXPECT_EQ(repair_message({2, {Misreading::Cp1257, Misreading::Cp1252}}),
            "Repaired double-encoded text (read as cp1252 and then as cp1257 too often)");
}

// The counting passes go by masks of whole 64-byte blocks, made by vector
// code where the processor has it; the plain reference is the scalar code
// fed a byte at a time. The text mixes cp1257 words (some with a mnemonic's
// underscore) with the bytes at the edges of every class: every control,
// space, 7F, 80 and FF.
TEST(TextDetectTest, CountsAreTheSameAtEveryLevelAndSplit) {
  std::mt19937 random(2026);
  const std::string_view words[] = {"\xF0iandien ", "\xDEmon\xEBs ", "labas ",    "\xE0\xE8\xE6 ",
                                    "\xDE_inynas ", "U\xFE_",        "\xF0_\xE0 "};
  std::vector<std::uint8_t> edges{0x7F, 0x80, 0xFF, '_'};
  for (std::uint8_t b = 0; b <= 0x20; ++b) {
    edges.push_back(b);
  }
  std::string text = "Labas ";
  while (text.size() < 20000) {
    if (random() % 4 == 0) {
      text += static_cast<char>(edges[random() % edges.size()]);
    } else {
      text += words[random() % std::size(words)];
    }
  }
  const auto bytes = bytes_of(text);
  struct Counts {
    TextEvidence evidence;
    CodePageChoice pages;
  };
  auto count = [&bytes](std::size_t step) {
    TextDetector d;
    CodePageDetector pages;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      const auto piece = bytes.subspan(at, std::min(step, bytes.size() - at));
      d.feed(piece);
      pages.feed(piece);
    }
    return Counts{d.finish().evidence, pages.finish()};
  };
  Counts plain;
  {
    AtLevel scalar(SimdLevel::Scalar);
    plain = count(1);
  }
  ASSERT_GT(plain.evidence.nul_bytes, 0u);
  ASSERT_GT(plain.evidence.control_bytes, 0u);
  for (const SimdLevel level : test::simd_levels()) {
    AtLevel at(level);
    for (const std::size_t step :
         {bytes.size(), std::size_t{4097}, std::size_t{1000}, std::size_t{65}, std::size_t{63}}) {
      const Counts c = count(step);
      const auto why = testing::Message()
                       << "level " << static_cast<int>(level) << ", step " << step;
      EXPECT_EQ(c.evidence.bytes, plain.evidence.bytes) << why;
      EXPECT_EQ(c.evidence.nul_bytes, plain.evidence.nul_bytes) << why;
      EXPECT_EQ(c.evidence.control_bytes, plain.evidence.control_bytes) << why;
      EXPECT_EQ(c.evidence.non_ascii_bytes, plain.evidence.non_ascii_bytes) << why;
      EXPECT_EQ(c.evidence.units, plain.evidence.units) << why;
      EXPECT_EQ(c.evidence.units_low_only_le, plain.evidence.units_low_only_le) << why;
      EXPECT_EQ(c.evidence.units_low_only_be, plain.evidence.units_low_only_be) << why;
      EXPECT_EQ(c.evidence.units_nul, plain.evidence.units_nul) << why;
      EXPECT_EQ(c.pages.pairs, plain.pages.pairs) << why;
      EXPECT_EQ(c.pages.non_ascii_bytes, plain.pages.non_ascii_bytes) << why;
      for (std::size_t p = 0; p < plain.pages.readings.size(); ++p) {
        EXPECT_EQ(c.pages.readings[p].cost, plain.pages.readings[p].cost) << why;
      }
    }
  }
}

}  // namespace
}  // namespace varnok
