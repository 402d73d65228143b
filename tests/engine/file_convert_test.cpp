#include "engine/io/file_convert.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <string>

#include "engine/letters/detect.h"
#include "engine/letters/transcode.h"
#include "tests/engine/bytes.h"
#include "tests/test_folder.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;

class FileConvert : public test::FolderTest {
 protected:
  FileConvert() : FolderTest("varnok-file") {}
  // Names in the folder other than the ones the test made: leftovers.
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir_)) {
      v.push_back(e.path().filename().string());
    }
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(FileConvert, ConvertsAndCountsLetters) {
  const auto in = write("in.txt", "\xC0\xFEuolas \xF0lama");  // cp1257
  const auto out = dir_ / "out.txt";
  const auto r = convert_file(in, out, CharsetIndex::Win1257, CharsetIndex::Utf8);
  ASSERT_TRUE(r.ok()) << r.reason.message();
  EXPECT_EQ(read(out), "\xC4\x84\xC5\xBEuolas \xC5\xA1lama");
  EXPECT_EQ(r.replaced_letters, 3);
  EXPECT_FALSE(r.detected);
  EXPECT_FALSE(r.copied);
}

// Letters only: the characters other than the letters that the rules
// change or drop are counted, whatever the route, so that they can be
// reported; the bytes written stay the rules'.
TEST_F(FileConvert, CountsTheOtherCharactersChangedOrDropped) {
  // The quotes of cp775, found in its table.
  const auto& cp775 = code_page_table(Encoding::Cp775);
  const auto byte_of = [&](char32_t c) {
    return std::string(1,
                       static_cast<char>(std::find(cp775.begin(), cp775.end(), c) - cp775.begin()));
  };
  const std::string quotes775 = byte_of(U'\u201E') + "x" + byte_of(U'\u201C');
  struct Case {
    const char* label;
    std::string input;
    CharsetIndex from;
    CharsetIndex to;
    std::int64_t others;
  };
  const Case cases[] = {
      // Into UTF-8 only ASCII and the letters are kept: the quotes and NUL
      // are dropped.
      {"cp1257 to utf-8", "\xE0\xE8\xE6 \x84x\x93 ok\n" + std::string(1, '\0'),
       CharsetIndex::Win1257, CharsetIndex::Utf8, 3},
      // Between two single-byte charsets the cp775 quotes are kept as bytes
      // that read as other characters.
      {"cp775 quotes to utf-8", "\xD0 " + quotes775, CharsetIndex::Dos775, CharsetIndex::Utf8, 2},
      {"cp775 quotes to cp1257", "\xD0 " + quotes775, CharsetIndex::Dos775, CharsetIndex::Win1257,
       2},
      {"cp775 plain text to cp1257", "\xD0 plain\n", CharsetIndex::Dos775, CharsetIndex::Win1257,
       0},
      // Out of UTF-8: the quotes and the Cyrillic letter are dropped, the
      // dash becomes "-"; a byte that is not UTF-8 is dropped too.
      {"utf-8 to cp1257", "\xC4\x85 \xE2\x80\x9Ex\xE2\x80\x9C \xE2\x80\x93 \xD0\xB6 \x85",
       CharsetIndex::Utf8, CharsetIndex::Win1257, 5},
      {"utf-8 with a mark to ascii",
       "\xEF\xBB\xBF\xC4\x85"
       "b",
       CharsetIndex::Utf8Bom, CharsetIndex::Ascii, 0},
      {"utf-8 to utf-8 with a mark", "a" + std::string(1, '\0') + "\xC4\x85", CharsetIndex::Utf8,
       CharsetIndex::Utf8Bom, 1},
      {"the same charset, copied", "\x84\xE0", CharsetIndex::Win1257, CharsetIndex::Win1257, 0},
  };
  for (const Case& c : cases) {
    const auto in = write("in.txt", c.input);
    const auto r = convert_file(in, dir_ / "out.txt", c.from, c.to);
    ASSERT_TRUE(r.ok()) << c.label;
    EXPECT_EQ(r.other_characters, c.others) << c.label;
    // The bytes are the letter rules' own.
    const auto expected = transcode(bytes_of(c.input), c.from, c.to).bytes;
    EXPECT_EQ(read(dir_ / "out.txt"), std::string(expected.begin(), expected.end())) << c.label;
  }
}

