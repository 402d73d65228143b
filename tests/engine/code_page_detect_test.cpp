// The choice among the ten code pages: the hardest samples of the accuracy
// report, the exact member of a family, unknown text, the evidence, and that
// chunks change nothing.
#include "engine/text/code_page_detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/text/encodings.h"
#include "engine/text/text_detect.h"

namespace varnok {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The text in code page e; every character must be in it.
Bytes encode(std::u32string_view text, Encoding e) {
  const auto& table = code_page_table(e);
  Bytes out;
  for (const char32_t c : text) {
    std::size_t b = 0;
    while (b < 256 && table[b] != c) {
      ++b;
    }
    EXPECT_LT(b, 256u) << "U+" << std::hex << static_cast<std::uint32_t>(c) << " not in "
                       << encoding_name(e);
    out.push_back(static_cast<std::uint8_t>(b));
  }
  return out;
}

std::u32string decode(const Bytes& bytes, Encoding e) {
  const auto& table = code_page_table(e);
  std::u32string out;
  for (const std::uint8_t b : bytes) {
    out += table[b];
  }
  return out;
}

const CodePageReading& reading(const CodePageChoice& c, Encoding e) {
  return c.readings[static_cast<std::size_t>(e) - static_cast<std::size_t>(Encoding::Cp770)];
}

struct Sample {
  Encoding charset;
  std::u32string_view text;
};

// Right in the accuracy report by the smallest margins over a page that
// reads them otherwise: short lines whose one or two Lithuanian letters are
// something plausible in another page too.
const Sample kHardest[] = {
    {Encoding::Iso8859_13, U"Naudotinas seanso pavadinimas. \u017Dinoma"},
    {Encoding::Iso8859_4, U"\u012Ekelti papildomus GTK+ modulius"},
    {Encoding::Cp1257, U"Naudotinas seanso pavadinimas. \u017Dinoma"},
    {Encoding::Cp770, U"Trumpinimas \u012F\u0117jimo srauto nepalaikomas"},
    {Encoding::Iso8859_10, U"\u012Ekelti papildomus GTK+ modulius"},
    {Encoding::Cp771, U"Raudonos \u0161viesos kiekis spalvoje."},
    {Encoding::Cp773, U"Raudonos \u0161viesos kiekis spalvoje."},
    {Encoding::Cp773, U"Spalvos \u0161viesumas."},
    {Encoding::Cp771, U"Spalvos \u0161viesumas."},
    {Encoding::Cp773, U"\u012Eterpti _Unicode valdymo simbol\u012F"},
    {Encoding::Cp771, U"\u012Eterpti _Unicode valdymo simbol\u012F"},
    {Encoding::Cp775, U"org.gnome.desktop.session idle-delay \u012F"},
    {Encoding::Cp774, U"Nepavyksta perkelti failo \u012F jo"},
    {Encoding::Cp772, U"Nepavyksta perkelti failo \u012F jo"},
    {Encoding::Iso8859_13, U"Kirilica (senasis ba\u017Enytinis variantas)"},
    {Encoding::Iso8859_4, U"Kirilica (senasis ba\u017Enytinis variantas)"},
    {Encoding::Iso8859_4, U"\u012Egyti pseudo TTY vietiniame serveryje"},
    {Encoding::Cp774, U"parametras yra nustatytas \u012F 0. Taip pat,"},
    {Encoding::Cp772, U"Netinkama nuoroda \u012F PrintDlgEx"},
    {Encoding::Cp772, U"parametras yra nustatytas \u012F 0. Taip pat,"},
    {Encoding::Cp775, U"ekrane; tik kai glotninimas nustatytas \u012F"},
    {Encoding::Cp775, U"Perkelti/atkurti failus ar katalogus \u012F"},
    {Encoding::Cp774, U"org.gnome.desktop.session idle-delay \u012F"},
    {Encoding::Iso8859_10, U"\u012Egyti pseudo TTY vietiniame serveryje"},
    {Encoding::Iso8859_13, U"Da\u017Eniausiai bando sutalpinti"},
    {Encoding::Cp770, U"Nusako numatyto \u017Ealio kontrasto"},
    {Encoding::Iso8859_10, U"\u012Egyti pseudo TTY vietiniame konteineryje"},
    {Encoding::Cp1257, U"Da\u017Eniausiai bando sutalpinti"},
    {Encoding::Cp1257, U"Kirilica (senasis ba\u017Enytinis variantas)"},
    {Encoding::Cp770, U"Elenos, Dangun \u017Dengimo ir Tristano da Kunjos salos"},
};

TEST(CodePageDetect, HardestSamplesReadBackExactly) {
  for (const Sample& s : kHardest) {
    const Bytes bytes = encode(s.text, s.charset);
    const CodePageChoice c = detect_code_page(bytes);
    EXPECT_FALSE(c.unknown) << encoding_name(s.charset);
    EXPECT_EQ(decode(bytes, c.charset), s.text)
        << encoding_name(s.charset) << " read as " << encoding_name(c.charset);
  }
}

// Each charset must be named exactly where its reading differs from its
// family's: Russian words in 772 (774 has Greek there), quotes in cp1257
// (C1 controls in ISO-8859-13) and the reverse, s caron in the two Latin
// pages, Cyrillic in 771 beside letters that 773 also has.
TEST(CodePageDetect, NamesTheExactMember) {
  const Sample cases[] = {
      {Encoding::Cp772,
       U"Vilnius - \u0160iandien \u0441\u0435\u0433\u043E\u0434\u043D\u044F, "
       U"\u0440\u0443\u0441\u0441\u043A\u0438\u0439 \u044F\u0437\u044B\u043A"},
      {Encoding::Cp771,
       U"\u0160iandien \u0441\u0435\u0433\u043E\u0434\u043D\u044F \u0442\u0435\u043A\u0441\u0442 "
       U"ir \u017Eodis"},
      {Encoding::Cp1257, U"Failas \u201E\u0161aknis\u201C i\u0161trintas \u2013 viskas gerai"},
      {Encoding::Iso8859_13, U"Failas \u201E\u0161aknis\u201C i\u0161trintas, viskas gerai"},
      {Encoding::Iso8859_4, U"\u0160iandien \u017Eiema, \u0161altas vakaras"},
      {Encoding::Iso8859_10, U"\u0160iandien \u017Eiema, \u0161altas vakaras"},
      {Encoding::Cp775, U"Failas \u201E\u0161aknis\u201D i\u0161trintas"},
      {Encoding::Cp770, U"\u0160iandien \u017Eiema, \u0161altas vakaras"},
  };
  for (const Sample& s : cases) {
    const CodePageChoice c = detect_code_page(encode(s.text, s.charset));
    EXPECT_EQ(c.charset, s.charset)
        << encoding_name(s.charset) << " read as " << encoding_name(c.charset);
    EXPECT_FALSE(c.unknown);
  }
}

TEST(CodePageDetect, ConfidenceGrowsWithTheText) {
  const std::u32string line = U"\u0160iandien \u017Eiema, o rytoj \u0161ilta ir \u0161viesu. ";
  std::u32string page;
  for (int i = 0; i < 20; ++i) {
    page += line;
  }
  const CodePageChoice c = detect_code_page(encode(page, Encoding::Cp1257));
  EXPECT_EQ(c.charset, Encoding::Cp1257);
  EXPECT_EQ(c.confidence, Confidence::Sure);
  EXPECT_GE(c.margin, 16 * kCostUnitsPerBit);
  // The runner-up reads the text otherwise; ISO-8859-13 reads it the same.
  EXPECT_NE(c.runner_up, Encoding::Iso8859_13);
  EXPECT_TRUE(c.same_reading & (1u << 7));
  EXPECT_FALSE(c.same_reading & (1u << (static_cast<int>(c.runner_up) - 1)));
  EXPECT_EQ(reading(c, Encoding::Cp1257).lithuanian_letters, 80u);
}

// A DOS frame round Lithuanian words is text: runs of box drawing are
// ordinary, only box drawing touching letters is not.
TEST(CodePageDetect, FramesAreText) {
  const std::u32string frame =
      U"\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
      U"\u2550\u2550\u2550\u2557\n"
      U"\u2551 \u0104\u017Euolas \u017Ealias \u2551\n"
      U"\u255A\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
      U"\u2550\u2550\u2550\u255D\n";
  const CodePageChoice c = detect_code_page(encode(frame, Encoding::Cp775));
  EXPECT_FALSE(c.unknown);
  EXPECT_EQ(c.charset, Encoding::Cp775);
  EXPECT_EQ(reading(c, Encoding::Cp775).box_drawing, 38u);
  EXPECT_EQ(reading(c, Encoding::Cp775).box_by_letters, 0u);
}

TEST(CodePageDetect, PlainAsciiAndEmptyTextAreAscii) {
  for (const std::string_view text : {std::string_view(""), std::string_view("Labas vakaras\n")}) {
    const Bytes bytes(text.begin(), text.end());
    const CodePageChoice c = detect_code_page(bytes);
    EXPECT_EQ(c.charset, Encoding::Ascii);
    EXPECT_EQ(c.confidence, Confidence::Sure);
    EXPECT_FALSE(c.unknown);
    EXPECT_EQ(c.non_ascii_bytes, 0u);
  }
}

// Whether every character of text is in page e.
bool holds(std::u32string_view text, Encoding e) {
  const auto& table = code_page_table(e);
  return std::all_of(text.begin(), text.end(), [&](char32_t c) {
    return std::find(table.begin(), table.end(), c) != table.end();
  });
}

// Text as people keep it reads back exactly in every page that holds it:
// capitals, an alphabet or a letters table among ordinary lines or alone,
// source code, one odd line among good ones.
TEST(CodePageDetect, FilesAsPeopleKeepThem) {
  const std::u32string_view texts[] = {
      U"LIETUVOS RESPUBLIKOS \u017DEM\u0116S \u016AKIO MINISTERIJA\n"
      U"\u012ESAKYMAS D\u0116L GYV\u016AN\u0172 \u0160\u0116RIMO TAISYKLI\u0172 PATVIRTINIMO\n",
      U"S\u0104SKAITA FAKT\u016aRA\nPIRK\u0116JAS: UAB \u201E\u0160VIESA\u201C\n",
      U"S\u0104SKAITA FAKT\u016aRA\nPIRK\u0116JAS: UAB \"\u0160VIESA\"\n",
      U"Naudojimas: %s [PARAMETRAS]... FAIL\u0172 \u0160ABLONAS...\n",
      U"KOMAND\u0172 NERASTA\n",
      U"Lietuvi\u0173 ra\u0161yba\n"
      U"a\u0105bc\u010dde\u0119\u0117fghi\u012fyjklmnoprs\u0161tu\u0173\u016bvz\u017e\n"
      U"\u017Dodis ra\u0161omas ma\u017Eosiomis raid\u0117mis.\n",
      U"\u0104\u010C\u0118\u0116\u012E\u0160\u0172\u016A\u017D "
      U"\u0105\u010d\u0119\u0117\u012f\u0161\u0173\u016b\u017e\n",
      U"\u0105\u010d\u0119\u0117\u012f\u0161\u0173\u016b\u017e",
      U"/* Pranešimai vartotojui */\n#include <stdio.h>\n"
      U"static const char letters[] = \"\u0105\u010d\u0119\u0117\u012f\u0161\u0173\u016b\u017e\";\n"
      U"int main(void) {\n  printf(\"%s\\n\", \"Fail\u0105 ra\u0161yti nepavyko\");\n}\n",
      U"Importuojant pasirinkt\u0105 fail\u0105 \u012fvyko klaida\n"
      U"\u00b0 \u00b1 \u00d7 \u00f7 \u00a7\n"
      U"\u0160alinant rakt\u0105 \u012fvyko klaida\n",
  };
  for (const std::u32string_view text : texts) {
    for (int p = 0; p < kCodePageCount; ++p) {
      const auto e = static_cast<Encoding>(static_cast<int>(Encoding::Cp770) + p);
      if (!holds(text, e)) {
        continue;
      }
      const Bytes bytes = encode(text, e);
      const CodePageChoice c = detect_code_page(bytes);
      EXPECT_FALSE(c.unknown) << encoding_name(e) << ": "
                              << std::string(bytes.begin(), bytes.end());
      EXPECT_EQ(decode(bytes, c.charset), text)
          << encoding_name(e) << " read as " << encoding_name(c.charset);
    }
  }
}

// The hardest files of the accuracy report's tuning part: right by the
// smallest margins, and catalogue pieces where names in other languages
// stand beside their Lithuanian forms. Named CHARSET.KIND-N.txt.
TEST(CodePageDetect, HardestFilesReadBackExactly) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VARNOK_DETECT_FILES)) {
    const std::string name = entry.path().filename().string();
    const auto charset = encoding_from_name(name.substr(0, name.find('.')));
    ASSERT_TRUE(charset) << name;
    std::ifstream f(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const TextDetection d = detect_text(bytes);
    EXPECT_TRUE(d.convertible()) << name;
    EXPECT_EQ(decode(bytes, d.charset), decode(bytes, *charset))
        << name << " read as " << encoding_name(d.charset);
    ++files;
  }
  EXPECT_GT(files, 0);
}

