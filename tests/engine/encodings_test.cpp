#include "engine/text/encodings.h"
#include "tests/engine/bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define VARNOK_HAVE_ICONV 1
#else
#define VARNOK_HAVE_ICONV 0
#endif

namespace varnok {
namespace {

using test::kCodePages;

#if VARNOK_HAVE_ICONV
// The character iconv gives for one byte, or kNoChar where it refuses it.
char32_t iconv_character(iconv_t cd, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* ip = in;
  std::size_t il = 1;
  char* op = reinterpret_cast<char*>(out);
  std::size_t ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || sizeof out - ol != 4) {
    return kNoChar;
  }
  return static_cast<char32_t>(out[0]) << 24 | static_cast<char32_t>(out[1]) << 16 |
         static_cast<char32_t>(out[2]) << 8 | out[3];
}
#endif

// Every byte of every table, against the system's iconv where it knows the
// charset.
TEST(Encodings, CodePageTablesAgreeWithIconv) {
#if VARNOK_HAVE_ICONV
  int compared = 0;
  for (auto e : kCodePages) {
    const std::string name{encoding_name(e)};
    iconv_t cd = iconv_open("UTF-32BE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      continue;
    }
    const auto& table = code_page_table(e);
    for (int b = 0; b < 256; ++b) {
      EXPECT_EQ(table[static_cast<std::size_t>(b)],
                iconv_character(cd, static_cast<unsigned char>(b)))
          << name << " byte " << std::hex << b;
    }
    iconv_close(cd);
    ++compared;
  }
  if (compared == 0) {
    GTEST_SKIP() << "iconv knows none of the code pages";
  }
#else
  GTEST_SKIP() << "no iconv on this system";
#endif
}

TEST(Encodings, TablesKeepAsciiAndHoldEachCharacterOnce) {
  for (auto e : kCodePages) {
    const auto& table = code_page_table(e);
    for (char32_t b = 0; b < 0x80; ++b) {
      EXPECT_EQ(table[b], b) << encoding_name(e);
    }
    for (std::size_t a = 0x80; a < 256; ++a) {
      for (std::size_t b = a + 1; b < 256; ++b) {
        if (table[a] != kNoChar) {
          EXPECT_NE(table[a], table[b]) << encoding_name(e) << " " << a << " " << b;
        }
      }
    }
  }
  EXPECT_EQ(code_page_table(Encoding::Ascii)['A'], U'A');
  EXPECT_EQ(code_page_table(Encoding::Ascii)[0x80], kNoChar);
  EXPECT_EQ(code_page_table(Encoding::Cp1257)[0x81], kNoChar);
}

TEST(Encodings, NamesRoundTripAndIconvSpellingsAreAccepted) {
  for (int i = 0; i < kEncodingCount; ++i) {
    const auto e = static_cast<Encoding>(i);
    EXPECT_EQ(encoding_from_name(encoding_name(e)), e) << encoding_name(e);
  }
  const struct {
    const char* name;
    Encoding expected;
  } cases[] = {
      {"CP775", Encoding::Cp775},
      {"IBM775", Encoding::Cp775},
      {"WINDOWS-1257", Encoding::Cp1257},
      {"ISO8859-13", Encoding::Iso8859_13},
      {"ISO_8859-4", Encoding::Iso8859_4},
      {"Latin6", Encoding::Iso8859_10},
      {"UTF8", Encoding::Utf8},
      {"US-ASCII", Encoding::Ascii},
      {"KBL", Encoding::Cp771},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoding_from_name(c.name), c.expected) << c.name;
  }
  EXPECT_EQ(encoding_from_name("cp776"), std::nullopt);
  EXPECT_EQ(encoding_from_name("auto"), std::nullopt);
  EXPECT_EQ(encoding_name(Encoding::Iso8859_13), "iso-8859-13");
  EXPECT_EQ(encoding_name(Encoding::Utf8Bom), "utf-8-bom");
}

}  // namespace
}  // namespace varnok
