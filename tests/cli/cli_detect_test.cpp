// The whole-text detection on the command line: what detect says, what
// convert refuses or repairs, and what batch lists, skips and counts.
#include <map>
#include <string>
#include <string_view>

#include "tests/cli/cli_fixture.h"

namespace varnok::cli {
namespace {

using namespace std::string_view_literals;

using CliDetect = Cli;

// "šiandien" misread once as cp1252 (also read so as Latin-1), and "žmonės"
// misread twice as cp1257.
const std::string kOnceVia1252 = "\xC3\x85\xC2\xA1iandien";
// How "ž" gets here: its UTF-8 bytes C5 BE read as cp1257 are "Å¾", stored as C3 85 C2 BE. Those
// four read as cp1257 again are "Ć…Ā¾", stored as C4 86 E2 80 A6 C4 80 C2 BE, the bytes before
// "mon". A repair has to undo both rounds to get back to C5 BE.
const std::string kTwiceVia1257 =
    "\xC4\x86\xE2\x80\xA6\xC4\x80\xC2\xBEmon\xC4\x86\xE2\x80\x9E\xC4\x81\xE2\x82\xAC\xE2\x80\x9Ds";
// The length is given because the text holds zero bytes, at the first of which a string built from
// the literal alone would end. "š" is U+0161, so its low byte 61 comes first.
const std::string kUtf16Le("\xFF\xFE\x61\x01i\0a\0", 8);  // "šia" with a mark
// Starts with the same FF FE as the UTF-16 sample. Only the two zero bytes after it make it a
// UTF-32 mark, so a check for the shorter mark alone would take this for UTF-16.
const std::string kUtf32("\xFF\xFE\0\0a\0\0\0", 8);
const std::string kBinary("MZ\x90\0\x03\0\0\0", 8);
// "šiandien žmonės" in cp1257, where F0 is "š", FE is "ž" and EB is "ė".
const std::string kSentenceCp1257 = "\xF0iandien \xFEmon\xEBs";
// Russian in cp1251, which no page reads as Lithuanian ("the file was not
// found, check the name").
const std::string kNoCharset =
    "\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED. \xCF\xF0\xEE\xE2\xE5\xF0\xFC\xF2\xE5 "
    "\xE8\xEC\xFF.";

// Covers what detect prints for marked, unmarked, double-encoded and non-text input. The second
// column is "-" where no convertible charset is named. The UTF-16BE sample carries no mark, so its
// zero bytes have to give it away.
TEST_F(CliDetect, DetectSaysCharsetConfidenceOrWhatItIs) {
  const struct {
    std::string name;
    std::string bytes;
    std::string line;  // before the file name
  } cases[] = {
      {"once.txt", kOnceVia1252, "utf-8, double-encoded via cp1252\tsure\t"},
      {"twice.txt", kTwiceVia1257, "utf-8, double-encoded twice via cp1257\tsure\t"},
      {"u16.txt", kUtf16Le, "utf-16le\tsure\t"},
      {"u16be.txt", std::string("\0L\0a\0b\0a\0s", 10), "utf-16be\tsure\t"},
      {"u32.txt", kUtf32, "utf-32 (not supported)\t-\t"},
      {"bin.exe", kBinary, "binary\t-\t"},
      {"unknown.txt", kNoCharset, "unknown\t-\t"},
      {"bom.txt", "\xEF\xBB\xBFLabas", "utf-8-bom\tsure\t"},
  };
  for (const auto& c : cases) {
    const auto file = write(c.name, c.bytes);
    const auto r = run_cli({"detect", file});
    // Binary, UTF-32 and unknown input still exit with success: detect reports what a file is, and
    // only convert and batch treat such a file as a failure or skip it.
    EXPECT_EQ(r.status, kExitOk) << c.name << r.err;
    EXPECT_EQ(r.out, c.line + file + "\n") << c.name;
  }
  // Standard input too.
  EXPECT_EQ(run_cli({"detect", "-"}, kOnceVia1252).out,
            "utf-8, double-encoded via cp1252\tsure\t-\n");
}

// Checks the evidence lines by their fixed beginnings and leaves costs and the runner-up's name
// open, so that tuning the scores does not break the test. The "\n    " in the searched texts pins
// each to the start of an indented line.
TEST_F(CliDetect, ExplainShowsTheRunnerUpAndTheEvidence) {
  const auto file = write("a.txt", kSentenceCp1257);
  auto r = run_cli({"detect", "--explain", file});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_TRUE(r.out.starts_with("cp1257\t")) << r.out;
  EXPECT_NE(r.out.find("\n    decided by: how the text reads in each single-byte charset\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n    runner-up: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n    cp1257: cost "), std::string::npos) << r.out;

  // With no charset accepted, the best candidate is called a nearest guess instead of being named
  // as the answer.
  r = run_cli({"detect", "--explain", write("u.txt", kNoCharset)});
  EXPECT_NE(r.out.find("\n    nearest guess: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n    no charset reads it as text\n"), std::string::npos) << r.out;

  // The letters-only detection has no explanation to give.
  EXPECT_EQ(run_cli({"detect", "--explain", "--letters-only", file}).status, kExitUsage);
}

TEST_F(CliDetect, ConvertRefusesWhatIsNotTextUnlessTheCharsetIsNamed) {
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"bin.exe", kBinary, "is binary data, not text"},
      {"u32.txt", kUtf32, "is UTF-32, which Varnok does not convert"},
      {"unknown.txt", kNoCharset, "is in no charset Varnok can tell (name it with --from)"},
  };
  for (const auto& c : cases) {
    const auto in = write(c.name, c.bytes);
    const auto out = path("out.txt");
    // Old content is put in place so that a refusal that had already truncated or replaced the
    // output would show.
    write("out.txt", "old");
    // The same refusal must come for a file and for standard output, and in the second case
    // nothing may reach the stream before the input is judged.
    for (const std::string& target : {out, std::string("-")}) {
      const auto r = run_cli({"convert", "--to", "utf-8", in, target});
      EXPECT_EQ(r.status, kExitFailed) << c.name;
      EXPECT_EQ(r.err, "varnok-cli: \"" + in + "\" " + c.reason + ": not converted\n") << c.name;
      EXPECT_EQ(r.out, "") << c.name;
      EXPECT_EQ(read("out.txt"), "old") << c.name;
    }
  }
  // Named, the bytes are read as that charset.
  const auto r = run_cli(
      {"convert", "--from", "cp1257", "--to", "utf-8", write("unknown.txt", kNoCharset), "-"});
  // Naming the charset overrides the refusal even though the result is no sensible text: D4, a
  // Cyrillic letter in cp1251, is "Ō" in cp1257 and comes out as C5 8C.
  EXPECT_EQ(r.status, kExitOk) << r.err;
  // "Ōąéė ķå ķąéäåķ. Ļšīāåšüņå čģ˙." in UTF-8
  EXPECT_EQ(r.out,
            "\xC5\x8C\xC4\x85\xC3\xA9\xC4\x97 \xC4\xB7\xC3\xA5 "
            "\xC4\xB7\xC4\x85\xC3\xA9\xC3\xA4\xC3\xA5\xC4\xB7. "
            "\xC4\xBB\xC5\xA1\xC4\xAB\xC4\x81\xC3\xA5\xC5\xA1\xC3\xBC\xC5\x86\xC3\xA5 "
            "\xC4\x8D\xC4\xA3\xCB\x99.");
}

