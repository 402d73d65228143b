/*
 * Runs the tool's convert, detect, batch and charsets commands on small files and compares exit
 * status, standard output, standard error and written files with exact bytes or expected
 * fragments. Most tests are tables: a loop writes the input into the test folder, builds the
 * arguments, calls run_cli and reads the results back. Rows of one table reuse the same file
 * names, so each loop has to restore its input, and where it matters clear the output, before the
 * next run. The last test goes through a shell to the built binary instead, which also covers its
 * real output stream.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cli_fixture.h"

namespace varnok::cli {
namespace {

TEST_F(Cli, LettersOnlyConvertReportsLikeTheWindow) {
  // Ten letters: the count shown is the letters, also where the route
  // counts each twice.
  const std::string cp1257 = "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE\xC0";
  // The same ten letters as above, in the same order, in cp775: 0xD0 here and 0xE0 there are both
  // the small a with ogonek, and the capital comes last as 0xB5 and 0xC0.
  const std::string cp775 = "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xB5";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string expected_out;
  };
  // Without --from a conversion reports the detected charset first, but a copy does not. The
  // cp1257 and ISO 8859-13 pairs count as the same charset because both give the Lithuanian
  // letters the same bytes, which is also why detection names the two together. Plain ASCII has no
  // letters to replace, so its count line is left out.
  const Case cases[] = {
      {{"--from", "cp1257", "--to", "utf-8"},
       cp1257,
       "Conversion completed.\nNumber of replaced letters: 10\n"},
      {{"--from", "CP775", "--to", "utf-8-bom"},
       cp775,
       "Conversion completed.\nNumber of replaced letters: 10\n"},
      {{"--to", "utf8"},
       cp1257,
       "Autodetected charset: Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13\n"
       "Conversion completed.\nNumber of replaced letters: 10\n"},
      {{"--to", "cp1257"}, cp1257, "Input and output charsets are the same. Copied unchanged.\n"},
      {{"--from", "latin7", "--to", "windows-1257"},
       cp1257,
       "Input and output charsets are the same. Copied unchanged.\n"},
      {{"--from", "ascii", "--to", "utf-8"}, "plain", "Conversion completed.\n"},
      // iconv's short options and spellings
      {{"-f", "ISO_8859-13", "-t", "IBM775"},
       cp1257,
       "Conversion completed.\nNumber of replaced letters: 10\n"},
      {{"-f", "CP1257", "-t", "ISO8859-13"},
       cp1257,
       "Input and output charsets are the same. Copied unchanged.\n"},
      // Nothing but errors
      {{"-q", "-t", "utf-8"}, cp1257, ""},
      {{"--from", "cp1257", "--to", "cp775", "--quiet"}, cp1257, ""},
  };
  for (const auto& c : cases) {
    const auto in = write("in.txt", c.input);
    auto args = std::vector<std::string>{"convert", "--letters-only"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(in);
    args.push_back(path("out.txt"));
    // The previous row's output has to go, or the check of a copy below could pass on a file this
    // run never wrote.
    fs::remove(path("out.txt"));
    const auto r = run_cli(args);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, c.expected_out) << testing::PrintToString(c.args);
    // Holds for the quiet rows too: a successful run into a file reports on standard output or not
    // at all.
    EXPECT_EQ(r.err, "");
    // Same charsets: the output is still written, as a copy.
    if (c.expected_out.find("Copied unchanged") != std::string::npos) {
      EXPECT_EQ(read("out.txt"), c.input) << testing::PrintToString(c.args);
    }
  }
}

// Written over its own input, a conversion leaves no original: refused unless
// it keeps everything or --overwrite-input says so, however the name is spelt.
TEST_F(Cli, ConvertOntoItsOwnInput) {
  // Lithuanian letters and quotes in cp1257: letters only drops the quotes
  // into UTF-8; whole text keeps them there, but loses them in ascii.
  const std::string cp1257 = "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE \x84x\x93";
  // The same text in UTF-8: nine two-byte letters, then the quotes 0x84 and 0x93 as the three-byte
  // U+201E and U+201C.
  const std::string utf8 =
      "\xC4\x85\xC4\x8D\xC4\x99\xC4\x97\xC4\xAF\xC5\xA1\xC5\xB3\xC5\xAB"
      "\xC5\xBE \xE2\x80\x9Ex\xE2\x80\x9C";
  struct Case {
    std::vector<std::string> args;
    bool refused;
    // For a refused row this is the original cp1257 text, which shows that the refusal came before
    // anything was written.
    std::string after;  // the file afterwards
  };
  // The refusal depends on loss, not on the shared name alone: the same -f cp1257 passes into
  // UTF-8, where the quotes survive, and is refused into ascii, where they become plain ones.
  const Case cases[] = {
      {{"--letters-only", "--to", "utf-8"}, true, cp1257},
      {{"--letters-only", "--to", "utf-8", "--overwrite-input"},
       false,
       "\xC4\x85\xC4\x8D\xC4\x99\xC4\x97\xC4\xAF\xC5\xA1\xC5\xB3\xC5\xAB\xC5\xBE x"},
      {{"--letters-only", "--to", "cp1257"}, false, cp1257},  // a copy
      {{"-f", "cp1257", "--to", "utf-8"}, false, utf8},       // whole text, lossless
      {{"-f", "cp1257", "--to", "ascii"}, true, cp1257},
      {{"-f", "cp1257", "--to", "ascii", "--overwrite-input"}, false, "aceeisuuz \"x\""},
  };
  for (const auto& c : cases) {
    // Written anew for each row, since the rows that are not refused replace it.
    const auto in = write("a.txt", cp1257);
    // The folder must exist for sub/../a.txt to resolve on POSIX systems. That spelling differs
    // from the input's as text but leads to the same file.
    fs::create_directories(dir_ / "sub");
    auto args = std::vector<std::string>{"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(in);
    args.push_back(path("sub/../a.txt"));
    const auto r = run_cli(args);
    EXPECT_EQ(r.status, c.refused ? kExitFailed : kExitOk) << testing::PrintToString(c.args);
    EXPECT_EQ(read("a.txt"), c.after) << testing::PrintToString(c.args);
    // The message must give both the reason and the option that lifts the refusal.
    if (c.refused) {
      EXPECT_NE(r.err.find("is the input file itself"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("--overwrite-input"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }

  // A hard link is the same file under another name.
  const auto in = write("b.txt", cp1257);
  // Some file systems have no hard links; the error code lets the test skip this part there
  // instead of throwing.
  std::error_code ec;
  fs::create_hard_link(in, dir_ / "b-link.txt", ec);
  if (!ec) {
    // Neither name can be turned into the other by tidying the path, so only the identity of the
    // file can reveal the clash. The 2 characters lost are the two quotes; the nine letters that
    // become plain ones are not in that number.
    const auto r = run_cli({"convert", "-f", "cp1257", "--to", "ascii", in, path("b-link.txt")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("would lose 2 characters"), std::string::npos) << r.err;
    EXPECT_EQ(read("b.txt"), cp1257);
  }
}

// Letters only, a conversion that changed or dropped other characters
// says how many, and that whole text keeps them; one that did not, nothing.
TEST_F(Cli, LettersOnlySaysWhatElseItChangedOrDropped) {
  const std::string note = " (varnok-cli without --letters-only keeps them)\n";
  // "A" with ogonek, then quotes, a dash and a Cyrillic letter in UTF-8.
  const auto rich =
      write("in/rich.txt", "\xC4\x84 \xE2\x80\x9Ex\xE2\x80\x9C \xE2\x80\x93 \xD0\xB6");
  // Its one letter is counted as replaced and the rest is ASCII, so the line about other
  // characters must not appear for it.
  write("in/plain.txt", "\xC4\x84 plain\n");
  auto r = run_cli(
      {"convert", "--letters-only", "--from", "utf-8", "--to", "cp1257", rich, path("out.txt")});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  // The 4 are the two quotes, the dash and the Cyrillic letter. The capital with ogonek is counted
  // apart, as the one replaced letter; the x and the spaces stay as they are.
  EXPECT_EQ(r.out,
            "Conversion completed.\nNumber of replaced letters: 1\n"
            "Other characters changed or dropped: 4" +
                note);
  r = run_cli({"convert", "--letters-only", "--from", "utf-8", "--to", "cp1257",
               path("in/plain.txt"), path("out.txt")});
  EXPECT_EQ(r.out, "Conversion completed.\nNumber of replaced letters: 1\n");
  // Detected, and into standard output (the report on standard error).
  r = run_cli({"convert", "--letters-only", "--to", "cp1257", rich, "-"});
  EXPECT_NE(r.err.find("Other characters changed or dropped: 4" + note), std::string::npos)
      << r.err;
  // A batch adds those of the files written.
  r = run_cli(
      {"batch", "--letters-only", "--from", "utf-8", "--to", "cp1257", path("in"), path("out")});
  // Two files, with 4 other characters from rich.txt and 0 from plain.txt. The comparison is
  // exact, so a batch prints no count of replaced letters here.
  EXPECT_EQ(r.out,
            "Conversion completed.\nNumber of converted files: 2\n"
            "Other characters changed or dropped: 4" +
                note);
}

TEST_F(Cli, LettersOnlyStandardStreams) {
  // Result lines go to standard error when the output is standard output.
  auto r = run_cli({"convert", "--letters-only", "--to", "utf-8", "-", "-"}, "\xC0\xFEuolas");
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.out, "\xC4\x84\xC5\xBEuolas");
  EXPECT_NE(r.err.find("Autodetected charset: Windows-1257"), std::string::npos);

  // With ascii as the target the letters fall back to their base letters: A with ogonek gives A, z
  // with caron gives z.
  r = run_cli({"convert", "--letters-only", "--from", "utf-8", "--to", "ascii", "-", path("o.txt")},
              "\xC4\x84\xC5\xBEuolas");
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(read("o.txt"), "Azuolas");

  // The input already starts with a byte order mark, so the output must hold exactly one, not a
  // second in front of it.
  const auto in = write("in.txt", "\xEF\xBB\xBF\xC4\x85");
  r = run_cli({"convert", "--letters-only", "--to", "utf-8-bom", in, "-"});
  EXPECT_EQ(r.out, "\xEF\xBB\xBF\xC4\x85");
  EXPECT_EQ(r.err, "Input and output charsets are the same. Copied unchanged.\n");
}

TEST_F(Cli, FailuresAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_part;
  };
  const auto good = write("good.txt", "abc");
  // A folder given as input fails at reading, not at opening, hence the different message. The
  // first word that is not an option is taken as the command, so foo is reported even with convert
  // after it. One missing file makes the whole detect fail, although the other is good.
  const Case cases[] = {
      {{"convert", "--to", "utf-8", path("missing.txt"), path("o.txt")},
       kExitFailed,
       "Unable to open input file"},
      {{"convert", "--to", "utf-8", dir_.string(), path("o.txt")},
       kExitFailed,
       "Unable to read input file"},
      {{"convert", "--from", "cp1257", "--to", "utf-8", good, path("none/o.txt")},
       kExitFailed,
       "Unable to write output file"},
      {{"convert", "--to", "klingon", good, path("o.txt")}, kExitUsage, "unknown charset"},
      {{"convert", "--to", "auto", good, path("o.txt")}, kExitUsage, "unknown charset"},
      {{"convert", "--to", "utf-8", good}, kExitUsage, "OUTPUT"},
      {{"convert", "-q", "--to", "utf-8", good}, kExitUsage, "OUTPUT"},
      {{"detect"}, kExitUsage, "FILE"},
      {{}, kExitUsage, "missing command"},
      {{"foo"}, kExitUsage, "unknown command: foo"},
      {{"-q", "foo", "convert"}, kExitUsage, "unknown command: foo"},
      {{"--bogus", "convert"}, kExitUsage, "unknown option: --bogus"},
      {{"convert", "--bogus", "-t", "utf-8", good, path("o.txt")}, kExitUsage, "--bogus"},
      {{"charsets", "extra"}, kExitUsage, "extra"},
      {{"detect", path("missing.txt"), good}, kExitFailed, "missing.txt"},
  };
  for (const auto& c : cases) {
    const auto r = run_cli(c.args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    // Every message names the tool first, as the runtime errors do.
    EXPECT_TRUE(r.err.starts_with("varnok-cli: ")) << r.err;
    // Only usage errors are held to an empty standard output; the rows that fail at run time are
    // not checked for it.
    if (c.status == kExitUsage) {
      EXPECT_EQ(r.out, "") << testing::PrintToString(c.args);
    }
  }
}

TEST_F(Cli, DetectListsCharsetAndScores) {
  const auto a = write("a.txt", "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE");
  const auto b = write("b.txt", "plain");
  const auto c = write("c.txt", "\xF0iandien \xFEmon\xEBs");
  // Given as c, then b: the lines must follow the order of the arguments, not of the names.
  auto r = run_cli({"detect", c, b});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.out, "cp1257\tsure\t" + c + "\nascii\tsure\t" + b + "\n");
  // With --letters-only the line has no sure or likely column. All nine bytes are Lithuanian
  // letters in cp1257, hence 9; in ISO 8859-4 only 0xE8 and 0xFE are, hence 2.
  r = run_cli({"detect", "--letters-only", "--scores", a});
  EXPECT_EQ(r.out, "cp1257\t" + a +
                       "\tascii=0 cp775=0 cp770=0 cp771=3 cp1257=9 iso-8859-4=2 utf-8-bom=0 "
                       "utf-8=0\n");

  // One UTF-8 letter in quotes: the counts say cp770, well-formed UTF-8
  // decides; the counts are still shown.
  const auto u = write("u.txt", "\xE2\x80\x9E\xC4\x85\xE2\x80\x9C");
  // The lone 0xE0 after the mark is not valid UTF-8 and every count is 0, so the mark alone
  // decides.
  const auto bom = write("bom.txt", "\xEF\xBB\xBF\xE0");
  r = run_cli({"detect", "--letters-only", "--scores", u, bom});
  EXPECT_EQ(r.out, "utf-8\t" + u +
                       "\tascii=0 cp775=0 cp770=4 cp771=0 cp1257=0 iso-8859-4=0 utf-8-bom=0 "
                       "utf-8=1\tdecided by well-formed UTF-8\n"
                       "utf-8-bom\t" +
                       bom +
                       "\tascii=0 cp775=0 cp770=0 cp771=0 cp1257=0 iso-8859-4=0 utf-8-bom=0 "
                       "utf-8=0\tdecided by the byte order mark\n");
}

// --scores adds the letter counts; the verdict stays the whole-text one,
// also where the counts alone would name another charset.
TEST_F(Cli, ScoresKeepTheVerdict) {
  // The last two strings contain NUL bytes, so their lengths are given; without them each would
  // end at its first NUL.
  const std::string files[] = {
      write("capitals.txt", "\xC0\xDEUOLAS \xD0LAMA\n"),
      write("letters.txt", "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE\n"),
      write("utf16.txt", std::string("\x04\x01\x7D\x01u\0o\0l\0a\0s\0", 14)),
      write("zeros.txt", std::string("Labas\0vakaras\xE0", 15)),
  };
  for (const std::string& f : files) {
    const auto plain = run_cli({"detect", f});
    const auto scored = run_cli({"detect", "--scores", f});
    const auto letters = run_cli({"detect", "--letters-only", "--scores", f});
    ASSERT_EQ(plain.status, kExitOk) << f;
    // Takes the counts from the letters-only run, starting at the tab before ascii=, so that the
    // numbers need not be written out here.
    const std::string counts = letters.out.substr(letters.out.find("\tascii="));
    // The expected line is the plain verdict without its newline, then the counts. The search
    // starts at 1 to pass the leading tab and stops at the next tab or newline, which cuts off a
    // "decided by" remark, as that belongs to the letters-only verdict.
    EXPECT_EQ(scored.out, plain.out.substr(0, plain.out.size() - 1) +
                              counts.substr(0, counts.find_first_of("\t\n", 1)) + "\n")
        << f;
  }
}

TEST_F(Cli, HelpVersionAndCharsets) {
  EXPECT_EQ(run_cli({"--version"}).out, "2.0\n");
  const auto help = run_cli({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_NE(help.out.find("convert"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status: 0 done; 1 a conversion, read or write failed; 2 a usage"),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("Between two single-byte charsets every other byte stays"),
            std::string::npos);
  EXPECT_NE(help.out.find("-q,--quiet"), std::string::npos);
  EXPECT_NE(run_cli({"convert", "--help"}).out.find("-t,--to"), std::string::npos);
  // Batch takes folders: no standard streams offered.
  const auto batch_help = run_cli({"batch", "--help"});
  EXPECT_EQ(batch_help.status, kExitOk);
  // The word must not occur anywhere in the batch help, so rewording that help with "standard" in
  // another sense fails here too.
  EXPECT_EQ(batch_help.out.find("standard"), std::string::npos) << batch_help.out;
  EXPECT_EQ(batch_help.out.find(" -\n"), std::string::npos) << batch_help.out;
  const auto list = run_cli({"charsets", "--letters-only"}).out;
  // Pins the layout of an entry: the name with its aliases in brackets, then an indented line with
  // the longer name.
  EXPECT_NE(list.find("cp771 (cp773, kbl)\n    771 / KBL"), std::string::npos) << list;
  // Each command says what --letters-only does there.
  for (const char* command : {"detect", "charsets"}) {
    const auto command_help = run_cli({command, "--help"}).out;
    EXPECT_NE(command_help.find("--letters-only"), std::string::npos) << command_help;
    EXPECT_EQ(command_help.find("Convert only"), std::string::npos) << command_help;
  }
}

TEST_F(Cli, BinaryEndToEnd) {
  const auto in = write("in.txt", "\xB5\xD8uolas\n");
  // Paths are quoted because a shell splits the command. Only standard output goes to the log, so
  // the report must arrive there.
  const std::string command = cli_binary() + " convert --letters-only --from cp775 --to utf-8 " +
                              shell_quoted(in) + " " + shell_quoted(path("out.txt")) + " > " +
                              shell_quoted(path("log.txt"));
  // Stops the test on failure, since the log and the output read below may then not exist.
  ASSERT_EQ(run_shell(command), 0);
  EXPECT_EQ(read("log.txt"), "Conversion completed.\nNumber of replaced letters: 2\n");
  EXPECT_EQ(read("out.txt"), "\xC4\x84\xC5\xBEuolas\n");
}

}  // namespace
}  // namespace varnok::cli
