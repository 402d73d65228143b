#include "engine/text/mixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/file_convert.h"
#include "engine/text/text_convert.h"
#include "engine/text/text_detect.h"
#include "tests/engine/bytes.h"
#include "tests/test_folder.h"

namespace varnok {
namespace {

using namespace std::string_view_literals;
using test::bytes_of;

// The same five lines in each charset, and line 2 made UTF-8 once too often
// through cp1257.
constexpr std::string_view k1257[] = {
    "\xD0iandien gra\xFEi diena, \xFEmon\xEBs \xF0ypsosi.",
    "\xDEmon\xEBs eina \xE1 darb\xE0 p\xEBs\xE8iomis.",
    "Vakare lyja, bet \xF0ilta ir ramu.",
    "\xC0\xFEuolas \xFE"
    "aliuoja m\xFBs\xF8 kieme.",
    "\xC8ia gyvena m\xFBs\xF8 \xF0"
    "eima nuo seno.",
};
constexpr std::string_view k775[] = {
    "\xBEiandien gra\xD8i diena, \xD8mon\xD3s \xD5ypsosi.",
    "\xCFmon\xD3s eina \xD4 darb\xD0 p\xD3s\xD1iomis.",
    "Vakare lyja, bet \xD5ilta ir ramu.",
    "\xB5\xD8uolas \xD8"
    "aliuoja m\xD7s\xD6 kieme.",
    "\xB6ia gyvena m\xD7s\xD6 \xD5"
    "eima nuo seno.",
};
constexpr std::string_view kUtf8[] = {
    "\xC5\xA0iandien gra\xC5\xBEi diena, \xC5\xBEmon\xC4\x97s \xC5\xA1ypsosi.",
    "\xC5\xBDmon\xC4\x97s eina \xC4\xAF darb\xC4\x85 p\xC4\x97s\xC4\x8Diomis.",
    "Vakare lyja, bet \xC5\xA1ilta ir ramu.",
    "\xC4\x84\xC5\xBEuolas \xC5\xBE"
    "aliuoja m\xC5\xABs\xC5\xB3 kieme.",
    "\xC4\x8Cia gyvena m\xC5\xABs\xC5\xB3 \xC5\xA1"
    "eima nuo seno.",
};
constexpr auto kLine2Via1257 =
    "\xC3\x85\xC2\xBDmon\xC3\x84\xE2\x80\x94s eina \xC3\x84\xC3\x86 darb\xC3\x84\xE2\x80\xA6 "
    "p\xC3\x84\xE2\x80\x94s\xC3\x84\xC2\xA8iomis."sv;

std::string lines(std::initializer_list<std::string_view> parts, std::string_view end = "\n") {
  std::string text;
  for (const auto part : parts) {
    text += std::string(part) + std::string(end);
  }
  return text;
}

// The five lines of a set, `times` times over: past the lines the detection
// scores when 1000 times.
std::string many(const std::string_view* set, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += lines({set[0], set[1], set[2], set[3], set[4]});
  }
  return text;
}

std::string utf8_text(std::string_view end = "\n") {
  return lines({kUtf8[0], kUtf8[1], kUtf8[2], kUtf8[3], kUtf8[4]}, end);
}

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view s) : text_(s) {}
  std::size_t read(std::span<std::uint8_t> buffer, std::error_code&) override {
    // A few bytes at a time, so that runs end inside reads.
    const std::size_t n = std::min({buffer.size(), text_.size() - at_, std::size_t{7}});
    std::copy_n(text_.data() + at_, n, buffer.data());
    at_ += n;
    return n;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

class StringSink final : public ByteSink {
 public:
  std::error_code write(std::span<const std::uint8_t> b) override {
    text.append(b.begin(), b.end());
    return {};
  }
  std::string text;
};

// Detected as a file is: the line-by-line look when the detection asks.
TextDetection detect_file(std::string_view text) {
  TextDetection d = detect_text(bytes_of(text));
  if (d.mixture_suspect) {
    MixtureScan scan = mixture_scan_for(d);
    scan.feed(bytes_of(text));
    settle_mixture(d, scan.finish());
  }
  return d;
}

std::string read_in(std::string_view text, const TextDetection& d, Encoding to = Encoding::Utf8) {
  if (d.mixed()) {
    StringSource source(text);
    StringSink sink;
    const auto r = convert_mixture_stream(source, sink, d.mixture, to);
    EXPECT_TRUE(r.report.lossless());
    return sink.text;
  }
  const auto r = transcode_text(bytes_of(text), d.charset, to, d.double_encoding);
  return {r.bytes.begin(), r.bytes.end()};
}

struct MixedCase {
  const char* name;
  std::string text;
  std::string label;    // "unknown" for a refusal
  std::string message;  // the conversion's line, when mixed
  std::string utf8;     // what it reads as, when not refused
};

TEST(Mixture, FilesInTwoCharsetsAreReadRunByRunOrRefused) {
  const std::string lf = utf8_text();
  const MixedCase cases[] = {
      {"cp1257 with a UTF-8 line in the middle",
       lines({k1257[0], kUtf8[1], k1257[2], k1257[3], k1257[4]}), "cp1257+utf-8",
       "Read in two charsets: cp1257 (lines 1, 3-5), utf-8 (line 2)", lf},
      {"UTF-8 with a cp775 tail, CR LF",
       lines({kUtf8[0], kUtf8[1], kUtf8[2], k775[3], k775[4]}, "\r\n"), "utf-8+cp775",
       "Read in two charsets: utf-8 (lines 1-3), cp775 (lines 4-5)", utf8_text("\r\n")},
      {"cp775 with a cp1257 head", lines({k1257[0], k1257[1], k775[2], k775[3], k775[4]}),
       "cp1257+cp775", "Read in two charsets: cp1257 (lines 1-2), cp775 (lines 3-5)", lf},
      {"an ASCII line joins the run before it",
       lines({k1257[0], "Labas", kUtf8[1], kUtf8[2], kUtf8[3], kUtf8[4]}), "cp1257+utf-8",
       "Read in two charsets: cp1257 (lines 1-2), utf-8 (lines 3-6)",
       lines({kUtf8[0], "Labas", kUtf8[1], kUtf8[2], kUtf8[3], kUtf8[4]})},
      {"UTF-8 with a double-encoded line, repaired on its own",
       lines({kUtf8[0], kLine2Via1257, kUtf8[2], kUtf8[3], kUtf8[4]}),
       "utf-8+utf-8 double-encoded via cp1257",
       "Read in two charsets: utf-8 (lines 1, 3-5), utf-8 double-encoded via cp1257 (line 2)", lf},
      {"no last line feed", std::string(kUtf8[0]) + "\n" + std::string(k1257[1]), "utf-8+cp1257",
       "Read in two charsets: utf-8 (line 1), cp1257 (line 2)",
       std::string(kUtf8[0]) + "\n" + std::string(kUtf8[1])},
      {"cp1257 with a cp771 run, told apart by a few letters",
       lines({"Vokie\xE8i\xF8 (\x84"
              "Bone\x93)",
              "Vokie\xE8i\xF8 (E1)", "Vokie\xDFi\xF9 (E2)", "Vokie\xDFi\xF9 (KOY)",
              "Vokie\xE8i\xF8 (Ladyn\xF8)"}),
       "cp1257+cp771", "Read in two charsets: cp1257 (lines 1-2, 5), cp771 (lines 3-4)",
       lines({"Vokie\xC4\x8Di\xC5\xB3 (\xE2\x80\x9E"
              "Bone\xE2\x80\x9C)",
              "Vokie\xC4\x8Di\xC5\xB3 (E1)", "Vokie\xC4\x8Di\xC5\xB3 (E2)",
              "Vokie\xC4\x8Di\xC5\xB3 (KOY)", "Vokie\xC4\x8Di\xC5\xB3 (Ladyn\xC5\xB3)"})},
      // cp1257 letters that cp771 reads as box drawing beside letters ("\u255aibos").
      {"cp771 with a cp1257 head",
       lines({"\xC8ibos prefekt\xFBra", "\xC8imborasas", "\xDEin\xF9 valstija", "\xDEiradzulus",
              "\xF6"
              "elifo vilaja",
              "\xDEioko departamentas", "Kristaus ba\xFDny\xDFios parapija"}),
       "cp1257+cp771", "Read in two charsets: cp1257 (lines 1-2), cp771 (lines 3-7)",
       lines({"\xC4\x8Cibos prefekt\xC5\xABra", "\xC4\x8Cimborasas", "\xC4\x8Cin\xC5\xB3 valstija",
              "\xC4\x8Ciradzulus",
              "\xC5\xA0"
              "elifo vilaja",
              "\xC4\x8Cioko departamentas", "Kristaus ba\xC5\xBEny\xC4\x8Dios parapija"})},
      // A line of cp770's "\u017d" before an underscore, which cp770 reads
      // worse than a page's right quote: no UTF-8 reads it, so it is no
      // UTF-8 line, and joins the cp770 run.
      {"UTF-8 with a cp770 run after a line of signs",
       lines({kUtf8[0], kUtf8[1], kUtf8[2], "\x92_inynas",
              "\x8F\x91uolas \x91"
              "aliuoja m\x96s\x97 kieme.",
              "\x80ia gyvena m\x96s\x97 \x9E"
              "eima nuo seno."}),
       "utf-8+cp770", "Read in two charsets: utf-8 (lines 1-3), cp770 (lines 4-6)",
       lines({kUtf8[0], kUtf8[1], kUtf8[2], "\xC5\xBD_inynas", kUtf8[3], kUtf8[4]})},
      // A double-encoded line whose undoing holds a foreign letter
      // ("Pie\u0161\u0165any") reads as UTF-8 of other languages too; the
      // undoing with Lithuanian letters is its reading, and it joins its run.
      {"UTF-8 with a double-encoded run that starts with a foreign name",
       lines({kUtf8[0], kUtf8[1],
              "Pie\xC3\x85\xC2\xA1\xC3\x85\xC2\xA5"
              "any",
              "Pri\xC3\x85\xC2\xA1tina", "Pordenon\xC3\x84\xE2\x80\x94", kUtf8[2], kUtf8[3]}),
       "utf-8+utf-8 double-encoded via cp1257",
       "Read in two charsets: utf-8 (lines 1-2, 6-7), utf-8 double-encoded via cp1257 (lines "
       "3-5)",
       lines({kUtf8[0], kUtf8[1],
              "Pie\xC5\xA1\xC5\xA5"
              "any",
              "Pri\xC5\xA1tina", "Pordenon\xC4\x97", kUtf8[2], kUtf8[3]})},
      // A line at a run's edge that both pages read as text ("\u017d_inynas",
      // cp771's "\u010c_inynas") stays in its run where its words tell.
      {"cp771 with a cp1257 tail whose last line reads in both",
       lines({"Vokie\xDFi\xF9 \xDEin\xF9 valstija", "Vokie\xDFi\xF9 kalba", k1257[0], k1257[1],
              "\xDE_inynas"}),
       "cp771+cp1257", "Read in two charsets: cp771 (lines 1-2), cp1257 (lines 3-5)",
       lines({"Vokie\xC4\x8Di\xC5\xB3 \xC4\x8Cin\xC5\xB3 valstija", "Vokie\xC4\x8Di\xC5\xB3 kalba",
              kUtf8[0], kUtf8[1], "\xC5\xBD_inynas"})},
      {"cp1257 whose first line reads in both, with a cp771 tail",
       lines({"\xDE"
              "aidimas baigtas",
              k1257[0], k1257[1], "Vokie\xDFi\xF9 \xDEin\xF9 valstija", "Vokie\xDFi\xF9 kalba"}),
       "cp1257+cp771", "Read in two charsets: cp1257 (lines 1-3), cp771 (lines 4-5)",
       lines({"\xC5\xBD"
              "aidimas baigtas",
              kUtf8[0], kUtf8[1], "Vokie\xC4\x8Di\xC5\xB3 \xC4\x8Cin\xC5\xB3 valstija",
              "Vokie\xC4\x8Di\xC5\xB3 kalba"})},
      // Such a line after a run in the other page: its words start a run of
      // its own page there.
      {"cp1257 with a cp771 run, its last line in cp1257 after it",
       lines({k1257[0], k1257[1], "Vokie\xDFi\xF9 \xDEin\xF9 valstija", "Vokie\xDFi\xF9 kalba",
              "\xDE_inynas"}),
       "cp1257+cp771", "Read in two charsets: cp1257 (lines 1-2, 5), cp771 (lines 3-4)",
       lines({kUtf8[0], kUtf8[1], "Vokie\xC4\x8Di\xC5\xB3 \xC4\x8Cin\xC5\xB3 valstija",
              "Vokie\xC4\x8Di\xC5\xB3 kalba", "\xC5\xBD_inynas"})},
      {"cp1257 with a cp771 run, two cp1257 lines after it that read in both",
       lines({k1257[0], "Vokie\xDFi\xF9 \xDEin\xF9 valstija", "Vokie\xDFi\xF9 kalba",
              "\xDE"
              "aidimo dydis: didelis",
              "\xDE"
              "aidimo dydis: vidutinis",
              k1257[1]}),
       "cp1257+cp771", "Read in two charsets: cp1257 (lines 1, 4-6), cp771 (lines 2-3)",
       lines({kUtf8[0], "Vokie\xC4\x8Di\xC5\xB3 \xC4\x8Cin\xC5\xB3 valstija",
              "Vokie\xC4\x8Di\xC5\xB3 kalba",
              "\xC5\xBD"
              "aidimo dydis: didelis",
              "\xC5\xBD"
              "aidimo dydis: vidutinis",
              kUtf8[1]})},
      {"a cp771 run whose last line reads in both pages, cp1257 by its words",
       lines({"\xFC"
              "emutin\xF3 Austrija",
              "Nitros kra\xF7tas",
              "\xDE"
              "emutinio Naugardo sritis",
              k1257[0], k1257[1]}),
       "cp771+cp1257", "Read in two charsets: cp771 (lines 1-2), cp1257 (lines 3-5)",
       lines({"\xC5\xBD"
              "emutin\xC4\x97 Austrija",
              "Nitros kra\xC5\xA1tas",
              "\xC5\xBD"
              "emutinio Naugardo sritis",
              kUtf8[0], kUtf8[1]})},
      // One charset, a foreign name in it: the detection's answer stands.
      {"cp1257 with foreign names",
       lines({k1257[0], k1257[1], "M\xFCller ir Caf\xE9, \xD0iauliai.", k1257[3]}), "cp1257", "",
       lines({kUtf8[0], kUtf8[1], "M\xC3\xBCller ir Caf\xC3\xA9, \xC5\xA0iauliai.", kUtf8[3]})},
      // "NS\u0160" (a UPS) is cp775's "NS\u0105" however many lines repeat it.
      {"cp1257 with a one-letter word on three lines",
       lines({k1257[0], k1257[1], "msgstr[0] \"NS\xD0\"", "msgstr[1] \"NS\xD0\"",
              "msgstr[2] \"NS\xD0\"", k1257[3], k1257[4]}),
       "cp1257", "",
       lines({kUtf8[0], kUtf8[1], "msgstr[0] \"NS\xC5\xA0\"", "msgstr[1] \"NS\xC5\xA0\"",
              "msgstr[2] \"NS\xC5\xA0\"", kUtf8[3], kUtf8[4]})},
      {"cp1257 with a Spanish name", lines({k1257[0], k1257[1], "Arag\xF3n", k1257[3]}), "cp1257",
       "", lines({kUtf8[0], kUtf8[1], "Arag\xC3\xB3n", kUtf8[3]})},
      // One charset: a right quote or an ellipsis another page reads as a
      // lone letter splits no run (issue 26); the alphabet's capitals inside
      // a word made the refusal stick.
      {"cp1257 with right quotes",
       lines({"a\xE0"
              "bc\xE8"
              "e\xE6\xEB"
              "fgh A\xC0"
              "BC\xC8"
              "E\xC6\xCB"
              "FGH",
              "Moon (Moon kodas, Moon ra\xF0tas, Moon tipografija)", "N\x92Ko",
              "Ol Chiki (Ol Cemet\x92, Ol, Santali)", "Senov\xEBs Vengr\xF8 (Vengr\xF8 Runos)"}),
       "cp1257", "",
       lines({"a\xC4\x85"
              "bc\xC4\x8D"
              "e\xC4\x99\xC4\x97"
              "fgh A\xC4\x84"
              "BC\xC4\x8C"
              "E\xC4\x98\xC4\x96"
              "FGH",
              "Moon (Moon kodas, Moon ra\xC5\xA1tas, Moon tipografija)", "N\xE2\x80\x99Ko",
              "Ol Chiki (Ol Cemet\xE2\x80\x99, Ol, Santali)",
              "Senov\xC4\x97s Vengr\xC5\xB3 (Vengr\xC5\xB3 Runos)"})},
      // Refusals: never a guess.
      // A cp771 line in cp1257 text reads "specifin\u00f3": garbage, not a name.
      {"a cp771 line of one letter in cp1257",
       lines({k1257[0], k1257[1], "RFS specifin\xF3 klaida", k1257[3], k1257[4]}), "unknown", "",
       ""},
      {"a cp771 run whose last line reads in both pages, a name its words cannot tell",
       lines({"\xFC"
              "emutin\xF3 Austrija",
              "Nitros kra\xF7tas",
              "\xDE"
              "ado Respublika",
              k1257[0], k1257[1]}),
       "unknown", "", ""},
      {"a run too short to tell", lines({kUtf8[0], kUtf8[1], "Taip, \xFE.", kUtf8[3]}), "unknown",
       "", ""},
      {"three charsets", lines({k1257[0], k1257[1], kUtf8[2], kUtf8[3], k775[4]}), "unknown", "",
       ""},
  };
  for (const MixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TextDetection d = detect_file(c.text);
    EXPECT_EQ(detection_label(d), c.label);
    if (c.label == "unknown") {
      EXPECT_FALSE(d.convertible());
      EXPECT_TRUE(d.mixture.refused);
      EXPECT_FALSE(d.mixture.reason.empty());
      continue;
    }
    EXPECT_EQ(d.mixed() ? mixture_message(d.mixture) : "", c.message);
    EXPECT_EQ(read_in(c.text, d), c.utf8);
  }
}

// Past the lines the detection scores, the scan reads on only where the
// detection's counts show a second charset, or when it has found one.
TEST(Mixture, LongTextsAreReadOnWhereTheCountsShowASecondCharset) {
  const std::string long1257 = many(k1257, 1000);
  const std::string long_utf8 = many(kUtf8, 1000);
  const MixedCase cases[] = {
      {"a UTF-8 line at the end", long1257 + lines({kUtf8[1]}), "cp1257+utf-8",
       "Read in two charsets: cp1257 (lines 1-5000), utf-8 (line 5001)",
       long_utf8 + lines({kUtf8[1]})},
      {"a cp775 line at the end", long1257 + lines({k775[1]}), "cp1257+cp775",
       "Read in two charsets: cp1257 (lines 1-5000), cp775 (line 5001)",
       long_utf8 + lines({kUtf8[1]})},
      {"a UTF-8 line near the start", lines({k1257[0], kUtf8[1]}) + long1257, "cp1257+utf-8",
       "Read in two charsets: cp1257 (lines 1, 3-5002), utf-8 (line 2)",
       lines({kUtf8[0], kUtf8[1]}) + long_utf8},
  };
  for (const MixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TextDetection d = detect_file(c.text);
    EXPECT_EQ(detection_label(d), c.label);
    EXPECT_EQ(d.mixed() ? mixture_message(d.mixture) : "", c.message);
    EXPECT_TRUE(read_in(c.text, d) == c.utf8);  // not printed: 200 KB
  }
}

TEST(Mixture, OneCharsetFilesAreNotLookedAtLineByLine) {
  for (const auto* set : {k1257, k775, kUtf8}) {
    const std::string text = lines({set[0], set[1], set[2], set[3], set[4]});
    EXPECT_FALSE(detect_text(bytes_of(text)).mixture_suspect);
    EXPECT_FALSE(scan_mixture(bytes_of(text)).found);
  }
}

TEST(Mixture, TheScanIsTheSameHoweverTheTextIsSplit) {
  // Lines of a few hundred bytes, their letters in many 64-byte blocks and
  // some blocks holding many, read as the scan finds lines a block at a
  // time; and a line past the longest the scan reads, which leaves the
  // text to the detection however it arrives.
  const auto joined = [](const std::string_view* set) {
    std::string line;
    for (int i = 0; i < 3; ++i) {
      for (const int k : {0, 1, 3, 4}) {
        line += std::string(set[k]) + " ";
      }
    }
    return line;
  };
  const std::string letters(100, '\xE0');  // "ą" a hundred times over
  const struct {
    const char* name;
    std::string text;
    std::string message;  // "" when nothing is found
  } cases[] = {
      {"short lines", lines({k1257[0], kUtf8[1], k1257[2], k1257[3], k1257[4]}, "\r\n"),
       "Read in two charsets: cp1257 (lines 1, 3-5), utf-8 (line 2)"},
      {"long lines", lines({joined(k1257), letters + joined(k1257), joined(kUtf8), joined(k1257)}),
       "Read in two charsets: cp1257 (lines 1-2, 4), utf-8 (line 3)"},
      {"a line too long", lines({k1257[0], kUtf8[1], std::string(70000, '\xE0'), k1257[2]}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Mixture whole = scan_mixture(bytes_of(c.text));
    EXPECT_TRUE(whole.scanned);
    EXPECT_EQ(whole.found ? mixture_message(whole) : "", c.message);
    for (std::size_t piece : {1, 3, 17, 64, 65, 1000}) {
      MixtureScan s;
      for (std::size_t at = 0; at < c.text.size(); at += piece) {
        s.feed(bytes_of(std::string_view(c.text).substr(at, piece)));
      }
      const Mixture m = s.finish();
      EXPECT_EQ(m.found, whole.found) << piece;
      EXPECT_EQ(m.runs, whole.runs) << piece;
    }
  }
}

TEST(Mixture, MixturesCanBeRefused) {
  const std::string text = lines({k1257[0], kUtf8[1], k1257[2], k1257[3], k1257[4]});
  TextDetection d = detect_text(bytes_of(text));
  ASSERT_TRUE(d.mixture_suspect);
  settle_mixture(d, scan_mixture(bytes_of(text)), false);
  EXPECT_FALSE(d.convertible());
  EXPECT_NE(d.mixture.reason.find("cp1257+utf-8"), std::string::npos);
}

// English lines of a cp1257 catalogue ending in "…", which cp770 reads as
// "ą" ("Export…", "Exportą"), between Lithuanian ones: the sign and the
// letter are alike, so nothing tells the lines' charset, and the file is
// refused rather than converted in two charsets.
TEST(Mixture, RunsThatDifferOnlyInASignAreRefused) {
  std::ifstream f(std::filesystem::path(VARNOK_DETECT_FILES) / "cp1257.pieces-ellipses.txt",
                  std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(f), {}};
  ASSERT_FALSE(text.empty());
  const TextDetection d = detect_file(text);
  EXPECT_FALSE(d.convertible());
  EXPECT_FALSE(d.mixed());
  EXPECT_EQ(d.mixture.reason,
            "the lines in cp770 differ from cp1257 only in a sign that cp770 "
            "reads as a letter");
}

std::string reversed_lines(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    parts.push_back(text.substr(at, end - at + 1));
    at = end + 1;
  }
  std::string out;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    out += *part;
  }
  return out;
}

// Lists of names in cp1257 and cp771 (and cp775), whose letters cp1257 reads as other
// languages' ("Socialistin\u00f3" for "Socialistin\u0117") or as other
// Lithuanian ones ("\u017dado" for "\u010cado"). Foreign names read so too,
// and a line at a run's edge could be either part's: refused, never
// converted with such lines left as one charset reads them.
TEST(Mixture, RunsThatCannotBeToldFromForeignNamesOrTheirEdgesAreRefused) {
  const struct {
    const char* file;
    bool reversed;
    const char* reason;
  } cases[] = {
      {"cp1257+cp771.foreign-letters.txt", false,
       "the lines in cp771 read nearly as well in cp1257"},
      {"cp771+cp1257.line-1-in-either.txt", false,
       "line 1 reads as text in two charsets, before lines in one of them"},
      {"cp771+cp1257.line-1-in-either.txt", true,
       "line 27 reads as text in two charsets, after lines in one of them"},
      // One cp1257 line in a cp771 list ("Nana-Mamber\u0117"), which the
      // detection's cp773 reads with a foreign letter: too short to tell.
      {"cp771+cp1257.one-letter-line.txt", false, "too few letters in cp1257 to tell the charset"},
      // A catalogue of place names in cp1257, whose few accented names cp771
      // reads as Lithuanian ("Argost\u00f3lion", "Argost\u0117lion"): no
      // second file, though each of its parts reads plainly in its page.
      {"cp1257.place-names.txt", false,
       "too few Lithuanian letters in either charset to tell them apart"},
      // "Senka NS\u0160" between cp1257 lines, which cp775 reads as "NS\u0105".
      {"cp775+cp1257.short-run-between.txt", false,
       "the run from line 7 holds too few Lithuanian letters to tell its charset by"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream f(std::filesystem::path(VARNOK_MIXTURE_FILES) / c.file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(f), {}};
    ASSERT_FALSE(text.empty());
    if (c.reversed) {
      text = reversed_lines(text);
    }
    const TextDetection d = detect_file(text);
    EXPECT_FALSE(d.convertible()) << detection_label(d);
    EXPECT_EQ(d.mixture.reason, c.reason);
  }
}

TEST(Mixture, OneByteOrderMarkWhateverTheRuns) {
  const std::string text = lines({k1257[0], kUtf8[1], kUtf8[2]});
  const TextDetection d = detect_file(text);
  ASSERT_TRUE(d.mixed());
  for (const Encoding to : {Encoding::Utf8Bom, Encoding::Utf16Le}) {
    StringSource source(text);
    StringSink sink;
    (void)convert_mixture_stream(source, sink, d.mixture, to);
    const auto back = transcode_text(bytes_of(sink.text), to, Encoding::Utf8);
    EXPECT_EQ(std::string(back.bytes.begin(), back.bytes.end()),
              lines({kUtf8[0], kUtf8[1], kUtf8[2]}))
        << encoding_name(to);
  }
}

// Catalogues in one charset whose odd line, foreign names or a stray pair
// that reads as UTF-8 the scan finds in other charsets: with no evidence
// against the detected page, they convert as they did before the scan.
TEST(Mixture, CataloguesInOneCharsetAreConvertedAsBefore) {
  const std::filesystem::path dir = test::fresh_test_folder("varnok-mixture");
  const struct {
    const char* file;
    Encoding charset;
  } cases[] = {
      {"cp1257.pieces-171.txt", Encoding::Cp1257},           // an odd line between foreign ones
      {"cp770.pieces-153.txt", Encoding::Cp770},             // a few letters read as cp771
      {"iso-8859-10.pieces-135.txt", Encoding::Iso8859_10},  // lines read in three charsets
      // "%.1f×" and "%.0f°", which cp775 and cp1257 read as letters ("%.1fū",
      // "%.0fų"): signs after numbers, on lines of their own.
      {"cp1257.signs-after-numbers.txt", Encoding::Cp1257},
      {"cp770.signs-after-numbers.txt", Encoding::Cp770},
  };
  for (const auto& c : cases) {
    const std::filesystem::path in = std::filesystem::path(VARNOK_DETECT_FILES) / c.file;
    std::ifstream f(in, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(f), {}};
    ASSERT_FALSE(text.empty()) << c.file;
    const auto out = dir / "out.txt";
    const auto r = convert_file_whole_text(in, out, std::nullopt, Encoding::Utf8, false);
    ASSERT_TRUE(r.ok()) << c.file << ": " << r.text_detection.mixture.reason;
    EXPECT_EQ(r.input_encoding, c.charset) << c.file;
    EXPECT_FALSE(r.text_detection.mixed()) << c.file;
    EXPECT_FALSE(r.text_detection.mixture.refused) << c.file;
    std::ifstream o(out, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(o), {}};
    const auto expected = transcode_text(bytes_of(text), c.charset, Encoding::Utf8, {});
    EXPECT_EQ(written, std::string(expected.bytes.begin(), expected.bytes.end())) << c.file;
  }
  std::filesystem::remove_all(dir);
}

// The look at a suspect file runs beside the first pass's detection on the
// chunks it reads (small ones here, each file taking a large file's route),
// and is taken where it is the look the finished detection asks for: a file
// in one charset is then read once, a mixture once more to convert it run
// by run. Otherwise (the guess was not a code page, or the look had to read
// past the lines it was let read) the file is read again for the look.
// Either way the answer and the output are those of the whole text.
TEST(Mixture, FilesAreLookedAtWhileTheyAreConverted) {
  const std::filesystem::path dir = test::fresh_test_folder("varnok-mixture");
  const std::string long1257 = many(k1257, 1000);
  std::ifstream f(std::filesystem::path(VARNOK_DETECT_FILES) / "cp1257.pieces-171.txt",
                  std::ios::binary);
  const std::string catalogue{std::istreambuf_iterator<char>(f), {}};
  std::string long_catalogue;
  while (long_catalogue.size() < 400'000) {
    long_catalogue += catalogue;
  }
  const struct {
    const char* name;
    std::string text;
    std::size_t chunk;    // 0: as a file of this size goes
    std::uint64_t reads;  // of the whole file
    Encoding to = Encoding::Utf8;
  } cases[] = {
      {"a UTF-8 line near the start", lines({k1257[0], kUtf8[1]}) + long1257, 4099, 2},
      {"one charset, long, a few lines read better elsewhere", long_catalogue, 4099, 1},
      {"one charset, in one chunk", catalogue, 0, 1},
      {"one charset, copied unchanged", long_catalogue, 4099, 2, Encoding::Cp1257},
      {"a UTF-8 line past the first chunk, into the page guessed",
       many(k1257, 40) + lines({kUtf8[1]}) + long1257, 4099, 2, Encoding::Cp1257},
      {"a mixture in one chunk", lines({k1257[0], kUtf8[1], k1257[2], k1257[3]}), 0, 2},
      {"a UTF-8 line after the lines the look may read", long1257 + lines({kUtf8[1]}), 4099, 3},
      {"an ASCII first chunk",
       std::string(5000, 'a') + "\n" + lines({k1257[0], kUtf8[1]}) + long1257, 4099, 3},
      {"UTF-8 with a double-encoded line", many(kUtf8, 10) + lines({kLine2Via1257}), 1000, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TextDetection expected = detect_file(c.text);
    ASSERT_TRUE(expected.mixture_suspect);
    const auto in = dir / "in.txt";
    std::ofstream(in, std::ios::binary) << c.text;
    const auto out = dir / "out.txt";
    detail::WholeTextRouteForTests route{c.chunk};
    detail::set_whole_text_route_for_tests(&route);
    const auto r = convert_file_whole_text(in, out, std::nullopt, c.to, false);
    detail::set_whole_text_route_for_tests(nullptr);
    ASSERT_TRUE(r.ok()) << r.text_detection.mixture.reason;
    EXPECT_EQ(detection_explanation(r.text_detection), detection_explanation(expected));
    EXPECT_EQ(r.text_detection.mixture.runs, expected.mixture.runs);
    EXPECT_EQ(r.text_detection.mixture.first_line_against, expected.mixture.first_line_against);
    std::ifstream o(out, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(o), {}};
    EXPECT_TRUE(written == read_in(c.text, expected, c.to));  // not printed: up to 400 KB
    EXPECT_EQ(route.bytes_read, c.reads * c.text.size());

    // The dry run reads a file of one chunk once too.
    route.bytes_read = 0;
    detail::set_whole_text_route_for_tests(&route);
    const auto plan = plan_file_whole_text(in, std::nullopt, c.to, false);
    detail::set_whole_text_route_for_tests(nullptr);
    EXPECT_EQ(detection_explanation(plan.text_detection), detection_explanation(expected));
    EXPECT_EQ(plan.text_detection.mixture.runs, expected.mixture.runs);
    EXPECT_EQ(plan.whole_text.replaced_letters, r.whole_text.replaced_letters);
    if (c.chunk == 0) {
      EXPECT_EQ(route.bytes_read, c.text.size());
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace varnok
