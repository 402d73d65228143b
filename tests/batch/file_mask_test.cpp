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
      // Only ASCII letters fold.
      {"\xC4\x84.txt", "\xC4\x85.txt", false},
      {"\xC4\x85.TXT", "\xC4\x85.txt", true},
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
      {"[\xC4\x85\xC4\x8D].txt", "\xC4\x84.txt", false},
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
