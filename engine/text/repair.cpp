/*
 * Detects and undoes UTF-8 that was misread as a single-byte page and saved as UTF-8 again. One
 * streaming layer maps each character back to its byte through reverse tables. The check runs it
 * strictly for each candidate page and each pair of pages, validating the output and looking for
 * Lithuanian letters; the repair runs it leniently for the pages it is given and marks what cannot
 * be mapped. Both carry characters cut by a chunk's end in their state, so the chunks of a text go
 * in order to one object, with finish() last.
 */
#include "engine/text/repair.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/letters/charsets.h"
#include "engine/letters/utf8.h"
#include "engine/text/encodings.h"
#include "engine/text/repair_tables.h"

namespace varnok {
namespace {

constexpr std::uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
constexpr std::uint8_t kNotUtf8 = 0xFF;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The byte of each character in one page.
struct ReverseTable {
  std::array<std::int16_t, 256> low{};                  // U+0000..U+00FF; -1 for none
  std::array<bool, 256> low_fallback{};                 // reached only through an undefined byte
  std::vector<std::pair<char32_t, std::uint8_t>> high;  // sorted

  // Gives -1 when the page has no byte for c. The flag is only raised here, not cleared, so one
  // flag kept for a whole text tells whether any of its characters needed an undefined byte.
  [[nodiscard]] int byte_of(char32_t c, bool& fallback) const noexcept {
    if (c < 0x100) {
      fallback = fallback || low_fallback[c];
      return low[c];
    }
    // Iterator algorithms: emscripten's libc++ lacks these std::ranges ones.
    const auto it = std::lower_bound(high.begin(), high.end(), c,
                                     [](const auto& p, char32_t k) { return p.first < k; });
    return it != high.end() && it->first == c ? it->second : -1;
  }
};

ReverseTable make_reverse(const std::array<char32_t, 256>& page) {
  ReverseTable t;
  t.low.fill(-1);
  for (int b = 0; b < 256; ++b) {
    const char32_t c = page[static_cast<std::size_t>(b)];
    if (c == kNoChar) {
      continue;
    }
    if (c < 0x100) {
      t.low[c] = static_cast<std::int16_t>(b);
    } else {
      t.high.emplace_back(c, static_cast<std::uint8_t>(b));
    }
  }
  // An undefined byte is read as the character of the same number.
  for (int b = 0; b < 256; ++b) {
    // A character that already has a byte elsewhere in the page keeps it, so this pass must follow
    // the one above. Windows-1257 has no character at A1 and no U+00A1 elsewhere, so U+00A1 maps
    // to A1, marked as a fallback.
    if (page[static_cast<std::size_t>(b)] == kNoChar && t.low[static_cast<std::size_t>(b)] < 0) {
      t.low[static_cast<std::size_t>(b)] = static_cast<std::int16_t>(b);
      t.low_fallback[static_cast<std::size_t>(b)] = true;
    }
  }
  // byte_of() searches these by halving, which needs the order.
  std::sort(t.high.begin(), t.high.end());
  return t;
}

// Byte and character number are equal and no byte is undefined, so this page needs no fallback.
std::array<char32_t, 256> latin1_page() {
  std::array<char32_t, 256> page{};
  for (std::size_t b = 0; b < page.size(); ++b) {
    page[b] = static_cast<char32_t>(b);
  }
  return page;
}

// Built on the first call and shared; layers keep pointers into it. The entries must stand in the
// order of the Misreading values, which index them.
const ReverseTable& reverse_table(Misreading m) {
  static const std::array<ReverseTable, kMisreadingCount> tables = {
      make_reverse(code_page_table(Encoding::Cp1257)),
      make_reverse(detail::kCp1252Table),
      make_reverse(latin1_page()),
  };
  return tables[static_cast<std::size_t>(m)];
}

// Tests the top bits of eight bytes at a time, then finds the exact place byte by byte; gives n
// when the rest is ASCII. With 20 bytes and the first such byte at 10, the word at 0 is passed,
// the word at 8 stops the loop, and the byte loop ends at 10.
std::size_t first_non_ascii(const std::uint8_t* p, std::size_t i, std::size_t n) noexcept {
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & kHighBits) {
      break;
    }
  }
  while (i < n && p[i] < 0x80) {
    ++i;
  }
  return i;
}

// Counts the Lithuanian letters in well-formed UTF-8, across chunk splits.
struct LetterCounter {
  // Kept between calls, so a letter split between two chunks is still seen.
  std::uint8_t previous = 0;
  bool found = false;
  int weak = 0;