// Letters alone say little: one of them is a guess whatever page reads it.
TEST(CodePageDetect, LoneLettersAreAGuess) {
  for (const auto& [text, e] :
       {std::pair{U"\u010d", Encoding::Cp1257}, std::pair{U"\u017D", Encoding::Cp775},
        std::pair{U"\u0161 \u017e\n", Encoding::Iso8859_13}}) {
    const CodePageChoice c = detect_code_page(encode(text, e));
    EXPECT_FALSE(c.unknown);
    EXPECT_EQ(c.confidence, Confidence::Guess) << encoding_name(e);
  }
}

// Text that no page reads as text: Russian in cp1251, Greek, random bytes.
TEST(CodePageDetect, OtherCharsetsAreUnknown) {
  const std::string_view cases[] = {
      // Russian in cp1251: "the file was not found, check the name and try again"
      "\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED. \xCF\xF0\xEE\xE2\xE5\xF0\xFC\xF2\xE5 "
      "\xE8\xEC\xFF \xE8 \xEF\xEE\xE2\xF2\xEE\xF0\xE8\xF2\xE5 \xEF\xEE\xEF\xFB\xF2\xEA\xF3.",
      // Greek in ISO-8859-7: "the file was not found, try again"
      "\xD4\xEF \xE1\xF1\xF7\xE5\xDF\xEF \xE4\xE5\xED \xE2\xF1\xDD\xE8\xE7\xEA\xE5. "
      "\xC4\xEF\xEA\xE9\xEC\xDC\xF3\xF4\xE5 \xEE\xE1\xED\xDC.",
      "\x9F\x83\xE1\x17\xFE\x8D\x02\xB3\xC7\x90\x9A\xF1\x81\xDD\xA8\x99\xEE\x8B\xD2\xC3",
      // Russian messages in cp1251, whose small letters the DOS pages read
      // as Greek and mathematical signs: lines of signs, every one of them.
      "set: \xED\xEE\xEC\xE5\xF0 \xE2\xED\xE5 \xE4\xE8\xE0\xEF\xE0\xE7\xEE\xED\xE0 0..4294967295\n"
      "\xEF\xF0\xE5\xE4\xF3\xEF\xF0\xE5\xE6\xE4\xE5\xED\xE8\xE5: \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0 "
      "-E "
      "\xED\xE5 \xE4\xE5\xE9\xF1\xF2\xE2\xF3\xE5\xF2\n"
      "NT_PROCSTAT_OSREL (\xE4\xE0\xED\xED\xFB\xE5 osreldate)\n"
      "\xF4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED, \xEF\xF0\xEE\xE2\xE5\xF0\xFC\xF2\xE5 "
      "\xE8\xEC\xFF\n",
  };
  for (const std::string_view text : cases) {
    const Bytes bytes(text.begin(), text.end());
    EXPECT_TRUE(detect_code_page(bytes).unknown) << text;
  }
}

