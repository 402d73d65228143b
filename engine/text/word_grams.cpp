/*
 * Counts the letter runs of a word that the packed lists lack. Each run becomes one number in base
 * kBase, first letter highest, and is searched for in a sorted list. The lists are unpacked once,
 * on first need, and then shared by all calls. Letters must be below kBase, or different runs
 * could share a code.
 */
#include "engine/text/word_grams.h"

#include <algorithm>
#include <vector>

#include "engine/text/word_grams_data.h"

namespace varnok {
namespace {

namespace data = detail::word_grams;

// Gaps are stored less one, seven bits a byte, low bits first. Bytes 05 00 82 01 give 5, 6 and 6 +
// 130 + 1 = 137; the codes strictly ascend, as the binary search requires.
std::vector<std::uint32_t> codes_from_gaps(const std::uint8_t* gaps, unsigned count) {
  std::vector<std::uint32_t> codes;
  codes.reserve(count);
  std::uint32_t code = 0;
  bool first = true;
  while (codes.size() < count) {
    std::uint32_t gap = 0;
    for (unsigned shift = 0;; shift += 7) {
      const std::uint8_t b = *gaps++;
      gap |= std::uint32_t{b & 0x7Fu} << shift;
      if ((b & 0x80u) == 0) {
        break;
      }
    }
    code = first ? gap : code + gap + 1;
    first = false;
    codes.push_back(code);
  }
  return codes;
}

struct Lists {
  std::vector<std::uint32_t> grams = codes_from_gaps(data::kGramsGaps, data::kGramsCount);
  std::vector<std::uint32_t> starts = codes_from_gaps(data::kStartsGaps, data::kStartsCount);
};

// Unpacked at the first question: most texts never ask one.
const Lists& lists() {
  static const Lists l;
  return l;
}

bool known(const std::vector<std::uint32_t>& codes, std::uint32_t code) {
  return std::binary_search(codes.begin(), codes.end(), code);
}

}  // namespace

int unknown_word_grams(std::span<const std::uint8_t> letters) {
  const std::size_t n = letters.size();
  if (n == 0 || *std::max_element(letters.begin(), letters.end()) < data::kFirstSpecial) {
    return 0;
  }
  if (n == 1) {
    return 1;  // "į", "ž": too short for the runs to tell
  }
  const Lists& l = lists();
  const auto at = [&](std::size_t i) -> std::uint32_t {  // with the edges, 0
    return i == 0 || i > n ? 0 : letters[i - 1];
  };
  int unknown = 0;
  // With an edge on either side, n letters give n - 1 runs; two letters give one.
  for (std::size_t i = 0; i + 4 <= n + 2; ++i) {
    std::uint32_t code = 0;
    std::uint32_t highest = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
      code = code * data::kBase + at(k);
      highest = std::max(highest, at(k));
    }
    unknown += highest >= data::kFirstSpecial && !known(l.grams, code) ? 1 : 0;
  }
  std::uint32_t start = 0;
  std::uint32_t highest = 0;
  std::uint32_t offset = 0;
  for (std::size_t k = 0; k < n && k < 5; ++k) {
    start = start * data::kBase + letters[k];
    highest = std::max<std::uint32_t>(highest, letters[k]);
    if (k == 3) {
      offset = 0;
    } else if (k == 4) {
      // Moves five-letter starts above every four-letter code, so both share one list.
      offset = data::kBase * data::kBase * data::kBase * data::kBase;
    } else {
      continue;
    }
    unknown += highest >= data::kFirstSpecial && !known(l.starts, offset + start) ? 1 : 0;
  }
  return unknown;
}

}  // namespace varnok
