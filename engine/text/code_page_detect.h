// Which of the ten single-byte code pages a text is in, by how Lithuanian
// each reading of it looks. For text that is not UTF-8; the byte order marks
// and the UTF-8 rule come before this.
//
// One streaming pass counts the pairs of neighbouring bytes around every byte
// of 80 hex or above (ASCII pairs read the same in every page); finish() then
// scores each page from those counts through its table and the model, at a
// cost that does not grow with the text. The same pass scores each line that
// holds such a byte in every page, so that a few odd lines (a row of signs,
// a foreign name, an alphabet) do not make the whole text read as none.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/text/encodings.h"

namespace varnok {

// From the margin over the best page that reads the text otherwise.
enum class Confidence : std::uint8_t { Sure, Likely, Guess };

// "sure", "likely", "guess".
[[nodiscard]] std::string_view confidence_name(Confidence c) noexcept;

// How one code page reads the text: the evidence --explain shows. Characters
// are counted once each for the non-ASCII bytes; pairs for the rest.
struct CodePageReading {
  Encoding charset = Encoding::Cp770;
  // The model's cost of the pairs around non-ASCII bytes and of unpaired
  // quotes, in units of 1/kCostUnitsPerBit bit (lower reads more like text).
  std::int64_t cost = 0;
  std::uint64_t lithuanian_letters = 0;  // the Lithuanian alphabet, ASCII's letters aside
  std::uint64_t cyrillic_letters = 0;
  std::uint64_t foreign_letters = 0;  // Latin letters of other languages
  std::uint64_t signs = 0;            // punctuation and symbols
  std::uint64_t box_drawing = 0;
  std::uint64_t invalid = 0;                // undefined bytes and C1 controls
  std::uint64_t capitals_inside_words = 0;  // pairs: a capital right after a small letter
  std::uint64_t small_after_capitals = 0;   // a small letter right after two ASCII capitals
  std::uint64_t box_by_letters = 0;         // pairs: box drawing touching a letter
  std::uint64_t unlikely_pairs = 0;         // pairs the model gives less than 1 in 4096
  std::uint64_t unpaired_quotes = 0;        // low quotes minus high ones, or the reverse
  // Lines holding a byte of 80 hex or above, and of those the ones left out
  // of the judgement whether the text reads as text at all: lines that
  // alone would read as none, and of them the runs of Lithuanian letters
  // (an alphabet, a letters table), which count as text.
  std::uint64_t lines = 0;
  std::uint64_t odd_lines = 0;
  std::uint64_t letter_lines = 0;
  // Of them, lines of ASCII with quotes, apostrophes and dashes only; and
  // with other signs too ("P(T≤t)", "%s ft²"), odd or not, when lines of
  // Lithuanian letters are enough and at least half as many (0 otherwise:
  // the odd ones are odd then, the others kept).
  std::uint64_t typography_lines = 0;
  std::uint64_t sign_lines = 0;
  // Lines whose letters beyond ASCII are all of other languages (a foreign
  // name or title among Lithuanian lines), left out of that judgement when
  // no more of them than of lines with Lithuanian letters; 0 otherwise.
  std::uint64_t foreign_word_lines = 0;
  // Lines that another page reads better by more than one line may sway
  // the choice: a sign of a second charset in the text (issue 26).
  std::uint64_t lines_better_elsewhere = 0;
  // Lines another page reads plainly as Lithuanian letters where this page
  // reads no letter, a letter of another language or script, box drawing,
  // or reads them far worse; and lines that may be UTF-8: where a second
  // charset would show, for the line-by-line look (issue 26).
  std::uint64_t lines_read_elsewhere = 0;
  // Past the lines scored: pairs of a capital right after a small letter,
  // or of box drawing touching a letter, of kinds the scored lines held no
  // pair of (the scored lines' odd ones are read line by line).
  std::uint64_t odd_pairs_past_scored = 0;
};

inline constexpr int kCostUnitsPerBit = 4;

struct CodePageChoice {
  // The best reading; Ascii when no byte is 80 hex or above. Set also when
  // `unknown`, as the nearest guess to explain.
  Encoding charset = Encoding::Ascii;
  // The text reads as no code page: whole-text conversion needs --from.
  bool unknown = false;
  // Named although its pairs cost more than ordinary text: its reading
  // holds many Lithuanian letters and nothing else beyond ASCII but a few
  // signs, far ahead of the next page (likely at most).
  bool named_for_letters = false;
  Confidence confidence = Confidence::Sure;
  // The best page whose reading differs from charset's in some character;
  // charset itself when every page reads the text the same.
  Encoding runner_up = Encoding::Ascii;
  // runner_up's cost minus charset's, in 1/kCostUnitsPerBit bit.
  std::int64_t margin = 0;
  std::uint64_t non_ascii_bytes = 0;
  std::uint64_t pairs = 0;  // of neighbouring bytes, one of them non-ASCII
  // Bit i: code page Cp770 + i reads the text exactly as charset does.
  std::uint16_t same_reading = 0;
  // Indexed from Cp770, in the order of Encoding.
  std::array<CodePageReading, kCodePageCount> readings{};
  // Lines were left unscored (CodePageDetector::kScoredLines), and past the
  // scored ones, the pairs of UTF-8's Lithuanian letters (C4 or C5 before a
  // continuation byte).
  bool lines_unscored = false;
  std::uint64_t utf8_letters_past_scored = 0;
};

// Streaming: feed the text in chunks of any size, then finish(); the result
// is the same however the text is split.
//   CodePageDetector d; d.feed(bytes); CodePageChoice c = d.finish();
class CodePageDetector {
 public:
  CodePageDetector();
  CodePageDetector(CodePageDetector&&) noexcept = default;
  CodePageDetector& operator=(CodePageDetector&&) noexcept = default;
  ~CodePageDetector();

