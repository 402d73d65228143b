#include "engine/code_page_detect.h"

#include <algorithm>
#include <bit>

#include "engine/byte_masks.h"
#include "engine/text_model.h"
#include "engine/text_model_data.h"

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
// No page reads the text as text when even the best reading costs more than
// an ordinary pair's worth per pair by this much (a likelihood ratio): that
// flags Russian in cp1251, Greek or Chinese, never a Lithuanian sample there.
constexpr std::int64_t kOrdinaryPair = 26;  // 6.5 bits
constexpr std::int64_t kUnknownExcess = 24 * kCostUnitsPerBit;
constexpr int kUnlikelyPair = 12 * kCostUnitsPerBit;
constexpr std::int64_t kUnpairedQuote = 4 * kCostUnitsPerBit;
constexpr char32_t kLowQuote = 0x201E;
constexpr char32_t kHighQuote = 0x201C;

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
      }
    }
    return m;
  }();
  return maps;
}

}  // namespace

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

CodePageDetector::CodePageDetector() : pairs_(std::make_unique<std::uint64_t[]>(kPairSlots)) {}

void CodePageDetector::feed(std::span<const std::uint8_t> chunk) noexcept {
  const std::uint8_t* p = chunk.data();
  const std::size_t n = chunk.size();
  if (n == 0) {
    return;
  }
  std::uint64_t* pairs = pairs_.get();
  if (previous_ >= 0x80) {
    ++pairs[slot(static_cast<unsigned>(previous_), p[0])];
  }
  auto count = [&](std::size_t i) {
    const unsigned b = p[i];
    ++pairs[slot(i > 0 ? p[i - 1] : static_cast<unsigned>(previous_), b)];
    if (i + 1 < n) {
      ++pairs[slot(b, p[i + 1])];
    }
  };
  if (p[0] >= 0x80) {
    count(0);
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
      for (std::uint64_t m = high[k]; m != 0; m &= m - 1) {
        const std::uint8_t* at = block + std::countr_zero(m);
        ++pairs[slot_at(at - 1)];
        ++pairs[slot_at(at)];
      }
    }
    i += blocks * detail::kMaskBlock;
  }
  for (; i < n; ++i) {
    if (p[i] >= 0x80) {
      count(i);
    }
  }
  previous_ = p[n - 1];
}

CodePageChoice CodePageDetector::finish() const noexcept {
  CodePageChoice r;
  const auto& maps = page_symbols();
  std::array<std::uint64_t, 128> counts{};  // of each non-ASCII byte
  std::array<std::int64_t, kCodePageCount> cost{};

  auto add = [&](unsigned a, unsigned b, std::uint64_t n) {
    if (b >= 0x80) {
      counts[b - 0x80] += n;  // every non-ASCII byte is the second of one pair
    }
    r.pairs += n;
    for (std::size_t p = 0; p < kCodePageCount; ++p) {
      const ModelSymbol sa = maps[p].symbol[a];
      const ModelSymbol sb = maps[p].symbol[b];
      const int c = detail::pair_cost(sa, sb, a == b);
      cost[p] += static_cast<std::int64_t>(n) * c;
      const bool la = maps[p].letter[a];
      const bool lb = maps[p].letter[b];
      CodePageReading& reading = r.readings[p];
      if (c >= kUnlikelyPair) {
        reading.unlikely_pairs += n;
      }
      if (la && lb && sa.letter_case == detail::model::kLower &&
          sb.letter_case == detail::model::kUpper) {
        reading.capitals_inside_words += n;
      }
      if ((la && sb.symbol == detail::model::kBox) || (lb && sa.symbol == detail::model::kBox)) {
        reading.box_by_letters += n;
      }
    }
  };
  const std::uint64_t* pairs = pairs_.get();
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = a < 0x80 ? 0x80 : 0; b < 256; ++b) {
      if (const std::uint64_t n = pairs[slot(a, b)]; n != 0) {
        add(a, b, a >= 0x80 && b >= 0x80 ? n / 2 : n);
      }
    }
  }
  if (previous_ >= 0x80) {
    add(static_cast<unsigned>(previous_), '\n', 1);  // the text ends at a word edge
  }

  for (std::size_t p = 0; p < kCodePageCount; ++p) {
    CodePageReading& reading = r.readings[p];
    reading.charset = page_at(p);
    // Lithuanian quotes come in pairs, low then high; a reading with more of
    // one than the other has letters read as quotes.
    const auto& table = code_page_table(page_at(p));
    std::int64_t quotes = 0;
    for (std::size_t b = 0; b < 128; ++b) {
      const char32_t c = table[b + 0x80];
      const auto n = static_cast<std::int64_t>(counts[b]);
      quotes += c == kLowQuote ? n : c == kHighQuote ? -n : 0;
    }
    reading.unpaired_quotes = static_cast<std::uint64_t>(quotes < 0 ? -quotes : quotes);
    cost[p] += kUnpairedQuote * quotes * (quotes < 0 ? -1 : 1);
    reading.cost = cost[p];
    for (std::size_t b = 0; b < 128; ++b) {
      const std::uint64_t n = counts[b];
      switch (detail::symbol_kind(maps[p].symbol[b + 0x80])) {
        case SymbolKind::Lithuanian:
          reading.lithuanian_letters += n;
          break;
        case SymbolKind::Cyrillic:
          reading.cyrillic_letters += n;
          break;
        case SymbolKind::Foreign:
          reading.foreign_letters += n;
          break;
        case SymbolKind::Edge:
        case SymbolKind::Sign:
          reading.signs += n;
          break;
        case SymbolKind::Box:
          reading.box_drawing += n;
          break;
        case SymbolKind::Invalid:
          reading.invalid += n;
          break;
      }
    }
  }
  for (const std::uint64_t n : counts) {
    r.non_ascii_bytes += n;
  }
  if (r.non_ascii_bytes == 0) {
    r.same_reading = (1u << kCodePageCount) - 1;
    return r;  // plain ASCII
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
    for (std::size_t b = 0; b < 128 && same; ++b) {
      same = counts[b] == 0 || table[b + 0x80] == best_table[b + 0x80];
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
  }
  r.unknown = cost[best] - kOrdinaryPair * static_cast<std::int64_t>(r.pairs) > kUnknownExcess;
  return r;
}

CodePageChoice detect_code_page(std::span<const std::uint8_t> text) {
  CodePageDetector d;
  d.feed(text);
  return d.finish();
}

}  // namespace varnok