// Repair is the default. It is reported apart from the detected charset, with the page and the
// number of rounds undone, and --no-repair turns it off.
TEST_F(CliDetect, ConvertRepairsDoubleEncodedTextUnlessTold) {
  const auto in = write("twice.txt", kTwiceVia1257);
  auto r = run_cli({"convert", "--to", "utf-8", in, path("out.txt")});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(read("out.txt"), "\xC5\xBEmon\xC4\x97s");
  EXPECT_EQ(r.out,
            "Autodetected charset: utf-8, double-encoded twice via cp1257\n"
            "Conversion completed.\n"
            "Repaired double-encoded text (read as cp1257 twice too often)\n");

  // With the converted text on standard output, the messages go to standard error. The exact
  // comparison of r.out proves that none of them got mixed into the bytes.
  r = run_cli({"convert", "--to", "cp1257", "-", "-"}, kOnceVia1252);
  EXPECT_EQ(r.out, "\xF0iandien");
  EXPECT_NE(r.err.find("Repaired double-encoded text (read as cp1252 once too often)\n"),
            std::string::npos)
      << r.err;

  // Kept as it is: UTF-8 into UTF-8 is a copy.
  r = run_cli({"convert", "--no-repair", "--to", "utf-8", in, path("kept.txt")});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  // The doubled text is itself valid UTF-8, so without repair source and target charset are equal
  // and the bytes must come through untouched.
  EXPECT_EQ(read("kept.txt"), kTwiceVia1257);
  EXPECT_EQ(r.out, "Input and output charsets are the same. Copied unchanged.\n");
  EXPECT_EQ(run_cli({"convert", "--no-repair", "--letters-only", "--to", "utf-8", in, "-"}).status,
            kExitUsage);
}

