#include "engine/text/mixture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/text/line_sums.h"
#include "engine/text/text_model.h"
#include "engine/text/word_grams.h"

namespace varnok {
namespace {

using detail::is_letter;
using detail::ModelSymbol;
using detail::SymbolKind;

// The readings a line is tried in: the ten code pages, UTF-8, and UTF-8
// made UTF-8 once too often through each page text is commonly misread as.
constexpr int kPageReadings = kCodePageCount;
constexpr int kUtf8Reading = kPageReadings;
constexpr int kFirstDoubleReading = kUtf8Reading + 1;
constexpr int kReadings = kFirstDoubleReading + kMisreadingCount;
constexpr std::uint16_t kAllReadings = (1u << kReadings) - 1;

// Where several readings read a run plainly, the one people most likely
// used: the modern member of each family first, as the detection prefers.
constexpr int kPreference[kReadings] = {
    6,
    5,
    1,
    0,
    8,
    7,
    2,
    3,
    4,
    9,  // cp1257 cp775 cp771 cp770 8859-4 8859-13 cp772 cp773 cp774 8859-10
    kUtf8Reading,
    kFirstDoubleReading,
    kFirstDoubleReading + 1,
    kFirstDoubleReading + 2};

constexpr Encoding reading_page(int r) noexcept {
  return static_cast<Encoding>(static_cast<int>(Encoding::Cp770) + r);
}

// A reading costing more than the cheapest plain one by this much is no
// plain reading of the line: "ŠŲuolas" for cp775's "ąžuolas" in cp1257.
constexpr std::int64_t kPlainSlack = 8 * kCostUnitsPerBit;
// A line read this much better in a page of the other family than in a
// page reads as that family's letters: evidence against the page.
constexpr std::int64_t kAgainstMargin = 8 * kCostUnitsPerBit;

constexpr bool is_dos_reading(int r) noexcept {
  return r <= static_cast<int>(Encoding::Cp775) - static_cast<int>(Encoding::Cp770);
}

// Lithuanian letters a run needs to be told from its neighbours at all, and
// to be sure of.
constexpr std::uint64_t kRunLetters = 3;
constexpr std::uint64_t kSureRunLetters = 6;
// How much better each part of a text in two pages must read in its own
// page than in the other's: the detection's "sure" margin.
constexpr std::int64_t kPageMargin = 16 * kCostUnitsPerBit;
// Runs kept at most: text this broken up is no mixture of two files.
constexpr std::size_t kMaxRuns = 64;
// Lines longer than this are not scanned: the detection's answer stands.
constexpr std::size_t kMaxLine = std::size_t{64} << 10;

struct Reading {
  bool plain = false;  // decodes, and nothing beyond ASCII is foreign, Cyrillic or box drawing
  std::uint32_t letters = 0;
  std::int64_t cost = 0;
  std::uint64_t hash = 0;
  // A word holds two characters no Lithuanian word does, or one and starts
  // small, or box drawing or a Cyrillic letter: a name's one foreign Latin
  // letter ("Arag\u00f3n") is no sign of this.
  bool garbled = false;
};

// A character and how the model sees it.
struct Char {
  char32_t c = 0;
  ModelSymbol s;
};

// The model's symbols looked up once: ASCII, and each page's 256 bytes.
ModelSymbol symbol_of(char32_t c) {
  static const auto ascii = [] {
    std::array<ModelSymbol, 0x80> t{};
    for (char32_t a = 0; a < 0x80; ++a) {
      t[a] = detail::model_symbol(a);
    }
    return t;
  }();
  return c < 0x80 ? ascii[c] : detail::model_symbol(c);
}

const std::array<Char, 256>& page_chars(int r) {
  static const auto pages = [] {
    std::array<std::array<Char, 256>, kPageReadings> t{};
    for (int page = 0; page < kPageReadings; ++page) {
      const auto& table = code_page_table(reading_page(page));
      for (int b = 0; b < 256; ++b) {
        const char32_t c = table[static_cast<std::size_t>(b)];
        t[static_cast<std::size_t>(page)][static_cast<std::size_t>(b)] = {c, symbol_of(c)};
      }
    }
    return t;
  }();
  return pages[static_cast<std::size_t>(r)];
}

// Of each byte beyond ASCII: 1 in lane r where page r reads it as a
// Lithuanian letter; the pages that read it as no plain text (a letter of
// another language or script, box drawing, an undefined byte).
struct PageBytes {
  std::array<std::array<std::uint8_t, 16>, 256> letter{};
  std::array<std::uint16_t, 256> unplain{};
};

const PageBytes& page_bytes() {
  static const auto bytes = [] {
    PageBytes t;
    for (int r = 0; r < kPageReadings; ++r) {
      const auto bit = static_cast<std::uint16_t>(1u << r);
      for (std::size_t b = 0x80; b < 256; ++b) {
        const Char& ch = page_chars(r)[b];
        switch (detail::symbol_kind(ch.s)) {
          case SymbolKind::Lithuanian:
            t.letter[b][static_cast<std::size_t>(r)] = 1;
            break;
          case SymbolKind::Cyrillic:
          case SymbolKind::Foreign:
          case SymbolKind::Box:
          case SymbolKind::Invalid:
            t.unplain[b] |= bit;
            break;
          case SymbolKind::Sign:
          case SymbolKind::Edge:
            break;
        }
        if (ch.c == kNoChar) {
          t.unplain[b] |= bit;
        }
      }
    }
    return t;
  }();
  return bytes;
}

// Of each byte and page: the pages that read the byte as that page does.
const std::array<std::array<std::uint16_t, kPageReadings>, 256>& same_characters() {
  static const auto same = [] {
    std::array<std::array<std::uint16_t, kPageReadings>, 256> t{};
    for (std::size_t b = 0; b < 256; ++b) {
      for (int r = 0; r < kPageReadings; ++r) {
        for (int k = 0; k < kPageReadings; ++k) {
          if (page_chars(k)[b].c == page_chars(r)[b].c) {
            t[b][static_cast<std::size_t>(r)] |= static_cast<std::uint16_t>(1u << k);
          }
        }
      }
    }
    return t;
  }();
  return same;
}

// What the words of a line say of its readings in two pages. A reading is
// confirmed when each word it reads otherwise than the other page is made
// of runs that Lithuanian words hold, and it reads no sign where the other
// reads a letter; the other is refuted by a word no Lithuanian word is like
// ("\u017d_inynas" against cp771's "\u010c_inynas"). A sign proves nothing
// either way: "Export\u2026" is cp770's "Export\u0105".
enum class Words : std::uint8_t { Unclear, FirstReading, SecondReading };

struct WordTally {
  // Runs no word holds, foreign letters, capitals inside, signs no word
  // holds where the other page reads a letter.
  int unknown = 0;
  int signs = 0;  // all signs where the other page reads a letter
};

// Longer words are left unjudged.
constexpr std::size_t kMaxWord = 48;

void tally_word(const std::uint8_t* word, std::size_t n, const std::array<Char, 256>& own,
                const std::array<Char, 256>& other, WordTally& t) {
  for (std::size_t k = 0; k < n; ++k) {
    const ModelSymbol s = own[word[k]].s;
    if (!is_letter(s) && is_letter(other[word[k]].s)) {
      ++t.signs;
      // Quotes, dashes and the ellipsis end words; "\u00be_rifto" does not.
      const bool typography =
          s.symbol >= detail::model::kOpening && s.symbol <= detail::model::kDash;
      t.unknown += typography ? 0 : 1;
    }
  }
  std::size_t lo = 0;
  std::size_t hi = n;
  while (lo < hi && !is_letter(own[word[lo]].s)) {
    ++lo;
  }
  while (hi > lo && !is_letter(own[word[hi - 1]].s)) {
    --hi;
  }
  std::array<std::uint8_t, kMaxWord> letters{};
  bool lower = true;
  bool upper = true;
  bool capitalised = true;
  for (std::size_t k = lo; k < hi; ++k) {
    const ModelSymbol s = own[word[k]].s;
    if (!is_letter(s)) {
      return;  // a sign inside: counted above, no word to ask about
    }
    if (s.symbol >= detail::model::kFirstCyrillic) {
      ++t.unknown;  // a letter of another script or language
      return;
    }
    letters[k - lo] = s.symbol;
    lower = lower && s.letter_case == detail::model::kLower;
    upper = upper && s.letter_case == detail::model::kUpper;
    capitalised = capitalised && (s.letter_case == detail::model::kLower) == (k != lo);
  }
  if (!lower && !upper && !capitalised) {
    ++t.unknown;
    return;
  }
  t.unknown += unknown_word_grams({letters.data(), hi - lo});
}

Words words_tell(const std::uint8_t* p, std::size_t n, int a, int b) {
  const auto& first = page_chars(a);
  const auto& second = page_chars(b);
  const auto letter_at = [&](std::size_t i) {
    return is_letter(first[p[i]].s) || is_letter(second[p[i]].s);
  };
  WordTally x;
  WordTally y;
  std::array<std::uint8_t, kMaxWord> word{};
  std::size_t length = 0;
  bool differs = false;
  for (std::size_t i = 0; i <= n; ++i) {
    if (i < n && letter_at(i)) {
      if (length == kMaxWord) {
        return Words::Unclear;
      }
      word[length++] = p[i];
      differs = differs || first[p[i]].c != second[p[i]].c;
      continue;
    }
    // A menu's mnemonic mark inside a word ("\u017d_inynas", "&Failas").
    if (i < n && length > 0 && (p[i] == '_' || p[i] == '&') && i + 1 < n && letter_at(i + 1)) {
      continue;
    }
    if (differs) {
      tally_word(word.data(), length, first, second, x);
      tally_word(word.data(), length, second, first, y);
    }
    length = 0;
    differs = false;
  }
  if (x.unknown == 0 && x.signs == 0 && y.unknown > 0) {
    return Words::FirstReading;
  }
  if (y.unknown == 0 && y.signs == 0 && x.unknown > 0) {
    return Words::SecondReading;
  }
  return Words::Unclear;
}

// A line's sums that also note the lanes where a row held 255, the cap of
// the detection's pair costs.
class CappedSums : public detail::LineSums {
 public:
  void add(const std::uint8_t* row) noexcept {
    LineSums::add(row);
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    capped_ = _mm_or_si128(capped_, _mm_cmpeq_epi8(v, _mm_set1_epi8(-1)));
#else
    for (std::size_t p = 0; p < 16; ++p) {
      capped_ |= row[p] == 255 ? 1u << p : 0u;
    }
#endif
  }
  [[nodiscard]] unsigned capped() const noexcept {
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8(capped_));
#else
    return capped_;
#endif
  }

