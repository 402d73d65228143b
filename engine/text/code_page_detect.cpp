#include "engine/text/code_page_detect.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/text/byte_masks.h"
#include "engine/text/line_sums.h"
#include "engine/text/text_model.h"
#include "engine/text/text_model_data.h"

namespace varnok {
namespace {

using detail::ModelSymbol;
using detail::SymbolKind;

static_assert(detail::model::kCostScale == kCostUnitsPerBit);

// Margins over the best page that reads the text otherwise. Set on the
// catalogues the accuracy report keeps for tuning, never on its test part:
// there no sample with a margin of 10 bits or more was read wrong, and 99% of
// those from 6 bits.
constexpr std::int64_t kSureMargin = 16 * kCostUnitsPerBit;
constexpr std::int64_t kLikelyMargin = 6 * kCostUnitsPerBit;
// Lithuanian letters beyond ASCII that make a reading clearly Lithuanian
// when nothing else speaks against it.
constexpr std::uint64_t kClearlyLithuanianLetters = 16;
// No page reads the text as text when even the best reading costs more than
// an ordinary pair's worth per pair by this much (a likelihood ratio): that
// flags Russian in cp1251, Greek or Chinese, never a Lithuanian sample there.
constexpr std::int64_t kOrdinaryPair = 26;  // 6.5 bits
constexpr std::int64_t kUnknownExcess = 24 * kCostUnitsPerBit;
constexpr int kUnlikelyPair = 12 * kCostUnitsPerBit;
constexpr std::int64_t kUnpairedQuote = 4 * kCostUnitsPerBit;
// "KOMANDų": as odd as a capital after a small letter.
constexpr std::int64_t kSmallAfterCapitals =
    detail::model::kCaseCost[detail::model::kLower][detail::model::kUpper];
constexpr char32_t kLowQuote = 0x201E;
constexpr char32_t kHighQuote = 0x201C;
constexpr char32_t kRightQuote = 0x201D;  // closes English quotes, which open with kHighQuote

// Where pages read a text the same, the one people most likely used: the
// modern member of each family first.
constexpr Encoding kPreference[kCodePageCount] = {
    Encoding::Cp1257,     Encoding::Cp775, Encoding::Cp771, Encoding::Cp770, Encoding::Iso8859_4,
    Encoding::Iso8859_13, Encoding::Cp772, Encoding::Cp773, Encoding::Cp774, Encoding::Iso8859_10,
};

constexpr std::size_t page_index(Encoding e) noexcept {
  return static_cast<std::size_t>(e) - static_cast<std::size_t>(Encoding::Cp770);
}

constexpr Encoding page_at(std::size_t i) noexcept {
  return static_cast<Encoding>(static_cast<std::size_t>(Encoding::Cp770) + i);
}

// Masks made at a time: 4 KiB of text.
constexpr std::size_t kMaskGroup = 64;

// The counter of the pair of bytes a, b. A non-ASCII byte counts the pair
// it makes with the byte before it and the one with the byte after it, so
// a pair of two non-ASCII bytes is counted twice, by each of them, and
// halved when scoring; the loop then has no branch.
constexpr std::size_t slot(unsigned a, unsigned b) noexcept {
  return a | b << 8;
}

// slot(q[0], q[1]): one 16-bit load where the byte order allows it.
std::size_t slot_at(const std::uint8_t* q) noexcept {
  return slot(q[0], q[1]);
}

struct PageSymbols {
  std::array<ModelSymbol, 256> symbol;
  std::array<bool, 256> letter;
  std::array<SymbolKind, 256> kind;
  // 1 for a low quote or an English closing one, -1 for a high quote.
  std::array<std::int8_t, 256> quote;
};

// The model's view of every byte of every page, made once.
const std::array<PageSymbols, kCodePageCount>& page_symbols() noexcept {
  static const auto maps = [] {
    std::array<PageSymbols, kCodePageCount> m{};
    for (std::size_t p = 0; p < kCodePageCount; ++p) {
      const auto& table = code_page_table(page_at(p));
      for (std::size_t b = 0; b < 256; ++b) {
        m[p].symbol[b] = detail::model_symbol(table[b]);
        m[p].letter[b] = detail::is_letter(m[p].symbol[b]);
        m[p].kind[b] = detail::symbol_kind(m[p].symbol[b]);
        m[p].quote[b] = table[b] == kLowQuote || table[b] == kRightQuote ? 1
                        : table[b] == kHighQuote                         ? -1
                                                                         : 0;
      }
    }
    return m;
  }();
  return maps;
}

// Bit p of lithuanian[b]: byte b reads as a letter of the Lithuanian
// alphabet in page p; of unclean[b]: as a letter of another language or
// script, or is undefined there.
struct BytePages {
  std::array<std::uint16_t, 256> lithuanian{};
  std::array<std::uint16_t, 256> unclean{};
  std::array<std::uint16_t, 256> foreign{};  // a Latin letter of another language
  // Any letter, a small one, a capital, box drawing: the kinds of a pair
  // (of two letters, a capital inside a word, box drawing by a letter) are
  // two lookups.
  std::array<std::uint16_t, 256> letter{};
  std::array<std::uint16_t, 256> small{};
  std::array<std::uint16_t, 256> capital{};
  std::array<std::uint16_t, 256> box{};
  // ASCII, or a quote, an apostrophe or a dash: what English or
  // unaccented text holds beyond ASCII; and those or any other sign.
  std::array<std::uint16_t, 256> typography{};
  std::array<std::uint16_t, 256> signs{};
};

const BytePages& byte_pages() noexcept {
  static const auto pages = [] {
    BytePages m;
    for (std::size_t b = 0; b < 0x80; ++b) {
      m.lithuanian[b] = (1u << kCodePageCount) - 1;  // ASCII decides nothing here
      m.typography[b] = (1u << kCodePageCount) - 1;
      m.signs[b] = (1u << kCodePageCount) - 1;
    }
    const auto& maps = page_symbols();
    for (std::size_t p = 0; p < kCodePageCount; ++p) {
      const auto bit = static_cast<std::uint16_t>(1u << p);
      for (std::size_t b = 0; b < 256; ++b) {
        const ModelSymbol sb = maps[p].symbol[b];
        if (maps[p].letter[b]) {
          m.letter[b] |= bit;
          m.small[b] |= sb.letter_case == detail::model::kLower ? bit : 0;
          m.capital[b] |= sb.letter_case == detail::model::kUpper ? bit : 0;
        }
        m.box[b] |= sb.symbol == detail::model::kBox ? bit : 0;
        const bool typography =
            sb.symbol == detail::model::kOpening || sb.symbol == detail::model::kClosing ||
            sb.symbol == detail::model::kPunctuation || sb.symbol == detail::model::kDash;
        m.typography[b] |= typography ? bit : 0;
        const bool sign =
            typography || sb.symbol == detail::model::kSymbol || sb.symbol == detail::model::kMath;
        m.signs[b] |= sign ? bit : 0;
      }
      for (std::size_t b = 0x80; b < 256; ++b) {
        const SymbolKind k = detail::symbol_kind(maps[p].symbol[b]);
        if (k == SymbolKind::Foreign) {
          m.foreign[b] = static_cast<std::uint16_t>(m.foreign[b] | 1u << p);
        }
        if (k == SymbolKind::Lithuanian) {
          m.lithuanian[b] = static_cast<std::uint16_t>(m.lithuanian[b] | 1u << p);
        } else if (k == SymbolKind::Foreign || k == SymbolKind::Cyrillic ||
                   k == SymbolKind::Invalid) {
          m.unclean[b] = static_cast<std::uint16_t>(m.unclean[b] | 1u << p);
        }
      }
    }
    return m;
  }();
  return pages;
}

// The cost of every pair of bytes in every page, capped at 255, for sorting
// lines quickly; made once, on first use. Two lanes past the pages mark the
// pair in UTF-8: a line whose pairs sum to none in the first and some in the
// second may be UTF-8.
struct SlotCosts {
  std::uint8_t page[16];
};
constexpr std::size_t kNoUtf8Lane = kCodePageCount;    // no UTF-8 holds it
constexpr std::size_t kUtf8Lane = kCodePageCount + 1;  // a lead, then a continuation

constexpr bool rules_out_utf8(unsigned a, unsigned b) noexcept {
  const auto continuation = [](unsigned x) { return x >= 0x80 && x < 0xC0; };
  const auto never = [](unsigned x) { return x == 0xC0 || x == 0xC1 || x >= 0xF5; };
  return (a < 0x80 && continuation(b)) || (b < 0x80 && a >= 0xC0) || never(a) || never(b) ||
         (a >= 0xC0 && b >= 0xC0);
}

const SlotCosts* slot_costs() noexcept {
  static const std::unique_ptr<SlotCosts[]> table = [] {
    auto t = std::make_unique<SlotCosts[]>(std::size_t{256} * 256);
    const auto& maps = page_symbols();
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned b = 0; b < 256; ++b) {
        for (std::size_t p = 0; p < kCodePageCount; ++p) {
          const int c = detail::pair_cost(maps[p].symbol[a], maps[p].symbol[b], a == b);
          t[slot(a, b)].page[p] = static_cast<std::uint8_t>(std::min(c, 255));
        }
        if (a >= 0x80 || b >= 0x80) {
          t[slot(a, b)].page[kNoUtf8Lane] = rules_out_utf8(a, b) ? 1 : 0;
          t[slot(a, b)].page[kUtf8Lane] = a >= 0xC2 && a <= 0xF4 && b >= 0x80 && b < 0xC0 ? 1 : 0;
        }
      }
    }
    return t;
  }();
  return table.get();
}

}  // namespace

