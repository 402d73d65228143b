// The command line on names that are not UTF-8 and on a full disk.
#include <sys/mount.h>
#include <unistd.h>

#include <memory>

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

  // A failure names the file with its own bytes.
  fs::remove_all(dir_ / "out");
  fs::create_directories(dir_ / ("out/kat\xE0log/\xF0ilas\xFF.txt"));
  r = run_cli({"batch", "--to", "utf-8", "--recursive", path("in"), path("out")});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_NE(r.err.find("\xF0ilas\xFF.txt"), std::string::npos) << r.err;

  r = run_cli({"detect", path(name)});
  EXPECT_TRUE(r.out.starts_with("cp1257\t")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\t" + path(name) + "\n")) << r.out;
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

}  // namespace
}  // namespace varnok::cli
