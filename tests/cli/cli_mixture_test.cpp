// Files in two charsets on the command line (issue 26): what detect and
// --explain say, how convert reads them run by run or refuses them, and what
// batch lists and counts.
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace varnok::cli {
namespace {

class CliMixture : public Cli {
 protected:
  // A name under the test folder as the tool prints it, with the system's separators.
  std::string shown(const std::string& name) {
    return fs::path(path(name)).make_preferred().string();
  }
};

// Two cp1257 lines around a UTF-8 one; the same in UTF-8.
const std::string kMixed =
    "\xD0iandien gra\xFEi diena, \xFEmon\xEBs \xF0ypsosi.\n"
    "\xC5\xBDmon\xC4\x97s eina \xC4\xAF darb\xC4\x85 p\xC4\x97s\xC4\x8Diomis.\n"
    "\xC8ia gyvena m\xFBs\xF8 \xF0"
    "eima nuo seno.\n";
const std::string kProseUtf8 =
    "\xC5\xA0iandien gra\xC5\xBEi diena, \xC5\xBEmon\xC4\x97s \xC5\xA1ypsosi.\n"
    "\xC5\xBDmon\xC4\x97s eina \xC4\xAF darb\xC4\x85 p\xC4\x97s\xC4\x8Diomis.\n"
    "\xC4\x8Cia gyvena m\xC5\xABs\xC5\xB3 \xC5\xA1"
    "eima nuo seno.\n";
constexpr const char* kMessage = "Read in two charsets: cp1257 (lines 1, 3), utf-8 (line 2)\n";

TEST_F(CliMixture, DetectNamesBothCharsetsAndExplainListsTheRuns) {
  const auto in = write("mixed.txt", kMixed);
  const auto r = run_cli({"detect", "--explain", in});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_TRUE(r.out.starts_with("cp1257+utf-8\tlikely\t" + in + "\n")) << r.out;
  EXPECT_NE(r.out.find("    run: cp1257, lines 1-1, likely, Lithuanian letters 5"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    run: utf-8, lines 2-2, sure"), std::string::npos) << r.out;
}

TEST_F(CliMixture, ConvertReadsEachRunInItsOwnCharsetUnlessAskedOtherwise) {
  const auto in = write("mixed.txt", kMixed);
  auto r = run_cli({"convert", "--to", "utf-8", in, path("out.txt")});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(read("out.txt"), kProseUtf8);
  EXPECT_EQ(r.out, std::string("Autodetected charset: cp1257+utf-8\nConversion completed.\n") +
                       kMessage + "Number of replaced letters: 9\n");

  // Strict allows it: nothing is lost. Standard input is spooled for it.
  r = run_cli({"convert", "--strict", "--to", "utf-8", "-", "-"}, kMixed);
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, kProseUtf8);

  // One charset per file: refused, nothing written.
  r = run_cli({"convert", "--no-mixtures", "--to", "utf-8", in, path("none.txt")});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_NE(r.err.find("lines in two charsets (cp1257+utf-8), and mixtures are refused"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(path("none.txt")));

  // --from reads the whole file as asked.
  r = run_cli({"convert", "--from", "cp1257", "--to", "utf-8", in, path("as1257.txt")});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_NE(read("as1257.txt"), kProseUtf8);
}

TEST_F(CliMixture, BatchListsAndCountsMixtures) {
  write("in/mixed.txt", kMixed);
  write("in/plain.txt", kProseUtf8);
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry);
    std::vector<std::string> args = {"batch", "-v", "--to", "cp1257", path("in"), path("out")};
    if (dry) {
      args.insert(args.begin() + 1, "--dry-run");
    }
    const auto r = run_cli(args);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.out.find(shown("in/mixed.txt") + "\tcp1257+utf-8\tlikely\t" +
                         (dry ? "convert, read" : "converted, read") +
                         " in two charsets: cp1257 (lines 1, 3), utf-8 (line 2)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(dry ? "Of them to read in two charsets: 1\n"
                             : "Of them read in two charsets: 1\n"),
              std::string::npos)
        << r.out;
  }
  const auto quiet = run_cli({"batch", "--to", "utf-8", path("in"), path("o2")});
  EXPECT_NE(quiet.out.find("\"" + shown("in/mixed.txt") + "\": " + kMessage), std::string::npos)
      << quiet.out;
  EXPECT_EQ(read("o2/mixed.txt"), kProseUtf8);
}

}  // namespace
}  // namespace varnok::cli