 private:
#if defined(__SSE2__)
  __m128i capped_ = _mm_setzero_si128();
#else
  unsigned capped_ = 0;
#endif
};

bool has_high(const std::uint8_t* p, std::size_t n) noexcept {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    any |= w;
  }
  for (; i < n; ++i) {
    any |= p[i];
  }
  return (any & 0x8080808080808080ull) != 0;
}

// Of 64 bytes: bit k set where byte k is a line feed, and where it is
// beyond ASCII.
struct BlockMasks {
  std::uint64_t feeds = 0;
  std::uint64_t high = 0;
};

BlockMasks block_masks(const std::uint8_t* p) noexcept {
  BlockMasks m;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    m.feeds |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed)))}
               << (16 * k);
    m.high |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << (16 * k);
  }
#else
  for (unsigned k = 0; k < 64; ++k) {
    m.feeds |= static_cast<std::uint64_t>(p[k] == '\n') << k;
    m.high |= static_cast<std::uint64_t>(p[k] >> 7) << k;
  }
#endif
  return m;
}

// Strict UTF-8 into characters; false when ill-formed.
bool decode_utf8(const std::uint8_t* p, std::size_t n, std::vector<Char>& out) {
  out.clear();
  for (std::size_t i = 0; i < n;) {
    const unsigned b = p[i];
    if (b < 0x80) {
      out.push_back({b, symbol_of(b)});
      ++i;
      continue;
    }
    const int length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (length == 0 || (b >= 0xF0 && length != 4) || i + static_cast<std::size_t>(length) > n) {
      return false;
    }
    char32_t c = b & (0xFFu >> (length + 1));
    for (int k = 1; k < length; ++k) {
      const unsigned x = p[i + static_cast<std::size_t>(k)];
      if ((x & 0xC0) != 0x80) {
        return false;
      }
      c = c << 6 | (x & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    out.push_back({c, symbol_of(c)});
    i += static_cast<std::size_t>(length);
  }
  return true;
}

// How the characters read: plain or not, their letters, cost and hash.
Reading judge(const std::vector<Char>& chars) {
  Reading r;
  r.plain = true;
  std::uint64_t hash = 1469598103934665603ull;
  ModelSymbol previous = detail::model_symbol(U'\n');
  bool previous_high = false;
  int odd_in_word = 0;
  bool word_capitalised = false;
  bool in_word = false;
  bool sign_pending = false;
  bool not_latin_in_word = false;  // box drawing, Cyrillic or an undefined byte
  const auto end_word = [&] {
    r.garbled = r.garbled || odd_in_word >= 2 || (odd_in_word == 1 && !word_capitalised) ||
                not_latin_in_word;
    odd_in_word = 0;
    not_latin_in_word = false;
    in_word = false;
  };
  for (const auto& [c, s] : chars) {
    hash = (hash ^ c) * 1099511628211ull;
    const bool high = c >= 0x80;
    const SymbolKind kind = detail::symbol_kind(s);
    const bool sign = high && kind == SymbolKind::Sign;
    const bool letter = high ? kind != SymbolKind::Sign && kind != SymbolKind::Edge
                             : (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    // A sign counts only between letters ("auk\u00f7tis"), not as a quote.
    if (sign_pending) {
      sign_pending = false;
      if (letter) {
        ++odd_in_word;
      } else {
        end_word();
      }
    }
    if (sign) {
      sign_pending = in_word;
    } else if (!letter) {
      end_word();
    } else if (!in_word) {
      in_word = true;
      word_capitalised = c >= 'A' && c <= 'Z';
    }
    if (high) {
      switch (detail::symbol_kind(s)) {
        case SymbolKind::Lithuanian:
          ++r.letters;
          break;
        case SymbolKind::Foreign:
          r.plain = false;
          ++odd_in_word;
          break;
        case SymbolKind::Cyrillic:
        case SymbolKind::Box:
        case SymbolKind::Invalid:
          r.plain = false;
          ++odd_in_word;
          not_latin_in_word = in_word;
          break;
        case SymbolKind::Sign:
        case SymbolKind::Edge:
          break;
      }
    }
    if (high || previous_high) {
      r.cost += detail::pair_cost(previous, s, false);
    }
    previous = s;
    previous_high = high;
  }
  end_word();
  if (previous_high) {
    r.cost += detail::pair_cost(previous, detail::model_symbol(U'\n'), false);
  }
  r.hash = hash;
  return r;
}

constexpr std::uint16_t kPages = (1u << kPageReadings) - 1;  // the code pages' readings
constexpr std::uint16_t kUtf8Readings = static_cast<std::uint16_t>(kAllReadings & ~kPages);

// A set of bytes beyond ASCII, bit b - 80 hex.
struct ByteSet {
  std::array<std::uint64_t, 2> bits{};
  void add(unsigned b) noexcept { bits[(b - 0x80) >> 6] |= std::uint64_t{1} << (b & 63); }
  ByteSet& operator|=(const ByteSet& o) noexcept {
    bits[0] |= o.bits[0];
    bits[1] |= o.bits[1];
    return *this;
  }
  template <class F>
  void for_each(F f) const {
    for (std::size_t w = 0; w < 2; ++w) {
      for (std::uint64_t m = bits[w]; m != 0; m &= m - 1) {
        f(static_cast<unsigned>(0x80 + 64 * w) + static_cast<unsigned>(std::countr_zero(m)));
      }
    }
  }
};

struct Line {
  std::uint16_t plain = 0;  // the readings that read it plainly
  // No reading gives it a Lithuanian letter, and it is no UTF-8: signs, a
  // foreign word. It tells no charset from another, as ASCII does not.
  bool neutral = false;
  std::uint16_t against = 0;  // pages it is evidence against (Mixture::first_line_against)
  // Of each reading, as Reading has them; `readable` the readings whose
  // Reading::plain holds. A reading the line is not read in is 0 in all.
  std::uint16_t readable = 0;
  std::array<std::int64_t, kReadings> cost{};
  std::array<std::uint32_t, kReadings> letters{};
  ByteSet bytes;  // beyond ASCII, those after numbers aside

  void set(int r, const Reading& x) noexcept {
    const auto i = static_cast<std::size_t>(r);
    cost[i] = x.cost;
    letters[i] = x.letters;
    readable = static_cast<std::uint16_t>(x.plain ? readable | 1u << r : readable & ~(1u << r));
  }
};

// A byte right after a number, or after a letter that follows a digit or
// a "%" ("90°", "%.1f×", "%s×%s"), is a unit or a sign there in any page
// that reads it so, however another page reads it: no word is made of it,
// so it counts as no letter.
bool after_number(const std::uint8_t* p, std::size_t i) noexcept {
  const auto digit = [](unsigned c) { return c >= '0' && c <= '9'; };
  if (i >= 1 && digit(p[i - 1])) {
    return true;
  }
  const auto letter = [](unsigned c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  return i >= 2 && letter(p[i - 1]) && (digit(p[i - 2]) || p[i - 2] == '%');
}

// Every reading of one line that holds a byte beyond ASCII.
class LineReader {
 public:
  // The pages whose evidence against is wanted.
  std::uint16_t watched = kPages;

  // The line's readings, valid until the next read, as are its bytes.
  const Line& read(const std::uint8_t* p, std::size_t n) {
    // Room for every byte, kept from line to line: no check a byte.
    if (high_at_.size() < n) {
      high_at_.resize(n);
    }
    std::size_t* at = high_at_.data();
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight bytes at a time: most are ASCII. The last few, with the
      // bytes before them, as one more word.
      const auto take = [&](std::uint64_t w, std::size_t from) {
        for (w &= 0x8080808080808080ull; w != 0; w &= w - 1) {
          *at++ = from + static_cast<std::size_t>(std::countr_zero(w)) / 8;
        }
      };
      for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        take(w, i);
      }
      if (i < n && n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p + n - 8, 8);
        take(w & ~std::uint64_t{0} << (8 * (8 - (n - i))), n - 8);
        i = n;
      }
    }
    for (; i < n; ++i) {
      if (p[i] >= 0x80) {
        *at++ = i;
      }
    }
    return read_found(p, n, static_cast<std::size_t>(at - high_at_.data()));
  }

  // Room for at least `size` places of bytes beyond ASCII, kept from line
  // to line.
  std::size_t* high_room(std::size_t size) {
    if (high_at_.size() < size) {
      high_at_.resize(std::max(size, 2 * high_at_.size()));
    }
    return high_at_.data();
  }

  // As read(), the places of the line's `count` bytes beyond ASCII found
  // already, at the start of high_room().
  const Line& read_found(const std::uint8_t* p, std::size_t n, std::size_t count) {
    // Kept from line to line: clearing it all cost the scan more than
    // reading most lines. The pages' readings are all set below.
    Line& line = line_;
    line.plain = 0;
    line.neutral = false;
    line.against = 0;
    line.readable = 0;
    for (std::size_t r = kUtf8Reading; r < kReadings; ++r) {
      line.cost[r] = 0;
      line.letters[r] = 0;
      utf8_hash_[r - kUtf8Reading] = 0;
    }
    p_ = p;
    high_ = {high_at_.data(), count};
    // Without a lead byte before a continuation byte, a line beyond ASCII
    // is no UTF-8.
    bool maybe_utf8 = false;
    if (!read_pages_fast(p, n, line, maybe_utf8)) {
      line.bytes = {};
      maybe_utf8 = false;
      for (const std::size_t h : high_) {
        if (!after_number(p, h)) {
          line.bytes.add(p[h]);
        }
        maybe_utf8 = maybe_utf8 || lead_then_continuation(h == 0 ? '\n' : p[h - 1], p[h]);
      }
      for (int r = 0; r < kPageReadings; ++r) {
        line.set(r, read_in_page(p, n, r));
      }
    }
    bool utf8_multibyte = false;
    if (maybe_utf8 && decode_utf8(p, n, chars_)) {
      utf8_multibyte =
          std::any_of(chars_.begin(), chars_.end(), [](const Char& x) { return x.c >= 0x80; });
      const Reading utf8 = judge(chars_);
      line.set(kUtf8Reading, utf8);
      utf8_hash_[0] = utf8.hash;
      // The letters' UTF-8 starts with C4 or C5, which the pages misread
      // as "\u00c4" and "\u00c5": without them, nothing was misread.
      const bool misread = std::any_of(chars_.begin(), chars_.end(),
                                       [](const Char& x) { return x.c == 0xC4 || x.c == 0xC5; });
      for (int v = 0; misread && v < kMisreadingCount; ++v) {
        DoubleEncodingRepair repair({1, {static_cast<Misreading>(v)}});
        repaired_.resize(DoubleEncodingRepair::max_output(n) + DoubleEncodingRepair::max_output(0));
        std::size_t m = repair.feed({p, n}, repaired_.data());
        m += repair.finish(repaired_.data() + m);
        if (m == n && std::equal(p, p + n, repaired_.begin())) {
          continue;  // nothing to undo: no other reading
        }
        if (decode_utf8(repaired_.data(), m, chars_)) {
          const Reading twice = judge(chars_);
          line.set(kFirstDoubleReading + v, twice);
          utf8_hash_[static_cast<std::size_t>(1 + v)] = twice.hash;
        }
      }
    }
    // Of the plain readings, those near the cheapest, and of those the ones
    // with letters when any reads as well: a sign where another page reads a
    // letter as cheaply is the weaker reading, but a dash or a quote that
    // reads better than a stray letter is the line's own (issue 26).
    std::int64_t cheapest = INT64_MAX;
    for (unsigned m = line.readable; m != 0; m &= m - 1) {
      cheapest = std::min(cheapest, line.cost[static_cast<std::size_t>(std::countr_zero(m))]);
    }
    std::uint32_t letters = 0;
    std::int64_t cheapest_lettered = INT64_MAX;
    for (unsigned m = line.readable; m != 0; m &= m - 1) {
      const auto r = static_cast<std::size_t>(std::countr_zero(m));
      if (line.cost[r] <= cheapest + kPlainSlack && line.letters[r] > 0) {
        letters = std::max(letters, line.letters[r]);
        cheapest_lettered = std::min(cheapest_lettered, line.cost[r]);
      }
    }
    for (unsigned m = line.readable; m != 0; m &= m - 1) {
      const int r = std::countr_zero(m);
      const auto i = static_cast<std::size_t>(r);
      if (line.cost[i] <= cheapest + kPlainSlack &&
          (line.letters[i] > 0 || line.cost[i] < cheapest_lettered)) {
        line.plain = static_cast<std::uint16_t>(line.plain | 1u << r);
      }
    }
    if (line.plain == 0 && utf8_multibyte) {
      // Well-formed UTF-8 with characters of other languages ("bokm\u00e5l"):
      // no page reads a line so by chance. Made UTF-8 once too often, it
      // reads so too, and undone it gives Lithuanian letters beside a foreign
      // one ("Pie\u0161\u0165any"): that reading, then.
      std::uint32_t most = 0;
      for (int r = kFirstDoubleReading; r < kReadings; ++r) {
        const std::uint32_t letters = line.letters[static_cast<std::size_t>(r)];
        if (letters > most) {
          most = letters;
          line.plain = 0;
        }
        if (letters == most && most > 0) {
          line.plain = static_cast<std::uint16_t>(line.plain | 1u << r);
        }
      }
      if (line.plain == 0) {
        line.plain = 1u << kUtf8Reading;
      }
    }
    line.neutral = line.plain != 0 && letters == 0 && (line.plain & kUtf8Readings) == 0;
    // Only a watched page that does not read the line plainly can be
    // read otherwise.
    if ((watched & ~line.plain & kPages) != 0) {
      line.against = against(line, p, n);
    }
    return line;
  }

  // The pages sure to read the line as page r does: each of its bytes
  // beyond ASCII as the same character.
  [[nodiscard]] std::uint16_t alike(int r) const {
    if (r >= kPageReadings) {
      return 0;
    }
    const auto& same = same_characters();
    std::uint16_t pages = kPages;
    for (const std::size_t i : high_) {
      pages &= same[p_[i]][static_cast<std::size_t>(r)];
    }
    return pages;
  }

  // The hash of the line's reading r, as judge() and read_in_page() make
  // it: the pages' only when asked, as few lines need them.
  [[nodiscard]] std::uint64_t hash(int r) const {
    return r < kPageReadings ? page_hash(p_, r)
                             : utf8_hash_[static_cast<std::size_t>(r - kUtf8Reading)];
  }

 private:
  // Lines with more bytes beyond ASCII than this are read byte by byte:
  // their sums could pass 16 bits.
  static constexpr std::size_t kFastHighBytes = 128;

  static bool lead_then_continuation(unsigned a, unsigned b) noexcept {
    return a >= 0xC2 && a <= 0xF4 && b < 0xC0;
  }

  // The pages' readings as read_in_page() makes them but the hash, from the
  // detection's pair costs, a lane per page, with the line's bytes and
  // whether it could be UTF-8. False where they could differ (a pair at the
  // cap, a byte twice over): the slow way then.
  bool read_pages_fast(const std::uint8_t* p, std::size_t n, Line& line, bool& maybe_utf8) const {
    if (high_.size() > kFastHighBytes) {
      return false;
    }
    const std::uint8_t* rows = rows_;
    const PageBytes& bytes = page_bytes();
    // A pair of two bytes beyond ASCII is counted once, as the second's
    // pair with the byte before it: the first's adds this row of nothing.
    alignas(16) static constexpr std::uint8_t kNothing[16] = {};
    CappedSums cost;
    detail::LineSums letters;
    unsigned unplain = 0;
    line.bytes = {};
    for (const std::size_t i : high_) {
      const unsigned b = p[i];
      const unsigned a = i == 0 ? '\n' : p[i - 1];
      if (a == b) {
        return false;
      }
      maybe_utf8 = maybe_utf8 || lead_then_continuation(a, b);
      cost.add(rows + 16 * (a | b << 8));
      const unsigned next = i + 1 == n ? unsigned{'\n'} : p[i + 1];
      cost.add(next < 0x80 ? rows + 16 * (b | next << 8) : kNothing);
      if (!after_number(p, i)) {
        letters.add(bytes.letter[b].data());
        line.bytes.add(b);
      }
      unplain |= bytes.unplain[b];
    }
    if ((cost.capped() & kPages) != 0) {
      return false;
    }
    std::uint16_t costs[16];
    std::uint16_t counts[16];
    cost.store(costs);
    letters.store(counts);
    for (std::size_t r = 0; r < kPageReadings; ++r) {
      line.letters[r] = counts[r];
      line.cost[r] = costs[r];
    }
    line.readable = static_cast<std::uint16_t>(~unplain & kPages);
    return true;
  }

  // The hash of the line's reading in page r: its characters beyond ASCII
  // and where they are.
  std::uint64_t page_hash(const std::uint8_t* p, int r) const {
    const auto& table = page_chars(r);
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::size_t i : high_) {
      hash = (hash ^ i) * 1099511628211ull;
      hash = (hash ^ table[p[i]].c) * 1099511628211ull;
    }
    return hash;
  }

  // A page reads ASCII as ASCII: only the bytes beyond it and the pairs
  // around them tell pages apart, as judge() counts them. The hash is left
  // to page_hash().
  Reading read_in_page(const std::uint8_t* p, std::size_t n, int r) const {
    const auto& table = page_chars(r);
    const ModelSymbol edge = symbol_of(U'\n');
    Reading x;
    x.plain = true;
    for (const std::size_t i : high_) {
      const Char& ch = table[p[i]];
      switch (detail::symbol_kind(ch.s)) {
        case SymbolKind::Lithuanian:
          x.letters += after_number(p, i) ? 0 : 1;
          break;
        case SymbolKind::Cyrillic:
        case SymbolKind::Foreign:
        case SymbolKind::Box:
        case SymbolKind::Invalid:
          x.plain = false;
          break;
        case SymbolKind::Sign:
        case SymbolKind::Edge:
          break;
      }
      x.plain = x.plain && ch.c != kNoChar;
      const ModelSymbol before = i == 0 ? edge : table[p[i - 1]].s;
      x.cost += detail::pair_cost(before, ch.s, false);
      if (i + 1 == n) {
        x.cost += detail::pair_cost(ch.s, edge, false);
      } else if (p[i + 1] < 0x80) {
        x.cost += detail::pair_cost(ch.s, table[p[i + 1]].s, false);
      }
    }
    return x;
  }

  // The pages that read the line badly where a page of the other family
  // reads it plainly as Lithuanian letters, far better.
  std::uint16_t against(const Line& l, const std::uint8_t* p, std::size_t n) {
    std::int64_t best[2] = {INT64_MAX, INT64_MAX};  // DOS, the others
    for (int r = 0; r < kPageReadings; ++r) {
      const auto i = static_cast<std::size_t>(r);
      if ((l.plain >> r & 1u) != 0 && l.letters[i] > 0) {
        std::int64_t& b = best[is_dos_reading(r) ? 0 : 1];
        b = std::min(b, l.cost[i]);
      }
    }
    std::uint16_t pages = 0;
    for (int r = 0; r < kPageReadings; ++r) {
      const std::int64_t other = best[is_dos_reading(r) ? 1 : 0];
      if ((watched >> r & 1u) == 0 || (l.plain >> r & 1u) != 0 || other == INT64_MAX ||
          other + kAgainstMargin > l.cost[static_cast<std::size_t>(r)]) {
        continue;
      }
      const auto& table = page_chars(r);
      chars_.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        chars_[i] = table[p[i]];
      }
      if (judge(chars_).garbled) {
        pages = static_cast<std::uint16_t>(pages | 1u << r);
      }
    }
    return pages;
  }

  Line line_;
  const std::uint8_t* rows_ = detail::pair_cost_rows();
  const std::uint8_t* p_ = nullptr;  // the line read
  std::array<std::uint64_t, kReadings - kUtf8Reading> utf8_hash_{};
  std::span<const std::size_t> high_;  // where the line's bytes beyond ASCII are
  std::vector<std::size_t> high_at_;   // and the room they are kept in
  std::vector<Char> chars_;
  std::vector<std::uint8_t> repaired_;
};

