// Files that stress the file layer: huge, on a full disk, converted onto
// themselves, with names that are not UTF-8 or as long as names may be, in
// folders that may not be written, links to nothing, and outputs that are
// pipes or devices.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/io/file_convert.h"
#include "tests/test_folder.h"
#include "tests/unprivileged.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#endif

namespace varnok {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) {
    v.push_back(e.path().filename().string());
  }
  std::sort(v.begin(), v.end());
  return v;
}

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::fresh_test_folder("varnok-hostile"); }
  void TearDown() override {
#ifndef _WIN32
    if (mounted_) {
      ::umount(dir_.c_str());
    }
#endif
    fs::remove_all(dir_);
  }

  // A tiny file system of its own, so the disk fills up on purpose.
  bool mount_small_disk(const char* size) {
#ifndef _WIN32
    if (::geteuid() == 0) {
      const std::string options = std::string("size=") + size;
      mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
#else
    (void)size;  // no small disk to mount on Windows
#endif
    return mounted_;
  }

  fs::path dir_;
  bool mounted_ = false;
};

#ifndef _WIN32
long peak_memory_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Beyond 2 GiB, in bounded memory: a sparse file of NUL bytes (which the
// UTF-8 routes drop) with letters at its very end.
TEST_F(HostileFiles, InputBeyondTwoGibibytes) {
  const auto in = dir_ / "huge.txt";
  const std::uint64_t hole = (std::uint64_t{1} << 31) + 4096 + 3;
  {
    std::ofstream f(in, std::ios::binary);
    f.seekp(static_cast<std::streamoff>(hole));
    f << "\xC4\x84\xC5\xBE";
  }
  ASSERT_GT(fs::file_size(in), std::uint64_t{1} << 31);
  const long before = peak_memory_kib();
  auto r = convert_file(in, dir_ / "out.txt", CharsetIndex::Autodetect, CharsetIndex::Win1257);
  ASSERT_TRUE(r.ok()) << r.reason.message();
  EXPECT_EQ(r.input_charset, CharsetIndex::Utf8);
  EXPECT_EQ(read(dir_ / "out.txt"), "\xC0\xFE");  // A-ogonek, z-caron
  EXPECT_EQ(r.replaced_letters, 2);
  EXPECT_LT(peak_memory_kib() - before, 64 * 1024) << "KiB more at peak";
}
#endif

TEST_F(HostileFiles, FullDiskKeepsExistingOutputAndLeavesNoTemporaryFile) {
  if (!mount_small_disk("256k")) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  // Converting to UTF-8 doubles the size, which the disk cannot hold.
  const std::string letters(96 * 1024, '\xE0');
  write(dir_ / "in.txt", letters);
  write(dir_ / "out.txt", "old output");
  for (auto from : {CharsetIndex::Win1257, CharsetIndex::Autodetect}) {
    auto r = convert_file(dir_ / "in.txt", dir_ / "out.txt", from, CharsetIndex::Utf8);
    EXPECT_EQ(r.error, FileError::OutputUnwritable);
    EXPECT_EQ(r.reason, std::errc::no_space_on_device) << r.reason.message();
    EXPECT_EQ(read(dir_ / "out.txt"), "old output");

    // Onto itself, failing half way: the input survives whole.
    r = convert_file(dir_ / "in.txt", dir_ / "in.txt", from, CharsetIndex::Utf8);
    EXPECT_EQ(r.error, FileError::OutputUnwritable);
    EXPECT_EQ(read(dir_ / "in.txt"), letters);
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"in.txt", "out.txt"}));
  }
}

