// The vector and word-at-a-time paths against a plain byte-by-byte reading of
// the rules, on random text dense in the bytes that matter, at every level
// this processor runs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/letters/detect.h"
#include "engine/letters/transcode.h"

#include "tests/engine/simd_levels.h"

namespace varnok {
namespace {

using Bytes = std::vector<std::uint8_t>;
using detail::SimdLevel;
using test::AtLevel;

// --- The rules, one byte at a time, straight from the letter table. ---

Transcoded reference_transcode(const Bytes& in, CharsetIndex from, CharsetIndex to) {
  Transcoded r;
  const std::size_t n = in.size();
  const auto at = [&](std::size_t p) -> std::uint8_t { return p < n ? in[p] : 0; };
  const int t = to_int(to);
  if (is_single_byte(from) && is_single_byte(to)) {
    for (auto b : in) {
      const int c = b >= 0x80 ? column_of_byte(from, b) : -1;
      r.bytes.push_back(c >= 0 ? table_entry(t, c) : b);
      r.replaced_letters += c >= 0;
    }
  } else if (is_utf8(from) && is_single_byte(to)) {
    for (std::size_t p = from == CharsetIndex::Utf8Bom ? 3 : 0; p < n; ++p) {
      const std::uint8_t b = at(p);
      const std::uint8_t b2 = at(p + 1);
      const std::uint8_t b3 = at(p + 2);
      if (b == 0) {
        continue;
      }
      if (b < 0x80) {
        r.bytes.push_back(b);
      } else if (b == 0xE2 && b2 == 0x80) {
        if (b3 >= 0x90 && b3 <= 0x95) {
          r.bytes.push_back('-');
        }
      } else if (b == 0xEF) {
        if ((b2 == 0xB9 && (b3 == 0x98 || b3 == 0xA3)) || (b2 == 0xBC && b3 == 0x8D)) {
          r.bytes.push_back('-');
        }
      } else if (const int c = column_of_utf8_pair(b, b2); c >= 0) {
        r.bytes.push_back(table_entry(t, c));
        ++r.replaced_letters;
      }
    }
  } else if (is_single_byte(from)) {
    if (to == CharsetIndex::Utf8Bom) {
      r.bytes = {0xEF, 0xBB, 0xBF};
    }
    for (auto b : in) {
      if (from != CharsetIndex::Win1257 && b >= 0x80) {
        if (const int c = column_of_byte(from, b); c >= 0) {
          b = table_entry(to_int(CharsetIndex::Win1257), c);
          ++r.replaced_letters;
        }
      }
      if (b == 0) {
        continue;
      }
      if (b < 0x80) {
        r.bytes.push_back(b);
      } else if (const int c = column_of_byte(CharsetIndex::Win1257, b); c >= 0) {
        r.bytes.push_back(table_entry(kUtf8LeadRow, c));
        r.bytes.push_back(table_entry(kUtf8TrailRow, c));
        ++r.replaced_letters;
      }
    }
  } else if (from == to) {
    r.bytes = in;
  } else {
    if (to == CharsetIndex::Utf8Bom) {
      r.bytes = {0xEF, 0xBB, 0xBF};
    }
    for (std::size_t p = from == CharsetIndex::Utf8Bom ? 3 : 0; p < n; ++p) {
      if (in[p] != 0) {
        r.bytes.push_back(in[p]);
      }
    }
  }
  return r;
}

std::array<std::int64_t, kCharsetCount> reference_scores(const Bytes& in) {
  std::array<std::int64_t, kCharsetCount> scores{};
  if (in.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) {
    return scores;
  }
  for (std::size_t p = 0; p < in.size(); ++p) {
    for (int r = 0; r <= 5; ++r) {
      if (in[p] >= 0x80 && column_of_byte(static_cast<CharsetIndex>(r), in[p]) >= 0) {
        ++scores[r];
      }
    }
    if (p + 1 < in.size() && column_of_utf8_pair(in[p], in[p + 1]) >= 0) {
      ++scores[to_int(CharsetIndex::Utf8)];
    }
  }
  return scores;
}

// --- Text dense in letters of every charset, UTF-8 pairs, dashes, NUL,
// stray high bytes and ASCII runs of all lengths. ---

Bytes random_text(std::mt19937& rng, std::size_t size) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Bytes out;
  while (out.size() < size) {
    switch (pick(10)) {
      case 0:
      case 1: {
        const int run = pick(3) == 0 ? pick(80) : pick(6);
        for (int k = 0; k < run; ++k) {
          out.push_back(static_cast<std::uint8_t>(0x20 + pick(0x5F)));
        }
        break;
      }
      case 2:
        out.push_back(table_entry(1 + pick(5), pick(kLetterCount)));
        break;
      case 3:
      case 4: {
        const int c = pick(kLetterCount);
        out.push_back(table_entry(kUtf8LeadRow, c));
        out.push_back(table_entry(kUtf8TrailRow, c));
        break;
      }
      case 5: {
        static const std::uint8_t seqs[][3] = {
            {0xE2, 0x80, 0x90}, {0xE2, 0x80, 0x95}, {0xE2, 0x80, 0x96}, {0xE2, 0x80, 0x8F},
            {0xE2, 0x80, 0x9E}, {0xEF, 0xB9, 0x98}, {0xEF, 0xB9, 0xA3}, {0xEF, 0xBC, 0x8D},
            {0xEF, 0xBB, 0xBF}, {0xEF, 0xBC, 0x8E}, {0xE2, 0x81, 0x93}, {0xC4, 0xC5, 0x84}};
        const auto& s = seqs[pick(std::size(seqs))];
        out.insert(out.end(), s, s + 1 + pick(3));
        break;
      }
      case 6:
        out.push_back(static_cast<std::uint8_t>(0x80 + pick(0x80)));
        break;
      case 7:
        out.push_back(pick(4) == 0 ? 0 : static_cast<std::uint8_t>(pick(256)));
        break;
      default:
        out.push_back(static_cast<std::uint8_t>("aeiou ,.\n"[pick(9)]));
        break;
    }
  }
  out.resize(size);
  return out;
}

Transcoded transcode_in_chunks(const Bytes& in, CharsetIndex from, CharsetIndex to,
                               std::mt19937& rng) {
  Transcoder t(from, to);
  Transcoded r;
  r.bytes.resize(Transcoder::max_output(in.size()) * 2);
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < in.size()) {
    // Mostly short chunks, now and then one spanning many vectors.
    const std::size_t want = rng() % 4 == 0 ? rng() % 5000 : rng() % 70;
    const std::size_t size = std::min(want, in.size() - i);
    written += t.feed({in.data() + i, size}, r.bytes.data() + written);
    i += size;
  }
  written += t.finish(r.bytes.data() + written);
  r.bytes.resize(written);
  r.replaced_letters = t.replaced_letters();
  return r;
}

