/*
 * Checks how a typed extension list becomes file masks, one step per test: the text is split into
 * items, whole-text runs normalise them, and each item turns into a mask. The steps are tested
 * apart, each from literal input, so a failure points to one function.
 */
#include "batch/extension_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok {
namespace {

using Items = std::vector<std::string>;

// Blank text gives no items, but a semicolon always has an item on both sides, so "txt;c;h;" ends
// with an empty one. A quote is special only where an item starts: a"b keeps it.
TEST(ExtensionList, SplitsByTheTable) {
  struct Case {
    std::string text;
    Items items;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {" \t\r\n", {}},
      {"txt;xml;c;h", {"txt", "xml", "c", "h"}},
      {"txt;c;h;", {"txt", "c", "h", ""}},
      {"txt;c;h; \t", {"txt", "c", "h", ""}},
      {";txt", {"", "txt"}},
      {" ; txt", {"", "txt"}},
      {";", {"", ""}},
      {"txt;;xml", {"txt", "", "xml"}},
      {"txt ; ; xml", {"txt", "", "xml"}},
      {"txt xml", {"txt", "xml"}},
      {"txt ; xml", {"txt", "xml"}},
      {"  txt\t\nxml  ", {"txt", "xml"}},
      {"txt\x01xml", {"txt", "xml"}},
      {"txt;TXT;txt", {"txt", "TXT", "txt"}},
      {".txt;*", {".txt", "*"}},
      {"\"a;b c\";txt", {"a;b c", "txt"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\";txt", {"", "txt"}},
      {"\"a b\"c", {"a b", "c"}},
      {"\"unclosed; x", {"unclosed; x"}},
      {"a\"b", {"a\"b"}},
      {"\"txt\";", {"txt", ""}},
      // Bytes of UTF-8 letters are above 32 and never separate.
      {"tekst\xC4\x85 \xC5\xBE", {"tekst\xC4\x85", "\xC5\xBE"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_extension_list(c.text), c.items) << "text: [" << c.text << "]";
  }
}

TEST(ExtensionList, WholeTextReadsTheFormsPeopleType) {
  struct Case {
    Items typed;
    Items items;
  };
  // One leading "*." or "." is dropped, then repeats are dropped regardless of case and the first
  // spelling stays: ".TXT", "txt", "Txt" leave "TXT".
  const Case cases[] = {
      {{"*.txt", ".txt", "txt"}, {"txt"}},
      {{".TXT", "txt", "Txt"}, {"TXT"}},
      {{"*.*", "*", "xml"}, {"*", "xml"}},
      {{"*.tar.gz", "tar.gz"}, {"tar.gz"}},
      {{".", "", "txt"}, {"", "txt"}},
      // Overlapping items stay: the run takes each file once.
      {{"txt", "*", "t?t", "T?T"}, {"txt", "*", "t?t"}},
      {{"\xC5\xBE", ".\xC5\xBD"}, {"\xC5\xBE"}},  // z-caron either case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whole_text_extension_items(c.typed), c.items) << testing::PrintToString(c.typed);
  }
}

TEST(ExtensionList, MaskIsStarDotItem) {
  EXPECT_EQ(extension_mask("txt"), "*.txt");
  EXPECT_EQ(extension_mask(""), "*.");
  EXPECT_EQ(extension_mask("*"), "*.*");
  // The item's own dot is kept, so this mask needs two dots in the name.
  EXPECT_EQ(extension_mask(".txt"), "*..txt");
}

}  // namespace
}  // namespace varnok
