// The public API as another program sees it: only <varnok/varnok.h>.
#include <gtest/gtest.h>

#include <varnok/varnok.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/test_folder.h"

namespace {

namespace fs = std::filesystem;
namespace v = varnok::api;

// A few lines as people write them, in UTF-8.
const std::string kText =
    "\xc5\xa0iandien gra\xc5\xbe"
    "i diena: \xc4\x85\xc5\xbeuolas \xc5\xbe"
    "aliuoja, \xc4\x8d"
    "ia gyvena \xc5\xbemon\xc4\x97s.\n"
    "Vaikai \xc5\xa1oka prie up\xc4\x97s, o senelis \xc5\xbei\xc5\xabri \xc4\xaf "
    "\xc5\xbevaig\xc5\xbe"
    "des ir d\xc5\xb3mus.\n";

// Options left unset here, among them repair and mixtures, keep the library's defaults; a test
// that needs another value changes it on the returned object.
v::Options from_to(std::string from, std::string to, bool strict = false) {
  v::Options o;
  o.from = std::move(from);
  o.to = std::move(to);
  o.strict = strict;
  return o;
}

// A failed conversion is recorded with the library's message, but the test goes on with whatever
// out holds: ASSERT needs a function returning void. One bad setup can therefore bring further
// mismatches after it.
std::string convert_ok(const std::string& input, const v::Options& options) {
  std::string out;
  const v::Report r = v::convert(input, out, options);
  EXPECT_TRUE(r.ok()) << r.message;
  return out;
}

TEST(Api, NamesAndTables) {
  EXPECT_EQ(v::canonical_charset("IBM775"), "cp775");
  EXPECT_EQ(v::canonical_charset("UTF8"), "utf-8");
  EXPECT_FALSE(v::canonical_charset("auto"));
  EXPECT_FALSE(v::canonical_charset("koi8-r"));
  const auto names = v::charsets();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "ascii");
  for (const char* name : {"cp770", "cp774", "iso-8859-10", "utf-16le"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }

  const auto cp775 = v::code_page_table("cp775");
  ASSERT_TRUE(cp775);
  EXPECT_EQ((*cp775)[0xB5], U'\u0104');
  EXPECT_EQ((*cp775)['A'], U'A');
  // ASCII defines bytes 0 to 0x7F; the table still has an entry for 0x80 and marks it undefined.
  // UTF-8 has no table, since one byte need not make a character.
  EXPECT_EQ((*v::code_page_table("ascii"))[0x80], v::kUndefinedByte);
  EXPECT_FALSE(v::code_page_table("utf-8"));
}

// Text written in each charset is detected as that charset (or one that
// reads it the same), and decoding it with "auto" gives the text back.
TEST(Api, DetectsAndDecodesEachCharset) {
  for (const char* charset : {"utf-8", "cp770", "cp771", "cp772", "cp773", "cp774", "cp775",
                              "cp1257", "iso-8859-4", "utf-16le"}) {
    SCOPED_TRACE(charset);
    // Strict, so a charset that lacks one of the letters fails here; with "?" in the bytes the
    // text could not come back whole below.
    const std::string bytes = convert_ok(kText, from_to("utf-8", charset, true));
    const v::Detection d = v::detect(bytes);
    ASSERT_TRUE(d.is_text()) << d.label;
    EXPECT_EQ(convert_ok(bytes, from_to(d.charset, "utf-8", true)), kText);
    EXPECT_EQ(convert_ok(bytes, from_to("auto", "utf-8")), kText);
    EXPECT_FALSE(d.explanation.empty());
  }
}

TEST(Api, DetectionFacts) {
  // The length is given because the literal holds zero bytes: taken as a C string it would end
  // after four.
  const v::Detection binary = v::detect(std::string("PK\x03\x04\0\0\0\0\x14\0", 10));
  EXPECT_TRUE(binary.binary);
  EXPECT_FALSE(binary.is_text());
  EXPECT_EQ(binary.label, "binary");

  // UTF-8 read as Windows-1257 and saved again (no "\xc5\xa1": its second
  // byte is undefined there).
  const std::string once =
      "\xc4\x85\xc5\xbeuolas \xc5\xbe"
      "aliuoja, \xc4\x8dia gyvena \xc5\xbemon\xc4\x97s, \xc5\xabkis prie up\xc4\x97s.\n";
  // Each byte of once becomes a character of its own: ą is C4 85, which cp1257 reads as Ä and an
  // ellipsis, and these are written as C3 84 and E2 80 A6.
  const std::string twice = convert_ok(once, from_to("cp1257", "utf-8"));
  const v::Detection d = v::detect(twice);
  EXPECT_EQ(d.charset, "utf-8");
  EXPECT_EQ(d.double_encoded, 1);
  EXPECT_EQ(d.double_encoded_via, std::vector<std::string>{"cp1257"});
  std::string out;
  const v::Report r = v::convert(twice, out, from_to("auto", "utf-8"));
  EXPECT_TRUE(r.repaired);
  EXPECT_EQ(out, once);
  // Without repair it is well-formed UTF-8 and copied as it is.
  v::Options keep = from_to("auto", "utf-8");
  keep.repair = false;
  EXPECT_EQ(convert_ok(twice, keep), twice);
}

TEST(Api, LossesAndRefusals) {
  // A Chinese character has no place in cp775: "?" and counted, or refused.
  const std::string text = "a\nb\xe4\xb8\xad\xc4\x85\n";
  // Filled beforehand to show that convert replaces what out held and does not append to it.
  std::string out = "old";
  v::Report r = v::convert(text, out, from_to("utf-8", "cp775"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(out, "a\nb?\xd0\n");
  EXPECT_EQ(r.unrepresentable, 1);
  // Both count from 1: "a" is the first line, and on the second the Chinese character follows "b",
  // so it stands at column 2.
  EXPECT_EQ(r.first_unrepresentable.line, 2);
  EXPECT_EQ(r.first_unrepresentable.column, 2);

  // Strict turns the same loss into a refusal, and out is emptied: neither the earlier result nor
  // a converted part is left in it.
  r = v::convert(text, out, from_to("utf-8", "cp775", true));
  EXPECT_EQ(r.status, v::Status::Refused);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(r.message, "Characters not representable in cp775: 1 (first at line 2, column 2)");

  // Strict covers bad input as well as missing letters: FF cannot occur in UTF-8.
  r = v::convert("a\xff", out, from_to("utf-8", "cp1257", true));
  EXPECT_EQ(r.status, v::Status::Refused);
  EXPECT_EQ(r.message, "Invalid UTF-8 bytes: 1 (first at line 1, column 2)");

  r = v::convert("abc", out, from_to("koi8-r", "utf-8"));
  EXPECT_EQ(r.status, v::Status::UnknownCharset);
  EXPECT_EQ(r.message, "Unknown input charset \"koi8-r\"");
  r = v::convert("abc", out, from_to("utf-8", "auto"));
  EXPECT_EQ(r.status, v::Status::UnknownCharset);

  r = v::convert(std::string("\0\0\0\0\x01\x02", 6), out, from_to("auto", "utf-8"));
  EXPECT_EQ(r.status, v::Status::NotText);
  EXPECT_EQ(r.message, "The data is binary, not text");
}

// However the input is split, the stream gives the buffer's output.
// Two cp1257 lines around a UTF-8 one: read run by run, as varnok-cli
// reads it, or refused when one charset per text is asked for.
TEST(Api, TextInTwoCharsets) {
  // Some literals are broken after an escape because \x takes in all the hex digits that follow:
  // without the break, the e of "eima" would join F0.
  const std::string mixed =
      "\xD0iandien gra\xFEi diena, \xFEmon\xEBs \xF0ypsosi.\n"
      "\xC5\xBDmon\xC4\x97s eina \xC4\xAF darb\xC4\x85 p\xC4\x97s\xC4\x8Diomis.\n"
      "\xC8ia gyvena m\xFBs\xF8 \xF0"
      "eima nuo seno.\n";
  const std::string utf8 =
      "\xC5\xA0iandien gra\xC5\xBEi diena, \xC5\xBEmon\xC4\x97s \xC5\xA1ypsosi.\n"
      "\xC5\xBDmon\xC4\x97s eina \xC4\xAF darb\xC4\x85 p\xC4\x97s\xC4\x8Diomis.\n"
      "\xC4\x8Cia gyvena m\xC5\xABs\xC5\xB3 \xC5\xA1"
      "eima nuo seno.\n";
  const v::Detection d = v::detect(mixed);
  EXPECT_TRUE(d.mixed);
  EXPECT_TRUE(d.is_text());
  EXPECT_EQ(d.label, "cp1257+utf-8");
  ASSERT_EQ(d.runs.size(), 3u);
  EXPECT_EQ(d.runs[1].charset, "utf-8");
  EXPECT_EQ(d.runs[1].first_line, 2u);
  EXPECT_EQ(d.runs[1].last_line, 2u);

  std::string out;
  // from and to stay at their defaults, detection and UTF-8. That strict passes shows that no line
  // was read with a loss.
  const v::Report r = v::convert(mixed, out, {.strict = true});
  EXPECT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(out, utf8);
  EXPECT_EQ(r.from, "cp1257+utf-8");

  // With mixtures off the same bytes do not count as text, and the result of the call before is
  // cleared from out.
  const v::Report refused = v::convert(mixed, out, {.mixtures = false});
  EXPECT_EQ(refused.status, v::Status::NotText);
  EXPECT_NE(refused.message.find("two charsets"), std::string::npos) << refused.message;
  EXPECT_EQ(out, "");
}

// The window's default mode: only the letters change, between its entries.
TEST(Api, LettersOnly) {
  const std::string cp1257 = convert_ok(kText, from_to("utf-8", "cp1257"));
  struct Case {
    const char* name;
    std::string input, from, to;
    std::string output;  // empty: UnknownCharset
    bool copied;
    std::int64_t other;
  };
  // In the dash row the dash becomes "-" and the euro vanishes while the spaces on both sides of
  // it stay, hence two spaces before D0, which is ą in cp775. These two characters make other 2.
  const Case cases[] = {
      {"detected", cp1257, "auto", "utf-8", kText, false, 0},
      {"detected as the output: copied", cp1257, "auto", "windows-1257", cp1257, true, 0},
      {"a dash made plain, the euro dropped", "a \xE2\x80\x93 5 \xE2\x82\xAC \xC4\x85\n", "utf-8",
       "cp775", "a - 5  \xD0\n", false, 2},
      {"no such entry", cp1257, "auto", "auto", "", false, 0},
      {"an exact page is no entry", cp1257, "cp1252", "utf-8", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v::Options o = from_to(c.from, c.to);
    o.letters_only = true;
    std::string out;
    const v::Report r = v::convert(c.input, out, o);
    // An empty output marks a row that must be refused; it leaves before the checks that need a
    // converted text.
    if (c.output.empty()) {
      EXPECT_EQ(r.status, v::Status::UnknownCharset);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(r.copied, c.copied);
    EXPECT_EQ(r.other_characters, c.other);
    EXPECT_EQ(r.detected, c.from == "auto");
  }
}

// The preview makes the window's decisions: what the head reads as, the
// exact code pages, and the marks.
TEST(Api, Preview) {
  // "Siandien" and Russian: of the cp775 entry only cp772 holds both.
  const std::string russian =
      "\xC5\xA0iandien \xD1\x81\xD0\xB5\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xBD\xD1\x8F\n";
  const std::string cp772 = convert_ok(russian, from_to("utf-8", "cp772"));
  v::PreviewOptions o;
  o.to = "cp775";
  v::Preview p = v::preview(cp772, false, o);
  ASSERT_EQ(p.status, v::Status::Ok);
  EXPECT_TRUE(p.detected);
  EXPECT_EQ(p.detection.charset, "cp772");
  EXPECT_EQ(p.text, russian);
  // The entry asked for is cp775, but with no exact page named the preview settles on the page of
  // that entry which holds the text, so nothing is marked.
  EXPECT_EQ(p.to, "cp772");
  EXPECT_TRUE(p.marks.empty());

  // An exact page overrides that choice. cp775 has no Cyrillic, so the seven letters of the second
  // word are marked, while Š has its place.
  o.to_code_page = "cp775";
  p = v::preview(cp772, false, o);
  EXPECT_EQ(p.to, "cp775");
  EXPECT_EQ(p.marks.size(), 7u) << "the Russian letters";

  o.from = "cp775";
  o.to = "utf-8";
  // Has to go when to changes: a page outside its entry is refused, as the last loop shows.
  o.to_code_page.clear();
  // true says the head may end inside a line, so "Tolia", which has no line end, is dropped from
  // the text.
  p = v::preview(cp772 + "Tolia", true, o);
  EXPECT_EQ(p.from, "cp772");
  EXPECT_EQ(p.text, russian) << "a cut last line is left out";
  EXPECT_TRUE(p.cut);

  const std::string mixed =
      "\xD0iandien gra\xFEi diena, \xFEmon\xEBs \xF0ypsosi.\n"
      "\xC5\xBDmon\xC4\x97s eina \xC4\xAF darb\xC4\x85 p\xC4\x97s\xC4\x8Diomis.\n"
      "\xC8ia gyvena m\xFBs\xF8 \xF0"
      "eima nuo seno.\n";
  p = v::preview(mixed, false);
  EXPECT_TRUE(p.detection.mixed);
  EXPECT_EQ(p.detection.mixture_message,
            "Read in two charsets: cp1257 (lines 1, 3), utf-8 (line 2)");

  v::PreviewOptions letters;
  letters.letters_only = true;
  p = v::preview(convert_ok(kText, from_to("utf-8", "cp1257")), false, letters);
  EXPECT_EQ(p.from, "cp1257");
  EXPECT_EQ(p.text, kText);

  EXPECT_TRUE(v::preview("", false).empty);
  EXPECT_TRUE(v::preview(std::string("PK\x03\x04\0\0\0\0", 8), false).not_text);
  // The second pair holds two known names, but cp1257 is not a page of the cp775 entry.
  for (const auto& [to, page] : {std::pair{"nonsense", ""}, std::pair{"cp775", "cp1257"}}) {
    v::PreviewOptions bad;
    bad.to = to;
    bad.to_code_page = page;
    EXPECT_EQ(v::preview(cp772, false, bad).status, v::Status::UnknownCharset) << to;
  }
}

TEST(Api, StreamingEqualsWhole) {
  // Ends in a dash of three bytes and an emoji of four, so that cuts fall inside long characters.
  // The emoji has no place in cp772 and takes two units in UTF-16.
  const std::string input =
      convert_ok(kText + "\xe2\x80\x94\xf0\x9f\x98\x80", from_to("utf-8", "utf-8"));
  for (const char* to : {"cp772", "utf-16be", "utf-8"}) {
    std::string whole;
    const v::Report expected = v::convert(input, whole, from_to("utf-8", to));
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
      // A new one for each cut, since it carries an unfinished character and the counts from one
      // feed to the next.
      v::Converter c("utf-8", to);
      ASSERT_TRUE(c.ok());
      std::string out;
      c.feed(std::string_view(input).substr(0, cut), out);
      c.feed(std::string_view(input).substr(cut), out);
      // The three calls append to the same out; finish comes last because it ends the text, and
      // the report is read after it.
      c.finish(out);
      ASSERT_EQ(out, whole) << to << " cut at " << cut;
      EXPECT_EQ(c.report().unrepresentable, expected.unrepresentable);
    }
  }
  // Detection too, on a text that needs the whole of it to decide.
  const std::string text = convert_ok(kText, from_to("utf-8", "cp774"));
  const v::Detection whole_text = v::detect(text);
  for (std::size_t cut = 0; cut <= text.size(); cut += 7) {
    v::Detector d;
    d.feed(std::string_view(text).substr(0, cut));
    d.feed(std::string_view(text).substr(cut));
    const v::Detection split = d.finish();
    ASSERT_EQ(split.charset, whole_text.charset) << "cut at " << cut;
    EXPECT_EQ(split.explanation, whole_text.explanation);
  }
  // FF FE is the byte order mark of UTF-16LE: it settles the answer before finish, so a caller
  // could stop feeding here.
  v::Detector marked;
  marked.feed(std::string_view("\xff\xfeh\0", 4));
  EXPECT_TRUE(marked.decided());
  EXPECT_EQ(marked.finish().charset, "utf-16le");

  // A stream must know its input charset from the start, so "auto" is turned down; a Detector can
  // find the name first.
  EXPECT_FALSE(v::Converter("auto", "utf-8").ok());
  EXPECT_FALSE(v::Converter("utf-8", "nonsense").ok());
}

// The file tests take dir_, write and read from FolderTest. write hands back the path of the file
// it made, so it can stand inside a convert_file call.
class ApiFile : public varnok::test::FolderTest {
 protected:
  ApiFile() : FolderTest("varnok-api") {}
};

TEST_F(ApiFile, ConvertsDetectingTheInput) {
  const auto in = write("in.txt", convert_ok(kText, from_to("utf-8", "cp773")));
  const v::Report r = v::convert_file(in, dir_ / "out.txt", from_to("auto", "utf-8"));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_TRUE(r.detected);
  EXPECT_EQ(read(dir_ / "out.txt"), kText);
  EXPECT_GT(r.replaced_letters, 0);

  // The letter rules, file and buffer alike.
  v::Options letters = from_to("auto", "utf-8");
  letters.letters_only = true;
  const std::string cp1257 = convert_ok(kText, from_to("utf-8", "cp1257"));
  std::string out;
  const v::Report whole = v::convert(cp1257, out, letters);
  // Both files exist from the first half and are overwritten; the buffer's result is the expected
  // one.
  const v::Report file = v::convert_file(write("in.txt", cp1257), dir_ / "out.txt", letters);
  ASSERT_TRUE(file.ok()) << file.message;
  EXPECT_EQ(read(dir_ / "out.txt"), out);
  EXPECT_EQ(file.from, "cp1257");
  EXPECT_EQ(file.replaced_letters, whole.replaced_letters);
}

// A failure leaves an existing output as it was and says why.
TEST_F(ApiFile, FailuresKeepTheOutput) {
  const auto out = write("out.txt", "keep me");
  const auto text = write("in.txt", "\xe4\xb8\xad\n");
  v::Report r = v::convert_file(text, out, from_to("utf-8", "cp1257", true));
  EXPECT_EQ(r.status, v::Status::Refused);
  EXPECT_EQ(r.unrepresentable, 1);

  r = v::convert_file(write("zip", std::string("PK\x03\x04\0\0\0\0", 8)), out,
                      from_to("auto", "utf-8"));
  EXPECT_EQ(r.status, v::Status::NotText);

  r = v::convert_file(dir_ / "missing.txt", out, from_to("auto", "utf-8"));
  EXPECT_EQ(r.status, v::Status::InputMissing);
  EXPECT_TRUE(r.reason);
  EXPECT_NE(r.message.find("missing.txt"), std::string::npos) << r.message;

  // Not strict, so the Chinese character would not be refused and the missing folder is what
  // fails.
  r = v::convert_file(text, dir_ / "no-such-folder" / "out.txt", from_to("utf-8", "cp775"));
  EXPECT_EQ(r.status, v::Status::OutputUnwritable);

  EXPECT_EQ(read(out), "keep me");
  // in.txt, out.txt and zip: the failed calls left no temporary file behind and did not create the
  // missing folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 3);
}

}  // namespace
