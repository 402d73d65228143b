#include "batch/file_mask.h"

#include <gtest/gtest.h>

#include <string>

#include "batch/extension_list.h"

namespace varnok {
namespace {

struct Case {
  std::string mask;
  std::string name;
  bool matches;
};

template <std::size_t N>
void check(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    EXPECT_EQ(matches_mask(c.name, c.mask), c.matches)
        << "mask [" << c.mask << "] name [" << c.name << "]";
  }
}

TEST(FileMask, ItemsSelectByExtension) {
  const Case cases[] = {
      {"*.txt", "a.txt", true},
      {"*.txt", "B.TXT", true},
      {"*.txt", "x.y.txt", true},
      {"*.txt", "a.txt2", false},
      {"*.txt", "atxt", false},
      {"*.txt", ".txt", true},
      {"*.TXT", "a.txt", true},
      {"*.TXT", "B.Txt", true},
      // "*" as an item: every file, with or without an extension.
      {"*.*", "a.txt", true},
      {"*.*", "README", true},
      {"*.*", ".bashrc", true},
      {"*.*", "a.", true},
      // The empty item: names without an extension.
      {"*.", "README", true},
      {"*.", ".bashrc", true},
      {"*.", "a.txt", false},
      {"*.", ".a.b", false},
      {"*.", "a.", false},
      // An item written with its dot.
      {"*..txt", "a..txt", true},
      {"*..txt", "a.txt", false},
      // ".*" ending: also the name without it.
      {"*.txt.*", "a.txt.bak", true},
      {"*.txt.*", "a.txt", true},
      {"*.txt.*", "a.txt2", false},
      {"*.txt.*", "a.bak", false},
  };
  check(cases);
}

TEST(FileMask, Wildcards) {
  const Case cases[] = {
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcbc", true},
      {"a*b*c", "abcb", false},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"**x", "x", true},
      {"*.?", "a.c", true},
      {"*.?", "a.cc", false},
      {"*.?", "a.", false},
      {"?", "", false},
      // One "?" is one UTF-8 character, not one byte.
      {"?.txt", "\xC4\x85.txt", true},
      {"??.txt", "\xC4\x85.txt", false},
      {"?.txt", "\xF0\x9F\x98\x80.txt", true},
      // Bytes that are not UTF-8 are characters of their own and compare exactly.
      {"?.txt", "\xFF.txt", true},
      {"*.txt", "\xFF\xFE.txt", true},
      {"\xFF*", "\xFF.txt", true},
      {"\xFF*", "\xFE.txt", false},
      // A lone continuation byte in a mask does not match inside a character.
      {"*\x85.txt", "\xC4\x85.txt", false},
  };
  check(cases);
}

// Each Lithuanian letter, as a capital and as a small letter in UTF-8.
constexpr const char* kLithuanianPairs[][2] = {
    {"\xC4\x84", "\xC4\x85"}, {"\xC4\x8C", "\xC4\x8D"}, {"\xC4\x98", "\xC4\x99"},
    {"\xC4\x96", "\xC4\x97"}, {"\xC4\xAE", "\xC4\xAF"}, {"\xC5\xA0", "\xC5\xA1"},
    {"\xC5\xB2", "\xC5\xB3"}, {"\xC5\xAA", "\xC5\xAB"}, {"\xC5\xBD", "\xC5\xBE"},
};

TEST(FileMask, LithuanianLettersFoldBothWays) {
  for (const auto& [capital, small] : kLithuanianPairs) {
    const std::string upper = capital;
    const std::string lower = small;
    EXPECT_TRUE(matches_mask("X." + upper, "*." + lower)) << lower;
    EXPECT_TRUE(matches_mask("x." + lower, "*." + upper)) << upper;
    EXPECT_TRUE(matches_mask(upper + ".txt", "[" + lower + "].txt")) << lower;
    EXPECT_FALSE(matches_mask(lower + ".txt", "[!" + upper + "].TXT")) << upper;
  }
  // Letters next to each other in the code table are not the same letter.
  EXPECT_FALSE(matches_mask("\xC4\x84", "\xC4\x86"));  // A-ogonek, C-acute
  EXPECT_FALSE(matches_mask("\xC4\x85", "\xC4\x84\xC4\x84"));
}

TEST(FileMask, CaseFoldsThroughLatin1AndLatinExtendedA) {
  const Case cases[] = {
      {"\xC3\x89", "\xC3\xA9", true},   // E-acute
      {"\xC3\x98", "\xC3\xB8", true},   // O-stroke
      {"\xC3\x9E", "\xC3\xBE", true},   // thorn
      {"\xC3\xBF", "\xC5\xB8", true},   // y-diaeresis, its capital in Extended-A
      {"\xC3\x97", "\xC3\xB7", false},  // multiplication and division signs
      {"\xC4\x80", "\xC4\x81", true},   // A-macron: capital at an even code
      {"\xC4\xB9", "\xC4\xBA", true},   // L-acute: capital at an odd code
      {"\xC5\x81", "\xC5\x82", true},   // L-stroke
      {"\xC5\x8A", "\xC5\x8B", true},   // eng
      {"\xC5\xB9", "\xC5\xBA", true},   // Z-acute
      {"\xC5\xB6", "\xC5\xB7", true},   // Y-circumflex
      {"\xC4\xB8", "\xC4\xB9", false},  // kra has no capital
      {"\xC5\x88", "\xC5\x89", false},  // n-caron, n-apostrophe
      // Pairs that leave these blocks or are tied to one language keep their case.
      {"I", "\xC4\xB1", false},   // dotless i
      {"i", "\xC4\xB0", false},   // capital I with dot
      {"s", "\xC5\xBF", false},   // long s
      {"\xC3\x9F", "SS", false},  // sharp s
      // Ranges fold too.
      {"[\xC3\xA0-\xC3\xBE]", "\xC3\x89", true},
      {"[\xC4\x84-\xC4\x8D]", "\xC4\x8C", true},
      {"[\xC4\x84-\xC4\x8D]", "\xC5\xBE", false},
  };
  check(cases);
}

TEST(FileMask, Sets) {
  const Case cases[] = {
      {"*.[ch]", "a.c", true},
      {"*.[ch]", "a.H", true},
      {"*.[ch]", "a.cpp", false},
      {"*.[a-c]", "a.b", true},
      {"*.[a-c]", "a.B", true},
      {"*.[A-C]", "a.b", true},
      {"*.[a-c]", "a.d", false},
      {"*.[!c]", "a.h", true},
      {"*.[!c]", "a.c", false},
      {"*.[!c]", "a.C", false},
      {"*.[!a-c]x", "a.dx", true},
      {"*.[!a-c]x", "a.bx", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[z-a]", "m", false},
      {"[\xC4\x85\xC4\x8D].txt", "\xC4\x8D.txt", true},
      {"[\xC4\x85\xC4\x8D].txt", "\xC4\x84.txt", true},
      {"[\xC4\x85\xC4\x8D].txt", "\xC4\x98.txt", false},
      // An unclosed "[" is an ordinary character.
      {"*.[c", "a.[c", true},
      {"*.[c", "a.[C", true},
      {"*.[c", "a.c", false},
  };
  check(cases);
}

TEST(FileMask, ExtensionItemsEndToEnd) {
  // The list as typed, through the mask, to the names each item selects.
  const auto items = split_extension_list("txt;c;h;");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(matches_mask("main.C", extension_mask(items[1])));
  EXPECT_TRUE(matches_mask("Makefile", extension_mask(items[3])));
  EXPECT_FALSE(matches_mask("main.c", extension_mask(items[3])));
}

}  // namespace
}  // namespace varnok