  void feed(std::span<const std::uint8_t> chunk) noexcept;

  [[nodiscard]] CodePageChoice finish() const noexcept;

  // How often byte b came right after byte a, one of them 80 hex or above.
  [[nodiscard]] std::uint64_t pair_count(unsigned a, unsigned b) const noexcept;

 private:
  // Every pair of bytes; those of two ASCII bytes stay unused. The table
  // comes zeroed from a pool of the thread's and goes back to it with only
  // its touched slots cleared: a small text touches a few hundred slots, and
  // a fresh 512 KiB table for each of many small files cost more than the
  // files took to read. A bit per slot follows the counts in the same
  // table, so that no detector clears its 8 KiB either.
  static constexpr std::size_t kPairSlots = 256 * 256;
  static constexpr std::size_t kTouchedWords = kPairSlots / 64;
  std::unique_ptr<std::uint64_t[]> pairs_;
  std::uint64_t* touched_ = nullptr;  // bit per slot, in pairs_ after the counts
  // Bit per word of touched_ that is not 0: a small text's few hundred
  // slots are found without looking at every word.
  std::array<std::uint64_t, kPairSlots / 64 / 64> touched_words_{};
  bool every_slot_touched_ = false;  // past the scored lines
  template <class F>
  void for_each_touched(F f) const;
  int previous_ = '\n';  // the text starts at a word edge
  int before_previous_ = '\n';
  // Of each byte beyond ASCII, how often it came right after two ASCII
  // capitals.
  std::array<std::uint64_t, 128> after_capitals_{};

 public:
  // Lines holding a byte of 80 hex or above scored at most: past them, in
  // a long text, the good text so far outweighs an odd line, and the pass
  // counts pairs only (four times as fast).
  static constexpr std::uint64_t kScoredLines = 4096;

  // Lines scored in every page (internal to the detection).
  struct LineTally {
    std::uint64_t lines = 0;
    std::array<std::uint64_t, kCodePageCount> odd{};
    std::array<std::uint64_t, kCodePageCount> letters{};
    std::array<std::uint64_t, kCodePageCount> typography{};
    std::array<std::uint64_t, kCodePageCount> signs{};
    std::array<std::uint64_t, kCodePageCount> ordinary_signs{};
    std::array<std::int64_t, kCodePageCount> ordinary_signs_cost{};
    std::array<std::int64_t, kCodePageCount> ordinary_signs_pairs{};
    // Lines kept that hold a letter of another language or script, or an
    // undefined byte, foreign-word lines aside.
    std::array<std::uint64_t, kCodePageCount> unclean{};
    // Ordinary lines with a Lithuanian letter beyond ASCII; ordinary lines
    // whose letters beyond ASCII are all Latin letters of other languages,
    // and their cost and pairs in half units.
    std::array<std::uint64_t, kCodePageCount> lithuanian{};
    std::array<std::uint64_t, kCodePageCount> foreign_words{};
    std::array<std::int64_t, kCodePageCount> foreign_words_cost{};
    std::array<std::int64_t, kCodePageCount> foreign_words_pairs{};
    // The cost and pairs of the lines left out, in half units.
    std::array<std::int64_t, kCodePageCount> left_out_cost{};
    std::array<std::int64_t, kCodePageCount> left_out_pairs{};
    // What lines cost beyond their cheapest reading in any page by more than
    // a limit, in half units: left out of the choice, so that no one line
    // sways it by more than that.
    std::array<std::int64_t, kCodePageCount> beyond_limit{};
    std::array<std::uint64_t, kCodePageCount> better_elsewhere{};
    // Lines some page reads plainly as Lithuanian letters, or that may be
    // UTF-8; of them, those each page reads so too (lines_read_elsewhere).
    std::uint64_t lettered = 0;
    std::array<std::uint64_t, kCodePageCount> read_so{};
  };

 private:
  // The pairs of the line being read, as counter slots; a line longer than
  // this is scored in pieces (its costs then fit in 16 bits).
  static constexpr std::size_t kLinePairs = 256;
  std::unique_ptr<std::uint16_t[]> line_;
  std::size_t line_length_ = 0;
  LineTally tally_;
  // When the last line was scored: the slots touched so far (a bit each, in
  // pairs_ after touched_) and the UTF-8 letters counted so far.
  bool scored_all_ = false;
  std::uint64_t utf8_letters_scored_ = 0;
  void note_scored_all() noexcept;
  void end_line() noexcept;
  template <bool kLines>
  void feed_piece(const std::uint8_t* p, std::size_t n) noexcept;
};

namespace detail {

// The model's cost of byte b right after byte a in every code page, 16
// bytes from pair_cost_rows() + 16 * (a | b << 8), lane p for Cp770 + p (the
// lanes past the pages 0); capped at 255, and a == b read as the same
// character, as the detection scores them.
[[nodiscard]] const std::uint8_t* pair_cost_rows() noexcept;

}  // namespace detail

// Whole-buffer detection.
//   detect_code_page(bytes_of("\xF0iandien")).charset == Encoding::Cp1257
[[nodiscard]] CodePageChoice detect_code_page(std::span<const std::uint8_t> text);

}  // namespace varnok
