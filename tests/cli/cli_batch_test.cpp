#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli/cli.h"
#include "cli_fixture.h"
#include "tests/unprivileged.h"

namespace varnok::cli {
namespace {

// "Ąžuolas" in Windows-1257 and in UTF-8.
const std::string kCp1257 = "\xC0\xFEuolas\n";
const std::string kUtf8 = "\xC4\x84\xC5\xBEuolas\n";

std::string summary(int files) {
  return "Conversion completed.\nNumber of converted files: " + std::to_string(files) + "\n";
}

// A whole-text run where some files failed: only the files written count.
std::string failed_summary(int written, int failed) {
  return "Conversion ended with failures.\nNumber of converted files: " + std::to_string(written) +
         "\n" + (written > 0 ? "Converted: " + std::to_string(written) + "\n" : "") +
         "Failed: " + std::to_string(failed) + "\n";
}

class CliBatch : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    for (const char* name : {"in/a.txt", "in/sub/b.txt", "in/sub/deep/c.xml", "in/d.md",
                             "in/.hidden/e.txt", "in/README"}) {
      write(name, kCp1257);
    }
  }

  // The files below `folder`, as paths relative to it.
  std::set<std::string> files_below(const std::string& folder) {
    std::set<std::string> found;
    if (!fs::exists(dir_ / folder)) {
      return found;
    }
    for (const auto& e : fs::recursive_directory_iterator(dir_ / folder)) {
      if (e.is_regular_file()) {
        found.insert(fs::relative(e.path(), dir_ / folder).generic_string());
      }
    }
    return found;
  }

  Outcome batch(std::vector<std::string> options, const std::string& in, const std::string& out,
                Terminal terminal = {}) {
    std::vector<std::string> args{"batch"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(in);
    args.push_back(out);
    return run_cli(args, {}, terminal);
  }
};

TEST_F(CliBatch, ConvertsTheSelectedFilesIntoAMirroredTree) {
  struct Case {
    std::vector<std::string> options;
    std::set<std::string> outputs;
    int converted;
    std::string unmatched = {};  // the typed extensions that selected nothing
  };
  const Case cases[] = {
      {{"--from", "cp1257", "--to", "utf-8", "--recursive"},
       {"a.txt", "sub/b.txt", "sub/deep/c.xml"},
       3},
      {{"--to", "utf-8", "--recursive"}, {"a.txt", "sub/b.txt", "sub/deep/c.xml"}, 3},
      {{"--from", "cp1257", "--to", "utf-8"}, {"a.txt"}, 1},
      // The window's rules: a file that two items select is converted and
      // counted in each turn.
      {{"--letters-only", "--to", "utf-8", "--extensions", "txt;TXT", "--recursive"},
       {"a.txt", "sub/b.txt"},
       4},
      // Whole text takes each file once, and extensions as people type them.
      {{"--to", "utf-8", "--extensions", "txt;TXT;*", "--recursive"},
       {"a.txt", "sub/b.txt", "d.md", "README", "sub/deep/c.xml"},
       5},
      {{"--to", "utf-8", "--extensions", "*.txt .md", "--recursive"},
       {"a.txt", "sub/b.txt", "d.md"},
       3},
      // The empty item at the end selects names without an extension.
      {{"--to", "utf-8", "--extensions", "txt;c;h;"}, {"a.txt", "README"}, 2, "*.c, *.h"},
      {{"--to", "utf-8", "--extensions", "\"md\" xml"}, {"d.md"}, 1, "*.xml"},
      {{"--to", "utf-8", "--extensions", "*"}, {"a.txt", "d.md", "README"}, 3},
      {{"--to", "utf-8", "--extensions", "", "--recursive"}, {}, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string out = "out" + std::to_string(n++);
    const Outcome r = batch(c.options, path("in"), path(out));
    const std::string label = testing::PrintToString(c.options);
    EXPECT_EQ(r.status, kExitOk) << label << r.err;
    EXPECT_EQ(r.out, summary(c.converted) +
                         (c.unmatched.empty() ? "" : "No file matched: " + c.unmatched + "\n"))
        << label;
    EXPECT_EQ(r.err, "") << label;
    EXPECT_TRUE(fs::is_directory(path(out))) << label;
    EXPECT_EQ(files_below(out), c.outputs) << label;
    for (const std::string& f : c.outputs) {
      EXPECT_EQ(read(out + "/" + f), kUtf8) << label << f;
    }
  }
}

// A typed extension that selects nothing is most likely mistyped: the
// summary says so, for the run and the dry run alike.
TEST_F(CliBatch, TypedExtensionsThatMatchNoFileAreNamed) {
  for (const char* mode : {"--recursive", "--dry-run"}) {
    const Outcome r =
        batch({mode, "--to", "utf-8", "--extensions", "*.text;txt;*.TXT;."}, path("in"), path("o"));
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_TRUE(r.out.ends_with("\nNo file matched: *.text\n")) << mode << "\n" << r.out;
  }
  // The default list is not typed; the window's rules say nothing more.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--to", "utf-8"},
        {"--letters-only", "--to", "utf-8", "--extensions", ".txt"}}) {
    const Outcome r = batch(options, path("in"), path("o2"));
    EXPECT_EQ(r.out.find("No file matched"), std::string::npos) << r.out;
  }
}