TEST_F(FileConvert, DetectsThenConverts) {
  const auto in = write("in.txt", "\xE0\xE8\xE6");
  const auto r = convert_file(in, dir_ / "out.txt", CharsetIndex::Autodetect, CharsetIndex::Utf8);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.detected);
  EXPECT_EQ(r.input_charset, CharsetIndex::Win1257);
  EXPECT_EQ(read(dir_ / "out.txt"), "\xC4\x85\xC4\x8D\xC4\x99");
}

TEST_F(FileConvert, DetectedOutputCharsetCopiesWithTimeIntoNewFolders) {
  // UTF-8 without a mark, one letter in quotes: by letter counts alone this
  // would be cp770 (80, 85 and 9E are letters there).
  const std::string text = "\xE2\x80\x9E\xC4\x85\xE2\x80\x9C";
  const auto in = write("in.txt", text);
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(50);
  fs::last_write_time(in, stamp);
  const auto out = dir_ / "new" / "deeper" / "out.txt";
  const auto r = convert_file(in, out, CharsetIndex::Autodetect, CharsetIndex::Utf8);
  ASSERT_TRUE(r.ok()) << r.reason.message();
  EXPECT_TRUE(r.copied);
  EXPECT_EQ(r.replaced_letters, 0);
  EXPECT_EQ(read(out), read(in));
  // As stored: the C runtime on Windows sets and reads whole seconds.
  EXPECT_EQ(fs::last_write_time(out), fs::last_write_time(in));

  // Copying a file onto itself leaves it alone.
  const auto self = convert_file(in, in, CharsetIndex::Autodetect, CharsetIndex::Utf8);
  EXPECT_TRUE(self.ok() && self.copied);
  EXPECT_EQ(read(in), text);
}

// Writing onto the input itself is asked about or refused, so the test must
// see through every way of naming that file.
TEST_F(FileConvert, SameFileSeesThroughLinksAndSpellings) {
  const auto a = write("a.txt", "a");
  write("b.txt", "a");
  fs::create_directories(dir_ / "sub");
  std::error_code ec;
  fs::create_hard_link(a, dir_ / "hard.txt", ec);
  const bool hard = !ec;
  fs::create_symlink(a, dir_ / "soft.txt", ec);
  const bool soft = !ec;  // Windows lets only some users make them
  fs::create_symlink(dir_ / "sub", dir_ / "subdir-link", ec);

  struct Case {
    fs::path other;
    bool same;
    bool applies = true;
  };
  const Case cases[] = {
      {a, true},
      {dir_ / "sub" / ".." / "a.txt", true},
      {dir_ / "." / "a.txt", true},
      {dir_ / "subdir-link" / ".." / "a.txt", true, soft},  // .. of the link's target
      {dir_ / "hard.txt", true, hard},
      {dir_ / "soft.txt", true, soft},
      {dir_ / "b.txt", false},  // same bytes, another file
      {dir_ / "missing.txt", false},
      {dir_ / "sub", false},
  };
  for (const Case& c : cases) {
    if (c.applies) {
      EXPECT_EQ(same_file(a, c.other), c.same) << c.other;
      EXPECT_EQ(same_file(c.other, a), c.same) << c.other;
    }
  }
  EXPECT_FALSE(same_file(dir_ / "missing.txt", dir_ / "missing.txt"));
  EXPECT_TRUE(same_file(dir_ / "sub", dir_ / "sub" / "."));
}