TEST_F(CliDetect, Utf16InAndOut) {
  const auto in = write("u16.txt", kUtf16Le);
  auto r = run_cli({"convert", "--to", "cp1257", in, "-"});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  // The mark is taken off on reading: FF FE 61 01 69 00 61 00 becomes the three bytes F0 69 61
  // with nothing before them.
  EXPECT_EQ(r.out, "\xF0ia");
  r = run_cli({"convert", "--from", "cp1257", "--to", "utf-16be", write("a.txt", "\xF0ia"), "-"});
  // Writing UTF-16 adds a mark, here FE FF, although the cp1257 input had none. "š" follows with
  // its high byte first, as 01 61.
  EXPECT_EQ(r.out, std::string("\xFE\xFF\x01\x61\0i\0a", 8));
  // Without a mark, by its zero bytes.
  r = run_cli({"convert", "--to", "utf-8", write("bare.txt", kUtf16Le.substr(2)), "-"});
  EXPECT_EQ(r.out, "\xC5\xA1ia");
}

// A tree with one file for each outcome of a batch run. The outcome depends on the target:
// same.txt and lossy.txt are converted into cp1257 but copied into UTF-8, while plain.txt is the
// other way round. The counts in the tests below rest on these six files, so a file added here
// changes them.
class CliDetectBatch : public Cli {
 protected:
  void SetUp() override {
    // Must come first: it makes the folder that write() puts the files in.
    Cli::SetUp();
    write("in/plain.txt", kSentenceCp1257);
    write("in/same.txt", "\xC5\xA1iandien");
    write("in/twice.txt", kTwiceVia1257);
    write("in/sub/prog.txt", kBinary);
    write("in/sub/what.txt", kNoCharset);
    write("in/sub/lossy.txt", "\xD0\xB6 5, \xC5\xA1");  // no Cyrillic in cp1257
  }

  // A name under the test folder as the tool prints it, with the system's separators.
  std::string shown(const std::string& name) {
    return fs::path(path(name)).make_preferred().string();
  }
};

TEST_F(CliDetectBatch, DryRunListsEachFileAndWritesNothing) {
  const auto r =
      run_cli({"batch", "--dry-run", "--recursive", "--to", "cp1257", path("in"), path("out")});
  EXPECT_EQ(r.status, kExitFailed);  // a file would be refused
  EXPECT_FALSE(fs::exists(path("out")));
  const struct {
    const char* file;
    const char* rest;
  } lines[] = {
      {"in/same.txt", "\tutf-8\tsure\tconvert\n"},
      {"in/twice.txt",
       "\tutf-8, double-encoded twice via cp1257\tsure\tconvert, repairing double-encoded text\n"},
      {"in/sub/prog.txt", "\tbinary\t-\tskip binary\n"},
      {"in/sub/what.txt", "\tunknown\t-\trefuse unknown\n"},
      {"in/sub/lossy.txt", "\tutf-8\tsure\tconvert, characters not representable in cp1257: 1\n"},
  };
  for (const auto& line : lines) {
    EXPECT_NE(r.out.find(shown(line.file) + line.rest), std::string::npos) << line.file << '\n'
                                                                           << r.out;
  }
  // The confidence of this file is left open, so its line is checked in two parts: the start here,
  // the action at its end below.
  const auto plain = r.out.find(shown("in/plain.txt") + "\tcp1257\t");
  // Has to stop the test: with no match, the position computed below would lie past the end of the
  // output and substr() would throw.
  ASSERT_NE(plain, std::string::npos) << r.out;
  // The last 16 characters of the line: a tab, the 14 of "copy unchanged" and the line break. The
  // break is at the found position, so the piece starts 15 before it.
  EXPECT_EQ(r.out.substr(r.out.find('\n', plain) - 15, 16), "\tcopy unchanged\n");
  EXPECT_TRUE(
      r.out.ends_with("Dry run: nothing was written.\n"
                      "Number of files: 6\n"
                      "To convert: 1\n"
                      "To repair (double-encoded text): 1\n"
                      "To convert with characters lost: 1\n"
                      "To copy unchanged: 1\n"
                      "To refuse: 1\n"
                      "Binary files to skip: 1\n"))
      << r.out;
}