// Every route, and the copy, with the output name equal to the input name.
TEST_F(HostileFiles, OutputEqualToInputOnEveryRoute) {
  const std::string sample = "\xEF\xBB\xBF\xC4\x84 \xE0\xB5 text";
  for (int f = -1; f < kCharsetCount; ++f) {
    for (int t = 0; t < kCharsetCount; ++t) {
      const auto from = static_cast<CharsetIndex>(f);
      const auto to = static_cast<CharsetIndex>(t);
      write(dir_ / "ref.txt", sample);
      write(dir_ / "self.txt", sample);
      const auto ref = convert_file(dir_ / "ref.txt", dir_ / "ref.out", from, to);
      const auto self = convert_file(dir_ / "self.txt", dir_ / "self.txt", from, to);
      ASSERT_TRUE(ref.ok() && self.ok()) << f << "->" << t;
      EXPECT_EQ(read(dir_ / "self.txt"), read(dir_ / "ref.out")) << f << "->" << t;
      EXPECT_EQ(self.replaced_letters, ref.replaced_letters) << f << "->" << t;
    }
  }
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"ref.out", "ref.txt", "self.txt"}));
}

#ifndef _WIN32
// The reading end of a named pipe, open from the start so that a writer's
// open never waits; collects what arrives until the last writer closes. It
// holds a writing end of its own until finish(), so the end is known also
// when nothing else ever opened the pipe, or the pipe was replaced.
class PipeReader {
 public:
  explicit PipeReader(const fs::path& fifo)
      : reading_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK)),
        writing_(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) {
    ::fcntl(reading_, F_SETFL, 0);  // reads wait for bytes from here on
    thread_ = std::thread([this] { collect(); });
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { finish(); }

  std::string finish() {
    if (thread_.joinable()) {
      ::close(writing_);
      thread_.join();
      ::close(reading_);
    }
    return received_;
  }

 private:
  void collect() {
    char buffer[4096];
    for (;;) {
      const auto n = ::read(reading_, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR)) {
        return;
      }
      if (n > 0) {
        received_.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }

  int reading_;
  int writing_;
  std::string received_;
  std::thread thread_;
};

// A pipe, device or socket is written into as it is, never replaced by a
// file: a pipe's reader gets what a file would hold, in one piece, and
// nothing at all when strict refuses. Each route that detects, copies or
// writes through a guess is taken.
TEST_F(HostileFiles, OutputThatIsAPipeIsWrittenThrough) {
  struct Case {
    const char* what;
    ConversionMode mode;
    CharsetIndex from, to;
    bool strict;
    bool refused;
  };
  const Case cases[] = {
      {"letters, detected", ConversionMode::LettersOnly, CharsetIndex::Autodetect,
       CharsetIndex::Utf8, false, false},
      {"letters, named", ConversionMode::LettersOnly, CharsetIndex::Win1257, CharsetIndex::Utf8,
       false, false},
      {"letters, copied", ConversionMode::LettersOnly, CharsetIndex::Autodetect,
       CharsetIndex::Win1257, false, false},
      {"whole text, detected", ConversionMode::WholeText, CharsetIndex::Autodetect,
       CharsetIndex::Utf8, false, false},
      {"whole text, strict", ConversionMode::WholeText, CharsetIndex::Win1257, CharsetIndex::Dos775,
       true, false},
      {"whole text, strict refused", ConversionMode::WholeText, CharsetIndex::Autodetect,
       CharsetIndex::Ascii, true, true},
      {"whole text, copied", ConversionMode::WholeText, CharsetIndex::Autodetect,
       CharsetIndex::Win1257, false, false},
  };
  // Windows-1257 text with letters and a sign that ASCII lacks.
  write(dir_ / "in.txt", "\xC0\xFEuolas \xF0lama \xA7 " + std::string(5000, 'x') + "\n");
  const auto fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& c : cases) {
    ConversionOptions options;
    options.mode = c.mode;
    options.strict = c.strict;
    fs::remove(dir_ / "ref.txt");
    const auto ref = convert_file(dir_ / "in.txt", dir_ / "ref.txt", c.from, c.to, options);
    ASSERT_EQ(ref.error == FileError::Refused, c.refused) << c.what;
    PipeReader reader(fifo);
    const auto r = convert_file(dir_ / "in.txt", fifo, c.from, c.to, options);
    EXPECT_EQ(reader.finish(), ref.ok() ? read(dir_ / "ref.txt") : "") << c.what;
    EXPECT_EQ(r.error, ref.error) << c.what << ": " << r.reason.message();
    EXPECT_EQ(r.replaced_letters, ref.replaced_letters) << c.what;
    EXPECT_EQ(r.copied, ref.copied) << c.what;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo))) << c.what;
  }
  EXPECT_EQ(names_in(dir_).size(), 3u) << "a temporary file was left";
}