// What letters only would do, without writing: the same detection and counts
// as the conversion, which decide whether writing over the input loses anything.
TEST_F(FileConvert, LettersOnlyPlanCountsAsTheConversionDoes) {
  const auto cp1257 = write("cp1257.txt", "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE \x84x\x93");
  const auto plain = write("plain.txt", "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE plain");
  struct Case {
    fs::path input;
    CharsetIndex from;
    CharsetIndex to;
  };
  const Case cases[] = {
      {cp1257, CharsetIndex::Autodetect, CharsetIndex::Win1257},  // a copy
      {cp1257, CharsetIndex::Autodetect, CharsetIndex::Utf8},     // the quotes dropped
      {cp1257, CharsetIndex::Win1257, CharsetIndex::Dos775},
      {plain, CharsetIndex::Autodetect, CharsetIndex::Utf8},  // nothing but letters
  };
  for (const Case& c : cases) {
    const auto plan = plan_file_letters_only(c.input, c.from, c.to);
    const auto done = convert_file(c.input, dir_ / "out.txt", c.from, c.to);
    ASSERT_TRUE(plan.ok() && done.ok()) << c.input;
    EXPECT_EQ(plan.input_charset, done.input_charset);
    EXPECT_EQ(plan.copied, done.copied);
    EXPECT_EQ(plan.replaced_letters, done.replaced_letters);
    EXPECT_EQ(plan.other_characters, done.other_characters);
  }
  EXPECT_EQ(
      plan_file_letters_only(cp1257, CharsetIndex::Autodetect, CharsetIndex::Utf8).other_characters,
      2);
  EXPECT_EQ(
      plan_file_letters_only(dir_ / "missing.txt", CharsetIndex::Autodetect, CharsetIndex::Ascii)
          .error,
      FileError::InputMissing);
}

TEST_F(FileConvert, EmptyInput) {
  const auto in = write("empty.txt", "");
  auto r = convert_file(in, dir_ / "a.txt", CharsetIndex::Autodetect, CharsetIndex::Ascii);
  EXPECT_TRUE(r.ok() && r.copied);
  EXPECT_EQ(r.input_charset, CharsetIndex::Ascii);
  r = convert_file(in, dir_ / "b.txt", CharsetIndex::Autodetect, CharsetIndex::Utf8Bom);
  EXPECT_TRUE(r.ok() && !r.copied);
  EXPECT_EQ(read(dir_ / "b.txt"), "\xEF\xBB\xBF");
}

TEST_F(FileConvert, OutputNameEqualToInputNameConvertsInPlace) {
  const auto in = write("same.txt", "\xB5 ok");  // cp775
  const auto r = convert_file(in, in, CharsetIndex::Dos775, CharsetIndex::Utf8);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(read(in), "\xC4\x84 ok");
  EXPECT_EQ(names(), std::vector<std::string>{"same.txt"});
}

TEST_F(FileConvert, FailuresLeaveExistingOutputAndNoLeftovers) {
  const auto folder = dir_ / "a-folder";
  fs::create_directory(folder);
  const auto good = write("good.txt", "abc");
  const auto existing = write("existing.txt", "keep me");
  struct Case {
    const char* what;
    fs::path input;
    fs::path output;
    FileError error;
  };
  const Case cases[] = {
      {"missing input", dir_ / "nope.txt", existing, FileError::InputMissing},
      {"input is a folder", folder, existing, FileError::InputUnreadable},
      {"output folder missing", good, dir_ / "no-such-dir" / "o.txt", FileError::OutputUnwritable},
      {"output is a folder", good, folder, FileError::OutputUnwritable},
  };
  for (const auto& c : cases) {
    for (auto from : {CharsetIndex::Autodetect, CharsetIndex::Win1257}) {
      const auto r = convert_file(c.input, c.output, from, CharsetIndex::Utf8);
      EXPECT_EQ(r.error, c.error) << c.what;
      EXPECT_TRUE(r.reason) << c.what;
      EXPECT_EQ(r.replaced_letters, 0) << c.what;
    }
  }
  EXPECT_EQ(read(existing), "keep me");
  EXPECT_EQ(names(), (std::vector<std::string>{"a-folder", "existing.txt", "good.txt"}));
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(FileConvert, AStopEndsTheConversionWithNothingWritten) {
  // Several chunks of letters, so that every pass has work left to stop.
  std::string text;
  while (text.size() < (std::size_t{3} << 20)) {
    text += "\xC0\xFEuolas \xE0\xE8i\xFB ";
  }
  const auto input = write("in.txt", text);
  const auto existing = write("existing.txt", "keep me");
  const std::atomic<bool> stop{true};
  for (const auto mode : {ConversionMode::LettersOnly, ConversionMode::WholeText}) {
    for (const auto from : {CharsetIndex::Autodetect, CharsetIndex::Win1257}) {
      for (const auto& output : {existing, dir_ / "new.txt"}) {
        const auto r =
            convert_file(input, output, from, CharsetIndex::Utf8, {.mode = mode, .stop = &stop});
        EXPECT_EQ(r.error, FileError::Stopped) << static_cast<int>(mode) << output;
      }
    }
  }
  EXPECT_EQ(read(existing), "keep me");
  EXPECT_EQ(names(), (std::vector<std::string>{"existing.txt", "in.txt"}));
}

TEST_F(FileConvert, UncommittedOutputLeavesTargetUntouched) {
  const auto target = write("target.txt", "old");
  {
    AtomicOutputFile out;
    ASSERT_FALSE(out.create(target));
    ASSERT_FALSE(out.write(bytes_of("half of the new")));
  }  // destroyed before commit, as after a failure half way
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"target.txt"});
}