const std::uint8_t* detail::pair_cost_rows() noexcept {
  static_assert(sizeof(SlotCosts) == 16);
  return slot_costs()->page;
}

namespace {

// A line costing this much more than ordinary text alone would make a
// text read as none: it is left out of that judgement.
constexpr std::int64_t kOddLineExcess = kUnknownExcess;
// Lines with Lithuanian letters that a text needs before lines of foreign
// words or of signs in it are set aside, and how many of those there may
// be for each: a short text gives too little to tell them from text in
// another language, and names beside their translations (a catalogue of
// places), or units beside theirs ("%s ft²"), come about as often as the
// translations that carry Lithuanian letters.
constexpr std::uint64_t kLithuanianLinesBesideForeign = 5;
constexpr std::uint64_t kForeignLinesPerLithuanian = 2;
constexpr std::uint64_t kSignLinesPerLithuanian = 2;
// How far one line may sway the choice of page.
constexpr std::int64_t kLineSway = kUnknownExcess;
// A line read plainly as Lithuanian letters in a page costs at most this
// much more than the cheapest plain reading to count as read so there.
constexpr std::int32_t kPlainSlack = 4 * kCostUnitsPerBit;

constexpr bool is_ascii_letter(unsigned b) noexcept {
  return (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
}

// An ASCII letter or a byte beyond ASCII: what a word may hold.
constexpr bool is_word_byte(unsigned b) noexcept {
  return is_ascii_letter(b) || b >= 0x80;
}

constexpr bool is_ascii_capital(unsigned b) noexcept {
  return b >= 'A' && b <= 'Z';
}

// Distinct letters of the nine beyond ASCII in one word that make it an
// alphabet, a sort order or a name of the letters rather than a word: words
// seldom hold more than three. As many standing alone, each a word of its
// own, make a list of the letters ("Raidės: ą č ę ė į"): of them, only "į"
// is a word.
constexpr int kLettersOfAnAlphabet = 5;

// Whether a word of the line of `n` pair slots holds kLettersOfAnAlphabet
// of the nine in page p, or the line as many of them standing alone. Asked
// only of lines already odd or with bytes standing alone, so seldom.
bool holds_an_alphabet(const std::uint16_t* line, std::size_t n, std::size_t p) noexcept {
  // The nine are the model's last Latin letters, ą first.
  constexpr unsigned kFirst = detail::model::kFirstCyrillic - 9;
  const auto& page = page_symbols()[p];
  auto nine = [&](unsigned b) {
    const unsigned v = page.symbol[b].symbol;
    return b >= 0x80 && page.letter[b] && v >= kFirst && v < kFirst + 9 ? 1u << (v - kFirst) : 0u;
  };
  // A letter alone: no letter before it, and its pair with the byte after
  // (next in the line when that byte is ASCII) no letter either.
  unsigned alone = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const unsigned a = line[i] & 0xFFu;
    const unsigned b = unsigned{line[i]} >> 8;
    const unsigned next = line[i + 1];
    if (!page.letter[a] && (next & 0xFFu) == b && !page.letter[next >> 8]) {
      alone |= nine(b);
    }
  }
  if (std::popcount(alone) >= kLettersOfAnAlphabet) {
    return true;
  }
  unsigned seen = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    // Each pair's second byte (every byte beyond ASCII is one), then the
    // last pair's first.
    const unsigned b = i < n ? unsigned{line[i]} >> 8 : (n > 0 ? line[n - 1] & 0xFFu : 0u);
    if (!page.letter[b]) {
      seen = 0;  // a word ends
      continue;
    }
    seen |= nine(b);
    if (std::popcount(seen) >= kLettersOfAnAlphabet) {
      return true;
    }
  }
  return false;
}