TEST_F(CliBatch, TypedDirectoryFormsGiveTheSameOutputPaths) {
  const std::string in = path("in");
  const std::pair<std::string, std::string> forms[] = {
      {in, path("o1")}, {in + "/", path("o2/")}, {in + "//./", path("new/deeper//o3")}};
  for (const auto& [typed_in, typed_out] : forms) {
    const Outcome r =
        batch({"--to", "utf-8", "--recursive", "--extensions", "txt"}, typed_in, typed_out);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, summary(2));
  }
  for (const char* out : {"o1", "o2", "new/deeper/o3"}) {
    EXPECT_EQ(files_below(out), (std::set<std::string>{"a.txt", "sub/b.txt"})) << out;
  }
}

TEST_F(CliBatch, OutputInsideTheInputTreeIsNotConvertedAgain) {
  for (int run = 0; run < 2; ++run) {
    const Outcome r = batch({"--to", "utf-8", "--recursive"}, path("in"), path("in/out"));
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, summary(3)) << run;
  }
  EXPECT_EQ(files_below("in/out"), (std::set<std::string>{"a.txt", "sub/b.txt", "sub/deep/c.xml"}));
}

// In either mode only the files written count as converted, and the
// summary says that the run ended with failures.
TEST_F(CliBatch, AFileThatFailsIsReportedAndTheRunGoesOn) {
  fs::create_directories(path("out/sub/b.txt"));  // a folder where the output should go
  for (const bool letters_only : {false, true}) {
    std::vector<std::string> options{"--from", "cp1257", "--to", "utf-8", "--recursive"};
    if (letters_only) {
      options.push_back("--letters-only");
    }
    const Outcome r = batch(options, path("in"), path("out"));
    EXPECT_EQ(r.status, kExitFailed) << letters_only;
    EXPECT_EQ(r.err, "varnok-cli: Unable to write output file \"" +
                         (dir_ / "out" / "sub" / "b.txt").string() +
                         "\": " + std::make_error_code(std::errc::is_a_directory).message() + "\n")
        << letters_only;
    EXPECT_EQ(r.out, failed_summary(2, 1)) << letters_only;
    EXPECT_EQ(read("out/a.txt"), kUtf8) << letters_only;
    EXPECT_EQ(read("out/sub/deep/c.xml"), kUtf8) << letters_only;
  }
}

// A link to a folder that the tree also holds gives outputs under both names.
TEST_F(CliBatch, LinkedFoldersAreConvertedUnderEachName) {
  std::error_code ec;
  fs::create_directory_symlink("sub", path("in/alias"), ec);
  if (ec) {
    GTEST_SKIP() << "no directory links on this system";
  }
  fs::create_directory_symlink("..", path("in/sub/up"));  // a loop, which ends
  const Outcome r =
      batch({"--to", "utf-8", "--recursive", "--extensions", "txt"}, path("in"), path("out"));
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, summary(3));
  EXPECT_EQ(files_below("out"), (std::set<std::string>{"a.txt", "sub/b.txt", "alias/b.txt"}));
  EXPECT_EQ(read("out/alias/b.txt"), kUtf8);
}

// A link that leads out of the input tree is followed by default, and not
// with --stay-inside; one that stays inside is followed either way.
TEST_F(CliBatch, StayInsideFollowsNoLinkOutOfTheTree) {
  std::error_code ec;
  fs::create_directory_symlink("sub", path("in/alias"), ec);
  if (ec) {
    GTEST_SKIP() << "no directory links on this system";
  }
  write("elsewhere/far.txt", kCp1257);
  fs::create_directory_symlink(path("elsewhere"), path("in/out-link"));
  fs::create_directory_symlink("../..", path("in/sub/up"));
  for (const bool stay_inside : {false, true}) {
    fs::remove_all(path("out"));
    std::vector<std::string> options{"--to", "utf-8", "--recursive", "--extensions", "txt"};
    if (stay_inside) {
      options.push_back("--stay-inside");
    }
    const Outcome r = batch(options, path("in"), path("out"));
    EXPECT_EQ(r.status, kExitOk) << r.err;
    const std::set<std::string> found = files_below("out");
    EXPECT_TRUE(found.contains("alias/b.txt")) << stay_inside;
    EXPECT_EQ(found.contains("out-link/far.txt"), !stay_inside) << stay_inside;
    EXPECT_EQ(found.contains("sub/up/elsewhere/far.txt"), !stay_inside) << stay_inside;
  }
}