std::string route_name(int f, int t, SimdLevel level) {
  return std::string(charset_name(static_cast<CharsetIndex>(f))) + "->" +
         std::string(charset_name(static_cast<CharsetIndex>(t))) + " level " +
         std::to_string(static_cast<int>(level));
}

TEST(FastPath, EveryLengthAroundTheVectorWidthMatchesTheRules) {
  std::mt19937 rng(7);
  for (const auto level : test::simd_levels()) {
    AtLevel at(level);
    for (std::size_t size = 0; size <= 140; ++size) {
      const Bytes in = random_text(rng, size);
      for (int f = 0; f < kCharsetCount; ++f) {
        for (int t = 0; t < kCharsetCount; ++t) {
          const auto from = static_cast<CharsetIndex>(f);
          const auto to = static_cast<CharsetIndex>(t);
          const auto fast = transcode(in, from, to);
          const auto plain = reference_transcode(in, from, to);
          ASSERT_EQ(fast.bytes, plain.bytes) << route_name(f, t, level) << " size " << size;
          ASSERT_EQ(fast.replaced_letters, plain.replaced_letters)
              << route_name(f, t, level) << " size " << size;
        }
      }
      const auto d = detect(in);
      ASSERT_EQ(d.scores, reference_scores(in)) << "size " << size;
    }
  }
}

