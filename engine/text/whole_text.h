// Whole-text conversion: every character of the input charset that the
// output charset holds is kept; what it cannot hold becomes a close form or
// "?", and is counted with the place of the first one. The letter rules
// (transcode.h) are the other family of routes over the same file I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/letters/charsets.h"
#include "engine/text/encodings.h"

namespace varnok {

namespace detail {
struct WholeTextTables;
}

// A line and a column, both from 1; a column counts characters. Line 0 means
// no place.
struct TextPlace {
  std::int64_t line = 0;
  std::int64_t column = 0;

  friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

struct WholeTextReport {
  // Lithuanian letters whose bytes changed, each once.
  std::int64_t replaced_letters = 0;
  // Characters the output charset cannot hold: written as a close form or "?".
  std::int64_t unrepresentable = 0;
  TextPlace first_unrepresentable;
  // Input bytes that are no character of the input charset: bytes that are
  // not UTF-8, bytes of 80 hex and above in ASCII, bytes a code page leaves
  // undefined. Written as U+FFFD into UTF-8 and "?" into a single byte.
  std::int64_t invalid = 0;
  TextPlace first_invalid;

  [[nodiscard]] bool lossless() const noexcept { return unrepresentable == 0 && invalid == 0; }
};

// The close form written for a character a single-byte charset cannot hold
// ("-" for the dashes, "\"" for the double quotes, the base letter for a
// letter with diacritics, "..." for the ellipsis, "EUR" for the euro sign), or
// empty when there is none and "?" is written. At most three ASCII bytes.
//   close_form(U'\u2013') == "-"
[[nodiscard]] std::string_view close_form(char32_t c) noexcept;

// Streaming conversion: feed chunks of any size, then finish(). The output
// and the report are the same however the input is split. UTF-16 is not
// converted (see supports()).
//   WholeTextTranscoder t(Encoding::Cp775, Encoding::Utf8);
//   out.resize(WholeTextTranscoder::max_output(in.size()) + WholeTextTranscoder::max_output(0));
//   std::size_t n = t.feed(in, out.data()); n += t.finish(out.data() + n);
class WholeTextTranscoder {
 public:
  [[nodiscard]] static constexpr bool supports(Encoding e) noexcept {
    return is_single_byte(e) || is_utf8(e);
  }

  // Both encodings must be supported.
  WholeTextTranscoder(Encoding from, Encoding to);
  WholeTextTranscoder(WholeTextTranscoder&&) noexcept;
  WholeTextTranscoder& operator=(WholeTextTranscoder&&) noexcept;
  ~WholeTextTranscoder();

  // Room the output buffer needs for one feed() of n bytes, or for finish().
  // Vector kernels store whole vectors, hence the slack.
  [[nodiscard]] static constexpr std::size_t max_output(std::size_t n) noexcept {
    return 3 * n + 128;
  }

  [[nodiscard]] std::size_t feed(std::span<const std::uint8_t> chunk, std::uint8_t* out) noexcept;
  [[nodiscard]] std::size_t finish(std::uint8_t* out) noexcept;

  [[nodiscard]] const WholeTextReport& report() const noexcept { return report_; }

 private:
  struct Counts;

  std::size_t start(std::uint8_t* out) noexcept;
  std::size_t convert(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                      Counts& counts) noexcept;
  std::size_t from_single(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                          Counts& counts) noexcept;
  std::size_t from_utf8(const std::uint8_t* p, std::size_t n, std::uint8_t* out, Counts& counts,
                        bool at_end) noexcept;
  std::size_t flush_pending(const std::uint8_t*& p, std::size_t& n, std::uint8_t* out,
                            Counts& counts, bool at_end) noexcept;
  std::size_t write_character(char32_t c, std::ptrdiff_t at, std::uint8_t* out,
                              Counts& counts) noexcept;
  std::size_t write_invalid(std::ptrdiff_t at, std::uint8_t* out, Counts& counts) noexcept;
  void settle(const std::uint8_t* p, std::size_t n, const Counts& counts) noexcept;

  Encoding from_;
  Encoding to_;
  bool count_letters_;
  bool started_ = false;
  bool head_done_;  // a UTF-8 input's leading byte order mark is dealt with
  std::uint8_t pending_[4] = {};
  int pending_length_ = 0;
  // Where the input stands: lines passed, and characters since the last
  // line break. Kept only while a first place is still to be found.
  std::int64_t line_ = 1;
  std::int64_t column_ = 0;
  bool return_pending_ = false;  // the last chunk ended in a carriage return
  WholeTextReport report_;
  // Made once for each pair of encodings and shared: a batch makes a
  // transcoder for every file.
  const detail::WholeTextTables* tables_;
};

// The encoding whole text uses for one of the window's charsets: where an
// entry stands for several, its first-named modern member.
//   whole_text_encoding(CharsetIndex::Dos775) == Encoding::Cp775
[[nodiscard]] constexpr Encoding whole_text_encoding(CharsetIndex c) noexcept {
  switch (c) {
    case CharsetIndex::Dos775:
      return Encoding::Cp775;
    case CharsetIndex::Dos770:
      return Encoding::Cp770;
    case CharsetIndex::Dos771:
      return Encoding::Cp771;
    case CharsetIndex::Win1257:
      return Encoding::Cp1257;
    case CharsetIndex::Latin4:
      return Encoding::Iso8859_4;
    case CharsetIndex::Utf8Bom:
      return Encoding::Utf8Bom;
    case CharsetIndex::Utf8:
      return Encoding::Utf8;
    case CharsetIndex::Ascii:
    case CharsetIndex::Autodetect:
      break;
  }
  return Encoding::Ascii;
}

struct WholeTextResult {
  std::vector<std::uint8_t> bytes;
  WholeTextReport report;
};

// Whole-buffer conversion.
//   transcode_whole_text(bytes_of("M\xC3\xBCller"), Encoding::Utf8, Encoding::Cp775)
//       .bytes == "M\x81ller"
[[nodiscard]] WholeTextResult transcode_whole_text(std::span<const std::uint8_t> input,
                                                   Encoding from, Encoding to);

}  // namespace varnok