#ifndef _WIN32
// A file that cannot be read is listed with no charset: none was read.
TEST_F(CliDetectBatch, AnUnreadableFileShowsNoCharset) {
  fs::create_directories(path("gone"));
  // The link's target does not exist, so the folder lists a name whose opening fails, whatever
  // rights the test runs with.
  fs::create_symlink(path("nowhere"), path("gone/dangling.txt"));
  const struct {
    const char* option;
    const char* line;
  } cases[] = {{"--dry-run", "\t-\t-\tfail\n"}, {"-v", "\t-\t-\tfailed\n"}};
  for (const auto& c : cases) {
    const auto r = run_cli({"batch", c.option, "--to", "utf-8", path("gone"), path("out")});
    EXPECT_EQ(r.status, kExitFailed) << c.option;
    EXPECT_NE(r.out.find(shown("gone/dangling.txt") + c.line), std::string::npos)
        << c.option << '\n'
        << r.out;
  }
}
#endif

// Every file and its bytes below a folder.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // With the error code, a root that does not exist gives the end iterator and so an empty map
  // instead of an exception.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); ++it) {
    // Folders are left out, so two trees that differ only in empty folders compare equal.
    if (it->is_regular_file()) {
      std::ifstream f(it->path(), std::ios::binary);
      // Keys are relative to the root and use "/", which lets the trees of two different output
      // folders be compared directly.
      files[it->path().lexically_relative(root).generic_string()] = {
          std::istreambuf_iterator<char>(f), {}};
    }
  }
  return files;
}

// Runs the same batch with one job and with four and expects equal status, output, errors and
// files. The order of the lines counts too, so workers that finish out of order must not show it.
TEST_F(CliDetectBatch, WorkersGiveTheSerialOutputsLinesAndCounts) {
  // Every kind of file many times over, and outputs that cannot be written.
  for (const std::string name : {"plain", "same", "twice", "sub/prog", "sub/what", "sub/lossy"}) {
    const std::string bytes = read("in/" + name + ".txt");
    // Eight copies of six files, with the six originals, make 54 inputs, enough to keep four
    // workers busy at once.
    for (int copy = 0; copy < 8; ++copy) {
      write("in/" + std::to_string(copy) + "/" + name + ".txt", bytes);
    }
  }
  // A folder that bears the name of an output file stands in the way of writing it. Both output
  // trees get the same obstacle, so the failures must match as well.
  fs::create_directories(path("out-1/3/plain.txt"));
  fs::create_directories(path("out-4/3/plain.txt"));
  const std::vector<std::vector<std::string>> runs = {
      {"-v", "--to", "utf-8"},
      {"--to", "cp1257", "--strict"},
      {"--dry-run", "--to", "cp775"},
      {"--letters-only", "--to", "utf-8"},
  };
  for (const auto& args : runs) {
    std::vector<Outcome> outcomes;
    std::vector<std::map<std::string, std::string>> trees;
    // The serial run comes first: index 0 below is the reference and index 1 the run with four
    // jobs.
    for (const char* jobs : {"1", "4"}) {
      std::vector<std::string> command{"batch", "--recursive", "--jobs", jobs};
      command.insert(command.end(), args.begin(), args.end());
      command.push_back(path("in"));
      command.push_back(path(std::string("out-") + jobs));
      outcomes.push_back(run_cli(command));
      trees.push_back(tree_of(path(std::string("out-") + jobs)));
    }
    const std::string label = testing::PrintToString(args);
    EXPECT_EQ(outcomes[1].status, outcomes[0].status) << label;
    // The same lines, but for the output directory's name.
    const auto same_names = [this](std::string text) {
      // Ends because the replacement does not contain the text searched for; each pass removes one
      // occurrence.
      for (std::size_t at; (at = text.find(shown("out-4"))) != std::string::npos;) {
        text.replace(at, shown("out-4").size(), shown("out-1"));
      }
      return text;
    };
    EXPECT_EQ(same_names(outcomes[1].out), outcomes[0].out) << label;
    EXPECT_EQ(same_names(outcomes[1].err), outcomes[0].err) << label;
    EXPECT_EQ(trees[1], trees[0]) << label;
    // Both trees go back to their starting state, obstacle included, so that the next set of
    // options does not meet files left by this one.
    fs::remove_all(path("out-1"));
    fs::remove_all(path("out-4"));
    fs::create_directories(path("out-1/3/plain.txt"));
    fs::create_directories(path("out-4/3/plain.txt"));
  }
}