std::string reading_name(const MixtureRun& run) {
  std::string name(encoding_name(run.charset));
  if (run.double_encoding.layers > 0) {
    name += " double-encoded via ";
    name += misreading_name(run.double_encoding.via[0]);
  }
  return name;
}

bool same_reading(const MixtureRun& a, const MixtureRun& b) {
  return a.charset == b.charset && a.double_encoding == b.double_encoding;
}

std::string bits(std::int64_t cost) {
  const std::int64_t whole = cost / kCostUnitsPerBit;
  const std::int64_t quarters = cost % kCostUnitsPerBit;
  std::string text = std::to_string(whole);
  if (quarters != 0) {
    text += '.' + std::to_string(quarters * 100 / kCostUnitsPerBit);
  }
  return text;
}

}  // namespace

// A run as the scan closed it: the readings that read all its lines plainly.
struct RawRun {
  std::uint64_t first_line = 1;
  std::uint64_t last_line = 1;
  std::uint16_t readings = kAllReadings;
  std::array<std::int64_t, kReadings> cost{};
  std::array<std::uint64_t, kReadings> letters{};
  ByteSet bytes;
};

MixtureRun run_in(const RawRun& raw, int reading) {
  MixtureRun run;
  run.first_line = raw.first_line;
  run.last_line = raw.last_line;
  if (reading < kPageReadings) {
    run.charset = reading_page(reading);
  } else if (reading >= kFirstDoubleReading) {
    run.double_encoding = {1, {static_cast<Misreading>(reading - kFirstDoubleReading)}};
  }
  run.lithuanian_letters = raw.letters[static_cast<std::size_t>(reading)];
  run.cost = raw.cost[static_cast<std::size_t>(reading)];
  run.confidence =
      run.lithuanian_letters >= kSureRunLetters ? Confidence::Sure : Confidence::Likely;
  return run;
}