// The evidence --explain shows: cp1257 "is" with s caron read as
// 771 has a capital inside a word, cp775's letters read as 770 are box
// drawing between letters, a lone low quote is unpaired, and undefined
// bytes and C1 controls count as invalid.
TEST(CodePageDetect, EvidenceOfWrongReadings) {
  const Bytes cp1257 = encode(U"\u0161iandien i\u0161 Vilniaus", Encoding::Cp1257);
  const CodePageChoice a = detect_code_page(cp1257);
  EXPECT_EQ(reading(a, Encoding::Cp771).capitals_inside_words, 1u);  // i, E ogonek
  EXPECT_EQ(reading(a, Encoding::Cp1257).capitals_inside_words, 0u);

  const Bytes cp775 = encode(U"gra\u017Eus \u017Eodis", Encoding::Cp775);
  const CodePageChoice b = detect_code_page(cp775);
  EXPECT_EQ(reading(b, Encoding::Cp770).box_drawing, 2u);
  EXPECT_EQ(reading(b, Encoding::Cp770).box_by_letters, 3u);  // the letters beside each z caron
  EXPECT_EQ(reading(b, Encoding::Cp775).box_by_letters, 0u);

  // 771's I ogonek is a low quote in 772, with no high one to close it.
  const Bytes cp771 = encode(U"\u012Ejungti garsus", Encoding::Cp771);
  const CodePageChoice q = detect_code_page(cp771);
  EXPECT_EQ(q.charset, Encoding::Cp771);
  EXPECT_EQ(reading(q, Encoding::Cp772).unpaired_quotes, 1u);
  EXPECT_EQ(reading(q, Encoding::Cp771).unpaired_quotes, 0u);

  // 771's U ogonek is a small one in 1257: no word in capitals ends so.
  const Bytes capitals = encode(U"KOMAND\u0172 NERASTA", Encoding::Cp771);
  const CodePageChoice k = detect_code_page(capitals);
  EXPECT_EQ(reading(k, Encoding::Cp1257).small_after_capitals, 1u);
  EXPECT_EQ(reading(k, Encoding::Cp771).small_after_capitals, 0u);

  const Bytes undefined = {'a', 0xFF, 'b', 0x81};
  const CodePageChoice u = detect_code_page(undefined);
  EXPECT_EQ(reading(u, Encoding::Cp1257).invalid, 1u);      // 81 is undefined there
  EXPECT_EQ(reading(u, Encoding::Iso8859_13).invalid, 1u);  // and a C1 control here
  EXPECT_EQ(u.non_ascii_bytes, 2u);
}