// A link leads to where the output goes, also when nothing is there yet:
// the file it names is created, and the links stay links.
TEST_F(HostileFiles, LinkToNothingGetsItsFileCreated) {
  fs::create_directory(dir_ / "sub");
  write(dir_ / "in.txt", "\xC0\xFEuolas \xF0lama");
  for (auto mode : {ConversionMode::LettersOnly, ConversionMode::WholeText}) {
    fs::remove(dir_ / "sub" / "new.txt");
    fs::create_symlink("sub/new.txt", dir_ / "middle.txt");
    fs::create_symlink(dir_ / "middle.txt", dir_ / "out.txt");
    for (auto from : {CharsetIndex::Autodetect, CharsetIndex::Win1257}) {
      const auto r =
          convert_file(dir_ / "in.txt", dir_ / "out.txt", from, CharsetIndex::Utf8, {.mode = mode});
      ASSERT_TRUE(r.ok()) << r.reason.message();
      EXPECT_EQ(read(dir_ / "sub" / "new.txt"), "\xC4\x84\xC5\xBEuolas \xC5\xA1lama");
      EXPECT_TRUE(fs::is_symlink(dir_ / "out.txt") && fs::is_symlink(dir_ / "middle.txt"));
      fs::remove(dir_ / "sub" / "new.txt");
    }
    fs::remove(dir_ / "middle.txt");
    fs::remove(dir_ / "out.txt");
  }
  EXPECT_EQ(names_in(dir_ / "sub"), std::vector<std::string>{});
}

