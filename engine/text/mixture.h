// Text in two charsets (issue 26): a Windows-1257 file with lines pasted in
// as UTF-8, a DOS list a Windows program appended to, UTF-8 with a run made
// UTF-8 once too often. The scan reads each line in every charset it could
// be in, keeps the readings that read it plainly as text, and joins lines
// into runs that share one; lines of ASCII join their neighbours. Runs that
// cannot be told apart with confidence make the whole text a refusal.
//
// It is a second pass, asked for only when the detection saw lines that read
// as another charset's text (TextDetection::mixture_suspect), and streams in
// bounded memory: a few numbers per run, one line at a time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/text/code_page_detect.h"
#include "engine/text/encodings.h"
#include "engine/text/repair.h"

namespace varnok {

struct MixtureRun {
  Encoding charset = Encoding::Utf8;  // a code page or Utf8
  DoubleEncoding double_encoding;     // a UTF-8 run to repair (one layer)
  // 1-based and inclusive; ASCII lines belong to the run before them (the
  // first run starts at line 1), so the runs cover the whole text.
  std::uint64_t first_line = 1;
  std::uint64_t last_line = 1;
  std::uint64_t lithuanian_letters = 0;  // beyond ASCII, as the run reads
  std::int64_t cost = 0;                 // the model's, in 1/kCostUnitsPerBit bit
  Confidence confidence = Confidence::Sure;

  friend bool operator==(const MixtureRun&, const MixtureRun&) = default;
};

struct Mixture {
  bool scanned = false;
  // Two charsets, read run by run.
  bool found = false;
  // Lines read plainly in another charset than their neighbours, but the
  // runs cannot be told apart (or are too short to tell): refuse the text.
  bool refused = false;
  std::string reason;  // when refused
  // Only single-byte pages were told apart: a refusal then leaves a text
  // the detection found in one charset as it was found.
  bool weak = false;
  // When refused between two charsets: the readings the refusal rests on,
  // bit i for code page Cp770 + i (bit 10 UTF-8, then the double-encoded).
  std::uint16_t disputed = 0;
  // When found: the Lithuanian letters of the charset with fewer.
  std::uint64_t fewest_letters = 0;
  // When found in two pages: how much worse, at least, each part reads in
  // the other part's page, per Lithuanian letter of the part.
  std::int64_t margin_per_letter = 0;
  // When refused for a run too short to tell: that run's single-byte page
  // (Ascii otherwise).
  Encoding short_run_page = Encoding::Ascii;
  Confidence confidence = Confidence::Sure;
  std::vector<MixtureRun> runs;  // when found, in order
  // Per code page (from Cp770), of the lines scanned: the first that page
  // reads badly where a page of the other family (DOS, or Windows and ISO)
  // reads it plainly as Lithuanian letters, far better ("eilut\u00f3" for
  // cp771's "eilut\u0117" in cp1257); 0 when none. Evidence against that page.
  std::array<std::uint64_t, kCodePageCount> first_line_against{};
};

// "cp1257+utf-8"; a double-encoded run reads "utf-8 double-encoded via cp1257".
[[nodiscard]] std::string mixture_label(const Mixture& m);

// One run's charset: "utf-8", "utf-8 double-encoded via cp1257".
[[nodiscard]] std::string mixture_run_name(const MixtureRun& run);

// The line a conversion reports:
//   "Read in two charsets: cp1257 (lines 1-13, 17-22), utf-8 (lines 14-16)"
[[nodiscard]] std::string mixture_message(const Mixture& m);

// One line per run for --explain:
//   "run: utf-8, lines 14-16, sure, Lithuanian letters 12, cost 31.5 bits"
[[nodiscard]] std::vector<std::string> mixture_explanation(const Mixture& m);

// Streaming: feed the text (no byte order mark) in chunks of any size, then
// finish(); the answer is the same however the text is split.
//   MixtureScan s; s.feed(bytes); Mixture m = s.finish();
class MixtureScan {
 public:
  MixtureScan();
  MixtureScan(MixtureScan&&) noexcept;
  MixtureScan& operator=(MixtureScan&&) noexcept;
  ~MixtureScan();

  // Only this page's first_line_against is wanted (the detection's page):
  // the others are left 0, which saves the scan most of its work.
  void watch(Encoding page);

  // Reads at most this many lines holding a byte beyond ASCII, as the
  // detection scores at most so many, unless they hold two charsets: a text
  // in one charset so far is in one. For texts whose later lines the
  // detection saw no sign of a second charset in.
  void read_at_most(std::uint64_t lines);

  void feed(std::span<const std::uint8_t> chunk);
  [[nodiscard]] Mixture finish();

  // True once more text changes nothing: refused, a line too long to read,
  // or the lines up to the read_at_most() limit held one charset. A reader
  // may stop there.
  [[nodiscard]] bool done() const noexcept;

  // True when the read_at_most() limit ended the reading: the answer is the
  // one the lines up to it give, which a scan without a limit may not give.
  // False, the answer is the same as with no limit.
  [[nodiscard]] bool cut_at_limit() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whole-buffer scan; with a code page, watching it (MixtureScan::watch).
[[nodiscard]] Mixture scan_mixture(std::span<const std::uint8_t> text);
[[nodiscard]] Mixture scan_mixture(std::span<const std::uint8_t> text, Encoding watched);

}  // namespace varnok
