// varnok-cli in its default mode, whole text.
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace varnok::cli {
namespace {

// Two lines in UTF-8; cp775 has neither the en dash nor the euro sign.
const std::string kLossy =
    "\xC5\xBDod\xC5\xBEiai: \xE2\x80\x9E"
    "a\xC4\x8Di\xC5\xAB\xE2\x80\x9C\n"
    "Kaina 10 \xE2\x82\xAC \xE2\x80\x93 pigu\n";

TEST_F(Cli, WholeTextIsTheDefaultAndSaysWhatItCouldNotKeep) {
  const auto in = write("in.txt", kLossy);
  const auto r = run_cli({"convert", "--from", "utf-8", "--to", "cp775", in, path("out.txt")});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out,
            "Conversion completed.\n"
            "Number of replaced letters: 4\n"
            "Characters not representable in cp775: 2 (first at line 2, column 10)\n");
  EXPECT_EQ(read("out.txt"),
            "\xCF"
            "od\xD8iai: \xF7"
            "a\xD1i\xD7\xF2\nKaina 10 EUR - pigu\n");

  // Back to UTF-8 nothing is lost but the two close forms.
  const auto back =
      run_cli({"convert", "--from", "cp775", "--to", "utf-8", path("out.txt"), path("back.txt")});
  EXPECT_EQ(back.out, "Conversion completed.\nNumber of replaced letters: 4\n");
  EXPECT_EQ(read("back.txt"),
            "\xC5\xBDod\xC5\xBEiai: \xE2\x80\x9E"
            "a\xC4\x8Di\xC5\xAB\xE2\x80\x9C\n"
            "Kaina 10 EUR - pigu\n");
}

TEST_F(Cli, InvalidBytesAreReplacedAndReported) {
  const auto r =
      run_cli({"convert", "--from", "utf-8", "--to", "utf-8", "-", "-"}, "abc\xFF\xC4x\nok");
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.out, "abc\xEF\xBF\xBD\xEF\xBF\xBDx\nok");
  EXPECT_EQ(r.err, "Conversion completed.\nInvalid UTF-8 bytes: 2 (first at line 1, column 4)\n");

  const auto ascii = run_cli({"convert", "--from", "ascii", "--to", "cp1257", "-", "-"}, "a\n\xE0");
  EXPECT_EQ(ascii.out, "a\n?");
  EXPECT_EQ(ascii.err,
            "Conversion completed.\nInvalid ascii bytes: 1 (first at line 2, column 1)\n");
}

TEST_F(Cli, StrictRefusesAndWritesNothing) {
  const auto in = write("in.txt", kLossy);
  const auto old = write("out.txt", "old");
  auto r = run_cli({"convert", "--strict", "--from", "utf-8", "--to", "cp775", in, old});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "varnok-cli: Characters not representable in cp775: 2 (first at line 2, column 10)\n"
            "varnok-cli: Not converted (--strict): \"" +
                old + "\" was not written\n");
  EXPECT_EQ(read("out.txt"), "old");

  // Into standard output, from standard input: not a byte written.
  r = run_cli({"convert", "--strict", "--to", "cp775", "-", "-"}, kLossy);
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_EQ(r.out, "");

  // What the output holds goes through.
  r = run_cli({"convert", "--strict", "--from", "utf-8", "--to", "cp1257", in, old});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(read("out.txt").size(), kLossy.size() - 12);

  r = run_cli({"convert", "--strict", "--letters-only", "--to", "cp775", in, old});
  EXPECT_EQ(r.status, kExitUsage);
}