// The text's start and end are word edges, and a non-ASCII byte at either
// end is counted like any other.
TEST(CodePageDetect, NonAsciiBytesAtTheEdges) {
  const Bytes bytes = encode(U"\u0160altas \u017E", Encoding::Cp1257);
  const CodePageChoice c = detect_code_page(bytes);
  EXPECT_EQ(c.non_ascii_bytes, 2u);
  EXPECT_EQ(c.pairs, 4u);
  EXPECT_EQ(c.charset, Encoding::Cp1257);
  // Ending in an underscore: the last pair waits for a byte that never comes.
  EXPECT_EQ(detect_code_page(encode(U"\u0160altas \u017E_", Encoding::Cp1257)).pairs, 4u);
}

// A mnemonic's underscore inside a word (a menu's "Ž_inynas") reads as the
// word without it; one at a word's edge stays an edge.
TEST(CodePageDetect, MnemonicUnderscoresJoinTheirWord) {
  auto costs = [](std::u32string_view text) {
    const CodePageChoice c = detect_code_page(encode(text, Encoding::Cp775));
    std::vector<std::int64_t> v;
    for (const CodePageReading& r : c.readings) {
      v.push_back(r.cost);
    }
    return v;
  };
  EXPECT_EQ(costs(U"\u017D_inynas U\u017E_migdyti \u0160_\u0105 _\u012Erenginiai\n"),
            costs(U"\u017Dinynas U\u017Emigdyti \u0160\u0105 _\u012Erenginiai\n"));
  EXPECT_NE(costs(U"\u017D_ inynas\n"), costs(U"\u017Dinynas\n"));
}

