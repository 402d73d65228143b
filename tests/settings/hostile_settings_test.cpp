// Settings files that were not written by this program: the program starts
// with sensible values, and closing keeps what else the file holds.
#include <gtest/gtest.h>

#include <random>

#include "settings/settings.h"
#include "temp_folder.h"

namespace varnok::settings {
namespace {

// One starting file and what must hold for it: the charset read before saving, and byte sequences
// that must still be found afterwards. An empty survive list leaves only the two readings to
// check.
struct HostileCase {
  const char* what;
  std::string content;
  CharsetIndex expected_output;      // what start-up reads
  std::vector<std::string> survive;  // pieces the file still holds after closing
};

// The fixed seed gives the same 4096 bytes on every run, so a failure can be repeated. The cast
// keeps the low eight bits of each number, so zero bytes and line breaks can occur.
std::string binary_noise() {
  std::mt19937 rng(11);
  std::string s(4096, '\0');
  for (auto& c : s) {
    c = static_cast<char>(rng());
  }
  return s;
}

TEST(HostileSettings, StartWithSensibleValuesAndKeepOtherSections) {
  using std::string_literals::operator""s;
  // The s suffix keeps the zero bytes inside a literal; as a plain C string the content would end
  // at the first of them.
  const HostileCase cases[] = {
      {"binary", binary_noise(), CharsetIndex::Utf8Bom, {}},
      {"binary around a good section",
       "\x01\x02\0\xFF\n[Varnok]\noutput_charset_select=3\n\xFE\xFD\0"s,
       CharsetIndex::Dos771,
       {"\x01\x02\0\xFF"s}},
      {"no section",
       "output_charset_select=3\n",
       CharsetIndex::Utf8Bom,
       {"output_charset_select=3\n"}},
      {"repeated key: the first counts",
       "[Varnok]\noutput_charset_select=4\noutput_charset_select=3\n",
       CharsetIndex::Win1257,
       {"output_charset_select=3\n"}},
      {"repeated section: keys from both",
       "[Varnok]\ninclude_subdirectories=1\n[Mine]\nx=1\n[VARNOK]\noutput_charset_select=5\n",
       CharsetIndex::Latin4,
       {"[Mine]\nx=1\n"}},
      {"CR LF and a byte order mark",
       "\xEF\xBB\xBF[Mine]\r\nx=1\r\n[Varnok]\r\noutput_charset_select=0\r\n",
       CharsetIndex::Ascii,
       {"\xEF\xBB\xBF[Mine]\r\nx=1\r\n[Varnok]\r\n"}},
      {"out of range", "[Varnok]\noutput_charset_select=99\n", CharsetIndex::Utf8Bom, {}},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    const auto file = temp.path() / "Varnok.ini";
    write_file(file, c.content);
    const auto read = read_ini_file(file);
    ASSERT_EQ(read.error, "") << c.what;
    const auto settings = read_settings(read.document, "/home/u/");
    EXPECT_EQ(settings.output_charset_select, c.expected_output) << c.what;

    ClosingValues values;
    // No case expects Utf8 at start-up, so this value differs from what each file holds and the
    // save has to write.
    values.output_charset_select = CharsetIndex::Utf8;
    ASSERT_EQ(save_settings(file, values, kDefaultFileExtensions), "") << c.what;
    const auto saved = read_file(file);
    for (const auto& piece : c.survive) {
      EXPECT_NE(saved.find(piece), std::string::npos) << c.what << ": lost " << piece;
    }
    // Reading back shows that the written line is the one that counts. With the repeated key, the
    // 4 must be replaced, since a new value in the second line would be ignored.
    const auto reread = read_settings(read_ini_file(file).document, "/home/u/");
    EXPECT_EQ(reread.output_charset_select, CharsetIndex::Utf8) << c.what;
  }
}

TEST(HostileSettings, HugeFileIsRefusedAndLeftAlone) {
  TempFolder temp;
  const auto file = temp.path() / "Varnok.ini";
  {
    std::ofstream f(file, std::ios::binary);
    f << "[Varnok]\noutput_charset_select=3\n";
    // Seeking past the end and writing one byte gives a file of kMaxFileSize + 2 bytes without
    // producing its whole content. The valid section at the front would give Dos771 if a part of
    // the file were used.
    f.seekp(static_cast<std::streamoff>(kMaxFileSize) + 1);
    f << "x";
  }
  const auto size = std::filesystem::file_size(file);
  const auto read = read_ini_file(file);
  EXPECT_NE(read.error, "");
  EXPECT_EQ(read_settings(read.document, "/home/u/").output_charset_select, CharsetIndex::Utf8Bom);

  ClosingValues values;
  values.output_charset_select = CharsetIndex::Utf8;
  EXPECT_NE(save_settings(file, values, kDefaultFileExtensions), "");
  EXPECT_EQ(std::filesystem::file_size(file), size);
}

}  // namespace
}  // namespace varnok::settings