// The cheapest of the readings, the preferred one among equals.
int cheapest_of(std::uint16_t readings, const std::array<std::int64_t, kReadings>& cost) {
  int chosen = -1;
  for (const int r : kPreference) {
    if ((readings >> r & 1u) != 0 && (chosen < 0 || cost[static_cast<std::size_t>(r)] <
                                                        cost[static_cast<std::size_t>(chosen)])) {
      chosen = r;
    }
  }
  return chosen < 0 ? kUtf8Reading : chosen;
}

struct MixtureScan::State {
  std::vector<RawRun> raw_runs;
  LineReader reader;
  std::vector<std::uint8_t> line;
  bool line_high = false;
  bool overlong = false;          // a line past kMaxLine: nothing is decided
  std::uint64_t line_number = 0;  // of lines ended so far

  Mixture result;
  bool stopped = false;  // refused already, or too long a line

  // Lines beyond ASCII read at most (MixtureScan::read_at_most), and read
  // so far; the answer when the lines so far, in one charset, gave it.
  std::uint64_t read_limit = UINT64_MAX;
  std::uint64_t lines_read = 0;
  std::optional<Mixture> concluded;

  [[nodiscard]] Mixture conclude();

  // At the limit: a text in one charset so far has its answer, and one in
  // two is read to its end, each line in its run.
  bool read_on() {
    State so_far = *this;
    so_far.note_excluding();
    Mixture m = so_far.conclude();
    if (m.found) {
      read_limit = UINT64_MAX;
      return true;
    }
    concluded = std::move(m);
    stopped = true;
    return false;
  }