TEST_F(CliBatch, LettersOfAnyCaseAndNamesAsLongAsAllowed) {
#ifdef _WIN32
  GTEST_SKIP()
      << "the fixture's names are narrow strings, which Windows reads in the ANSI code page";
#endif
  std::string lithuanian;
  for (int i = 0; i < 125; ++i) {
    lithuanian += "\xC5\xBD";  // Z-caron
  }
  const std::string long_names[] = {std::string(246, 'a') + ".txt", lithuanian + ".txt"};
  for (const std::string& name : long_names) {
    write("in2/" + name, kCp1257);
  }
  write("in2/X.\xC5\xBD", kCp1257);
  // The extension typed as a small z-caron finds the capital.
  const Outcome r = batch({"--from", "cp1257", "--to", "utf-8", "--extensions", "txt \xC5\xBE"},
                          path("in2"), path("out"));
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, summary(3));
  EXPECT_EQ(read("out/X.\xC5\xBD"), kUtf8);
  for (const std::string& name : long_names) {
    EXPECT_EQ(read("out/" + name), kUtf8) << name.size();
  }
  EXPECT_EQ(files_below("out").size(), 3u) << "a temporary file was left";
}

#ifndef _WIN32
// Entries whose names match but that are no files are named, not passed over.
TEST_F(CliBatch, EntriesThatAreNotFilesAreNamedAndTheRunGoesOn) {
  fs::create_symlink(path("nowhere"), path("in/gone.txt"));
  ASSERT_EQ(::mkfifo(path("in/sub/pipe.txt").c_str(), 0600), 0);
  for (const bool letters_only : {false, true}) {
    fs::remove_all(path("out"));
    std::vector<std::string> options{"--to", "utf-8", "--recursive", "--extensions", "txt"};
    if (letters_only) {
      options.insert(options.end(), {"--letters-only", "--from", "cp1257"});
    }
    const Outcome r = batch(options, path("in"), path("out"));
    EXPECT_EQ(r.status, kExitFailed) << letters_only;
    EXPECT_NE(r.err.find("varnok-cli: Unable to read input file \"" + path("in/gone.txt") +
                         "\": Broken link: the file it points to does not exist\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("varnok-cli: Unable to read input file \"" + path("in/sub/pipe.txt") +
                         "\": Not a regular file\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, failed_summary(2, 2)) << letters_only;
    EXPECT_EQ(files_below("out"), (std::set<std::string>{"a.txt", "sub/b.txt"})) << letters_only;
  }
}

// An output that may be written in a folder that may not: refused, the old
// content kept, and the folder named.
TEST_F(CliBatch, AFolderThatIsNotWritableIsNamed) {
  write("out/a.txt", "old");
  fs::permissions(path("out/a.txt"), fs::perms::others_write, fs::perm_options::add);
  fs::permissions(path("out"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::permissions(dir_, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
  const std::string expected = "varnok-cli: Unable to write output file \"" + path("out/a.txt") +
                               "\": The folder \"" + path("out") + "\" is not writable\n";
  for (const bool letters_only : {false, true}) {
    std::vector<std::string> options{"--from", "cp1257", "--to", "utf-8"};
    if (letters_only) {
      options.push_back("--letters-only");
    }
    Outcome r;
    {
      const test::Unprivileged nobody;
      r = batch(options, path("in"), path("out"));
    }
    EXPECT_EQ(r.status, kExitFailed) << letters_only;
    EXPECT_EQ(r.err, expected) << letters_only;
    EXPECT_EQ(r.out, failed_summary(0, 1)) << letters_only;
  }
  fs::permissions(path("out"), fs::perms::owner_all);
  EXPECT_EQ(read("out/a.txt"), "old");
  EXPECT_EQ(files_below("out"), std::set<std::string>{"a.txt"});
}
#endif

TEST_F(CliBatch, RunFailuresAndUsageErrors) {
  write("plain", "x");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_part;
  };
  const std::string to = "--to";
  const Case cases[] = {
      {{"batch", to, "utf-8", path("missing"), path("o")},
       kExitFailed,
       "Input directory \"" + path("missing") + "\" does not exist"},
      {{"batch", to, "utf-8", path("plain"), path("o")}, kExitFailed, "is not a directory"},
      {{"batch", to, "utf-8", path("in"), path("plain/o")},
       kExitFailed,
       "Unable to create output directory \"" + path("plain/o") + "\""},
      {{"batch", path("in"), path("o")}, kExitUsage, "--to"},
      {{"batch", to, "auto", path("in"), path("o")}, kExitUsage, "unknown charset"},
      {{"batch", "--from", "cp9999", to, "utf-8", path("in"), path("o")},
       kExitUsage,
       "unknown charset"},
      {{"batch", to, "utf-8", path("in")}, kExitUsage, "OUTPUT_DIR"},
      {{"batch", to, "utf-8", "", path("o")}, kExitUsage, "INPUT_DIR"},
      {{"batch", to, "utf-8", path("in"), ""}, kExitUsage, "OUTPUT_DIR"},
      {{"batch", "--recursive=maybe", to, "utf-8", path("in"), path("o")}, kExitUsage, "recursive"},
  };
  for (const Case& c : cases) {
    const Outcome r = run_cli(c.args);
    const std::string label = testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << label << r.err;
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << label << r.err;
    EXPECT_EQ(r.out, "") << label;
    EXPECT_FALSE(fs::exists(path("o"))) << label;
  }
}

TEST_F(CliBatch, ProgressIsShownOnATerminalOnly) {
  fs::create_directories(path("out/sub/b.txt"));
  const Outcome r = batch({"--to", "utf-8", "--recursive", "--extensions", "txt"}, path("in"),
                          path("out"), Terminal{true});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_EQ(r.out, failed_summary(1, 1));
  // The count is the summary's: the file that failed is not converted.
  const std::string first =
      "Converting \"txt\" files [##########----------] 50 %  file 1 of 2, 1 converted";
  const std::string last =
      "Converting \"txt\" files [####################] 100 %  file 2 of 2, 1 converted";
  auto blank = [](const std::string& line) {
    std::string cleared = "\r";  // appended: GCC 12 -O3 warns falsely on "\r" + temporary
    return cleared.append(line.size(), ' ').append("\r");
  };
  // A message clears the line first, and the line is cleared at the end.
  EXPECT_EQ(r.err, "\r" + first + blank(first) + "varnok-cli: Unable to write output file \"" +
                       (dir_ / "out" / "sub" / "b.txt").string() +
                       "\": " + std::make_error_code(std::errc::is_a_directory).message() + "\n\r" +
                       last + blank(last));

  // Not on a pipe or file: the same run leaves standard error empty.
  fs::remove_all(path("out/sub"));
  const Outcome quiet =
      batch({"--to", "utf-8", "--recursive", "--extensions", "txt"}, path("in"), path("out"));
  EXPECT_EQ(quiet.status, kExitOk);
  EXPECT_EQ(quiet.err, "");

  // -q on a terminal: no progress and no summary, but the errors.
  fs::remove_all(path("out/sub"));
  fs::create_directories(path("out/sub/b.txt"));
  const Outcome silent = batch({"-q", "-t", "utf-8", "--recursive", "--extensions", "txt"},
                               path("in"), path("out"), Terminal{true});
  EXPECT_EQ(silent.status, kExitFailed);
  EXPECT_EQ(silent.out, "");
  EXPECT_EQ(silent.err, "varnok-cli: Unable to write output file \"" +
                            fs::path(path("out/sub/b.txt")).make_preferred().string() + "\": " +
                            std::make_error_code(std::errc::is_a_directory).message() + "\n");
}

// A run over a folder of UTF-8 files, such as its own output converted in
// place, must not take short texts for a DOS page and damage them.
TEST_F(CliBatch, UnchangedOverAFolderOfUtf8) {
  const std::string texts[] = {
      "\xC4\x85",                                       // one letter
      "\xE2\x80\x9E\xC5\xBEodis\xE2\x80\x9C",           // a word in quotes
      "Labas \xC4\x8Dia, \xC5\xA1tai \xC5\xBEodis.\n",  // a sentence
  };
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    write("utf8/" + std::to_string(i) + ".txt", texts[i]);
  }
  const auto r = batch({"-t", "utf-8"}, path("utf8"), path("utf8"));
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, summary(3));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(read("utf8/" + std::to_string(i) + ".txt"), texts[i]) << i;
  }
}

TEST_F(CliBatch, BinaryEndToEnd) {
  const std::string command = cli_binary() + " batch --from cp1257 --to utf-8 --recursive " +
                              shell_quoted(path("in")) + " " + shell_quoted(path("out")) + " > " +
                              shell_quoted(path("log.txt")) + " 2> " +
                              shell_quoted(path("err.txt"));
  ASSERT_EQ(run_shell(command), 0);
  EXPECT_EQ(read("log.txt"), summary(3));
  EXPECT_EQ(read("err.txt"), "");
  EXPECT_EQ(read("out/sub/b.txt"), kUtf8);
}

}  // namespace
}  // namespace varnok::cli