  // A letter whose second byte, misread, is a no-break space or an ellipsis
  // ("\u00c5\u00a0" for \u0160, "\u00c4\u2026" for \u0105) reads as ordinary Latin-1
  // text too ("\u00c5\u00a0i Lofoten"): alone it is no evidence; two of them are.
  void feed(const std::uint8_t* p, std::size_t n) noexcept {
    if (found) {
      return;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if ((previous == 0xC4 || previous == 0xC5) && column_of_utf8_pair(previous, p[i]) >= 0) {
        // C5 A1 settles it at once; C5 A0 only raises weak to 1, and the search goes on for a
        // second weak letter or a plain one.
        if ((p[i] != 0xA0 && p[i] != 0x85) || ++weak >= 2) {
          found = true;
          return;
        }
      }
      previous = p[i];
    }
  }
};

}  // namespace

std::string_view misreading_name(Misreading m) noexcept {
  switch (m) {
    case Misreading::Cp1257:
      return "cp1257";
    case Misreading::Cp1252:
      return "cp1252";
    case Misreading::Latin1:
      return "iso-8859-1";
  }
  return {};
}

namespace detail {

// One layer undone: UTF-8 in, each character's byte in the page out.
class ReverseLayer {
 public:
  // A lenient layer writes FF for what it cannot map and goes on; a strict one fails for good at
  // the first such place.
  ReverseLayer(Misreading page, bool lenient) : table_(&reverse_table(page)), lenient_(lenient) {}

  [[nodiscard]] bool failed() const noexcept { return failed_; }
  [[nodiscard]] bool used_fallback() const noexcept { return fallback_; }
  [[nodiscard]] bool at_boundary() const noexcept { return !reader_.reading(); }

  // Writes at most n bytes, plus one for a character broken by the end.
  std::size_t feed(const std::uint8_t* p, std::size_t n, std::uint8_t* out) noexcept {
    std::uint8_t* o = out;
    for (std::size_t i = 0; i < n && !failed_;) {
      const std::uint8_t b = p[i];
      if (reader_.reading()) {
        // From C3 41 a lenient layer writes FF for the cut character, then 41 on the next turn. If
        // C3 came in the chunk before, that is two bytes out for one in, hence the extra byte to
        // allow for.
        if (!reader_.take(b)) {
          o = broken(o);
          continue;  // b starts afresh
        }
        ++i;
        if (!reader_.reading()) {
          o = put(reader_.code(), o);
        }
        continue;
      }
      if (b < 0x80) {
        *o++ = b;
        ++i;
        continue;
      }
      if (!reader_.start(b)) {
        o = broken(o);
      }
      ++i;
    }
    return static_cast<std::size_t>(o - out);
  }

  // A character still open when the text ends is broken: one FF from a lenient layer, no byte but
  // a failure from a strict one.
  std::size_t finish(std::uint8_t* out) noexcept {
    if (reader_.reading()) {
      return static_cast<std::size_t>(broken(out) - out);
    }
    return 0;
  }

 private:
  std::uint8_t* put(char32_t c, std::uint8_t* o) noexcept {
    const int b = table_->byte_of(c, fallback_);
    // A well-formed character the page lacks, such as a Chinese one, is treated like malformed
    // bytes.
    if (b < 0) {
      return broken(o);
    }
    *o++ = static_cast<std::uint8_t>(b);
    return o;
  }

  std::uint8_t* broken(std::uint8_t* o) noexcept {
    reader_.drop();
    if (!lenient_) {
      failed_ = true;
      return o;
    }
    *o++ = kNotUtf8;
    return o;
  }

  const ReverseTable* table_;
  bool lenient_;
  bool failed_ = false;
  bool fallback_ = false;
  Utf8CharReader reader_;
};

}  // namespace detail

using detail::ReverseLayer;

namespace {

// One reading of the text: a layer undone, checked, and the layer below it.
struct Reading {
  // Strict, so one character outside the page rules the page out for the whole text.
  explicit Reading(Misreading page) : layer(page, false) {}

  ReverseLayer layer;
  Utf8Validator below;    // what the layer gives is UTF-8 ...
  LetterCounter letters;  // ... holding a Lithuanian letter

  // Tells whether feeding on can still help: an open character does not count against the reading,
  // as the next chunk may complete it. holds() is the stricter test for the end of the text.
  [[nodiscard]] bool alive() const noexcept { return !layer.failed() && below.valid_so_far(); }
  [[nodiscard]] bool holds() const noexcept {
    return !layer.failed() && layer.at_boundary() && below.valid() && letters.found;
  }
  [[nodiscard]] bool at_boundary() const noexcept {
    return layer.at_boundary() && below.valid();  // no character open on either side
  }
};

}  // namespace