// A folder whose files were all skipped or refused is not made in the
// output tree.
TEST_F(CliDetectBatch, FilesNotWrittenLeaveNoEmptyFolders) {
  write("in/tools/deep/prog.txt", kBinary);
  write("in/tools/what.txt", kNoCharset);
  run_cli({"batch", "--recursive", "--to", "utf-8", path("in"), path("out")});
  // Shows that the run did write into the tree, without which the missing folder below would prove
  // nothing.
  EXPECT_TRUE(fs::exists(path("out/sub/lossy.txt")));
  EXPECT_FALSE(fs::exists(path("out/tools")));
}

TEST_F(CliDetectBatch, RunSkipsBinaryRefusesUnknownAndCountsByOutcome) {
  const auto r = run_cli({"batch", "-v", "--recursive", "--to", "utf-8", path("in"), path("out")});
  EXPECT_EQ(r.status, kExitFailed);  // the unknown file
  // Compared whole: the skipped binary file must leave no message on standard error, as it is not
  // a failure.
  EXPECT_EQ(r.err,
            "varnok-cli: \"" + shown("in/sub/what.txt") +
                "\" is in no charset Varnok can tell (name it with --from): not converted\n");
  EXPECT_NE(r.out.find(shown("in/same.txt") + "\tutf-8\tsure\tcopied unchanged\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(shown("in/sub/prog.txt") + "\tbinary\t-\tskipped binary\n"),
            std::string::npos)
      << r.out;
  // The first number is the sum of the three below it: plain.txt converted, twice.txt repaired,
  // same.txt and lossy.txt copied. With one refused and one skipped, that accounts for all six
  // inputs.
  EXPECT_TRUE(
      r.out.ends_with("Conversion ended with failures.\n"
                      "Number of converted files: 4\n"
                      "Converted: 1\n"
                      "Repaired double-encoded text: 1\n"
                      "Copied unchanged: 2\n"
                      "Refused: 1\n"
                      "Skipped binary files: 1\n"))
      << r.out;
  EXPECT_EQ(read("out/twice.txt"), "\xC5\xBEmon\xC4\x97s");
  EXPECT_EQ(read("out/same.txt"), "\xC5\xA1iandien");
  EXPECT_FALSE(fs::exists(path("out/sub/prog.txt")));
  EXPECT_FALSE(fs::exists(path("out/sub/what.txt")));

  // Without -v, a line for each file that was more than converted.
  const auto quiet = run_cli({"batch", "--recursive", "--to", "utf-8", path("in"), path("o2")});
  EXPECT_NE(quiet.out.find("\"" + shown("in/sub/prog.txt") + "\": skipped, binary data\n"),
            std::string::npos)
      << quiet.out;
  EXPECT_NE(quiet.out.find("\"" + shown("in/twice.txt") +
                           "\": Repaired double-encoded text (read as cp1257 twice too often)\n"),
            std::string::npos)
      << quiet.out;
  // A file that was simply converted is not named at all without -v.
  EXPECT_EQ(quiet.out.find(shown("in/plain.txt")), std::string::npos) << quiet.out;
}

}  // namespace
}  // namespace varnok::cli