// An output shows in its folder only whole, where the system allows: until
// commit() a new one has no name and a replaced one keeps its old content
// under its own name alone (a kill then leaves nothing behind). A file made
// under a new output's name meanwhile is replaced, as a rename replaces it.
TEST_F(FileConvert, OutputAppearsOnlyWhole) {
  enum class Target { New, TakenMeanwhile, Existing };
  for (const Target kind : {Target::New, Target::TakenMeanwhile, Target::Existing}) {
    const auto label = static_cast<int>(kind);
    const auto target = dir_ / "new.txt";
    fs::remove(target);
    if (kind == Target::Existing) {
      write("new.txt", "old");
    }
    const auto before = names();
    AtomicOutputFile out;
    ASSERT_FALSE(out.create(target));
    ASSERT_FALSE(out.write(bytes_of("whole")));
#ifdef __linux__
    EXPECT_EQ(names(), before) << "not even a temporary name " << label;
#endif
    if (kind == Target::TakenMeanwhile) {
      write("new.txt", "someone else's");
    }
    ASSERT_FALSE(out.commit()) << label;
    EXPECT_EQ(read(target), "whole") << label;
    EXPECT_EQ(names(), std::vector<std::string>{"new.txt"}) << label;
  }
}

// The conversions ask the output whether it is written through, and create
// it by that same look: the answer must be the free function's, and a look
// at one name must not stand for another.
TEST_F(FileConvert, OutputLooksOnceAtItsTarget) {
#ifdef _WIN32
  GTEST_SKIP() << "file links and named pipes";
#else
  const auto file = write("file.txt", "old");
  fs::create_symlink(file, dir_ / "link.txt");
  fs::create_symlink(dir_ / "gone.txt", dir_ / "dangling.txt");
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    const char* lands_in;  // where the bytes end up
  } cases[] = {{"new.txt", "new.txt"},
               {"file.txt", "file.txt"},
               {"link.txt", "file.txt"},
               {"dangling.txt", "gone.txt"}};
  for (const auto& c : cases) {
    AtomicOutputFile out;
    EXPECT_TRUE(out.writes_through(fifo));
    EXPECT_FALSE(out.writes_through(dir_ / c.name)) << c.name;
    EXPECT_EQ(out.writes_through(dir_ / c.name), writes_through(dir_ / c.name)) << c.name;
    ASSERT_FALSE(out.create(dir_ / c.name)) << c.name;
    ASSERT_FALSE(out.write(bytes_of(c.name))) << c.name;
    ASSERT_FALSE(out.commit()) << c.name;
    EXPECT_EQ(read(dir_ / c.lands_in), c.name);
  }
  // Looked at the pipe, created elsewhere: a file, not a write into the pipe.
  AtomicOutputFile out;
  ASSERT_TRUE(out.writes_through(fifo));
  ASSERT_FALSE(out.create(dir_ / "plain.txt"));
  ASSERT_FALSE(out.write(bytes_of("plain")));
  ASSERT_FALSE(out.commit());
  EXPECT_EQ(read(dir_ / "plain.txt"), "plain");
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
#endif
}

