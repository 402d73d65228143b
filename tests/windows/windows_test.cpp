// The command line on Windows, in-process and as the built program: names
// in UTF-16, atomic replacing, long paths and CR LF.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/common.h"
#include "tests/cli/cli_fixture.h"

namespace varnok::cli {
namespace {

// Names written as UTF-8 bytes, so the source stays ASCII.
const std::string kDictionary = "\xC5\xBEodynas.txt";                 // zodynas.txt with z caron
const std::string kOak = "\xC4\x84\xC5\xBEuolas";                     // Azuolas, A ogonek z caron
const std::string kBranch = std::string("\xC5\xA1") + "aka.txt";      // saka.txt, s caron
const std::string kMissing = std::string("tr\xC5\xAB") + "ksta.txt";  // truksta.txt, u macron
const std::string kCp1257CrLf = "\xE0\r\n\xD8uolas\r\n";              // a ogonek, U ogonek
const std::string kUtf8CrLf = "\xC4\x85\r\n\xC5\xB2uolas\r\n";

fs::path from_utf8(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The extended-length form, so the tests' own file access is not limited to
// 260 characters either.
fs::path extended(const fs::path& p) {
  return L"\\\\?\\" + fs::absolute(p).make_preferred().native();
}

class Windows : public Cli {
 protected:
  fs::path at(const std::string& name) { return dir_ / from_utf8(name); }
  void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(extended(p).parent_path());
    std::ofstream(extended(p), std::ios::binary) << bytes;
  }
  std::string get(const fs::path& p) {
    std::ifstream f(extended(p), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(extended(folder))) {
      names.push_back(utf8(e.path().filename()));
    }
    return names;
  }
  // Runs the built program through cmd with a UTF-16 command line.
  int run_binary(const std::string& arguments) {
    const std::string line = "\"" + cli_binary() + " " + arguments + "\"";
    return _wsystem(from_utf8(line).c_str());
  }
  std::string q(const fs::path& p) { return shell_quoted(utf8(p)); }
};

TEST_F(Windows, NamesThatAreNotAsciiInConvertDetectAndBatch) {
  put(at(kDictionary), kCp1257CrLf);
  fs::create_directories(at(kOak));
  const std::string out = utf8(at(kOak + "/" + kBranch));
  auto r = run_cli({"convert", "--letters-only", "--to", "utf-8", utf8(at(kDictionary)), out});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(get(at(kOak + "/" + kBranch)), kUtf8CrLf);

  r = run_cli({"detect", "--letters-only", utf8(at(kDictionary)), out});
  EXPECT_EQ(r.out, "cp1257\t" + utf8(at(kDictionary)) + "\nutf-8\t" + out + "\n");

  put(at(kOak + "/" + kOak + "/" + kDictionary), kCp1257CrLf);
  r = run_cli({"batch", "--from", "cp1257", "--to", "utf-8", "--recursive", utf8(at(kOak)),
               utf8(at("I\xC5\xA1vestis"))});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(get(at("I\xC5\xA1vestis/" + kOak + "/" + kDictionary)), kUtf8CrLf);
  EXPECT_EQ(names_in(at("I\xC5\xA1vestis")), (std::vector<std::string>{kOak, kBranch}));
}

// wmain gets the names whole, and what the program prints is UTF-8.
TEST_F(Windows, BinaryTakesWideArgumentsAndPrintsUtf8) {
  put(at(kDictionary), kCp1257CrLf);
  ASSERT_EQ(run_binary("detect --letters-only " + q(at(kDictionary)) + " > " + q(at("out.log"))),
            0);
  EXPECT_EQ(get(at("out.log")), "cp1257\t" + utf8(at(kDictionary)) + "\n");

  EXPECT_NE(run_binary("convert --to utf-8 " + q(at(kMissing)) + " " + q(at("x.txt")) + " 2> " +
                       q(at("err.log"))),
            0);
  EXPECT_NE(get(at("err.log")).find("\"" + utf8(at(kMissing)) + "\""), std::string::npos)
      << get(at("err.log"));
}

TEST_F(Windows, CrLfUnchangedOnEveryRoute) {
  put(at("in.txt"), kCp1257CrLf);
  put(at("in/a.txt"), kCp1257CrLf);
  const std::string in = utf8(at("in.txt"));
  EXPECT_EQ(run_cli({"convert", "--from", "cp1257", "--to", "utf-8", in, utf8(at("1.txt"))}).status,
            kExitOk);
  EXPECT_EQ(run_cli({"convert", "--letters-only", "--to", "utf-8", in, utf8(at("2.txt"))}).status,
            kExitOk);
  EXPECT_EQ(
      run_cli({"batch", "--letters-only", "--to", "utf-8", utf8(at("in")), utf8(at("3"))}).status,
      kExitOk);
  // Standard input and output of the real program, which must be binary.
  ASSERT_EQ(run_binary("convert --from cp1257 --to utf-8 " + q(at("in.txt")) + " - > " +
                       q(at("4.txt")) + " 2> nul"),
            0);
  ASSERT_EQ(run_binary("convert --letters-only --to utf-8 - " + q(at("5.txt")) + " < " +
                       q(at("in.txt")) + " > nul"),
            0);
  for (const char* name : {"1.txt", "2.txt", "3/a.txt", "4.txt", "5.txt"}) {
    EXPECT_EQ(get(at(name)), kUtf8CrLf) << name;
  }
  ASSERT_EQ(run_binary("convert --from utf-8 --to cp1257 - - < " + q(at("1.txt")) + " > " +
                       q(at("6.txt")) + " 2> nul"),
            0);
  EXPECT_EQ(get(at("6.txt")), kCp1257CrLf);
}

TEST_F(Windows, ReplacesAnOutputThatIsTheInput) {
  put(at(kDictionary), kCp1257CrLf);
  const std::string name = utf8(at(kDictionary));
  const auto r = run_cli({"convert", "--from", "cp1257", "--to", "utf-8", name, name});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(get(at(kDictionary)), kUtf8CrLf);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{kDictionary});
}

// A read-only output, or one another program holds open, is reported by
// name and keeps its content; no temporary file is left beside it.
TEST_F(Windows, RefusedReplacementLosesNothing) {
  put(at("in.txt"), kCp1257CrLf);
  const std::string in = utf8(at("in.txt"));
  const std::string out = utf8(at(kDictionary));
  auto refused = [&](const char* what) {
    const auto r = run_cli({"convert", "--from", "cp1257", "--to", "utf-8", in, out});
    EXPECT_EQ(r.status, kExitFailed) << what;
    EXPECT_EQ(r.err.find("varnok-cli: Unable to write output file \"" + out + "\": "), 0u)
        << what << ": " << r.err;
    EXPECT_EQ(get(at(kDictionary)), "old") << what;
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"in.txt", kDictionary})) << what;
  };

  put(at(kDictionary), "old");
  fs::permissions(at(kDictionary), fs::perms::owner_write, fs::perm_options::remove);
  refused("read-only");
  fs::permissions(at(kDictionary), fs::perms::owner_write, fs::perm_options::add);

  // Held open with reading shared but neither writing nor deleting.
  const HANDLE held = CreateFileW(at(kDictionary).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  refused("held open");
  CloseHandle(held);

  EXPECT_EQ(run_cli({"convert", "--from", "cp1257", "--to", "utf-8", in, out}).status, kExitOk);
  EXPECT_EQ(get(at(kDictionary)), kUtf8CrLf);
}

