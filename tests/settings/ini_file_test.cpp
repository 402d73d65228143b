/*
 * Checks IniDocument as text in, text out: a string is parsed, typed reads or writes are made on
 * it, and serialize() is compared byte for byte. The reading tests fix which texts count as a
 * value and when the caller's default is returned. The writing tests fix that only the addressed
 * value changes, with comments, line ends and foreign sections kept. The last test takes the same
 * documents through real files, where errors come back as text and "" means success.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <limits>

#include "temp_folder.h"

namespace varnok::settings {
namespace {

// No case holds 42 as its text, so getting it back proves that the default was used.
constexpr std::int32_t kDefault = 42;

TEST(IniFile, IntegersAreSignedDecimalsThatFit) {
  struct Case {
    const char* line;  // "" for a missing key
    std::int32_t expected;
  };
  // Blanks around the number are allowed, but the rest must be a decimal integer to its last
  // character, so 7x gives the default and not 7. A number one past either limit also gives the
  // default; it is neither clamped nor wrapped.
  const Case cases[] = {
      {"n=7", 7},
      {"n=-1", -1},
      {"n= -1 ", -1},
      {"n=+3", 3},
      {"n=2147483647", std::numeric_limits<std::int32_t>::max()},
      {"n=-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"n=2147483648", kDefault},
      {"n=-2147483649", kDefault},
      {"n=", kDefault},
      {"n=7x", kDefault},
      {"n=0x10", kDefault},
      {"n=1.5", kDefault},
      {"n=-", kDefault},
      {"n=\"7\"", kDefault},
      {"", kDefault},
  };
  for (const auto& c : cases) {
    // With an empty line text the section holds just a blank line, which makes the key missing.
    const auto doc = IniDocument::parse(std::string("[Varnok]\n") + c.line + "\n");
    EXPECT_EQ(doc.read_integer("Varnok", "n", kDefault), c.expected) << c.line;
  }
}

TEST(IniFile, BooleansAreTrueOnlyWhenStartingWithOne) {
  struct Case {
    const char* line;
    bool default_value;
    bool expected;
  };
  // The default applies only to a missing or empty value. Other text decides by its first
  // character after blanks: 10 is true, while yes is false even where the default is true.
  const Case cases[] = {
      {"b=1", false, true},     {"b=10", false, true},  {"b=0", true, false},
      {"b=true", false, false}, {"b=yes", true, false}, {"b=", true, true},
      {"b=", false, false},     {"", true, true},       {"b= 1", false, true},
  };
  for (const auto& c : cases) {
    const auto doc = IniDocument::parse(std::string("[Varnok]\n") + c.line + "\n");
    EXPECT_EQ(doc.read_bool("Varnok", "b", c.default_value), c.expected)
        << c.line << " default " << c.default_value;
  }
}

TEST(IniFile, StringsAreVerbatim) {
  // A value is all that follows the first equals sign up to the line break, so a=b keeps its
  // second sign, and quotes, blanks and semicolons stay. An empty value is still a value and does
  // not bring in the default.
  const auto doc = IniDocument::parse(
      "[Varnok]\n"
      "quoted=\"txt;c\"\n"
      "empty=\n"
      "spaced= txt ;c \n"
      "eq=a=b\n");
  EXPECT_EQ(doc.read_string("Varnok", "quoted", "d"), "\"txt;c\"");
  EXPECT_EQ(doc.read_string("Varnok", "empty", "d"), "");
  EXPECT_EQ(doc.read_string("Varnok", "spaced", "d"), " txt ;c ");
  EXPECT_EQ(doc.read_string("Varnok", "eq", "d"), "a=b");
  EXPECT_EQ(doc.read_string("Varnok", "missing", "d"), "d");
}

TEST(IniFile, NamesMatchWithoutCaseAndOnlyInTheirSection) {
  // Blanks around section and key names are dropped, but the one before "mine" belongs to the
  // value. Of two equal keys the first counts, and a key above the first section header belongs to
  // no named section.
  const auto doc = IniDocument::parse(
      "top=0\n"
      "[Other]\n"
      "key=other\n"
      "[ vARNOK ]\n"
      "; key=comment\n"
      "# key=comment\n"
      "  KEY = mine\n"
      "key=second\n");
  EXPECT_EQ(doc.read_string("Varnok", "Key", "d"), " mine");
  EXPECT_EQ(doc.read_string("other", "KEY", "d"), "other");
  EXPECT_EQ(doc.read_string("Varnok", "top", "d"), "d");
  EXPECT_EQ(doc.read_string("Missing", "key", "d"), "d");
}

TEST(IniFile, RewritingKeepsEverythingElse) {
  const std::string original =
      "\xEF\xBB\xBF; written by hand\r\n"
      "[Other]\r\n"
      "output_charset_select=1\r\n"
      "\r\n"
      "[VARNOK]\r\n"
      "Output_Charset_Select = 4\r\n"
      "eFormFiller=1\r\n"
      "\r\n"
      "[Last]\r\n"
      "x=y";
  auto doc = IniDocument::parse(original);
  doc.write_integer("Varnok", "output_charset_select", 7);
  doc.write_bool("Varnok", "include_subdirectories", true);
  // Only the text after the equals sign is replaced, so the key keeps its own spelling and the
  // blank behind it. The new key goes after the section's last key, before the blank line, and
  // takes the file's CR LF. The unfinished last line gains a line break.
  EXPECT_EQ(doc.serialize(),
            "\xEF\xBB\xBF; written by hand\r\n"
            "[Other]\r\n"
            "output_charset_select=1\r\n"
            "\r\n"
            "[VARNOK]\r\n"
            "Output_Charset_Select =7\r\n"
            "eFormFiller=1\r\n"
            "include_subdirectories=1\r\n"
            "\r\n"
            "[Last]\r\n"
            "x=y\r\n");
}

// Stray carriage returns before a line break (mixed line ends) belong to the
// break: the value is the same before and after the file is written again.
TEST(IniFile, StrayCarriageReturnsDoNotChangeValuesOnRewrite) {
  const auto doc = IniDocument::parse("[Varnok]\nfile_extensions=txt\r\r\n\r\r\nx=1\r\n");
  EXPECT_EQ(doc.read_string("Varnok", "file_extensions", "d"), "txt");
  const auto written = doc.serialize();
  const auto again = IniDocument::parse(written);
  EXPECT_EQ(again.read_string("Varnok", "file_extensions", "d"), "txt");
  // A second pass must change nothing, or repeated saves would keep altering the file.
  EXPECT_EQ(again.serialize(), written);
}

TEST(IniFile, MissingSectionIsAddedAtTheEnd) {
  struct Case {
    const char* before;
    const char* after;
  };
  // A blank line sets the new section apart, but none is added where the file already ends with
  // one or is empty.
  const Case cases[] = {
      {"", "[Varnok]\noutput_charset_select=7\n"},
      {"[Other]\na=1\n", "[Other]\na=1\n\n[Varnok]\noutput_charset_select=7\n"},
      {"[Other]\na=1\n\n", "[Other]\na=1\n\n[Varnok]\noutput_charset_select=7\n"},
  };
  for (const auto& c : cases) {
    auto doc = IniDocument::parse(c.before);
    doc.write_integer("Varnok", "output_charset_select", 7);
    EXPECT_EQ(doc.serialize(), c.after) << c.before;
  }
}

TEST(IniFile, ValuesNeverSpanLines) {
  auto doc = IniDocument::parse("");
  // The CR and both LFs each become one space, hence the two spaces after txt. Kept as they are,
  // they would start a new section and a new key.
  doc.write_string("Varnok", "file_extensions", "txt\r\n[Other]\neFormFiller=1");
  EXPECT_EQ(doc.serialize(), "[Varnok]\nfile_extensions=txt  [Other] eFormFiller=1\n");
  const auto reread = IniDocument::parse(doc.serialize());
  EXPECT_FALSE(reread.value("Varnok", "eFormFiller").has_value());
}

TEST(IniFile, ReadingAndWritingFiles) {
  TempFolder temp;
  const auto file = temp.path() / "Varnok.ini";

  // A missing file is a normal start and gives an empty document without an error; a folder at
  // that path, tried below, is an error.
  auto missing = read_ini_file(file);
  EXPECT_EQ(missing.error, "");
  EXPECT_EQ(missing.document.serialize(), "");
  EXPECT_FALSE(std::filesystem::exists(file)) << "reading must not create the file";

  auto doc = IniDocument::parse("[Varnok]\nfile_extensions=txt\n");
  ASSERT_EQ(write_ini_file(file, doc), "");
  EXPECT_EQ(read_file(file), "[Varnok]\nfile_extensions=txt\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1)
      << "no temporary file is left behind";

  const auto folder = temp.path() / "folder.ini";
  std::filesystem::create_directory(folder);
  EXPECT_NE(read_ini_file(folder).error, "");

  // Writing does not create a missing parent folder; it reports an error.
  EXPECT_NE(write_ini_file(temp.path() / "gone" / "Varnok.ini", doc), "");
}

}  // namespace
}  // namespace varnok::settings