// A text the detection suspects of two charsets is looked at line by line
// after the pass that converted it on the guess: that output stands only
// when the text is still read as guessed.
TEST_F(FileConvert, SuspectTextKeepsTheGuessedOutputOnlyWhenItStands) {
  const std::string lithuanian = "\xD0iandien gra\xFEi diena, \xFEmon\xEBs \xF0ypsosi.\n";
  const std::string lithuanian_utf8 =
      "\xC5\xA0iandien gra\xC5\xBEi diena, \xC5\xBEmon\xC4\x97s \xC5\xA1ypsosi.\n";
  const std::string foreign = "M\xFCller ir Caf\xE9, \xD0iauliai.\n";
  const std::string foreign_utf8 = "M\xC3\xBCller ir Caf\xC3\xA9, \xC5\xA0iauliai.\n";
  const std::string utf8_line = "\xC5\xBDmon\xC4\x97s eina \xC4\xAF darb\xC4\x85.\n";
  const std::string cp775_line = "\xCFmon\xD3s eina \xD4 darb\xD0.\n";
  const auto repeat = [](const std::string& line, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      text += line;
    }
    return text;
  };
  const struct {
    const char* name;
    std::string text;
    std::string expected;  // empty: refused
  } cases[] = {
      {"one charset, foreign names in it", repeat(lithuanian, 5) + foreign + lithuanian,
       repeat(lithuanian_utf8, 5) + foreign_utf8 + lithuanian_utf8},
      {"two charsets", lithuanian + lithuanian + utf8_line + lithuanian + lithuanian,
       lithuanian_utf8 + lithuanian_utf8 + utf8_line + lithuanian_utf8 + lithuanian_utf8},
      {"three charsets", lithuanian + lithuanian + utf8_line + utf8_line + cp775_line, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "out.txt");
    const auto in = write("in.txt", c.text);
    const auto r =
        convert_file_whole_text(in, dir_ / "out.txt", std::nullopt, Encoding::Utf8, false);
    EXPECT_TRUE(r.text_detection.mixture.scanned);
    if (c.expected.empty()) {
      EXPECT_EQ(r.error, FileError::NotText);
      EXPECT_EQ(names(), std::vector<std::string>{"in.txt"});
    } else {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(read(dir_ / "out.txt"), c.expected);
      EXPECT_EQ(names(), (std::vector<std::string>{"in.txt", "out.txt"}));
    }
  }
}