// What each byte adds to the marks of a line it is in, as bits to OR in:
// a line's marks are then two ORs a pair. The pages where the byte is no
// Lithuanian letter, no typography, no sign (their complements are the
// line's `letters`, `typography`, `signs`), where it is unclean, foreign,
// and where it is a Lithuanian letter beyond ASCII.
struct LineMarks {
  std::uint64_t not_kinds;  // bits 0-15 not letters, 16-31 not typography, 32-47 not signs
  // Bits 0-15 unclean, 16-31 foreign, 32-47 Lithuanian beyond ASCII, 48-63
  // box drawing.
  std::uint64_t found;
};

const std::array<LineMarks, 256>& line_marks() noexcept {
  static const auto marks = [] {
    const BytePages& k = byte_pages();
    constexpr std::uint64_t kAll = (1u << kCodePageCount) - 1;
    std::array<LineMarks, 256> m{};
    for (std::size_t b = 0; b < 256; ++b) {
      m[b].not_kinds = (~std::uint64_t{k.lithuanian[b]} & kAll) |
                       (~std::uint64_t{k.typography[b]} & kAll) << 16 |
                       (~std::uint64_t{k.signs[b]} & kAll) << 32;
      m[b].found = std::uint64_t{k.unclean[b]} | std::uint64_t{k.foreign[b]} << 16 |
                   (b >= 0x80 ? std::uint64_t{k.lithuanian[b]} : 0) << 32 |
                   std::uint64_t{k.box[b]} << 48;
    }
    return m;
  }();
  return marks;
}

// Sorts the line of `n` pair slots in every page into `t`.
void score_line(const std::uint16_t* line, std::size_t n, CodePageDetector::LineTally& t) noexcept {
  const SlotCosts* costs = slot_costs();
  const auto& marks = line_marks();
  // A line holds at most kLinePairs pairs of at most 255 each.
  detail::LineSums line_sums;
  std::uint64_t not_kinds = 0;
  std::uint64_t found = 0;
  bool touches_letter = false;  // an ASCII letter beside a non-ASCII byte
  int non_ascii = 0;
  int alone = 0;  // non-ASCII bytes between ASCII non-letters
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned s = line[i];
    const unsigned a = s & 0xFF;
    const unsigned b = s >> 8;
    if (b >= 0x80 && a < 0x80 && !is_ascii_letter(a) && i + 1 < n && (line[i + 1] & 0xFFu) == b &&
        !is_word_byte(unsigned{line[i + 1]} >> 8)) {
      ++alone;
    }
    line_sums.add(costs[s].page);
    // A letter twice over is no table of letters: a frame's line.
    not_kinds |= marks[b].not_kinds | (b == a ? std::uint64_t{0xFFFF} : 0);
    found |= marks[b].found;
    touches_letter = touches_letter || is_ascii_letter(a) || is_ascii_letter(b);
    non_ascii += static_cast<int>(b >> 7);
  }
  constexpr unsigned kAll = (1u << kCodePageCount) - 1;
  const unsigned letters = ~static_cast<unsigned>(not_kinds) & kAll;
  const unsigned typography = ~static_cast<unsigned>(not_kinds >> 16) & kAll;
  const unsigned signs = ~static_cast<unsigned>(not_kinds >> 32) & kAll;
  const unsigned unclean = static_cast<unsigned>(found) & 0xFFFF;
  const unsigned foreign = static_cast<unsigned>(found >> 16) & 0xFFFF;
  const unsigned lithuanian = static_cast<unsigned>(found >> 32) & 0xFFFF;
  const bool apart = !touches_letter;
  std::uint16_t sums[16];
  line_sums.store(sums);
  // In half units, as the totals keep them.
  std::int32_t cost[kCodePageCount];
  for (std::size_t p = 0; p < kCodePageCount; ++p) {
    cost[p] = 2 * sums[p];
  }
  const auto pairs = static_cast<std::int64_t>(2 * n);
  const std::int32_t cheapest = *std::min_element(cost, cost + kCodePageCount);
  ++t.lines;
  // Lines read as Lithuanian letters elsewhere (CodePageReading), when some
  // page reads the line plainly as such: all but the pages that read it
  // plainly near the cheapest, with letters, or with a sign that reads
  // better than the others' letters. The margins are narrower than the
  // line-by-line look's, whose costs differ a little (an underscore is a
  // word edge to it), so that it misses none.
  const unsigned box = static_cast<unsigned>(found >> 48) & 0xFFFF;
  const unsigned plain = ~(unclean | box) & kAll;
  const unsigned lettered = plain & lithuanian;
  if (sums[kNoUtf8Lane] == 0 && sums[kUtf8Lane] > 0) {
    ++t.lettered;  // read so in no page
  } else if (lettered != 0) {
    ++t.lettered;
    for (unsigned m = line_sums.read_so(plain, lettered, kPlainSlack); m != 0; m &= m - 1) {
      ++t.read_so[static_cast<std::size_t>(std::countr_zero(m))];
    }
  }
  for (std::size_t p = 0; p < kCodePageCount; ++p) {
    const bool ordinary = cost[p] - kOrdinaryPair * pairs <= 2 * kOddLineExcess;
    // A table of Lithuanian letters (three or more, no ASCII letter beside
    // them), or an alphabet (a word of most of the nine among ASCII
    // letters, or as many standing alone), speaks for the pages that hold
    // it, by as much as a line may. Letters alone may cost less as signs
    // ("a … b c ‡"), so such a line speaks even when it is not odd.
    const bool table = (!ordinary || alone >= kLettersOfAnAlphabet) && non_ascii >= 3 &&
                       (letters >> p & 1u) != 0 && (apart || holds_an_alphabet(line, n, p));
    if (table) {
      t.beyond_limit[p] += cost[p] - cheapest + 2 * kLineSway;
    } else {
      t.beyond_limit[p] += std::max<std::int64_t>(0, cost[p] - cheapest - 2 * kLineSway);
      t.better_elsewhere[p] += cost[p] - cheapest > 2 * kLineSway ? 1 : 0;
    }
    if (ordinary && (table || (typography >> p & 1u) != 0)) {
      // Counted as text, and left out of what the rest costs, as odd ones
      // are: one-letter words are dear however ordinary the line, and so
      // are English “quotes” by the model of Lithuanian ones, line after
      // line of them in a catalogue's originals.
      ++(table ? t.letters : t.typography)[p];
      t.left_out_cost[p] += cost[p];
      t.left_out_pairs[p] += pairs;
    } else if (ordinary && (signs >> p & 1u) != 0) {
      // Kept, unless set aside beside lines of Lithuanian: finish().
      ++t.ordinary_signs[p];
      t.ordinary_signs_cost[p] += cost[p];
      t.ordinary_signs_pairs[p] += pairs;
    } else if (ordinary) {
      const bool has_lithuanian = (lithuanian >> p & 1u) != 0;
      if ((foreign >> p & 1u) != 0 && ((unclean & ~foreign) >> p & 1u) == 0) {
        ++t.foreign_words[p];
        t.foreign_words_cost[p] += cost[p];
        t.foreign_words_pairs[p] += pairs;
      } else {
        t.lithuanian[p] += has_lithuanian ? 1 : 0;
        t.unclean[p] += unclean >> p & 1u;
      }
    } else {
      // Quotes and dashes among ASCII (an English original with its
      // “quotes”) cost what the model gives Lithuanian typography, but are
      // no sign of another text: left out, yet not counted odd. Other
      // signs among ASCII (a formula, "P(T≤t)") are odd unless the text
      // has lines of Lithuanian letters enough beside them: finish().
      ++((letters >> p & 1u) != 0      ? t.letters
         : (typography >> p & 1u) != 0 ? t.typography
         : (signs >> p & 1u) != 0      ? t.signs
                                       : t.odd)[p];
      t.left_out_cost[p] += cost[p];
      t.left_out_pairs[p] += pairs;
    }
  }
}

