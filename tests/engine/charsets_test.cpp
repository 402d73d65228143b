/*
 * Checks the table that gives each Lithuanian letter a column and each charset a row of byte
 * values, and the lookups built on it. Bytes and UTF-8 pairs resolve to the same column numbers,
 * so a letter found in one charset can be written in another. Charset names resolve to a row's
 * index, and several code pages share one.
 */
#include "engine/letters/charsets.h"

#include <gtest/gtest.h>

#include <set>

namespace varnok {
namespace {

// A value repeated within a row would make the way back from byte to column ambiguous, and one
// below 0x80 would clash with ASCII text.
TEST(Charsets, SingleByteRowsHoldEachHighValueOnce) {
  for (int row = 1; row <= 5; ++row) {
    std::set<int> seen;
    for (int c = 0; c < kLetterCount; ++c) {
      const int b = table_entry(row, c);
      EXPECT_GE(b, 0x80) << "row " << row << " column " << c;
      EXPECT_TRUE(seen.insert(b).second) << "row " << row << " repeats " << b;
    }
  }
}

TEST(Charsets, ColumnLookupsUseOnlyTheirOwnRow) {
  // DE is a letter in three charsets, each with its own meaning.
  EXPECT_EQ(column_of_byte(CharsetIndex::Dos771, 0xDE), 1);   // C with caron
  EXPECT_EQ(column_of_byte(CharsetIndex::Win1257, 0xDE), 8);  // Z with caron
  EXPECT_EQ(column_of_byte(CharsetIndex::Latin4, 0xDE), 7);   // U with macron
  EXPECT_EQ(column_of_byte(CharsetIndex::Dos775, 0xDE), -1);
  for (int b = 0; b < 0x80; ++b) {
    // Row numbers double as CharsetIndex values, hence the cast.
    for (int row = 1; row <= 5; ++row) {
      EXPECT_EQ(column_of_byte(static_cast<CharsetIndex>(row), static_cast<std::uint8_t>(b)), -1);
    }
  }
  for (int b = 0x80; b < 0x100; ++b) {
    EXPECT_EQ(column_of_byte(CharsetIndex::Ascii, static_cast<std::uint8_t>(b)), -1);
  }
}

TEST(Charsets, Utf8PairsNeedBothBytes) {
  EXPECT_EQ(column_of_utf8_pair(0xC4, 0x84), 0);
  // Small letters follow the capitals in the same order, nine columns on: 84 gives column 0 and 85
  // gives 9, just as z with caron is 8 as a capital and 17 here.
  EXPECT_EQ(column_of_utf8_pair(0xC4, 0x85), 9);
  EXPECT_EQ(column_of_utf8_pair(0xC5, 0xBE), 17);
  EXPECT_EQ(column_of_utf8_pair(0xC4, 0xA0), -1);  // A0 follows C5 only
  EXPECT_EQ(column_of_utf8_pair(0xC4, 0x00), -1);
}

TEST(Charsets, NamesLabelsAndAliases) {
  struct Case {
    std::string_view name;
    CharsetIndex charset;
  };
  const Case cases[] = {
      {"auto", CharsetIndex::Autodetect},
      {"ASCII", CharsetIndex::Ascii},
      {"cp772", CharsetIndex::Dos775},
      {"IBM775", CharsetIndex::Dos775},
      {"cp770", CharsetIndex::Dos770},
      {"kbl", CharsetIndex::Dos771},
      {"cp773", CharsetIndex::Dos771},
      {"Windows-1257", CharsetIndex::Win1257},
      {"latin7", CharsetIndex::Win1257},
      {"iso-8859-13", CharsetIndex::Win1257},
      {"latin6", CharsetIndex::Latin4},
      {"ISO-8859-10", CharsetIndex::Latin4},
      {"utf-8-bom", CharsetIndex::Utf8Bom},
      {"UTF8", CharsetIndex::Utf8},
      // iconv's spellings
      {"ISO8859-13", CharsetIndex::Win1257},
      {"ISO_8859-4", CharsetIndex::Latin4},
      {"CP1257", CharsetIndex::Win1257},
      {"WINDOWS-1257", CharsetIndex::Win1257},
      {"ISO885910", CharsetIndex::Latin4},
      {"L7", CharsetIndex::Win1257},
      {"US-ASCII", CharsetIndex::Ascii},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(charset_from_name(c.name), c.charset) << c.name;
  }
  EXPECT_EQ(charset_from_name("cp1252"), std::nullopt);
  EXPECT_EQ(charset_from_name(""), std::nullopt);
  EXPECT_EQ(charset_from_name("-"), std::nullopt);
  // A prefix of iso-8859-13 and iso-8859-10, so a match on the beginning of a name would wrongly
  // accept it.
  EXPECT_EQ(charset_from_name("iso-8859-1"), std::nullopt);
  EXPECT_EQ(charset_label(CharsetIndex::Win1257),
            "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13");
  EXPECT_EQ(charset_label(CharsetIndex::Autodetect), "Autodetect Lithuanian charset");
  // The index keeps no trace of the alias: ISO-8859-10 resolves to Latin4 above, and comes back as
  // iso-8859-4.
  EXPECT_EQ(charset_name(CharsetIndex::Latin4), "iso-8859-4");
}

}  // namespace
}  // namespace varnok