TEST_F(FileConvert, ReplacingKeepsPermissionsAndWritesThroughLinks) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits and file links";
#endif
  const auto target = write("target.txt", "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto link = dir_ / "link.txt";
  fs::create_symlink(target, link);
  const auto in = write("in.txt", "\xE0");
  ASSERT_TRUE(convert_file(in, link, CharsetIndex::Win1257, CharsetIndex::Utf8).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(target), "\xC4\x85");
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Files larger than a chunk give exactly the bytes of the whole-buffer
// result; from 4 MiB on, reading and writing run on threads of their own.
TEST_F(FileConvert, LargeFileMatchesWholeBufferResult) {
  std::mt19937 rng(7);
  for (std::size_t size : {3u * 1024 * 1024 + 17, 5u * 1024 * 1024 + 3}) {
    std::string text(size, '\0');
    const char alphabet[] = "abc \n\xC4\x85\xC5\xA1\xE2\x80\x93\xE0\xB5";
    for (auto& ch : text) {
      ch = alphabet[rng() % (sizeof alphabet - 1)];
    }
    const auto in = write("big.txt", text);
    const auto detected = detect(bytes_of(text)).charset;
    for (auto [from, to] : {std::pair{CharsetIndex::Utf8, CharsetIndex::Win1257},
                            std::pair{CharsetIndex::Dos775, CharsetIndex::Utf8Bom},
                            std::pair{CharsetIndex::Win1257, CharsetIndex::Dos770},
                            std::pair{CharsetIndex::Autodetect, CharsetIndex::Utf8},
                            std::pair{CharsetIndex::Autodetect, detected}}) {
      const auto r = convert_file(in, dir_ / "big.out", from, to);
      ASSERT_TRUE(r.ok()) << size;
      const auto used = from == CharsetIndex::Autodetect ? detected : from;
      EXPECT_EQ(r.input_charset, used);
      const auto expected = transcode(bytes_of(text), used, to);
      const bool copied = used == to;
      EXPECT_EQ(r.copied, copied);
      EXPECT_EQ(read(dir_ / "big.out"), copied ? text : test::text_of(expected.bytes)) << size;
      EXPECT_EQ(r.replaced_letters, copied ? 0 : expected.replaced_letters) << size;
    }
  }
}

// A detecting conversion reads a large file once, converting on what its
// first chunk (well under a megabyte) suggests while the detection runs on a
// thread of its own; when the whole file says otherwise, the result must be
// what the whole detection gives.
TEST_F(FileConvert, DetectionDecidedLateInALargeFile) {
  const std::string ascii(9u << 19, 'a');  // 4.5 MiB of plain text, many chunks
  std::string utf8_late = std::string(1u << 20, 'b') + "\xE0";
  for (int i = 0; i < 100; ++i) {
    utf8_late += "\xC4\x85\xC5\xA1";
  }
  struct Case {
    const char* what;
    std::string text;
    CharsetIndex to;
    CharsetIndex detected;
    bool copied;
  };
  const Case cases[] = {
      {"ascii start, cp1257 letters late", ascii + "\xE0\xE8\xE6", CharsetIndex::Utf8,
       CharsetIndex::Win1257, false},
      {"ascii start, guess is the output", ascii + "\xE0\xE8\xE6", CharsetIndex::Ascii,
       CharsetIndex::Win1257, false},
      {"ascii start, detected is the output", ascii + "\xE0\xE8\xE6", CharsetIndex::Win1257,
       CharsetIndex::Win1257, true},
      {"cp1257 letter first, UTF-8 later", "\xE0" + utf8_late, CharsetIndex::Dos775,
       CharsetIndex::Utf8, false},
      {"guess holds", "\xE0" + ascii + "\xE8", CharsetIndex::Utf8Bom, CharsetIndex::Win1257, false},
      {"well-formed UTF-8 start, cp1257 letters late", "\xC4\x85" + ascii + "\xE0\xE8\xE6",
       CharsetIndex::Dos775, CharsetIndex::Win1257, false},
      {"UTF-8 letter cut by the first chunk's end",
       std::string((1u << 18) - 1, 'a') + "\xC4\x85" + ascii, CharsetIndex::Win1257,
       CharsetIndex::Utf8, false},
      {"well-formed UTF-8 throughout, copied", ascii + "\xC4\x85", CharsetIndex::Utf8,
       CharsetIndex::Utf8, true},
  };
  for (const auto& c : cases) {
    const auto in = write("late.txt", c.text);
    const auto out = dir_ / "late.out";
    const auto r = convert_file(in, out, CharsetIndex::Autodetect, c.to);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.reason.message();
    EXPECT_EQ(r.input_charset, c.detected) << c.what;
    EXPECT_EQ(r.detection.charset, c.detected) << c.what;
    EXPECT_EQ(r.copied, c.copied) << c.what;
    const auto expected = transcode(bytes_of(c.text), c.detected, c.to);
    EXPECT_EQ(read(out), c.copied ? c.text : test::text_of(expected.bytes)) << c.what;
    EXPECT_EQ(r.replaced_letters, c.copied ? 0 : expected.replaced_letters) << c.what;
    EXPECT_EQ(names(), (std::vector<std::string>{"late.out", "late.txt"})) << c.what;
    fs::remove(out);
  }
}

}  // namespace
}  // namespace varnok
