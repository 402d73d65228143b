// The detection of the whole-text mode. In order: byte order marks (UTF-8,
// UTF-16; UTF-32 is refused), well-formed UTF-8 (and whether it is
// double-encoded), UTF-16 without a mark when the zero bytes say so plainly,
// binary data, and then the single-byte code page the text reads best in.
// The letters-only mode keeps its own detection (detect.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/code_page_detect.h"
#include "engine/text/encodings.h"
#include "engine/text/mixture.h"
#include "engine/text/repair.h"

namespace varnok {

// Which rule decided.
enum class DetectionRule : std::uint8_t {
  ByteOrderMark,
  Utf8,        // well-formed UTF-8 with a multi-byte character
  Utf16Zeros,  // UTF-16 without a mark
  Binary,
  CodePage,  // the single-byte choice
  Ascii,     // no byte of 80 hex or above
};

// What the rules looked at, for --explain.
struct TextEvidence {
  std::uint64_t bytes = 0;
  std::uint64_t nul_bytes = 0;
  std::uint64_t control_bytes = 0;  // C0 controls other than NUL and the usual layout ones
  std::uint64_t non_ascii_bytes = 0;
  bool valid_utf8 = false;
  std::uint64_t utf8_error_offset = 0;  // when !valid_utf8 and non-ASCII bytes were seen
  // Two-byte units (from offset 0) whose high byte is zero read as UTF-16
  // little or big endian, and those that would be NUL.
  std::uint64_t units = 0;
  std::uint64_t units_low_only_le = 0;
  std::uint64_t units_low_only_be = 0;
  std::uint64_t units_nul = 0;
};

struct TextDetection {
  // The charset to read the text in. Meaningless when binary or utf32; when
  // unknown, the nearest guess. Sure unless the single-byte choice decided.
  Encoding charset = Encoding::Ascii;
  bool binary = false;
  bool utf32 = false;    // a UTF-32 byte order mark: not supported
  bool unknown = false;  // reads as no charset: whole-text conversion needs --from
  Confidence confidence = Confidence::Sure;
  // The best other charset, when a choice was made between several.
  bool has_runner_up = false;
  Encoding runner_up = Encoding::Ascii;
  DetectionRule rule = DetectionRule::Ascii;
  // For UTF-8: the layers of misreading to undo.
  DoubleEncoding double_encoding;
  TextEvidence evidence;
  // The single-byte choice, when it decided (rule CodePage).
  CodePageChoice code_page;
  // Lines read as another charset's text (UTF-8 read as single bytes,
  // mojibake, a DOS page's letters where another page's are): the text may
  // hold two charsets, and settle_mixture() should look at it line by line.
  bool mixture_suspect = false;
  // Lines beyond ASCII that look need read, at most: a long text's later
  // lines are read only where the detection saw signs of a second charset
  // in them (mixture_scan_for()).
  std::uint64_t mixture_scan_lines = UINT64_MAX;
  // What that look found: when found, charset is the first run's and the
  // runs are read each in its own; when refused, the text is unknown.
  Mixture mixture;

  // A charset was found that whole text can be converted from.
  [[nodiscard]] bool convertible() const noexcept { return !binary && !utf32 && !unknown; }
  [[nodiscard]] bool mixed() const noexcept { return mixture.found && !unknown; }
};

// The answer in a few words: "cp1257", "binary", "unknown",
// "utf-32 (not supported)", "utf-8, double-encoded via cp1257".
[[nodiscard]] std::string detection_label(const TextDetection& d);

// Takes the scan of a suspect text into the detection: runs in two charsets,
// a refusal, or (one charset) the detection as it was. `allow` false refuses
// a mixture too (one charset per file).
void settle_mixture(TextDetection& d, Mixture m, bool allow = true);

// The line-by-line look at a suspect text, set up as the detection asks:
// the detection's page watched, at most mixture_scan_lines lines read.
//   MixtureScan s = mixture_scan_for(d); s.feed(bytes); settle_mixture(d, s.finish());
[[nodiscard]] MixtureScan mixture_scan_for(const TextDetection& d);

// The runner-up and the evidence, one line each, for a person to read.
[[nodiscard]] std::vector<std::string> detection_explanation(const TextDetection& d);

// The line a repairing conversion reports:
//   "Repaired double-encoded text (read as cp1257 once too often)"
[[nodiscard]] std::string repair_message(const DoubleEncoding& e);

// How much of a text the single-byte choice's pair counting reads.
enum class PairCounting : std::uint8_t {
  Whole,
  // Only until the text is plainly UTF-8 (a character other than a mark
  // below): the rest of a UTF-8 text is only checked. Should the text prove
  // not to be UTF-8 after all, the detection is not complete(), and the
  // text has to be detected again from its start by a Whole detector.
  UntilUtf8,
};

// Streaming detection: feed the text in chunks of any size, then finish().
// The result is the same however the text is split; memory stays bounded.
//   TextDetector d; d.feed(bytes); TextDetection r = d.finish();
class TextDetector {
 public:
  TextDetector();
  explicit TextDetector(PairCounting counting);
  TextDetector(TextDetector&&) noexcept;
  TextDetector& operator=(TextDetector&&) noexcept;
  ~TextDetector();

  void feed(std::span<const std::uint8_t> chunk);

  // True once a byte order mark has decided everything; more input changes
  // nothing.
  [[nodiscard]] bool decided() const noexcept;

  // False when pairs were left uncounted in a text that then proved not to
  // be UTF-8: finish() then says unknown, and only a new detection from the
  // start can say more.
  [[nodiscard]] bool complete() const noexcept;

  [[nodiscard]] TextDetection finish() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whole-buffer detection.
//   detect_text(bytes_of("\xFF\xFEh\0")).charset == Encoding::Utf16Le
[[nodiscard]] TextDetection detect_text(std::span<const std::uint8_t> text);

}  // namespace varnok