// An ordinary user may not write in /dev, yet /dev/null takes any output.
TEST_F(HostileFiles, DevNullTakesOutputFromAnOrdinaryUser) {
  write(dir_ / "in.txt", "\xE0");
  const bool ran = test::run_unprivileged(dir_, [&] {
    for (auto mode : {ConversionMode::LettersOnly, ConversionMode::WholeText}) {
      for (auto from : {CharsetIndex::Autodetect, CharsetIndex::Win1257}) {
        const auto r = convert_file(dir_ / "in.txt", "/dev/null", from, CharsetIndex::Utf8,
                                    {.mode = mode, .strict = true});
        EXPECT_TRUE(r.ok()) << r.reason.message();
      }
    }
  });
  if (!ran) {
    GTEST_SKIP() << test::kNoUnprivilegedUser;
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A named pipe with no writer would block a plain open for ever.
TEST_F(HostileFiles, PipeIsRefusedWithoutWaiting) {
  const auto fifo = dir_ / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (auto from : {CharsetIndex::Autodetect, CharsetIndex::Win1257}) {
    const auto r = convert_file(fifo, dir_ / "out.txt", from, CharsetIndex::Utf8);
    EXPECT_EQ(r.error, FileError::InputUnreadable);
    EXPECT_EQ(r.reason.message(), "Not a regular file");
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}
#endif

// The longest names a file system allows: the temporary file beside the
// output must not make them longer.
TEST_F(HostileFiles, NamesAsLongAsTheFileSystemAllows) {
#ifdef _WIN32
  GTEST_SKIP() << "the test's names are narrow strings, which Windows reads in the ANSI code page";
#endif
  std::string lithuanian;
  for (int i = 0; i < 125; ++i) {
    lithuanian += "\xC4\x85";  // a-ogonek, 2 bytes
  }
  const std::string names[] = {std::string(246, 'a') + ".txt", lithuanian + ".txt"};
  write(dir_ / "in.txt", "\xE0");
  for (const std::string& name : names) {
    const auto out = dir_ / name;
    auto r = convert_file(dir_ / "in.txt", out, CharsetIndex::Win1257, CharsetIndex::Utf8);
    ASSERT_TRUE(r.ok()) << name.size() << " bytes: " << r.reason.message();
    // Once more, now replacing it.
    r = convert_file(dir_ / "in.txt", out, CharsetIndex::Win1257, CharsetIndex::Dos775);
    ASSERT_TRUE(r.ok()) << name.size() << " bytes: " << r.reason.message();
    EXPECT_EQ(read(out), "\xD0");
    // And the copy of a detected charset.
    r = convert_file(out, out, CharsetIndex::Autodetect, CharsetIndex::Dos775);
    EXPECT_TRUE(r.ok()) << name.size() << " bytes: " << r.reason.message();
  }
  EXPECT_EQ(names_in(dir_).size(), 3u) << "a temporary file was left";
}

#ifndef _WIN32
// An output that may be written, in a folder that may not: no temporary file
// can be made, so no safe replace; the old content stays and the reason names
// the folder.
TEST_F(HostileFiles, WritableOutputInAFolderThatIsNotWritable) {
  const auto folder = dir_ / "locked";
  fs::create_directory(folder);
  write(dir_ / "in.txt", "\xE0");
  write(folder / "out.txt", "old output");
  fs::permissions(dir_ / "in.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(folder / "out.txt", fs::perms::all & ~fs::perms::owner_exec &
                                          ~fs::perms::group_exec & ~fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::permissions(dir_, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);

  const std::string expected = "The folder \"" + folder.native() + "\" is not writable";
  {
    const test::Unprivileged nobody;
    for (auto from : {CharsetIndex::Autodetect, CharsetIndex::Win1257}) {
      const auto r = convert_file(dir_ / "in.txt", folder / "out.txt", from, CharsetIndex::Utf8);
      EXPECT_EQ(r.error, FileError::OutputUnwritable);
      EXPECT_EQ(r.reason, std::errc::permission_denied);
      EXPECT_EQ(r.reason.message(), expected);
    }
  }
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(read(folder / "out.txt"), "old output");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.txt"});
}

// Links that lead to nothing are entries the user sees, so they are
// unreadable inputs with a reason, not missing ones.
TEST_F(HostileFiles, LinksToNothingAreUnreadable) {
  fs::create_symlink(dir_ / "gone.txt", dir_ / "dangling.txt");
  fs::create_symlink(dir_ / "loop.txt", dir_ / "loop.txt");
  for (auto from : {CharsetIndex::Autodetect, CharsetIndex::Win1257}) {
    auto r = convert_file(dir_ / "dangling.txt", dir_ / "out.txt", from, CharsetIndex::Utf8);
    EXPECT_EQ(r.error, FileError::InputUnreadable);
    EXPECT_EQ(r.reason, broken_link_error());
    r = convert_file(dir_ / "loop.txt", dir_ / "out.txt", from, CharsetIndex::Utf8);
    EXPECT_EQ(r.error, FileError::InputUnreadable);
    EXPECT_EQ(r.reason, std::errc::too_many_symbolic_link_levels) << r.reason.message();
    r = convert_file(dir_ / "nothing.txt", dir_ / "out.txt", from, CharsetIndex::Utf8);
    EXPECT_EQ(r.error, FileError::InputMissing);
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

TEST_F(HostileFiles, NamesThatAreNotUtf8) {
  const fs::path folder = dir_ / std::string("kat\xE0log");
  fs::create_directories(folder);
  const fs::path in = folder / std::string("\xF0ilas\xFF.txt");
  write(in, "\xE0");
  const fs::path out = folder / std::string("\xF0ilas\xFF_out.txt");
  const auto r = convert_file(in, out, CharsetIndex::Autodetect, CharsetIndex::Utf8);
  ASSERT_TRUE(r.ok()) << r.reason.message();
  EXPECT_EQ(read(out), "\xC4\x85");
}
#endif

}  // namespace
}  // namespace varnok