// inner[x][y] undoes page y in what outer[x] gives, so three single and nine double readings
// advance side by side in one pass over the text.
struct DoubleEncodingCheck::Chains {
  Chains()
      : outer{Reading(Misreading::Cp1257), Reading(Misreading::Cp1252),
              Reading(Misreading::Latin1)},
        inner{{{Reading(Misreading::Cp1257), Reading(Misreading::Cp1252),
                Reading(Misreading::Latin1)},
               {Reading(Misreading::Cp1257), Reading(Misreading::Cp1252),
                Reading(Misreading::Latin1)},
               {Reading(Misreading::Cp1257), Reading(Misreading::Cp1252),
                Reading(Misreading::Latin1)}}} {}

  std::array<Reading, kMisreadingCount> outer;
  std::array<std::array<Reading, kMisreadingCount>, kMisreadingCount> inner;
  // A layer writes no more than it reads; the checks never write for a
  // broken character.
  static constexpr std::size_t kBlock = std::size_t{16} << 10;
  std::array<std::uint8_t, kBlock> scratch_outer;
  std::array<std::uint8_t, kBlock> scratch_inner;

  // Inner readings are not asked: finish() takes none whose outer reading has failed.
  [[nodiscard]] bool any_alive() const noexcept {
    return std::any_of(outer.begin(), outer.end(), [](const Reading& r) { return r.alive(); });
  }
  // Failed readings are passed over, inner ones along with their outer. Otherwise a page ruled out
  // in mid-character could block the ASCII skip for the rest of the text.
  [[nodiscard]] bool all_at_boundary() const noexcept {
    for (std::size_t x = 0; x < outer.size(); ++x) {
      if (!outer[x].alive()) {
        continue;
      }
      if (!outer[x].at_boundary()) {
        return false;
      }
      for (const Reading& r : inner[x]) {
        if (r.alive() && !r.at_boundary()) {
          return false;
        }
      }
    }
    return true;
  }
};

DoubleEncodingCheck::DoubleEncodingCheck() : chains_(std::make_unique<Chains>()) {}
DoubleEncodingCheck::DoubleEncodingCheck(DoubleEncodingCheck&&) noexcept = default;
DoubleEncodingCheck& DoubleEncodingCheck::operator=(DoubleEncodingCheck&&) noexcept = default;
DoubleEncodingCheck::~DoubleEncodingCheck() = default;

bool DoubleEncodingCheck::settled() const noexcept {
  return !chains_->any_alive();
}

void DoubleEncodingCheck::feed(std::span<const std::uint8_t> chunk) {
  Chains& c = *chains_;
  if (chunk.empty() || !c.any_alive()) {
    return;
  }
  // In blocks, so the scratch space stays small whatever the chunk.
  std::size_t at = 0;
  while (at < chunk.size() && c.any_alive()) {
    // ASCII passes every layer as it is and changes no verdict, unless it
    // cuts a character short; most of a text is skipped so.
    if (c.all_at_boundary()) {
      // Skipping with a character open would hide an error. C3 83 undoes to C3, and an 'a' after
      // it makes the layer below invalid; with the 'a' skipped, a later 85 would seem to complete
      // C3 85.
      at = first_non_ascii(chunk.data(), at, chunk.size());
      if (at == chunk.size()) {
        break;
      }
    }
    const std::size_t size = std::min(Chains::kBlock, chunk.size() - at);
    const std::uint8_t* block = chunk.data() + at;
    for (std::size_t x = 0; x < c.outer.size(); ++x) {
      Reading& outer = c.outer[x];
      if (!outer.alive()) {
        continue;
      }
      const std::size_t n = outer.layer.feed(block, size, c.scratch_outer.data());
      outer.below.feed({c.scratch_outer.data(), n});
      outer.letters.feed(c.scratch_outer.data(), n);
      for (Reading& inner : c.inner[x]) {
        if (!inner.alive()) {
          continue;
        }
        const std::size_t m = inner.layer.feed(c.scratch_outer.data(), n, c.scratch_inner.data());
        inner.below.feed({c.scratch_inner.data(), m});
        inner.letters.feed(c.scratch_inner.data(), m);
      }
    }
    at += size;
  }
}