// Bit k set when byte k of the 64-byte block is a line feed.
std::uint64_t line_feeds(const std::uint8_t* block) noexcept {
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  std::uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    m |= static_cast<std::uint64_t>(
             static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed))))
         << (16 * k);
  }
  return m;
#else
  std::uint64_t m = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    std::uint64_t w;
    std::memcpy(&w, block + 8 * k, 8);
    const std::uint64_t x = w ^ 0x0A0A0A0A0A0A0A0Aull;  // zero bytes where line feeds were
    const std::uint64_t zero =
        ~(((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x | 0x7F7F7F7F7F7F7F7Full);
    m |= (((zero >> 7) & 0x0101010101010101ull) * 0x0102040810204080ull >> 56) << (8 * k);
  }
  return m;
#endif
}

}  // namespace

void CodePageDetector::end_line() noexcept {
  if (line_length_ != 0) {
    if (tally_.lines < kScoredLines) {
      score_line(line_.get(), line_length_, tally_);
      if (tally_.lines == kScoredLines) {
        note_scored_all();
      }
    }
    line_length_ = 0;
  }
}

void CodePageDetector::note_scored_all() noexcept {
  scored_all_ = true;
  std::copy_n(touched_, kTouchedWords, touched_ + kTouchedWords);
  for (const unsigned a : {0xC4u, 0xC5u}) {
    for (unsigned b = 0x80; b < 0xC0; ++b) {
      utf8_letters_scored_ += pair_count(a, b);
    }
  }
}

std::string_view confidence_name(Confidence c) noexcept {
  switch (c) {
    case Confidence::Sure:
      return "sure";
    case Confidence::Likely:
      return "likely";
    case Confidence::Guess:
      break;
  }
  return "guess";
}

namespace {

// Zeroed pair tables, kept for the next detector on any thread. One pool
// under a lock, not one per thread: objects with destructors in thread
// storage are not reliably destroyed before that storage goes on every
// platform we build for (mingw-w64).
struct PairTablePool {
  std::mutex mutex;
  std::vector<std::unique_ptr<std::uint64_t[]>> tables;
};

PairTablePool& pair_table_pool() noexcept {
  static PairTablePool pool;
  return pool;
}

// A few per core of a large machine: more would only hold memory.
constexpr std::size_t kPooledTables = 16;

}  // namespace

CodePageDetector::CodePageDetector() : line_(std::make_unique<std::uint16_t[]>(kLinePairs)) {
  {
    PairTablePool& pool = pair_table_pool();
    const std::lock_guard lock(pool.mutex);
    if (!pool.tables.empty()) {
      pairs_ = std::move(pool.tables.back());
      pool.tables.pop_back();
    }
  }
  if (!pairs_) {
    pairs_ = std::make_unique<std::uint64_t[]>(kPairSlots + 2 * kTouchedWords);
  }
  touched_ = pairs_.get() + kPairSlots;
}

template <class F>
void CodePageDetector::for_each_touched(F f) const {
  for (std::size_t v = 0; v < touched_words_.size(); ++v) {
    for (std::uint64_t words = touched_words_[v]; words != 0; words &= words - 1) {
      const std::size_t w = 64 * v + static_cast<std::size_t>(std::countr_zero(words));
      for (std::uint64_t m = touched_[w]; m != 0; m &= m - 1) {
        f(64 * w + static_cast<std::size_t>(std::countr_zero(m)));
      }
    }
  }
}