  // A line of signs after a run in UTF-8, as a line of any page.
  Line page_line_;

  // The run being read.
  std::uint64_t first_line = 1;
  std::uint16_t readings = kAllReadings;
  std::array<std::int64_t, kReadings> cost{};
  std::array<std::uint64_t, kReadings> letters{};
  ByteSet bytes;
  // Of the lines beyond ASCII in the run: the last one not read plainly in
  // reading r, and the last one read plainly in r but otherwise than the
  // run reads it; the last one read plainly in some reading, and the last
  // one read plainly in none.
  std::array<std::uint64_t, kReadings> last_excluding{};
  std::array<std::uint64_t, kReadings> last_otherwise{};
  std::uint64_t last_plain = 0;
  std::uint64_t last_unclear = 0;
  // The readings the last lines added left out, and the last of those lines,
  // not yet in last_excluding: line after line leaves out the same ones.
  std::uint16_t excluding = 0;
  std::uint64_t excluding_line = 0;

  void note_excluding() {
    for (unsigned m = excluding; m != 0; m &= m - 1) {
      last_excluding[static_cast<std::size_t>(std::countr_zero(m))] = excluding_line;
    }
  }

  // Line n is not read plainly in these readings.
  void exclude(unsigned left_out, std::uint64_t n) {
    if (left_out != excluding) {
      note_excluding();
      excluding = static_cast<std::uint16_t>(left_out);
    }
    excluding_line = n;
  }
  // The run's last lines that pages it dropped read otherwise (noted in
  // last_otherwise), with what each added to it: where their words show
  // them to be such a page's, a run of that page starts at the first of
  // them when one follows, not after them ("\u017d_inynas" ending a cp1257
  // file after cp771 lines, which cp771 reads "\u010c_inynas").
  struct Doubt {
    std::uint64_t line = 0;
    std::uint16_t doubted = 0;  // the pages in whose last_otherwise the line is
    std::uint16_t theirs = 0;   // of those, the ones its words show it is
    std::uint16_t plain = 0;
    std::uint16_t readings_before = 0;  // the run's, before the line
    ByteSet bytes_before;
    std::array<std::int64_t, kReadings> cost{};
    std::array<std::uint32_t, kReadings> letters{};
    ByteSet bytes;
  };
  static constexpr std::size_t kMaxDoubts = 4;
  std::array<Doubt, kMaxDoubts> doubts;
  std::size_t doubt_count = 0;
  // The run's lines beyond ASCII after this one are all in `doubts`.
  std::uint64_t doubts_after = 0;

  void forget_doubts(std::uint64_t n) {
    doubt_count = 0;
    doubts_after = n;
  }

  void note_doubt(const Line& l, std::uint64_t n, std::uint16_t doubted, std::uint16_t theirs,
                  std::uint16_t readings_before) {
    if (doubt_count == kMaxDoubts) {
      doubts_after = doubts[0].line;
      std::move(doubts.begin() + 1, doubts.end(), doubts.begin());
      --doubt_count;
    }
    Doubt& d = doubts[doubt_count++];
    d.line = n;
    d.doubted = doubted;
    d.theirs = theirs;
    d.plain = l.plain;
    d.readings_before = readings_before;
    d.bytes_before = bytes;
    d.cost = l.cost;
    d.letters = l.letters;
    d.bytes = l.bytes;
  }

  // Ends the run before its last lines that page r reads as text otherwise
  // and their words show are r's, and starts a run with them; false, the
  // run unchanged, unless every such line after the last that r does not
  // read plainly is one, and the run keeps a line.
  bool split_off_doubts(int r) {
    const auto i = static_cast<std::size_t>(r);
    if (r >= kPageReadings || doubts_after > last_excluding[i]) {
      return false;
    }
    std::size_t from = 0;
    while (from < doubt_count && doubts[from].line <= last_excluding[i]) {
      ++from;
    }
    if (from == doubt_count || doubts[from].line <= first_line) {
      return false;
    }
    for (std::size_t k = from; k < doubt_count; ++k) {
      if ((doubts[k].doubted >> r & 1u) != 0 && (doubts[k].theirs >> r & 1u) == 0) {
        return false;
      }
    }
    const Doubt& first = doubts[from];
    for (std::size_t k = from; k < doubt_count; ++k) {
      for (std::size_t x = 0; x < kReadings; ++x) {
        cost[x] -= doubts[k].cost[x];
        letters[x] -= doubts[k].letters[x];
      }
    }
    readings = first.readings_before;
    bytes = first.bytes_before;
    if (raw_runs.empty()) {
      // The lines leave the first run: no line of it before them.
      for (auto& row : head_otherwise) {
        for (std::uint64_t& line : row) {
          line = line >= first.line ? 0 : line;
        }
      }
    }
    close_run(first.line - 1);
    if (stopped) {
      return true;
    }
    const std::size_t count = doubt_count;
    start_run(first.line);  // forgets the doubts, but keeps them where they are
    for (std::size_t k = from; k < count; ++k) {
      const Doubt& d = doubts[k];
      readings &= d.plain;
      bytes |= d.bytes;
      for (std::size_t x = 0; x < kReadings; ++x) {
        cost[x] += d.cost[x];
        letters[x] += d.letters[x];
      }
      exclude(~unsigned{d.plain} & kAllReadings, d.line);
      last_plain = d.line;
    }
    return true;
  }

  // Of the first run, per reading r it still held: the readings s that read
  // one of its lines plainly otherwise than r did, and the first such line.
  // Lines before the first run's charset is told could be the other
  // charset's, as a run's lines after it is told could be (last_otherwise).
  std::array<std::array<std::uint64_t, kReadings>, kReadings> head_otherwise{};

  // A refusal that rests on single-byte pages alone is weak: their readings
  // of a line of signs or foreign names are often both odd, so such text
  // keeps the detection's answer. UTF-8 is never read so by chance.
  void refuse(std::string reason, std::uint16_t readings_seen, std::uint16_t disputed = 0) {
    result.weak = (readings_seen & kUtf8Readings) == 0;
    result.disputed = disputed;
    result.refused = true;
    result.reason = std::move(reason);
    stopped = true;
  }

  void start_run(std::uint64_t first) {
    first_line = first;
    readings = kAllReadings;
    cost.fill(0);
    letters.fill(0);
    bytes = {};
    last_excluding.fill(0);
    excluding = 0;
    last_otherwise.fill(0);
    last_plain = 0;
    last_unclear = 0;
    forget_doubts(first - 1);
  }

  void close_run(std::uint64_t last) {
    if (raw_runs.size() == kMaxRuns) {
      refuse("lines in more charsets than two files would hold", 0);
      return;
    }
    raw_runs.push_back({first_line, last, readings, cost, letters, bytes});
  }

  void add(const Line& l, std::uint64_t n) {
    bytes |= l.bytes;
    for (std::size_t r = 0; r < kReadings; ++r) {
      cost[r] += l.cost[r];
      letters[r] += l.letters[r];
    }
    exclude(~unsigned{l.plain} & kAllReadings, n);
  }

  void note_against(const Line& l, std::uint64_t n) {
    if (l.against == 0) {
      return;
    }
    for (int r = 0; r < kPageReadings; ++r) {
      const auto i = static_cast<std::size_t>(r);
      if ((l.against >> r & 1u) != 0 && result.first_line_against[i] == 0) {
        result.first_line_against[i] = n;
      }
    }
  }

