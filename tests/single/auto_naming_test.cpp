/*
 * Checks two functions that take the number of a naming entry. derive_output_name builds an output
 * name from the input name by text alone, so Windows and POSIX paths are tested on any platform
 * and no file is needed. eformfiller_output_charset adjusts the output charset to the same entry.
 */
#include "single/auto_naming.h"

#include <gtest/gtest.h>

namespace varnok {
namespace {

TEST(AutoNaming, OutputNamesByEntry) {
  struct Case {
    const char* input;
    const char* out_same;  // entry 0
    const char* out_txt;   // entry 1
    const char* ffdata;    // entry 2
  };
  // Entry 0 puts _out before the extension, entry 1 does so and sets .txt, and entry 2 only swaps
  // the extension for .ffdata. The extension starts at the last dot of the file name:
  // archive.tar.gz becomes archive.tar_out.gz. A dot in a folder name or at the start of the file
  // name does not count. An input already ending in .ffdata comes back unchanged from entry 2.
  const Case cases[] = {
      {"D:\\texts\\letter.txt", "D:\\texts\\letter_out.txt", "D:\\texts\\letter_out.txt",
       "D:\\texts\\letter.ffdata"},
      {"D:\\texts\\letter.xml", "D:\\texts\\letter_out.xml", "D:\\texts\\letter_out.txt",
       "D:\\texts\\letter.ffdata"},
      {"D:\\texts\\README", "D:\\texts\\README_out", "D:\\texts\\README_out.txt",
       "D:\\texts\\README.ffdata"},
      {"D:\\texts.old\\README", "D:\\texts.old\\README_out", "D:\\texts.old\\README_out.txt",
       "D:\\texts.old\\README.ffdata"},
      {"D:\\texts\\.profile", "D:\\texts\\.profile_out", "D:\\texts\\.profile_out.txt",
       "D:\\texts\\.profile.ffdata"},
      {"/home/u/.profile", "/home/u/.profile_out", "/home/u/.profile_out.txt",
       "/home/u/.profile.ffdata"},
      {".profile", ".profile_out", ".profile_out.txt", ".profile.ffdata"},
      {"D:\\texts\\archive.tar.gz", "D:\\texts\\archive.tar_out.gz",
       "D:\\texts\\archive.tar_out.txt", "D:\\texts\\archive.tar.ffdata"},
      {"D:\\texts\\letter.", "D:\\texts\\letter_out.", "D:\\texts\\letter_out.txt",
       "D:\\texts\\letter.ffdata"},
      {"E:\\letter.txt", "E:\\letter_out.txt", "E:\\letter_out.txt", "E:\\letter.ffdata"},
      {"E:letter.txt", "E:letter_out.txt", "E:letter_out.txt", "E:letter.ffdata"},
      {"letter.txt", "letter_out.txt", "letter_out.txt", "letter.ffdata"},
      {"D:\\forms\\a.ffdata", "D:\\forms\\a_out.ffdata", "D:\\forms\\a_out.txt",
       "D:\\forms\\a.ffdata"},
      {" spaced name .txt ", " spaced name _out.txt ", " spaced name _out.txt",
       " spaced name .ffdata"},
      {"/tmp/\xC5\xBE"
       "odis.txt",
       "/tmp/\xC5\xBE"
       "odis_out.txt",
       "/tmp/\xC5\xBE"
       "odis_out.txt",
       "/tmp/\xC5\xBE"
       "odis.ffdata"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(derive_output_name(c.input, 0), c.out_same) << c.input;
    EXPECT_EQ(derive_output_name(c.input, 1), c.out_txt) << c.input;
    EXPECT_EQ(derive_output_name(c.input, 2), c.ffdata) << c.input;
  }
}

TEST(AutoNaming, NoEntryKeepsTheName) {
  // The entries run from 0 to 2; numbers on either side give no name at all, which differs from an
  // empty one.
  for (int entry : {-1, 3, -2}) {
    EXPECT_EQ(derive_output_name("letter.txt", entry), std::nullopt) << entry;
  }
}

TEST(AutoNaming, EformFillerSteersBetweenTheUtf8Forms) {
  struct Case {
    int entry;
    CharsetIndex before;
    CharsetIndex after;
  };
  // Entry 2 gives Utf8 whatever was chosen before. Entries 0 and 1 turn only Utf8 into Utf8Bom and
  // leave Win1257 alone, and -1 changes nothing.
  const Case cases[] = {
      {2, CharsetIndex::Utf8Bom, CharsetIndex::Utf8},
      {2, CharsetIndex::Win1257, CharsetIndex::Utf8},
      {0, CharsetIndex::Utf8, CharsetIndex::Utf8Bom},
      {1, CharsetIndex::Utf8, CharsetIndex::Utf8Bom},
      {1, CharsetIndex::Win1257, CharsetIndex::Win1257},
      {0, CharsetIndex::Utf8Bom, CharsetIndex::Utf8Bom},
      {-1, CharsetIndex::Utf8, CharsetIndex::Utf8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eformfiller_output_charset(c.entry, c.before), c.after)
        << "entry " << c.entry << " from " << to_int(c.before);
  }
}

}  // namespace
}  // namespace varnok