CodePageDetector::~CodePageDetector() {
  if (!pairs_) {
    return;  // moved from
  }
  if (every_slot_touched_) {
    std::fill_n(pairs_.get(), kPairSlots + kTouchedWords, std::uint64_t{0});
  } else {
    for_each_touched([this](std::size_t s) { pairs_[s] = 0; });
    for (std::size_t v = 0; v < touched_words_.size(); ++v) {
      for (std::uint64_t words = touched_words_[v]; words != 0; words &= words - 1) {
        touched_[64 * v + static_cast<std::size_t>(std::countr_zero(words))] = 0;
      }
    }
  }
  if (scored_all_) {
    std::fill_n(touched_ + kTouchedWords, kTouchedWords, std::uint64_t{0});
  }
  PairTablePool& pool = pair_table_pool();
  const std::lock_guard lock(pool.mutex);
  if (pool.tables.size() < kPooledTables) {
    try {
      pool.tables.push_back(std::move(pairs_));
    } catch (...) {  // NOLINT(bugprone-empty-catch): no room to keep it; it is freed
    }
  }
}

void CodePageDetector::feed(std::span<const std::uint8_t> chunk) noexcept {
  // Pieces, so that the pass counts pairs only soon after the last line it
  // scores; lines it reads after that are not scored, however the text is
  // split.
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  for (std::size_t at = 0; at < chunk.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, chunk.size() - at);
    if (tally_.lines < kScoredLines) {
      feed_piece<true>(chunk.data() + at, n);
    } else {
      // A long text: its slots are no longer marked one by one, which the
      // counting-only pass would pay for on every pair; all of them are
      // looked at instead.
      if (!every_slot_touched_) {
        std::fill_n(touched_, kTouchedWords, ~std::uint64_t{0});
        touched_words_.fill(~std::uint64_t{0});
        every_slot_touched_ = true;
      }
      feed_piece<false>(chunk.data() + at, n);
    }
  }
}

template <bool kLines>
void CodePageDetector::feed_piece(const std::uint8_t* p, std::size_t n) noexcept {
  std::uint64_t* pairs = pairs_.get();
  std::uint64_t* touched = touched_;
  std::uint64_t* touched_words = touched_words_.data();
  std::uint16_t* line = line_.get();
  // Every pair goes into the counts from each of its non-ASCII bytes, into
  // the line once: a pair of two such bytes as the second one's.
  auto add = [&](std::size_t s) {
    ++pairs[s];
    if constexpr (kLines) {
      touched[s >> 6] |= std::uint64_t{1} << (s & 63);
      touched_words[s >> 12] |= std::uint64_t{1} << (s >> 6 & 63);
      line[line_length_] = static_cast<std::uint16_t>(s);
      line_length_ += s < 0x8000 ? 1 : 0;
      if (line_length_ == kLinePairs) {
        end_line();
      }
    }
  };
  auto add_before = [&](std::size_t s) {
    ++pairs[s];
    if constexpr (kLines) {
      touched[s >> 6] |= std::uint64_t{1} << (s & 63);
      touched_words[s >> 12] |= std::uint64_t{1} << (s >> 6 & 63);
      line[line_length_++] = static_cast<std::uint16_t>(s);
      if (line_length_ == kLinePairs) {
        end_line();
      }
    }
  };
  // A mnemonic's underscore inside a word ("Ž_inynas", "Už_migdyti") is
  // no word edge: a pair of a byte beyond ASCII skips it. The bytes before
  // p[i], and after it (-1 when past the piece: the next one or finish()
  // counts that pair then), as the pair sees them.
  auto before_at = [&](std::size_t i) -> unsigned {
    const unsigned x = i > 0 ? p[i - 1] : static_cast<unsigned>(previous_);
    if (x != '_') {
      return x;
    }
    const unsigned y = i > 1   ? p[i - 2]
                       : i > 0 ? static_cast<unsigned>(previous_)
                               : static_cast<unsigned>(before_previous_);
    return is_word_byte(y) ? y : x;
  };
  auto after_at = [&](std::size_t i) -> int {
    if (i + 1 >= n) {
      return -1;
    }
    const unsigned x = p[i + 1];
    if (x != '_') {
      return static_cast<int>(x);
    }
    if (i + 2 >= n) {
      return -1;
    }
    return static_cast<int>(is_word_byte(p[i + 2]) ? p[i + 2] : x);
  };
  // The pair the last piece left for this one.
  if (previous_ >= 0x80) {
    if (p[0] != '_') {
      add(slot(static_cast<unsigned>(previous_), p[0]));
    } else if (n > 1) {
      add(slot(static_cast<unsigned>(previous_), is_word_byte(p[1]) ? p[1] : p[0]));
    }
  } else if (previous_ == '_' && before_previous_ >= 0x80) {
    add(slot(static_cast<unsigned>(before_previous_), is_word_byte(p[0]) ? p[0] : '_'));
  }
  // A byte beyond ASCII right after two ASCII capitals: "KOMANDŲ" in a
  // page that reads Ų there as a small letter is no word.
  auto after_capitals = [&](unsigned b, unsigned one_before, unsigned two_before) {
    if (is_ascii_capital(one_before) && is_ascii_capital(two_before)) {
      ++after_capitals_[b - 0x80];
    }
  };
  auto count = [&](std::size_t i) {
    const unsigned b = p[i];
    after_capitals(b, i > 0 ? p[i - 1] : static_cast<unsigned>(previous_),
                   i > 1   ? p[i - 2]
                   : i > 0 ? static_cast<unsigned>(previous_)
                           : static_cast<unsigned>(before_previous_));
    add_before(slot(before_at(i), b));
    if (const int after = after_at(i); after >= 0) {
      add(slot(b, static_cast<unsigned>(after)));
    }
  };
  if (p[0] >= 0x80) {
    count(0);
  } else if (kLines && p[0] == '\n') {
    end_line();
  }
  // Then blocks whose every byte has its neighbours in the chunk.
  std::size_t i = 1;
  std::uint64_t high[kMaskGroup];
  std::uint64_t zero[kMaskGroup];
  while (i + detail::kMaskBlock < n) {
    const std::size_t blocks = std::min(kMaskGroup, (n - 1 - i) / detail::kMaskBlock);
    detail::byte_masks(p + i, blocks, high, zero);
    for (std::size_t k = 0; k < blocks; ++k) {
      const std::uint8_t* block = p + i + k * detail::kMaskBlock;
      if (high[k] == 0 && (!kLines || line_length_ == 0)) {
        continue;  // no line to end, no pair to count
      }
      std::uint64_t feeds = kLines ? line_feeds(block) : 0;
      for (std::uint64_t m = high[k]; m != 0; m &= m - 1) {
        const int at = std::countr_zero(m);
        if (const std::uint64_t before = feeds & ((std::uint64_t{1} << at) - 1); before != 0) {
          end_line();
          feeds &= ~before;
        }
        const std::uint8_t* q = block + at;
        after_capitals(*q, q[-1], q - 2 >= p ? q[-2] : static_cast<unsigned>(previous_));
        if (q[-1] != '_' && q[1] != '_') [[likely]] {
          add_before(slot_at(q - 1));
          add(slot_at(q));
        } else {
          const auto qi = static_cast<std::size_t>(q - p);
          add_before(slot(before_at(qi), *q));
          if (const int after = after_at(qi); after >= 0) {
            add(slot(*q, static_cast<unsigned>(after)));
          }
        }
      }
      if (feeds != 0) {
        end_line();
      }
    }
    i += blocks * detail::kMaskBlock;
  }
  for (; i < n; ++i) {
    if (p[i] >= 0x80) {
      count(i);
    } else if (kLines && p[i] == '\n') {
      end_line();
    }
  }
  before_previous_ = n > 1 ? p[n - 2] : previous_;
  previous_ = p[n - 1];
}