// Lines past the ones scored are counted alone, wherever the text is split:
// an odd line there weighs in the counts as before.
TEST(CodePageDetect, ChunkedEqualsWholePastTheScoredLines) {
  std::u32string text;
  for (int i = 0; i < 4200; ++i) {
    text += i == 4150 ? U"\u00b0 \u00b1 \u00d7 \u00f7 \u00a7\n" : U"\u017Eod\u017Eiai \u010dia\n";
  }
  const Bytes bytes = encode(text, Encoding::Cp1257);
  const CodePageChoice whole = detect_code_page(bytes);
  EXPECT_EQ(whole.charset, Encoding::Cp1257);
  EXPECT_FALSE(whole.unknown);
  EXPECT_EQ(reading(whole, Encoding::Cp1257).lines, 4096u);
  for (const std::size_t step :
       {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{65537}}) {
    CodePageDetector d;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      d.feed(std::span(bytes).subspan(at, std::min(step, bytes.size() - at)));
    }
    const CodePageChoice chunked = d.finish();
    EXPECT_EQ(chunked.charset, whole.charset) << step;
    EXPECT_EQ(chunked.margin, whole.margin) << step;
    for (int p = 0; p < kCodePageCount; ++p) {
      EXPECT_EQ(chunked.readings[p].odd_lines, whole.readings[p].odd_lines) << step;
      EXPECT_EQ(chunked.readings[p].lines, whole.readings[p].lines) << step;
    }
  }
}

