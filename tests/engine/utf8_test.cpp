// The UTF-8 check against a plain decoder, at every level this processor
// runs, whole and in chunks.
#include "engine/letters/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/bytes.h"
#include "tests/engine/simd_levels.h"

namespace varnok {
namespace {

using Bytes = std::vector<std::uint8_t>;
using detail::SimdLevel;
using test::AtLevel;
using test::bytes_of;

// The offset of the first character that is not well formed (or cut off by
// the end), decoding one character at a time; nothing when all is well.
std::optional<std::size_t> reference_error(const Bytes& in) {
  for (std::size_t p = 0; p < in.size();) {
    const std::uint8_t b = in[p];
    // Only the lead byte decides the length; 80 to BF cannot start a character and give 0. C0 and
    // C1 pass as two-byte leads here and fail later as overlong.
    const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || b > 0xF4) {
      return p;
    }
    // Keeps the payload bits of the lead: the mask is 1F for two bytes, 0F for three and 07 for
    // four.
    std::uint32_t code = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      // Every fault is reported at the character's lead byte, not where it was noticed, so a text
      // cut inside a character gives the offset of that character.
      if (p + k >= in.size()) {
        return p;
      }
      if ((in[p + k] & 0xC0) != 0x80) {
        return p;
      }
      // Six bits from each continuation: C4 85 gives 4 << 6 | 5 = 0x105.
      code = code << 6 | (in[p + k] & 0x3F);
      // A prefix that no continuation can make good is an error already.
      const std::uint32_t lowest = std::uint32_t{1} << (length == 2 ? 7 : length == 3 ? 11 : 16);
      // Judged once the last continuation is in. E0 9F BF gives 0x7FF, below the 0x800 that three
      // bytes must reach; ED A0 80 gives 0xD800, and a code shifted right by 11 is 0x1B just for
      // the surrogates D800 to DFFF.
      if (k + 1 == length && (code < lowest || code > 0x10FFFF || (code >> 11) == 0x1B)) {
        return p;
      }
    }
    if (length > 1 && p + length > in.size()) {
      return p;
    }
    p += length;
  }
  return std::nullopt;
}

// Call it after the last feed, since valid() takes the text as ended. The multi-byte flag is
// compared only for valid text. A failed ASSERT leaves this helper, not the test that called it.
void expect_matches_reference(const Utf8Validator& v, const Bytes& in, const std::string& what) {
  const auto error = reference_error(in);
  ASSERT_EQ(v.valid(), !error) << what;
  if (error) {
    ASSERT_EQ(v.error_offset(), *error) << what;
  } else {
    bool high = false;
    for (auto b : in) {
      high = high || b >= 0x80;
    }
    ASSERT_EQ(v.saw_multibyte(), high) << what;
  }
}

TEST(Utf8, WellFormedAsTheStandardSays) {
  // `valid` is written by hand, so the reference decoder is itself checked by these rows and not
  // only the validator.
  struct Case {
    const char* what;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"ASCII", "abc", true},
      {"two bytes", "\xC4\x85", true},
      {"lowest two-byte", "\xC2\x80", true},
      {"overlong two-byte", "\xC1\xBF", false},
      {"lowest three-byte", "\xE0\xA0\x80", true},
      {"overlong three-byte", "\xE0\x9F\xBF", false},
      {"last before surrogates", "\xED\x9F\xBF", true},
      {"surrogate", "\xED\xA0\x80", false},
      {"after surrogates", "\xEE\x80\x80", true},
      {"lowest four-byte", "\xF0\x90\x80\x80", true},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"F5 lead", "\xF5\x80\x80\x80", false},
      {"FF", "\xFF", false},
      {"stray continuation", "a\x80", false},
      {"lead then ASCII", "\xC4x", false},
      {"unfinished at the end", "\xE2\x80", false},
      {"three continuations after a two-byte lead", "\xC4\x85\x85", false},
      {"byte order mark", "\xEF\xBB\xBF", true},
      {"NUL", std::string(1, '\0'), true},
  };
  for (const auto level : test::simd_levels()) {
    AtLevel at(level);
    for (const auto& c : cases) {
      // At every place in a text long enough for the vector code, and after
      // a multi-byte character so the kernel's carried state is exercised.
      for (std::size_t pad = 0; pad < 70; ++pad) {
        // The case starts at offsets 2 to 71, which takes in every position within 64 bytes. The
        // tail of y means that an unfinished case such as E2 80 is broken off by a letter here,
        // not by the end of the text.
        const std::string text = "\xC5\xBE" + std::string(pad, 'x') + c.text + std::string(40, 'y');
        const auto whole = bytes_of(text);
        const Bytes in(whole.begin(), whole.end());
        Utf8Validator v;
        v.feed(whole);
        ASSERT_EQ(v.valid(), c.valid)
            << c.what << " after " << pad << " level " << static_cast<int>(level);
        expect_matches_reference(v, in, c.what);
      }
    }
  }
}

