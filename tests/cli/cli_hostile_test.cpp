// The command line on names that are not UTF-8 and on a full disk.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "cli/streams.h"
#include "tests/cli/cli_fixture.h"

namespace varnok::cli {
namespace {

using CliHostile = Cli;

// Linux names are bytes: they must be found, converted, mapped and reported
// exactly as they are.
TEST_F(CliHostile, NamesThatAreNotUtf8) {
  const std::string folder = "in/kat\xE0log";
  const std::string name = folder + "/\xF0ilas\xFF.txt";
  write(name, "\xF0iandien");
  auto r = run_cli({"batch", "--to", "utf-8", "--recursive", path("in"), path("out")});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(read("out/kat\xE0log/\xF0ilas\xFF.txt"), "\xC5\xA1iandien");

  // Messages and lists show the bytes that are not UTF-8 escaped, so that a
  // terminal shows them and a list stays UTF-8.
  const std::string shown = "\"" + path("in") + "/kat\\xe0log/\\xf0ilas\\xff.txt\"";
  fs::remove_all(dir_ / "out");
  fs::create_directories(dir_ / ("out/kat\xE0log/\xF0ilas\xFF.txt"));
  r = run_cli({"batch", "--to", "utf-8", "--recursive", path("in"), path("out")});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_NE(r.err.find("Unable to write output file \"" + path("out") +
                       "/kat\\xe0log/\\xf0ilas\\xff.txt\""),
            std::string::npos)
      << r.err;

  r = run_cli({"detect", path(name)});
  EXPECT_TRUE(r.out.starts_with("cp1257\t")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\t" + shown + "\n")) << r.out;
  r = run_cli({"convert", "--to", "utf-8", path(name) + "x", path("o.txt")});
  EXPECT_EQ(r.err, "varnok-cli: Unable to open input file \"" + path("in") +
                       "/kat\\xe0log/\\xf0ilas\\xff.txtx\": No such file or directory\n");
}

// A line break in a name is escaped in every line that names the file, not
// only in the lists of -v and --dry-run.
TEST_F(CliHostile, NamesWithLineBreaksAreEscapedInMessages) {
  write("in/bin\n.txt", std::string("\0\0\0\x01\x02", 5));
  write("in/a\rb.txt", "\xC0\xFEuolas\n");
  fs::create_directories(path("out/a\rb.txt"));  // in the way of its output
  const auto r = run_cli({"batch", "-t", "utf-8", path("in"), path("out")});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_NE(r.out.find("\"" + path("in") + "/bin\\n.txt\": skipped, binary data\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("Unable to write output file \"" + path("out") + "/a\\rb.txt\": "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
}

// A name with a line break or a tab would break the one-line-per-file lists
// of -v and --dry-run: it is quoted with C escapes there.
TEST_F(CliHostile, NamesWithLineBreaksKeepOneLinePerFile) {
  write("in/a\nb\t\"c\".txt", "\xC0\xFEuolas \xF0lama\n");
  write("in/plain.txt", "\xC0\xFEuolas \xF0lama\n");
  for (const char* mode : {"--dry-run", "-v"}) {
    const auto r = run_cli({"batch", mode, "-t", "utf-8", path("in"), path("out")});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_NE(r.out.find("\"" + path("in") + "/a\\nb\\t\\\"c\\\".txt\"\tcp1257\t"),
              std::string::npos)
        << mode << "\n"
        << r.out;
    EXPECT_EQ(r.out.find(path("in") + "/a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(path("in") + "/plain.txt\tcp1257\t"), std::string::npos) << r.out;
  }
  for (const char* mode : {"--scores", "--letters-only"}) {
    const auto r = run_cli({"detect", mode, path("in/a\nb\t\"c\".txt")});
    EXPECT_NE(r.out.find("\t\"" + path("in") + "/a\\nb\\t\\\"c\\\".txt\""), std::string::npos)
        << r.out;
  }
}

TEST_F(CliHostile, FullDiskKeepsTheExistingOutput) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  const auto disk = dir_ / "disk";
  fs::create_directories(disk);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k"), 0);
  const auto unmount = std::unique_ptr<const char, void (*)(const char*)>(
      disk.c_str(), [](const char* p) { ::umount(p); });
  const auto in = write("in.txt", std::string(96 * 1024, '\xE0'));
  std::ofstream(disk / "out.txt") << "old output";
  const auto r =
      run_cli({"convert", "--from", "cp1257", "--to", "utf-8", in, (disk / "out.txt").string()});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(read("disk/out.txt"), "old output");
  EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1);
}

// Output that cannot be written (here a full disk) is a failure with the
// system's reason, never "Conversion completed." and exit 0.
TEST_F(CliHostile, UnwritableStandardOutputFails) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "needs /dev/full";
  }
  const auto in = write("in.txt", "\xC4\x85");
  fs::create_directories(dir_ / "tree");
  write("tree/a.txt", "\xE0");
  const std::vector<std::string> commands[] = {
      {"convert", "-t", "cp1257", in, "-"},
      {"convert", "-t", "cp1257", in, path("out.txt")},
      {"detect", "--scores", in},
      {"charsets"},
      {"batch", "-t", "utf-8", path("tree"), path("tree-out")},
      {"--help"},
      {"--version"},
  };
  for (const auto& args : commands) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    FileStreamBuf buffer(full);
    std::ostream out(&buffer);
    std::istringstream no_input;
    std::ostringstream err;
    const int status = run(args, no_input, out, err);
    std::fclose(full);
    EXPECT_EQ(status, kExitFailed) << testing::PrintToString(args);
    EXPECT_EQ(err.str(), "varnok-cli: Unable to write standard output: No space left on device\n")
        << testing::PrintToString(args);
  }
}

// /dev/stdout is a link into /proc, here to a pipe: the bytes go through it
// in both modes, and strict writes only what it accepts.
TEST_F(CliHostile, StandardOutputNamedAsAFileIsWrittenThrough) {
  const auto in = write("in.txt", "\xE0\n");
  const std::vector<std::string> modes[] = {{"--letters-only"}, {}, {"--strict"}};
  for (const auto& mode : modes) {
    std::string command = "(" + std::string(VARNOK_CLI_BINARY) + " convert -q";
    for (const auto& flag : mode) {
      command += " " + flag;
    }
    command += " -f cp1257 -t utf-8 '" + in + "' /dev/stdout; echo $? > '" + path("status.txt") +
               "') | cat > '" + path("out.txt") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(read("status.txt"), "0\n") << command;
    EXPECT_EQ(read("out.txt"), "\xC4\x85\n") << command;
  }
}

// A reader that goes away is a write that failed: exit status 1 and the
// reason, not the end of the program by SIGPIPE.
TEST_F(CliHostile, ClosedPipeOnStandardOutputFails) {
  const auto in = write("in.txt", std::string(1 << 20, '\xE0'));  // far more than a pipe holds
  for (const char* mode : {"--letters-only", "--no-repair"}) {
    const std::string command = "(" + std::string(VARNOK_CLI_BINARY) + " convert " + mode +
                                " -f cp1257 -t utf-8 '" + in + "' - 2> '" + path("err.txt") +
                                "'; echo $? > '" + path("status.txt") +
                                "') | head -c 1 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(read("status.txt"), "1\n") << mode;
    EXPECT_EQ(read("err.txt"), "varnok-cli: Unable to write standard output: Broken pipe\n")
        << mode;
  }
}

// A named pipe, as a shell's <(...) gives, is read once as a stream, as
// standard input is; detecting its charset needs no second read of it.
TEST_F(CliHostile, NamedPipeInputIsReadAsAStream) {
  const std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = "\xC0\xFEuolas \xF0lama\n";  // cp1257
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"convert", "-q", "-t", "utf-8", fifo, "-"}, "\xC4\x84\xC5\xBEuolas \xC5\xA1lama\n"},
      {{"convert", "-q", "--letters-only", "-t", "utf-8", fifo, "-"},
       "\xC4\x84\xC5\xBEuolas \xC5\xA1lama\n"},
      {{"convert", "-q", "-f", "cp1257", "-t", "cp775", fifo, "-"}, "\xB5\xD8uolas \xD5lama\n"},
      {{"detect", fifo}, "cp1257\tsure\t" + fifo + "\n"},
  };
  for (const Case& c : cases) {
    // The writer's open waits for the reader's, as in a shell.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    const auto r = run_cli(c.args);
    writer.join();
    EXPECT_EQ(r.status, kExitOk) << testing::PrintToString(c.args) << r.err;
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
  }
}

TEST_F(CliHostile, BinaryOnAFullDiskFails) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "needs /dev/full";
  }
  const auto in = write("in.txt", "\xB5");
  const std::string command = std::string(VARNOK_CLI_BINARY) + " convert -t utf-8 '" + in +
                              "' - > /dev/full 2> '" + path("err.txt") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitFailed);
  EXPECT_EQ(read("err.txt"),
            "varnok-cli: Unable to write standard output: No space left on device\n");
}

}  // namespace
}  // namespace varnok::cli