TEST(CodePageDetect, ChunkedEqualsWhole) {
  const Bytes bytes = encode(
      U"\u0160iandien \u017Eiema, o rytoj \u0161ilta ir \u0161viesu. "
      U"\u0104\u010C\u0118\u0116\u012E\u0160\u0172\u016A\u017D \u201Etekstas\u201C "
      U"KOMAND\u0172 AB\u0160 \u017D_inynas U\u017E_migdyti \u0160_\u0105 \u0160_",
      Encoding::Cp1257);
  const CodePageChoice whole = detect_code_page(bytes);
  for (std::size_t step = 1; step <= 9; ++step) {
    CodePageDetector d;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      d.feed(std::span(bytes).subspan(at, std::min(step, bytes.size() - at)));
    }
    const CodePageChoice chunked = d.finish();
    EXPECT_EQ(chunked.charset, whole.charset) << step;
    EXPECT_EQ(chunked.margin, whole.margin) << step;
    EXPECT_EQ(chunked.pairs, whole.pairs) << step;
    for (std::size_t p = 0; p < whole.readings.size(); ++p) {
      EXPECT_EQ(chunked.readings[p].cost, whole.readings[p].cost) << step;
      EXPECT_EQ(chunked.readings[p].small_after_capitals, whole.readings[p].small_after_capitals)
          << step;
    }
  }
}

// A pair's cost and unlikely count grow with how often it comes, however
// often: past 2^16 repeats, past 256 kinds of pair, and for the costs
// capped in the tables (every byte beyond ASCII beside another).
TEST(CodePageDetect, CostsAddUpOverManyPairs) {
  Bytes every_high;
  for (unsigned b = 0x80; b < 0x100; ++b) {
    every_high.push_back(static_cast<std::uint8_t>(b));
    every_high.push_back(static_cast<std::uint8_t>(b ^ 0x5A));
    every_high.push_back(' ');
  }
  const Bytes units[] = {encode(U"ą ", Encoding::Cp1257), every_high};
  for (const Bytes& unit : units) {
    const auto repeated = [&unit](std::size_t times) {
      Bytes text;
      for (std::size_t i = 0; i < times; ++i) {
        text.insert(text.end(), unit.begin(), unit.end());
      }
      return detect_code_page(text);
    };
    const CodePageChoice one = repeated(2);
    const CodePageChoice two = repeated(3);
    constexpr std::size_t kMany = 70000;
    const CodePageChoice many = repeated(kMany);
    for (std::size_t p = 0; p < many.readings.size(); ++p) {
      const std::int64_t cost = two.readings[p].cost - one.readings[p].cost;
      const std::uint64_t unlikely =
          two.readings[p].unlikely_pairs - one.readings[p].unlikely_pairs;
      EXPECT_EQ(many.readings[p].cost, one.readings[p].cost + (kMany - 2) * cost)
          << unit.size() << " " << p;
      EXPECT_EQ(many.readings[p].unlikely_pairs,
                one.readings[p].unlikely_pairs + (kMany - 2) * unlikely)
          << unit.size() << " " << p;
    }
  }
}

// Detectors take the counting tables of the ones before them on the same
// thread: nothing one text, short or long, left there counts for the next.
TEST(CodePageDetect, NothingCarriesOverBetweenDetections) {
  const Bytes first =
      encode(U"\u0160iandien \u017Eiema \u0104\u010C\u0118\u0116", Encoding::Cp1257);
  const Bytes second = encode(U"\u017Dod\u017Eiai \u010dia, \u201Eteksto\u201C", Encoding::Cp775);
  // Past the lines it scores, a detector stops marking the slots it touches.
  Bytes long_first;
  for (int i = 0; i < 10000; ++i) {
    long_first.insert(long_first.end(), second.begin(), second.end());
    long_first.push_back('\n');
  }
  CodePageChoice alone;
  std::thread([&] { alone = detect_code_page(second); }).join();  // a thread's first table
  for (int round = 0; round < 3; ++round) {
    {
      CodePageDetector left;  // fed and dropped without finishing
      left.feed(round == 1 ? long_first : first);
    }
    (void)detect_code_page(round == 2 ? long_first : first);
    const CodePageChoice again = detect_code_page(second);
    EXPECT_EQ(again.charset, Encoding::Cp775);
    EXPECT_EQ(again.pairs, alone.pairs);
    EXPECT_EQ(again.non_ascii_bytes, alone.non_ascii_bytes);
    for (std::size_t p = 0; p < alone.readings.size(); ++p) {
      EXPECT_EQ(again.readings[p].cost, alone.readings[p].cost) << p;
      EXPECT_EQ(again.readings[p].lines, alone.readings[p].lines) << p;
    }
  }
}

}  // namespace
}  // namespace varnok