// The text has one character of each length from one to four bytes, 11 bytes in all, so 12 * 13 /
// 2 = 78 splits cut each of them at every inner place.
TEST(Utf8, SameAnswerHoweverTheTextIsSplit) {
  const std::string text = "a\xC4\x85\xE2\x80\x9E\xF0\x9F\x98\x80z";
  for (std::size_t a = 0; a <= text.size(); ++a) {
    for (std::size_t b = a; b <= text.size(); ++b) {
      Utf8Validator v;
      const auto all = bytes_of(text);
      v.feed(all.subspan(0, a));
      v.feed(all.subspan(a, b - a));
      // A character cut by the end of a chunk is no error yet, so this holds at every b.
      EXPECT_TRUE(v.valid_so_far());
      v.feed(all.subspan(b));
      EXPECT_TRUE(v.valid() && v.saw_multibyte()) << a << "," << b;
    }
  }
  // The same lone lead byte gets two answers: it may still be completed, so it is valid so far,
  // but as a whole text it is not valid. The one-shot check sides with valid().
  Utf8Validator v;
  v.feed(bytes_of("\xC4"));
  EXPECT_TRUE(v.valid_so_far());
  EXPECT_FALSE(v.valid());
  EXPECT_FALSE(is_valid_utf8(bytes_of("\xC4")));
  EXPECT_TRUE(is_valid_utf8(bytes_of("")));
}

// Long runs of every character length, now and then one byte changed, the
// text cut or a character left unfinished: the vector code must find the
// first fault wherever it falls, whole and in chunks of any size.
TEST(Utf8, RandomTextMatchesTheDecoder) {
  // One generator makes the texts, the changes and the chunk sizes. As chunks are drawn once per
  // level, the texts after the first round depend on how many levels the processor runs; bear that
  // in mind when repeating a failed round.
  std::mt19937 rng(5);
  // Gives 0 to n - 1; n must not be 0.
  const auto pick = [&](std::uint32_t n) { return rng() % n; };
  // Adds whole well-formed characters until `size` is reached, so the result may be up to three
  // bytes longer.
  const auto random_text = [&](std::size_t size) {
    Bytes out;
    while (out.size() < size) {
      std::uint32_t code;
      switch (pick(6)) {
        case 0:
        case 1:
          code = 0x20 + pick(0x5F);
          break;
        case 2:
          code = 0x80 + pick(0x780);
          break;
        case 3:
          code = 0x800 + pick(0xF800);
          // Surrogates have no UTF-8 form; without this step the text would be invalid before any
          // byte is changed.
          if (code >= 0xD800 && code < 0xE000) {
            code = 0xE000;
          }
          break;
        case 4:
          code = 0x10000 + pick(0x100000);
          break;
        default:
          code = 0x104 + pick(0x80);  // Lithuanian letters' neighbourhood
          break;
      }
      if (code < 0x80) {
        out.push_back(static_cast<std::uint8_t>(code));
      } else if (code < 0x800) {
        // 0x105 becomes C4 85: 0x105 >> 6 is 4, and the low six bits are 5. The shift binds
        // tighter than the |.
        out.push_back(static_cast<std::uint8_t>(0xC0 | code >> 6));
        out.push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
      } else if (code < 0x10000) {
        out.push_back(static_cast<std::uint8_t>(0xE0 | code >> 12));
        out.push_back(static_cast<std::uint8_t>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
      } else {
        out.push_back(static_cast<std::uint8_t>(0xF0 | code >> 18));
        out.push_back(static_cast<std::uint8_t>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
      }
    }
    return out;
  };
  for (int round = 0; round < 400; ++round) {
    // At least one byte, which the pick by size just below relies on.
    Bytes in = random_text(1 + pick(round < 200 ? 300 : 5000));
    // Every fourth round stays unchanged, so valid text is tried as well. The new byte may also
    // happen to leave the text valid, which is why the expected answer comes from the decoder.
    if (round % 4 != 0) {
      in[pick(static_cast<std::uint32_t>(in.size()))] = static_cast<std::uint8_t>(pick(256));
    }
    if (round % 7 == 0) {
      // The new size runs from 0 to the present one, so the text may end up empty or uncut.
      in.resize(pick(static_cast<std::uint32_t>(in.size()) + 1));
    }
    for (const auto level : test::simd_levels()) {
      AtLevel at(level);
      const std::string what =
          "round " + std::to_string(round) + " level " + std::to_string(static_cast<int>(level));
      Utf8Validator whole;
      whole.feed(in);
      expect_matches_reference(whole, in, what);
      Utf8Validator chunked;
      for (std::size_t i = 0; i < in.size();) {
        const std::size_t size =
            std::min<std::size_t>(pick(4) == 0 ? pick(300) : pick(8), in.size() - i);
        chunked.feed({in.data() + i, size});
        i += size;
      }
      // The error offset must count from the start of the text, not of the chunk in which the
      // fault was found.
      expect_matches_reference(chunked, in, what + " in chunks");
    }
  }
}

}  // namespace
}  // namespace varnok