namespace {

// The model's costs of pairs, n times each, summed in every page, and the
// pairs of unlikely ones. Four lanes of 32 bits a vector where the
// processor has SSE2: a pair seen fewer than 2^16 times costs less than
// 2^24 in a page, so 256 of them fit before the lanes go to the totals.
// Costs capped at 255, and pairs seen more often, take the scalar way.
class PairCostSums {
 public:
  explicit PairCostSums(const std::array<PageSymbols, kCodePageCount>& maps) : maps_(maps) {}

  void add(const std::uint8_t* row, unsigned a, unsigned b, std::uint64_t n) noexcept {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    constexpr int kPages = (1 << kCodePageCount) - 1;
    if (n < 0x10000 && (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))) & kPages) == 0)
        [[likely]] {
      const __m128i zero = _mm_setzero_si128();
      const __m128i times = _mm_set1_epi16(static_cast<short>(n));
      const __m128i low = _mm_unpacklo_epi8(v, zero);   // pages 0-7
      const __m128i high = _mm_unpackhi_epi8(v, zero);  // pages 8-15
      const __m128i unlikely_cost = _mm_set1_epi16(kUnlikelyPair - 1);
      const __m128i low_lo = _mm_mullo_epi16(low, times);
      const __m128i low_hi = _mm_mulhi_epu16(low, times);
      const __m128i high_lo = _mm_mullo_epi16(high, times);
      const __m128i high_hi = _mm_mulhi_epu16(high, times);
      cost_[0] = _mm_add_epi32(cost_[0], _mm_unpacklo_epi16(low_lo, low_hi));
      cost_[1] = _mm_add_epi32(cost_[1], _mm_unpackhi_epi16(low_lo, low_hi));
      cost_[2] = _mm_add_epi32(cost_[2], _mm_unpacklo_epi16(high_lo, high_hi));
      const __m128i unlikely_low = _mm_and_si128(_mm_cmpgt_epi16(low, unlikely_cost), times);
      const __m128i unlikely_high = _mm_and_si128(_mm_cmpgt_epi16(high, unlikely_cost), times);
      unlikely_[0] = _mm_add_epi32(unlikely_[0], _mm_unpacklo_epi16(unlikely_low, zero));
      unlikely_[1] = _mm_add_epi32(unlikely_[1], _mm_unpackhi_epi16(unlikely_low, zero));
      unlikely_[2] = _mm_add_epi32(unlikely_[2], _mm_unpacklo_epi16(unlikely_high, zero));
      if (++pending_ == 256) {
        flush();
      }
      return;
    }
#endif
    for (std::size_t p = 0; p < kCodePageCount; ++p) {
      int c = row[p];
      if (c == 255) {  // capped there
        c = detail::pair_cost(maps_[p].symbol[a], maps_[p].symbol[b], a == b);
      }
      cost[p] += static_cast<std::int64_t>(n) * c;
      unlikely[p] += c >= kUnlikelyPair ? n : 0;
    }
  }

  // Into cost and unlikely.
  void flush() noexcept {
#if defined(__SSE2__)
    std::uint32_t lanes[12];
    for (int k = 0; k < 3; ++k) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 4 * k), cost_[k]);
      cost_[k] = _mm_setzero_si128();
    }
    for (std::size_t p = 0; p < kCodePageCount; ++p) {
      cost[p] += lanes[p];
    }
    for (int k = 0; k < 3; ++k) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 4 * k), unlikely_[k]);
      unlikely_[k] = _mm_setzero_si128();
    }
    for (std::size_t p = 0; p < kCodePageCount; ++p) {
      unlikely[p] += lanes[p];
    }
    pending_ = 0;
#endif
  }

  std::array<std::int64_t, kCodePageCount> cost{};
  std::array<std::uint64_t, kCodePageCount> unlikely{};

 private:
  const std::array<PageSymbols, kCodePageCount>& maps_;
#if defined(__SSE2__)
  static_assert(kCodePageCount <= 12);
  __m128i cost_[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  __m128i unlikely_[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  int pending_ = 0;
#endif
};

}  // namespace