  void note_head(const Line& l, std::uint64_t n, const std::uint8_t* p, std::size_t size) {
    // A reading the run keeps to its end is no other part's.
    if (std::has_single_bit(static_cast<unsigned>(l.plain)) ||
        std::has_single_bit(static_cast<unsigned>(readings))) {
      return;
    }
    for (unsigned m = readings & l.plain; m != 0; m &= m - 1) {
      const int r = std::countr_zero(m);
      auto& first = head_otherwise[static_cast<std::size_t>(r)];
      unsigned others = 0;  // not yet noted
      for (unsigned o = l.plain & ~(1u << r); o != 0; o &= o - 1) {
        const int other = std::countr_zero(o);
        others |= first[static_cast<std::size_t>(other)] == 0 ? 1u << other : 0u;
      }
      // Pages read the line otherwise than page r where not alike; UTF-8's
      // readings are told by their hashes.
      const unsigned unlike = r < kPageReadings ? others & kPages & ~unsigned{reader.alike(r)} : 0;
      const unsigned hashed = r < kPageReadings ? others & ~kPages : others;
      const std::uint64_t own = hashed != 0 ? reader.hash(r) : 0;
      for (unsigned o = unlike | hashed; o != 0; o &= o - 1) {
        const int other = std::countr_zero(o);
        if (((unlike >> other & 1u) != 0 || reader.hash(other) != own) &&
            !words_keep(p, size, other, r)) {
          first[static_cast<std::size_t>(other)] = n;
        }
      }
    }
  }

  // Whether the words of the line in page `own` show it is that page's, not
  // page `other`'s, which reads it otherwise: it then stays in its run
  // however the other reads it.
  static bool words_keep(const std::uint8_t* p, std::size_t size, int own, int other) {
    return own < kPageReadings && other < kPageReadings &&
           words_tell(p, size, own, other) == Words::FirstReading;
  }

  // Whether the words of the line show it is page `theirs`'s, against every
  // reading of `runs` (pages read alike asked once).
  bool words_give(const std::uint8_t* p, std::size_t size, int theirs, unsigned runs) const {
    if (theirs >= kPageReadings || (runs & ~kPages) != 0) {
      return false;
    }
    for (unsigned m = runs; m != 0;) {
      const int r = std::countr_zero(m);
      if (words_tell(p, size, theirs, r) != Words::FirstReading) {
        return false;
      }
      m &= ~unsigned{reader.alike(r)} & ~(1u << r);
    }
    return true;
  }

  // As words_keep, for any of the readings `own` (pages read alike asked once).
  bool words_keep_any(const std::uint8_t* p, std::size_t size, unsigned own, int other) const {
    for (unsigned m = own & kPages; m != 0;) {
      const int r = std::countr_zero(m);
      if (words_keep(p, size, r, other)) {
        return true;
      }
      m &= ~unsigned{reader.alike(r)} & ~(1u << r);
    }
    return false;
  }

  // The line held in `line`, which a chunk ended inside of.
  void end_line() {
    take_line(line.data(), line.size(), line_high);
    line.clear();
    line_high = false;
  }

  // A whole line, its line feed included; with kUnfound, its bytes beyond
  // ASCII not found yet, else that many found, in the reader's room.
  static constexpr std::size_t kUnfound = SIZE_MAX;
  void take_line(const std::uint8_t* p, std::size_t size, bool high, std::size_t found = kUnfound) {
    ++line_number;
    if (stopped || !high || (lines_read == read_limit && !read_on())) {
      return;
    }
    ++lines_read;
    const std::uint64_t n = line_number;
    const Line* read =
        found == kUnfound ? &reader.read(p, size) : &reader.read_found(p, size, found);
    if (read->neutral) {
      // Signs or a foreign word tell no page from another, but no UTF-8
      // reads them: a run in UTF-8 ends before such a line, which would be
      // lost there ("\x92_inynas", cp770's "\u017d_inynas", among UTF-8).
      if ((readings & kPages) != 0) {
        exclude(readings & kUtf8Readings, n);
        readings &= kPages;
        forget_doubts(n);
        return;
      }
      page_line_ = *read;
      page_line_.plain = kPages;
      read = &page_line_;
    }
    const Line& l = *read;
    note_against(l, n);
    if (l.plain == 0) {
      last_unclear = n;
      forget_doubts(n);
      add(l, n);
      return;
    }
    const auto narrowed = static_cast<std::uint16_t>(readings & l.plain);
    if (raw_runs.empty()) {
      note_head(l, n, p, size);
    }
    if (narrowed != 0) {
      const unsigned dropped = l.plain & ~unsigned{narrowed};
      if (dropped != 0) {
        // Pages that read the line alike hash alike: only the others'
        // hashes are worked out.
        const int kept = std::countr_zero(narrowed);
        const unsigned unlike = dropped & ~unsigned{reader.alike(kept)};
        const std::uint64_t kept_hash = unlike != 0 ? reader.hash(kept) : 0;
        unsigned doubted = 0;
        unsigned theirs = 0;
        for (unsigned m = unlike; m != 0; m &= m - 1) {
          const int r = std::countr_zero(m);
          if (reader.hash(r) != kept_hash && !words_keep_any(p, size, narrowed, r)) {
            last_otherwise[static_cast<std::size_t>(r)] = n;
            doubted |= 1u << r;
            theirs |= words_give(p, size, r, narrowed) ? 1u << r : 0u;
          }
        }
        if (doubted != 0) {
          note_doubt(l, n, static_cast<std::uint16_t>(doubted), static_cast<std::uint16_t>(theirs),
                     readings);
        } else {
          forget_doubts(n);
        }
      } else {
        forget_doubts(n);
      }
      readings = narrowed;
      last_plain = n;
      add(l, n);
      return;
    }
    // A line that no reading of the run reads plainly starts another run,
    // unless the lines just before it could belong to either.
    if (last_unclear > last_plain) {
      refuse("line " + std::to_string(last_unclear) +
                 ", between lines in two charsets, reads as text in neither",
             readings | l.plain);
      return;
    }
    note_excluding();
    for (int r = 0; r < kReadings; ++r) {
      const auto i = static_cast<std::size_t>(r);
      if ((l.plain >> r & 1u) != 0 && last_otherwise[i] > last_excluding[i] &&
          split_off_doubts(r)) {
        // The line goes on the run its doubtful lines have started.
        if (stopped) {
          return;
        }
        const auto joined = static_cast<std::uint16_t>(readings & l.plain);
        readings = joined;
        last_plain = n;
        add(l, n);
        forget_doubts(n);
        return;
      }
      if ((l.plain >> r & 1u) != 0 && last_otherwise[i] > last_excluding[i]) {
        refuse("line " + std::to_string(last_otherwise[i]) +
                   " reads as text in two charsets, between lines in each",
               readings | l.plain,
               static_cast<std::uint16_t>(1u << r | 1u << cheapest_of(readings, cost)));
        return;
      }
    }
    close_run(n - 1);
    if (stopped) {
      return;
    }
    start_run(n);
    readings = l.plain;
    last_plain = n;
    add(l, n);
  }

  // The chunk's whole lines from its start, found 64 bytes at a time: most
  // lines are short, and many are ASCII. The bytes taken, through the last
  // line feed taken.
  std::size_t take_lines(const std::uint8_t* p, std::size_t n) {
    std::size_t start = 0;
    std::size_t found = 0;  // bytes beyond ASCII from start, placed in the reader's room
    for (std::size_t at = 0; at + 64 <= n; at += 64) {
      BlockMasks m = block_masks(p + at);
      std::size_t* room = reader.high_room(found + 64);
      const auto place = [&](std::uint64_t high) {
        for (; high != 0; high &= high - 1) {
          room[found++] = at + static_cast<std::size_t>(std::countr_zero(high)) - start;
        }
      };
      for (; m.feeds != 0; m.feeds &= m.feeds - 1) {
        const std::uint64_t up_to_feed = m.feeds ^ (m.feeds - 1);
        const std::size_t end = at + static_cast<std::size_t>(std::countr_zero(m.feeds)) + 1;
        if (end - start > kMaxLine) {
          overlong = true;
          stopped = true;
          return start;
        }
        place(m.high & up_to_feed);
        if (found == 0) {
          ++line_number;  // ASCII: nothing to read
        } else {
          take_line(p + start, end - start, true, found);
        }
        if (stopped) {
          return end;
        }
        m.high &= ~up_to_feed;
        start = end;
        found = 0;
      }
      if (at + 64 - start > kMaxLine) {
        // Too long to read, wherever it ends: its places are not kept.
        overlong = true;
        stopped = true;
        return start;
      }
      place(m.high);
    }
    return start;
  }