// ASCII holds the Lithuanian letters without their diacritics: that is the
// charset, not a loss, so strict allows it and nothing else.
TEST_F(Cli, StrictIntoAsciiAllowsOnlyTheLettersOwnTransliteration) {
  const std::string letters =
      "\xC4\x85\xC4\x8D\xC4\x99\xC4\x97\xC4\xAF\xC5\xA1\xC5\xB3\xC5\xAB\xC5\xBE \xC4\x84\xC5\xBD";
  auto r = run_cli({"convert", "--strict", "-f", "utf-8", "-t", "ascii", "-", "-"}, letters);
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, "aceeisuuz AZ");
  for (const std::string other : {"\xC3\xBC", "\xE2\x80\x94", "\xD0\xB6"}) {  // u-umlaut, dash, zhe
    r = run_cli({"convert", "--strict", "-f", "utf-8", "-t", "ascii", "-", "-"}, letters + other);
    EXPECT_EQ(r.status, kExitFailed) << other;
    EXPECT_EQ(r.out, "") << other;
  }
}

TEST_F(Cli, ExactCodePagesByName) {
  // 0xA0 is Cyrillic in cp772 and A with macron in cp775; both known to iconv by these names.
  const auto in = write("in.txt", "\xA0");
  auto r = run_cli({"convert", "--from", "cp772", "--to", "utf-8", in, "-"});
  EXPECT_EQ(r.out, "\xD0\xB0");
  r = run_cli({"convert", "--from", "IBM775", "--to", "utf-8", in, "-"});
  EXPECT_EQ(r.out, "\xC4\x80");
  r = run_cli({"convert", "--from", "ISO_8859-10", "--to", "utf-8", in, "-"});
  EXPECT_EQ(r.out, "\xC2\xA0");

  // iconv's spellings: UTF-16 takes its byte order from the mark and
  // writes one; CSASCII is ASCII.
  r = run_cli({"convert", "--from", "CSASCII", "--to", "UTF16", in, "-"});
  EXPECT_EQ(r.out, std::string("\xFF\xFE\xFD\xFF", 4)) << r.err;
  for (const std::string& utf16 :
       {std::string("\xFE\xFF\x01\x61", 4), std::string("\xFF\xFE\x61\x01", 4)}) {
    r = run_cli({"convert", "--from", "UTF-16", "--to", "utf-8", "-", "-"}, utf16);
    EXPECT_EQ(r.out, "\xC5\xA1") << r.err;
  }
  r = run_cli({"convert", "--letters-only", "--from", "csascii", "--to", "utf-8", in, "-"});
  EXPECT_EQ(r.status, kExitOk) << r.err;

  r = run_cli({"convert", "--letters-only", "--from", "utf-16le", "--to", "utf-8", in, "-"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_NE(r.err.find("--letters-only"), std::string::npos);
  r = run_cli({"convert", "--from", "cp775", "--to", "utf-16le", in, "-"});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, std::string("\xFF\xFE\x00\x01", 4));
}

// UTF-16 is written with a byte order mark; only input that has one, and
// holds nothing invalid under strict, is already what was asked for.
TEST_F(Cli, Utf16OutputAlwaysHasAMark) {
  const std::string text("L\0a\0b\0a\0s\0\n\0", 12);
  const std::string marked = "\xFF\xFE" + text;
  struct Case {
    const char* what;
    std::string in;
    std::vector<std::string> options;
    int status;
    std::string out;     // what the output file holds afterwards
    std::string report;  // standard output, then standard error
  };
  const Case cases[] = {
      {"without a mark",
       text,
       {"-t", "utf-16le"},
       kExitOk,
       marked,
       "Autodetected charset: utf-16le\nConversion completed.\n"},
      {"with a mark",
       marked,
       {"-t", "utf-16le"},
       kExitOk,
       marked,
       "Input and output charsets are the same. Copied unchanged.\n"},
      {"odd length",
       text + "x",
       {"-t", "utf-8"},
       kExitOk,
       "Labas\n\xEF\xBF\xBD",
       "Autodetected charset: utf-16le\nConversion completed.\n"
       "Invalid utf-16le bytes: 1 (first at line 2, column 1)\n"},
      {"a lone surrogate, strict",
       marked + std::string("\x00\xDC", 2),
       {"--strict", "-t", "utf-16le"},
       kExitFailed,
       "old",
       "varnok-cli: Invalid utf-16le bytes: 2 (first at line 2, column 1)\n"
       "varnok-cli: Not converted (--strict): \"" +
           path("out.txt") + "\" was not written\n"},
  };
  for (const Case& c : cases) {
    const auto in = write("in.txt", c.in);
    write("out.txt", "old");
    std::vector<std::string> args{"convert"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {in, path("out.txt")});
    const auto r = run_cli(args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(read("out.txt"), c.out) << c.what;
    EXPECT_EQ(r.out + r.err, c.report) << c.what;
  }
}

TEST_F(Cli, CharsetsListsTheTenCodePagesByTheirOwnNames) {
  const auto list = run_cli({"charsets"}).out;
  for (const char* name :
       {"\ncp770\n", "\ncp771 (kbl)\n", "\ncp772\n", "\ncp773\n", "\ncp774\n", "\ncp775 (ibm775",
        "\ncp1257 (windows-1257", "\niso-8859-13 (", "\niso-8859-4 (", "\niso-8859-10 ("}) {
    EXPECT_NE(list.find(name), std::string::npos) << name << list;
  }
  EXPECT_NE(list.find("\nutf-16le (utf16le, utf-16, utf16)\n"), std::string::npos) << list;
  const auto letters = run_cli({"charsets", "--letters-only"}).out;
  EXPECT_NE(letters.find("cp775 (cp772, cp774, ibm775)"), std::string::npos) << letters;
}

TEST_F(Cli, BatchConvertsWholeTextAndNamesLossyFiles) {
  write("in/a.txt", kLossy);
  write("in/b.txt", "\xC4\x85");
  auto r = run_cli({"batch", "--from", "utf-8", "--to", "cp775", path("in"), path("out")});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_NE(r.out.find("a.txt\": Characters not representable in cp775: 2"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("b.txt"), std::string::npos);
  EXPECT_EQ(read("out/b.txt"), "\xD0");

  r = run_cli(
      {"batch", "--strict", "--from", "utf-8", "--to", "cp775", path("in"), path("strict")});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_NE(r.err.find("a.txt\": Characters not representable"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "strict" / "a.txt"));
  EXPECT_EQ(read("strict/b.txt"), "\xD0");

  r = run_cli(
      {"batch", "--letters-only", "--from", "utf-8", "--to", "cp775", path("in"), path("letters")});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(read("letters/a.txt"),
            "\xCF"
            "od\xD8iai: a\xD1i\xD7\nKaina 10  - pigu\n");
}

// A detection that is only a guess decides what a short text becomes, so
// it is said, also without -v; a sure one is not worth a line.
TEST_F(Cli, AGuessThatDecidesAConversionIsSaid) {
  write("in/short.txt", "\xE0\xE8\xE6");  // three letters: little to go by
  write("in/long.txt", "\xD0iandien \xFEmon\xEBs \xE0\xE8\xE6 ra\xF0o lai\xF0kus\n");
  auto r = run_cli({"batch", "--to", "utf-8", path("in"), path("out")});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  // As the tool prints it, with the system's separators.
  const std::string shown = fs::path(path("in/short.txt")).make_preferred().string();
  EXPECT_NE(r.out.find("\"" + shown + "\": converted from "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", a guess (name the charset with --from if the text is wrong)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("long.txt"), std::string::npos) << r.out;

  r = run_cli({"convert", "--to", "utf-8", path("in/short.txt"), path("short.txt")});
  EXPECT_NE(r.out.find("(a guess: name the charset with --from if the text is wrong)\n"),
            std::string::npos)
      << r.out;
  r = run_cli({"convert", "--to", "utf-8", path("in/long.txt"), path("long.txt")});
  EXPECT_EQ(r.out.find("guess"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace varnok::cli