DoubleEncoding DoubleEncodingCheck::finish() const noexcept {
  const Chains& c = *chains_;
  // The deepest reading wins; among equals, one that needed no undefined
  // byte, then the pages in their order.
  for (const bool allow_fallback : {false, true}) {
    for (std::size_t x = 0; x < c.outer.size(); ++x) {
      // The outer letters are not asked for: with two layers its output is still misread text, and
      // the letters need only show below it.
      if (!c.outer[x].alive() || !c.outer[x].layer.at_boundary() || !c.outer[x].below.valid()) {
        continue;
      }
      for (std::size_t y = 0; y < c.inner[x].size(); ++y) {
        const Reading& r = c.inner[x][y];
        const bool fallback = c.outer[x].layer.used_fallback() || r.layer.used_fallback();
        if (r.holds() && fallback == allow_fallback) {
          // Page x was undone first, so it goes into via[0].
          return {2, {static_cast<Misreading>(x), static_cast<Misreading>(y)}};
        }
      }
    }
  }
  for (const bool allow_fallback : {false, true}) {
    for (std::size_t x = 0; x < c.outer.size(); ++x) {
      const Reading& r = c.outer[x];
      // C3 85 C2 A1 undoes to C5 A1, the letter š, in all three pages. Windows-1257 needs the
      // fallback for A1 and waits for the second round, so cp1252 is taken in the first.
      if (r.holds() && r.layer.used_fallback() == allow_fallback) {
        // via[1] has no meaning with one layer, but operator== compares it, so it gets a fixed
        // value.
        return {1, {static_cast<Misreading>(x), Misreading::Cp1257}};
      }
    }
  }
  return {};
}

DoubleEncoding check_double_encoding(std::span<const std::uint8_t> text) {
  DoubleEncodingCheck check;
  check.feed(text);
  return check.finish();
}

// A count outside 0 to 2 is clamped. Both layers are built whatever the count; pass() uses those
// it calls for.
DoubleEncodingRepair::DoubleEncodingRepair(DoubleEncoding layers)
    : layers_(std::clamp(layers.layers, 0, 2)),
      outer_(std::make_unique<ReverseLayer>(layers.via[0], true)),
      inner_(std::make_unique<ReverseLayer>(layers.via[1], true)) {}
DoubleEncodingRepair::DoubleEncodingRepair(DoubleEncodingRepair&&) noexcept = default;
DoubleEncodingRepair& DoubleEncodingRepair::operator=(DoubleEncodingRepair&&) noexcept = default;
DoubleEncodingRepair::~DoubleEncodingRepair() = default;

std::size_t DoubleEncodingRepair::pass(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                       bool at_end) {
  if (layers_ == 0) {
    // finish() passes a null p with n = 0, which memmove must not be given.
    if (n > 0) {
      std::memmove(out, p, n);
    }
    return n;
  }
  if (layers_ == 1) {
    std::size_t m = outer_->feed(p, n, out);
    return at_end ? m + outer_->finish(out + m) : m;
  }
  // The outer layer writes at most n + 1 bytes in feed() and one more in finish().
  middle_.resize(n + 4);
  std::size_t m = outer_->feed(p, n, middle_.data());
  // The outer layer ends before the inner one is fed, since an FF written for a cut character must
  // still pass through the inner layer, which answers it with FF.
  if (at_end) {
    m += outer_->finish(middle_.data() + m);
  }
  std::size_t k = inner_->feed(middle_.data(), m, out);
  if (at_end) {
    k += inner_->finish(out + k);
  }
  return k;
}

std::size_t DoubleEncodingRepair::feed(std::span<const std::uint8_t> chunk, std::uint8_t* out) {
  const std::uint8_t* p = chunk.data();
  std::size_t n = chunk.size();
  std::size_t written = 0;
  if (!head_done_) {
    // A leading byte order mark is no misread character: pass it on.
    while (n > 0 && head_length_ < 3 && *p == kBom[head_length_]) {
      head_[head_length_++] = *p++;
      --n;
    }
    if (head_length_ == 3) {
      // The mark goes round the layers: no page has U+FEFF, so it would come out as FF.
      std::memcpy(out, kBom, 3);
      written = 3;
      head_done_ = true;
    } else if (n > 0) {
      head_done_ = true;
      // No mark after all, so the held bytes go first, as text: from EF BB 41, the two held bytes
      // and then 41. With none held, this writes nothing.
      written = pass(head_, static_cast<std::size_t>(head_length_), out, false);
    } else {
      return 0;
    }
  }
  return written + pass(p, n, out + written, false);
}

std::size_t DoubleEncodingRepair::finish(std::uint8_t* out) {
  std::size_t written = 0;
  // A text that ends inside a possible mark, such as EF BB alone, still has its bytes held. They
  // go through as text, and the closing pass turns the unfinished character into FF if there is a
  // layer to undo.
  if (!head_done_) {
    head_done_ = true;
    written = pass(head_, static_cast<std::size_t>(head_length_), out, false);
  }
  return written + pass(nullptr, 0, out + written, true);
}

}  // namespace varnok