  void feed(const std::uint8_t* p, std::size_t n) {
    while (n > 0 && !stopped) {
      if (line.empty()) {
        const std::size_t taken = take_lines(p, n);
        p += taken;
        n -= taken;
        if (n == 0 || stopped) {
          return;
        }
      }
      const auto* feed = static_cast<const std::uint8_t*>(std::memchr(p, '\n', n));
      const std::size_t take = feed ? static_cast<std::size_t>(feed - p) + 1 : n;
      if (feed && line.empty()) {
        // A whole line in the chunk: read where it is.
        if (take > kMaxLine) {
          overlong = true;
          stopped = true;
          return;
        }
        take_line(p, take, has_high(p, take));
      } else if (!overlong) {
        if (line.size() + take > kMaxLine) {
          overlong = true;
          stopped = true;
          return;
        }
        for (std::size_t i = 0; i < take && !line_high; ++i) {
          line_high = p[i] >= 0x80;
        }
        line.insert(line.end(), p, p + take);
        if (feed) {
          end_line();
        }
      }
      p += take;
      n -= take;
    }
  }
};

MixtureScan::MixtureScan() : state_(std::make_unique<State>()) {}
MixtureScan::MixtureScan(MixtureScan&&) noexcept = default;
MixtureScan& MixtureScan::operator=(MixtureScan&&) noexcept = default;
MixtureScan::~MixtureScan() = default;

void MixtureScan::watch(Encoding page) {
  state_->reader.watched =
      is_code_page(page) ? static_cast<std::uint16_t>(
                               1u << (static_cast<int>(page) - static_cast<int>(Encoding::Cp770)))
                         : 0;
}

void MixtureScan::read_at_most(std::uint64_t lines) {
  state_->read_limit = lines;
}

void MixtureScan::feed(std::span<const std::uint8_t> chunk) {
  state_->feed(chunk.data(), chunk.size());
}

bool MixtureScan::done() const noexcept {
  return state_->stopped;
}

bool MixtureScan::cut_at_limit() const noexcept {
  return state_->concluded.has_value();
}

Mixture MixtureScan::finish() {
  State& s = *state_;
  if (!s.stopped && !s.line.empty()) {
    s.end_line();  // the last line, without a line feed
  }
  if (s.concluded) {
    return std::move(*s.concluded);
  }
  s.note_excluding();  // conclude() reads the last run's
  return s.conclude();
}

Mixture MixtureScan::State::conclude() {
  if (overlong) {
    Mixture none;
    none.scanned = true;
    return none;
  }
  if (!stopped) {
    // The last run's last lines may be an earlier run's page's, by their words.
    std::uint16_t earlier = 0;
    for (const RawRun& raw : raw_runs) {
      earlier |= raw.readings;
    }
    for (int r = 0; r < kPageReadings; ++r) {
      const auto i = static_cast<std::size_t>(r);
      if ((earlier >> r & 1u) != 0 && (readings >> r & 1u) == 0 &&
          last_otherwise[i] > last_excluding[i] && split_off_doubts(r)) {
        break;
      }
    }
  }
  if (!stopped) {
    close_run(std::max<std::uint64_t>(line_number, 1));
  }
  Mixture m = std::move(result);
  m.scanned = true;
  if (m.refused || raw_runs.size() < 2) {
    return m;  // refused, or one charset: the detection's answer stands
  }
  // Runs that share a reading are one charset's, read alike: the runs of
  // the file's own charset around another's narrow its readings apart.
  struct Kind {
    std::uint16_t readings = kAllReadings;
    std::array<std::int64_t, kReadings> cost{};
    std::array<std::uint64_t, kReadings> letters{};
    ByteSet bytes;
    int reading = kUtf8Reading;
    std::uint64_t lines = 0;
  };
  std::vector<Kind> kinds;
  std::vector<std::size_t> kind_of;
  for (const RawRun& raw : raw_runs) {
    std::size_t k = 0;
    while (k < kinds.size() && (kinds[k].readings & raw.readings) == 0) {
      ++k;
    }
    if (k == kinds.size()) {
      kinds.emplace_back();
    }
    Kind& kind = kinds[k];
    kind.readings &= raw.readings;
    for (std::size_t r = 0; r < kReadings; ++r) {
      kind.cost[r] += raw.cost[r];
      kind.letters[r] += raw.letters[r];
    }
    kind.bytes |= raw.bytes;
    kind.lines += raw.last_line - raw.first_line + 1;
    kind_of.push_back(k);
  }
  // Among one page's lines, another page's kind whose every run is one line
  // with a lone letter (a foreign name's "\u00f3", a quote another page reads
  // as a letter) is no second file: the detection's answer stands. A page's
  // line among UTF-8 ones is never read so by chance.
  std::vector<bool> lone(kinds.size(), true);
  bool pages_only = true;
  for (std::size_t i = 0; i < raw_runs.size(); ++i) {
    const RawRun& raw = raw_runs[i];
    const Kind& kind = kinds[kind_of[i]];
    std::uint64_t most = 0;
    for (int r = 0; r < kReadings; ++r) {
      if ((kind.readings >> r & 1u) != 0) {
        most = std::max(most, raw.letters[static_cast<std::size_t>(r)]);
      }
    }
    pages_only = pages_only && (kind.readings & kUtf8Readings) == 0;
    if (most > 1) {
      lone[kind_of[i]] = false;
    }
  }
  if (pages_only && std::count(lone.begin(), lone.end(), false) == 1) {
    return m;
  }
  std::uint16_t seen = 0;
  for (const Kind& kind : kinds) {
    seen |= kind.readings;
  }
  m.weak = (seen & kUtf8Readings) == 0;
  if (kinds.size() > 2) {
    // UTF-8 is evidence only as Lithuanian letters: a stray pair of page
    // letters reads as UTF-8 by chance ("Jiѡn"), so such a refusal is weak.
    bool utf8_letters = false;
    for (const Kind& kind : kinds) {
      if ((kind.readings & ~kUtf8Readings) != 0) {
        continue;
      }
      for (int r = kUtf8Reading; r < kReadings; ++r) {
        if (((kind.readings >> r) & 1u) != 0 && kind.letters[static_cast<std::size_t>(r)] > 0) {
          utf8_letters = true;
        }
      }
    }
    m.weak = m.weak || !utf8_letters;
    m.refused = true;
    m.reason = "lines in more than two charsets";
    return m;
  }
  if (kinds.size() < 2) {
    return m;
  }
  for (Kind& kind : kinds) {
    kind.reading = cheapest_of(kind.readings, kind.cost);
  }
  // The readings a refusal between the two parts rests on.
  const auto both = static_cast<std::uint16_t>(1u << kinds[0].reading | 1u << kinds[1].reading);
  for (const Kind& kind : kinds) {
    if (kind.letters[static_cast<std::size_t>(kind.reading)] < kRunLetters) {
      m.refused = true;
      m.weak = m.weak && kind.letters[static_cast<std::size_t>(kind.reading)] < 3;
      m.disputed = both;
      if (kind.reading < kPageReadings) {
        m.short_run_page = reading_page(kind.reading);
      }
      m.reason =
          "too few letters in " +
          std::string(kind.reading < kPageReadings ? encoding_name(reading_page(kind.reading))
                                                   : "utf-8") +
          " to tell the charset";
      return m;
    }
  }
  // Two pages' parts that neither holds letters enough to be sure of, in a
  // text whose bulk has fewer than a letter in eight lines, are as likely
  // foreign names that the other page reads as Lithuanian
  // ("Argost\u00f3lion", cp771's "Argost\u0117lion") as two files: the
  // detection's answer stands.
  const Kind& bulk = kinds[0].lines >= kinds[1].lines ? kinds[0] : kinds[1];
  const bool sparse = bulk.letters[static_cast<std::size_t>(bulk.reading)] * 8 < bulk.lines;
  if (pages_only && sparse &&
      std::max(kinds[0].letters[static_cast<std::size_t>(kinds[0].reading)],
               kinds[1].letters[static_cast<std::size_t>(kinds[1].reading)]) <= kSureRunLetters) {
    m.refused = true;
    m.weak = true;
    m.disputed = both;
    m.reason = "too few Lithuanian letters in either charset to tell them apart";
    return m;
  }
  // The first run's lines before a reading of the other part was told from
  // its own, or the last run's after, may be that part's as well.
  const std::size_t last_kind = kind_of.back();
  const Kind& head = kinds[kind_of.front()];
  const Kind& tail = kinds[last_kind];
  for (auto r = static_cast<std::size_t>(0); r < kReadings; ++r) {
    const std::uint64_t at_head = (kinds[1 - kind_of.front()].readings >> r & 1u) != 0
                                      ? head_otherwise[r][static_cast<std::size_t>(head.reading)]
                                      : 0;
    const std::uint64_t at_tail =
        (kinds[1 - last_kind].readings >> r & 1u) != 0 && last_otherwise[r] > last_excluding[r]
            ? last_otherwise[r]
            : 0;
    const std::uint64_t at = at_head != 0 ? at_head : at_tail;
    if (at != 0) {
      const int own = at_head != 0 ? head.reading : tail.reading;
      m.refused = true;
      m.disputed = static_cast<std::uint16_t>(1u << r | 1u << own);
      m.weak = (m.disputed & kUtf8Readings) == 0;
      m.reason = "line " + std::to_string(at) + " reads as text in two charsets, " +
                 (at_head != 0 ? "before" : "after") + " lines in one of them";
      return m;
    }
  }
  // A DOS page and a Windows or ISO one whose part holds one letter only,
  // which the other page reads as punctuation, a quote or a dash: "Export…"
  // is cp770's "Exportą". Either ends a word as readily, so the text cannot
  // tell the two apart, and neither reading can be called sure (issue 26).
  // Other signs ("°", "×") seldom end words: a letter there tells.
  for (std::size_t k = 0; k < 2; ++k) {
    const Kind& own = kinds[k];
    const Kind& other = kinds[1 - k];
    if (own.reading >= kPageReadings || other.reading >= kPageReadings ||
        is_dos_reading(own.reading) == is_dos_reading(other.reading)) {
      continue;
    }
    int letters = 0;
    bool typography_there = true;
    own.bytes.for_each([&](unsigned b) {
      if (page_bytes().letter[b][static_cast<std::size_t>(own.reading)] != 0) {
        ++letters;
        const std::uint8_t there = page_chars(other.reading)[b].s.symbol;
        typography_there =
            typography_there && there >= detail::model::kOpening && there <= detail::model::kDash;
      }
    });
    if (letters == 1 && typography_there) {
      m.refused = true;
      m.weak = false;
      m.reason = "the lines in " + std::string(encoding_name(reading_page(own.reading))) +
                 " differ from " + std::string(encoding_name(reading_page(other.reading))) +
                 " only in a sign that " + std::string(encoding_name(reading_page(own.reading))) +
                 " reads as a letter";
      return m;
    }
  }
  // Two pages: each part must read far better in its own page than in the
  // other's, as the detection's "sure" asks of a whole text.
  m.margin_per_letter = INT64_MAX;
  for (std::size_t k = 0; m.weak && k < 2; ++k) {
    const Kind& own = kinds[k];
    const Kind& other = kinds[1 - k];
    const std::int64_t margin = own.cost[static_cast<std::size_t>(other.reading)] -
                                own.cost[static_cast<std::size_t>(own.reading)];
    m.margin_per_letter = std::min(
        m.margin_per_letter, margin / static_cast<std::int64_t>(std::max<std::uint64_t>(
                                          1, own.letters[static_cast<std::size_t>(own.reading)])));
    if (margin < kPageMargin) {
      m.refused = true;
      m.disputed = both;
      m.reason = "the lines in " + std::string(encoding_name(reading_page(own.reading))) +
                 " read nearly as well in " +
                 std::string(encoding_name(reading_page(other.reading)));
      return m;
    }
  }
  for (std::size_t i = 0; i < raw_runs.size(); ++i) {
    const RawRun& raw = raw_runs[i];
    const int reading = kinds[kind_of[i]].reading;
    // A run between two of the other part's is told by its own letters
    // alone: cp1257's "NS\u0160" is cp775's "NS\u0105", and reads as well.
    // One letter that the other part's page reads as another Lithuanian
    // letter needs repeating often enough to be sure of, on however many
    // lines. Between UTF-8 lines, a page's run is never read so by chance.
    const std::uint64_t letters = raw.letters[static_cast<std::size_t>(reading)];
    const bool inner = i > 0 && i + 1 < raw_runs.size();
    const int around = kinds[1 - kind_of[i]].reading;
    // Its letters, and of them those the other part's page reads as
    // Lithuanian letters too.
    int distinct = 0;
    int swapped = 0;
    if (inner && pages_only) {
      raw.bytes.for_each([&](unsigned b) {
        const auto& letter = page_bytes().letter[b];
        distinct += letter[static_cast<std::size_t>(reading)];
        swapped +=
            letter[static_cast<std::size_t>(reading)] & letter[static_cast<std::size_t>(around)];
      });
    }
    const bool one_swapped_letter = distinct == 1 && swapped == 1;
    if (letters == 0 ||
        (inner && (letters < kRunLetters || (one_swapped_letter && letters < kSureRunLetters)))) {
      m.refused = true;
      m.disputed = both;
      m.reason = "the run from line " + std::to_string(raw.first_line) +
                 (letters == 0 ? " holds no Lithuanian letter to tell its charset by"
                               : " holds too few Lithuanian letters to tell its charset by");
      m.runs.clear();
      return m;
    }
    MixtureRun run = run_in(raw, reading);
    if (!m.runs.empty() && same_reading(m.runs.back(), run)) {
      MixtureRun& before = m.runs.back();
      before.last_line = run.last_line;
      before.lithuanian_letters += run.lithuanian_letters;
      before.cost += run.cost;
      before.confidence = std::max(before.confidence, run.confidence);
      continue;
    }
    m.runs.push_back(run);
  }
  for (const MixtureRun& run : m.runs) {
    m.confidence = std::max(m.confidence, run.confidence);
  }
  m.fewest_letters = std::min(kinds[0].letters[static_cast<std::size_t>(kinds[0].reading)],
                              kinds[1].letters[static_cast<std::size_t>(kinds[1].reading)]);
  m.found = true;
  return m;
}