CodePageChoice CodePageDetector::finish() const noexcept {
  CodePageChoice r;
  const auto& maps = page_symbols();
  std::array<std::uint64_t, 128> counts{};  // of each non-ASCII byte
  PairCostSums sums(maps);
  // The pages where some pair is of two letters: only whether there is one
  // matters.
  unsigned letter_pairs = 0;
  std::array<std::uint64_t, kCodePageCount> capitals_inside{};
  std::array<std::uint64_t, kCodePageCount> box_by_letters{};
  std::array<std::uint64_t, kCodePageCount> typography{};  // of the signs: quotes, dashes

  const SlotCosts* costs = slot_costs();
  const BytePages& kinds = byte_pages();
  auto add = [&](unsigned a, unsigned b, std::uint64_t n) {
    if (b >= 0x80) {
      counts[b - 0x80] += n;  // every non-ASCII byte is the second of one pair
    }
    r.pairs += n;
    sums.add(costs[slot(a, b)].page, a, b, n);
    letter_pairs |= n != 0 ? kinds.letter[a] & kinds.letter[b] : 0u;
    // Without branches on the pages: a loop over their bits mispredicts.
    const unsigned inside = kinds.small[a] & kinds.capital[b];
    const unsigned box = (kinds.letter[a] & kinds.box[b]) | (kinds.box[a] & kinds.letter[b]);
    if ((inside | box) != 0) {
      for (std::size_t p = 0; p < kCodePageCount; ++p) {
        capitals_inside[p] += n & (std::uint64_t{0} - (inside >> p & 1u));
        box_by_letters[p] += n & (std::uint64_t{0} - (box >> p & 1u));
      }
    }
  };
  const std::uint64_t* pairs = pairs_.get();
  // Odd pairs in slots the scored lines left untouched: of kinds only later
  // lines hold.
  const std::uint64_t* scored = touched_ + kTouchedWords;
  std::array<std::uint64_t, kCodePageCount> new_odd_pairs{};
  for_each_touched([&](std::size_t s) {
    const unsigned a = s & 0xFF;
    const unsigned b = static_cast<unsigned>(s >> 8);
    if (const std::uint64_t n = pairs[s]; n != 0) {
      add(a, b, a >= 0x80 && b >= 0x80 ? n / 2 : n);
      if (scored_all_ && (scored[s >> 6] >> (s & 63) & 1u) == 0) {
        const unsigned odd = (kinds.small[a] & kinds.capital[b]) |
                             (kinds.letter[a] & kinds.box[b]) | (kinds.box[a] & kinds.letter[b]);
        for (std::size_t p = 0; p < kCodePageCount; ++p) {
          new_odd_pairs[p] += (odd >> p & 1u) != 0 ? n : 0;
        }
      }
    }
  });
  LineTally lines = tally_;
  std::array<std::uint16_t, kLinePairs + 1> last;
  std::copy_n(line_.get(), line_length_, last.begin());
  std::size_t last_length = line_length_;
  // The text ends at a word edge, or in an underscore.
  const bool ends_beyond = previous_ >= 0x80;
  if (ends_beyond || (previous_ == '_' && before_previous_ >= 0x80)) {
    const auto a = static_cast<unsigned>(ends_beyond ? previous_ : before_previous_);
    const unsigned b = ends_beyond ? '\n' : '_';
    add(a, b, 1);
    last[last_length++] = static_cast<std::uint16_t>(slot(a, b));
  }
  if (last_length != 0 && lines.lines < kScoredLines) {
    score_line(last.data(), last_length, lines);
  }
  sums.flush();
  std::array<std::int64_t, kCodePageCount>& cost = sums.cost;
  for (std::size_t p = 0; p < kCodePageCount; ++p) {
    r.readings[p].capitals_inside_words = capitals_inside[p];
    r.readings[p].unlikely_pairs = sums.unlikely[p];
    r.readings[p].box_by_letters = box_by_letters[p];
  }
  if (scored_all_) {
    r.lines_unscored = true;
    for (std::size_t p = 0; p < kCodePageCount; ++p) {
      r.readings[p].odd_pairs_past_scored = new_odd_pairs[p];
    }
    std::uint64_t utf8_letters = 0;
    for (const unsigned a : {0xC4u, 0xC5u}) {
      for (unsigned b = 0x80; b < 0xC0; ++b) {
        utf8_letters += pair_count(a, b);
      }
    }
    r.utf8_letters_past_scored = utf8_letters - utf8_letters_scored_;
  }

  // The bytes beyond ASCII that the text holds: a few dozen at most in
  // text, and every page below looks only at them.
  std::array<std::uint8_t, 128> present;
  std::size_t present_count = 0;
  for (std::size_t b = 0; b < 128; ++b) {
    if (counts[b] != 0) {
      present[present_count++] = static_cast<std::uint8_t>(b);
      r.non_ascii_bytes += counts[b];
    }
  }
  const std::span<const std::uint8_t> held(present.data(), present_count);

  for (std::size_t p = 0; p < kCodePageCount; ++p) {
    CodePageReading& reading = r.readings[p];
    reading.charset = page_at(p);
    // Lithuanian quotes come in pairs, low then high, and English ones
    // (“ ”, as in a catalogue's msgid) high then right; a reading with more
    // openers than closers, or the reverse, has letters read as quotes.
    const PageSymbols& page = maps[p];
    std::int64_t quotes = 0;
    static_assert(static_cast<std::size_t>(SymbolKind::Invalid) == 6);
    std::array<std::uint64_t, 7> by_kind{};  // of each SymbolKind
    for (const std::size_t b : held) {
      const std::uint64_t n = counts[b];
      by_kind[static_cast<std::size_t>(page.kind[b + 0x80])] += n;
      quotes += page.quote[b + 0x80] * static_cast<std::int64_t>(n);
      typography[p] += (kinds.typography[b + 0x80] >> p & 1u) != 0 ? n : 0;
      // A word in capitals goes on in capitals: a small letter after two
      // of them is as odd as a capital after a small letter.
      if (after_capitals_[b] != 0 && (kinds.small[b + 0x80] >> p & 1u) != 0) {
        reading.small_after_capitals += after_capitals_[b];
        cost[p] += static_cast<std::int64_t>(after_capitals_[b]) * kSmallAfterCapitals;
      }
    }
    const auto of = [&by_kind](SymbolKind k) { return by_kind[static_cast<std::size_t>(k)]; };
    reading.lithuanian_letters = of(SymbolKind::Lithuanian);
    reading.cyrillic_letters = of(SymbolKind::Cyrillic);
    reading.foreign_letters = of(SymbolKind::Foreign);
    reading.signs = of(SymbolKind::Edge) + of(SymbolKind::Sign);
    reading.box_drawing = of(SymbolKind::Box);
    reading.invalid = of(SymbolKind::Invalid);
    reading.unpaired_quotes = static_cast<std::uint64_t>(quotes < 0 ? -quotes : quotes);
    cost[p] += kUnpairedQuote * quotes * (quotes < 0 ? -1 : 1);
    reading.cost = cost[p];
  }
  if (r.non_ascii_bytes == 0) {
    r.same_reading = (1u << kCodePageCount) - 1;
    return r;  // plain ASCII
  }

  for (std::size_t p = 0; p < kCodePageCount; ++p) {
    cost[p] -= lines.beyond_limit[p] / 2;
  }
  std::size_t best = page_index(kPreference[0]);
  for (const Encoding e : kPreference) {
    if (cost[page_index(e)] < cost[best]) {
      best = page_index(e);
    }
  }
  const auto& best_table = code_page_table(page_at(best));
  std::size_t runner = best;
  for (const Encoding e : kPreference) {
    const std::size_t p = page_index(e);
    const auto& table = code_page_table(e);
    bool same = true;
    for (const std::size_t b : held) {
      if (table[b + 0x80] != best_table[b + 0x80]) {
        same = false;
        break;
      }
    }
    if (same) {
      r.same_reading = static_cast<std::uint16_t>(r.same_reading | (1u << p));
    } else if (runner == best || cost[p] < cost[runner]) {
      runner = p;
    }
  }

  r.charset = page_at(best);
  r.runner_up = page_at(runner);
  if (runner == best) {
    r.confidence = Confidence::Sure;  // nothing else to choose: every page reads it so
  } else {
    r.margin = cost[runner] - cost[best];
    r.confidence = r.margin >= kSureMargin     ? Confidence::Sure
                   : r.margin >= kLikelyMargin ? Confidence::Likely
                                               : Confidence::Guess;
    if ((letter_pairs >> best & 1u) == 0) {
      // Letters standing alone ("č" by itself): nothing of a word to judge
      // them by, only how common each is.
      r.confidence = Confidence::Guess;
    }
  }
  for (std::size_t p = 0; p < kCodePageCount; ++p) {
    // Lines of signs, odd or not, are set aside as foreign words are: a
    // reading that makes letters of another script signs ("α" where
    // Cyrillic "р" is) has them on most of its lines.
    const bool signs_set_aside =
        lines.lithuanian[p] >= kLithuanianLinesBesideForeign &&
        lines.signs[p] + lines.ordinary_signs[p] <= kSignLinesPerLithuanian * lines.lithuanian[p];
    r.readings[p].lines = lines.lines;
    r.readings[p].odd_lines = lines.odd[p] + (signs_set_aside ? 0 : lines.signs[p]);
    r.readings[p].letter_lines = lines.letters[p];
    r.readings[p].typography_lines = lines.typography[p];
    r.readings[p].sign_lines = signs_set_aside ? lines.signs[p] + lines.ordinary_signs[p] : 0;
    r.readings[p].lines_better_elsewhere = lines.better_elsewhere[p];
    r.readings[p].lines_read_elsewhere = lines.lettered - lines.read_so[p];
  }
  // Text reads as none when its ordinary lines, the odd ones left out, cost
  // too much. Odd lines are left out only when they are few (a third at
  // most) and the rest read cleanly, every letter one of the alphabet: text
  // in another language has odd lines among lines with its own letters.
  // Lines of foreign words (every letter beyond ASCII of another language:
  // names, titles, the originals beside their translations) are left out
  // too while lines with Lithuanian letters are enough and at least half as
  // many: text in another language has all or most of its lines so.
  std::int64_t kept_cost = r.readings[best].cost - lines.left_out_cost[best] / 2;
  std::int64_t kept_pairs = static_cast<std::int64_t>(r.pairs) - lines.left_out_pairs[best] / 2;
  if (r.readings[best].sign_lines > 0) {
    kept_cost -= lines.ordinary_signs_cost[best] / 2;
    kept_pairs -= lines.ordinary_signs_pairs[best] / 2;
  }
  bool foreign_left_out =
      lines.foreign_words[best] > 0 &&
      lines.foreign_words[best] <= kForeignLinesPerLithuanian * lines.lithuanian[best] &&
      lines.lithuanian[best] >= kLithuanianLinesBesideForeign;
  if (foreign_left_out) {
    const std::int64_t cost_without = kept_cost - lines.foreign_words_cost[best] / 2;
    const std::int64_t pairs_without = kept_pairs - lines.foreign_words_pairs[best] / 2;
    foreign_left_out = cost_without <= kOrdinaryPair * pairs_without;
    if (foreign_left_out) {
      kept_cost = cost_without;
      kept_pairs = pairs_without;
    }
  }
  const std::uint64_t unclean =
      lines.unclean[best] + (foreign_left_out ? 0 : lines.foreign_words[best]);
  const std::uint64_t odd = r.readings[best].odd_lines;
  const bool odd_left_out = odd == 0 || (3 * odd <= lines.lines && unclean == 0);
  if (foreign_left_out) {
    r.readings[best].foreign_word_lines = lines.foreign_words[best];
  }
  // A reading of many Lithuanian letters and nothing else beyond ASCII
  // but a few signs, far ahead of the next page, is Lithuanian however
  // much its pairs cost (the same few words over and over): it is named,
  // though no more than likely. Text in another language has letters of
  // its own in every page. Quotes, apostrophes and dashes are typography,
  // not signs, here: English originals beside their translations are full
  // of "Couldn’t".
  const CodePageReading& reading = r.readings[best];
  const bool clearly_lithuanian =
      reading.foreign_letters == 0 && reading.cyrillic_letters == 0 && reading.invalid == 0 &&
      reading.lithuanian_letters >= kClearlyLithuanianLetters &&
      reading.lithuanian_letters >= 4 * (reading.signs - typography[best] + reading.box_drawing) &&
      r.margin >= kSureMargin;
  const bool costly = kept_cost - kOrdinaryPair * kept_pairs > kUnknownExcess;
  r.unknown = (costly && !clearly_lithuanian) || !odd_left_out;
  r.named_for_letters = costly && !r.unknown;
  if (r.named_for_letters && r.confidence == Confidence::Sure) {
    r.confidence = Confidence::Likely;
  }
  return r;
}

std::uint64_t CodePageDetector::pair_count(unsigned a, unsigned b) const noexcept {
  const std::size_t s = slot(a, b);
  // A small text's table is cold but for its few slots: asked of many
  // pairs, the bit of each says more cheaply which are 0.
  if ((touched_[s >> 6] >> (s & 63) & 1u) == 0) {
    return 0;
  }
  const std::uint64_t n = pairs_[s];
  return a >= 0x80 && b >= 0x80 ? n / 2 : n;  // counted from each byte
}

CodePageChoice detect_code_page(std::span<const std::uint8_t> text) {
  CodePageDetector d;
  d.feed(text);
  return d.finish();
}

}  // namespace varnok