TEST_F(Windows, PathsLongerThan260Characters) {
  fs::path deep = dir_;
  for (char c : std::string("abcde")) {
    deep /= std::string(60, c);
  }
  put(deep / from_utf8(kDictionary), kCp1257CrLf);
  const std::string in_name = utf8(deep / from_utf8(kDictionary));
  ASSERT_GT(in_name.size(), 300u);

  auto r = run_cli({"convert", "--letters-only", "--to", "utf-8", in_name, utf8(deep / "out.txt")});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(get(deep / "out.txt"), kUtf8CrLf);
  r = run_cli({"detect", "--letters-only", in_name});
  EXPECT_EQ(r.out, "cp1257\t" + in_name + "\n") << r.err;

  // The tree below the run's folder is as deep on the output side.
  const fs::path root = dir_ / std::string(60, 'a');
  const fs::path mirrored = dir_ / "out" / fs::relative(deep, root);
  r = run_cli({"batch", "--from", "cp1257", "--to", "utf-8", "--recursive", utf8(root),
               utf8(dir_ / "out")});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.out, "Conversion completed.\nNumber of converted files: 2\n");
  EXPECT_EQ(get(mirrored / from_utf8(kDictionary)), kUtf8CrLf);

  // Left by name: the standard library lists folders only up to 260
  // characters, so TearDown could not.
  for (const fs::path& folder : {deep, mirrored}) {
    fs::remove(extended(folder / "out.txt"));
    fs::remove(extended(folder / from_utf8(kDictionary)));
    for (fs::path p = folder; p != dir_; p = p.parent_path()) {
      fs::remove(extended(p));
    }
  }
}

bool is_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > s.size()) {
      return false;
    }
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += n;
  }
  return true;
}

// The system says why in the user's language; on a Lithuanian Windows that
// has letters the ANSI code page of the message may not be UTF-8.
TEST(WindowsReasons, SystemMessagesInLithuanianComeOutAsUtf8) {
  const LANGID previous = GetThreadUILanguage();
  SetThreadUILanguage(MAKELANGID(LANG_LITHUANIAN, SUBLANG_LITHUANIAN_LITHUANIA));
  const std::string text =
      reason_text(std::error_code(ERROR_SHARING_VIOLATION, std::system_category()));
  SetThreadUILanguage(previous);
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) {
    GTEST_SKIP() << "no Lithuanian system messages here: " << text;
  }
  EXPECT_TRUE(is_utf8(text)) << text;
}

}  // namespace
}  // namespace varnok::cli