Mixture scan_mixture(std::span<const std::uint8_t> text) {
  MixtureScan s;
  s.feed(text);
  return s.finish();
}

Mixture scan_mixture(std::span<const std::uint8_t> text, Encoding watched) {
  MixtureScan s;
  s.watch(watched);
  s.feed(text);
  return s.finish();
}

std::string mixture_label(const Mixture& m) {
  std::string label;
  std::vector<const MixtureRun*> kinds;
  for (const MixtureRun& run : m.runs) {
    if (std::none_of(kinds.begin(), kinds.end(),
                     [&](const MixtureRun* k) { return same_reading(*k, run); })) {
      kinds.push_back(&run);
      if (!label.empty()) {
        label += '+';
      }
      label += reading_name(run);
    }
  }
  return label;
}

std::string mixture_message(const Mixture& m) {
  std::string text = "Read in two charsets: ";
  std::vector<const MixtureRun*> kinds;
  for (const MixtureRun& run : m.runs) {
    if (std::any_of(kinds.begin(), kinds.end(),
                    [&](const MixtureRun* k) { return same_reading(*k, run); })) {
      continue;
    }
    kinds.push_back(&run);
    if (kinds.size() > 1) {
      text += ", ";
    }
    text += reading_name(run);
    text += " (line";
    std::string ranges;
    int count = 0;
    for (const MixtureRun& other : m.runs) {
      if (!same_reading(other, run)) {
        continue;
      }
      ranges += count++ > 0 ? ", " : " ";
      ranges += std::to_string(other.first_line);
      if (other.last_line != other.first_line) {
        ranges += '-';
        ranges += std::to_string(other.last_line);
      }
    }
    if (count > 1 || run.first_line != run.last_line) {
      text += 's';
    }
    text += ranges;
    text += ')';
  }
  return text;
}

std::vector<std::string> mixture_explanation(const Mixture& m) {
  std::vector<std::string> lines;
  for (const MixtureRun& run : m.runs) {
    lines.push_back("run: " + reading_name(run) + ", lines " + std::to_string(run.first_line) +
                    "-" + std::to_string(run.last_line) + ", " +
                    std::string(confidence_name(run.confidence)) + ", Lithuanian letters " +
                    std::to_string(run.lithuanian_letters) + ", cost " + bits(run.cost) + " bits");
  }
  if (m.refused) {
    lines.push_back("mixture refused: " + m.reason);
  }
  return lines;
}

std::string mixture_run_name(const MixtureRun& run) {
  return reading_name(run);
}

}  // namespace varnok