TEST(FastPath, LargeTextWholeAndInRandomChunksMatchesTheRules) {
  std::mt19937 rng(11);
  const Bytes in = random_text(rng, 150'000);
  for (const auto level : test::simd_levels()) {
    AtLevel at(level);
    for (int f = 0; f < kCharsetCount; ++f) {
      for (int t = 0; t < kCharsetCount; ++t) {
        const auto from = static_cast<CharsetIndex>(f);
        const auto to = static_cast<CharsetIndex>(t);
        const auto plain = reference_transcode(in, from, to);
        const auto whole = transcode(in, from, to);
        ASSERT_EQ(whole.bytes, plain.bytes) << route_name(f, t, level);
        ASSERT_EQ(whole.replaced_letters, plain.replaced_letters) << route_name(f, t, level);
        const auto chunked = transcode_in_chunks(in, from, to, rng);
        ASSERT_EQ(chunked.bytes, plain.bytes) << route_name(f, t, level) << " in chunks";
        ASSERT_EQ(chunked.replaced_letters, plain.replaced_letters)
            << route_name(f, t, level) << " in chunks";
      }
    }

    const auto expected = reference_scores(in);
    EXPECT_EQ(detect(in).scores, expected);
    Detector d;
    for (std::size_t i = 0; i < in.size();) {
      const std::size_t size = std::min<std::size_t>(rng() % 3000, in.size() - i);
      d.feed({in.data() + i, size});
      i += size;
    }
    EXPECT_EQ(d.finish().scores, expected);
  }
}

// Text that is nothing but letters fills the vector code's byte counters
// fastest; the counts must not wrap.
TEST(FastPath, CountsOfTextMadeOnlyOfLetters) {
  constexpr std::size_t kLetters = 70'000;
  for (const auto level : test::simd_levels()) {
    AtLevel at(level);
    for (int f = 1; f <= 5; ++f) {
      const auto from = static_cast<CharsetIndex>(f);
      Bytes in;
      for (std::size_t i = 0; i < kLetters; ++i) {
        in.push_back(table_entry(f, static_cast<int>(i % kLetterCount)));
      }
      for (int t = 0; t < kCharsetCount; ++t) {
        const auto to = static_cast<CharsetIndex>(t);
        const auto fast = transcode(in, from, to);
        const auto plain = reference_transcode(in, from, to);
        ASSERT_EQ(fast.bytes, plain.bytes) << route_name(f, t, level);
        ASSERT_EQ(fast.replaced_letters, plain.replaced_letters) << route_name(f, t, level);
      }
      EXPECT_EQ(detect(in).scores, reference_scores(in)) << f;
    }

    Bytes utf8;
    for (std::size_t i = 0; i < kLetters; ++i) {
      utf8.push_back(table_entry(kUtf8LeadRow, static_cast<int>(i % kLetterCount)));
      utf8.push_back(table_entry(kUtf8TrailRow, static_cast<int>(i % kLetterCount)));
    }
    const auto back = transcode(utf8, CharsetIndex::Utf8, CharsetIndex::Dos775);
    EXPECT_EQ(back.replaced_letters, static_cast<std::int64_t>(kLetters));
    const auto scores = detect(utf8).scores;
    EXPECT_EQ(scores, reference_scores(utf8));
    EXPECT_EQ(scores[to_int(CharsetIndex::Utf8)], static_cast<std::int64_t>(kLetters));
  }
}

}  // namespace
}  // namespace varnok
