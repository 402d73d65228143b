#include "engine/text/text_detect.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "engine/letters/utf8.h"
#include "engine/text/byte_masks.h"

namespace varnok {
namespace {

enum class Mark : std::uint8_t { Pending, None, Utf8, Utf16Le, Utf16Be, Utf32 };

// The mark the first bytes make; Pending while a longer one may still come.
Mark mark_of(const std::uint8_t* h, int n, bool at_end) noexcept {
  auto starts = [&](std::initializer_list<std::uint8_t> m) {
    int i = 0;
    for (const std::uint8_t b : m) {
      if (i >= n) {
        return at_end ? 0 : 2;  // 2: too short to tell yet
      }
      if (h[i++] != b) {
        return 0;
      }
    }
    return 1;
  };
  const int utf32_le = starts({0xFF, 0xFE, 0x00, 0x00});
  const int utf32_be = starts({0x00, 0x00, 0xFE, 0xFF});
  const int utf8 = starts({0xEF, 0xBB, 0xBF});
  const int utf16_le = starts({0xFF, 0xFE});
  const int utf16_be = starts({0xFE, 0xFF});
  if (utf32_le == 1 || utf32_be == 1) {
    return Mark::Utf32;
  }
  if (utf32_le == 2 || utf32_be == 2 || utf8 == 2 || utf16_le == 2 || utf16_be == 2) {
    return Mark::Pending;
  }
  if (utf8 == 1) {
    return Mark::Utf8;
  }
  if (utf16_le == 1) {
    return Mark::Utf16Le;
  }
  if (utf16_be == 1) {
    return Mark::Utf16Be;
  }
  return Mark::None;
}

std::string bits(std::int64_t cost) {
  const std::int64_t whole = cost / kCostUnitsPerBit;
  const std::int64_t quarters = (cost % kCostUnitsPerBit + kCostUnitsPerBit) % kCostUnitsPerBit;
  std::string text = std::to_string(whole);
  if (quarters != 0) {
    text += '.';
    text += std::to_string(quarters * 100 / kCostUnitsPerBit);
  }
  return text;
}

std::string reading_line(const CodePageReading& r) {
  std::string line = std::string(encoding_name(r.charset)) + ": cost " + bits(r.cost) +
                     " bits; Lithuanian letters " + std::to_string(r.lithuanian_letters);
  auto add = [&line](const char* what, std::uint64_t n) {
    if (n > 0) {
      line += std::string(", ") + what + " " + std::to_string(n);
    }
  };
  add("Cyrillic letters", r.cyrillic_letters);
  add("other letters", r.foreign_letters);
  add("signs", r.signs);
  add("box drawing", r.box_drawing);
  add("undefined or control", r.invalid);
  add("capitals inside words", r.capitals_inside_words);
  add("small letters after capitals", r.small_after_capitals);
  add("box drawing by letters", r.box_by_letters);
  add("unlikely pairs", r.unlikely_pairs);
  return line;
}

std::string layers_text(const DoubleEncoding& e, std::string_view same_twice,
                        std::string_view between) {
  const std::string outer(misreading_name(e.via[0]));
  if (e.layers < 2) {
    return outer;
  }
  if (e.via[0] == e.via[1]) {
    return outer + std::string(same_twice);
  }
  return std::string(misreading_name(e.via[1])) + std::string(between) + outer;
}

// Text without a mark or UTF-16's zeros that holds NUL, or a tenth of
// control bytes, is data.
bool looks_binary(const TextEvidence& e) noexcept {
  return e.nul_bytes > 0 || 10 * e.control_bytes > e.bytes;
}

}  // namespace

// Letters the part in a second page needs when the detection's page read
// no line badly itself.
constexpr std::uint64_t kPageMixtureLetters = 8;
// Fewer than these, and the lines are taken for foreign words, as the
// detection took them.
constexpr std::uint64_t kRunLettersToRefuse = 3;
// How much worse each part of a text in a DOS page and a Windows or ISO
// page reads in the other part's page, per letter, to be read run by run.
constexpr std::int64_t kAcrossMarginPerLetter = 4 * kCostUnitsPerBit;

namespace {

// A refusal that sets a page of the other family against the detection's
// page. Where that is a Windows or ISO page reading letters of other
// languages, a DOS page reads them as Lithuanian ("savivaldyb\u00f3" is
// cp771's "savivaldyb\u0117" in cp1257); a DOS page's choice is seldom
// disputed so by text in one page. A foreign name reads so too, but the text
// cannot tell which it is, and a refusal is safe (issue 26).
bool disputed_across_families(const TextDetection& d, const Mixture& m,
                              const CodePageReading& best) {
  constexpr int kDosPageCount =
      static_cast<int>(Encoding::Cp775) - static_cast<int>(Encoding::Cp770) + 1;
  constexpr std::uint16_t kDosPages = (1u << kDosPageCount) - 1;
  constexpr std::uint16_t kOtherPages = ((1u << kCodePageCount) - 1) & ~kDosPages;
  if (!m.refused || !is_code_page(d.charset)) {
    return false;
  }
  const bool dos = d.charset <= Encoding::Cp775;
  return (m.disputed & (dos ? kOtherPages : kDosPages)) != 0 && (dos || best.foreign_letters > 0);
}

}  // namespace

void settle_mixture(TextDetection& d, Mixture m, bool allow) {
  if (m.found && !allow) {
    m.found = false;
    m.refused = true;
    m.weak = false;
    m.reason = "lines in two charsets (" + mixture_label(m) + "), and mixtures are refused";
  }
  // Two single-byte pages told apart are evidence against the detection's
  // page only when that page read some line badly itself: lines of foreign
  // names or signs, set aside as such, are often Lithuanian in another page.
  const auto page_read_badly = [&d] {
    if (d.rule != DetectionRule::CodePage || d.unknown) {
      return true;
    }
    const CodePageReading& best = d.code_page.readings[static_cast<std::size_t>(d.charset) -
                                                       static_cast<std::size_t>(Encoding::Cp770)];
    return best.odd_lines > 0 || best.lines_better_elsewhere > 0 || best.capitals_inside_words > 0;
  };
  // A refusal by the scan takes a converted text away only on evidence
  // against the page: several lines another page reads better, or letters
  // that touch capitals or box drawing. A catalogue's odd line, foreign
  // names or signs read in two pages line by line are not that (issue 26).
  const auto evidence_against_page = [&d, &m] {
    if (d.rule != DetectionRule::CodePage || d.unknown) {
      return true;
    }
    const CodePageReading& best = d.code_page.readings[static_cast<std::size_t>(d.charset) -
                                                       static_cast<std::size_t>(Encoding::Cp770)];
    return best.lines_better_elsewhere > best.odd_lines || best.capitals_inside_words > 0 ||
           best.box_by_letters > 0 || disputed_across_families(d, m, best);
  };
  // DOS pages and the Windows and ISO ones are told apart by their letters'
  // places; two pages of one family read most lines alike, and telling them
  // apart line by line is no evidence against the detection's choice.
  const auto is_dos = [](Encoding e) { return e >= Encoding::Cp770 && e <= Encoding::Cp775; };
  if (m.weak && m.found && is_dos(m.runs[0].charset) == is_dos(m.runs[1].charset) &&
      d.convertible()) {
    m = Mixture{};
    m.scanned = true;
  }
  // Lines the detection's page reads badly and a page of the other family
  // reads as Lithuanian letters: garbage if read in that page (issue 26).
  const std::uint64_t line_against =
      d.rule == DetectionRule::CodePage && is_code_page(d.charset)
          ? m.first_line_against[static_cast<std::size_t>(d.charset) -
                                 static_cast<std::size_t>(Encoding::Cp770)]
          : 0;
  // A DOS page and a Windows or ISO one told apart, each part reading far
  // better per letter in its own page: few letters are enough, as no text
  // in one page reads so in a page of the other family.
  const bool across_families = m.weak && m.found &&
                               is_dos(m.runs[0].charset) != is_dos(m.runs[1].charset) &&
                               m.margin_per_letter >= kAcrossMarginPerLetter;
  if (m.weak && m.found && d.convertible() && !page_read_badly() && !across_families &&
      m.fewest_letters < kPageMixtureLetters) {
    // Lines the detection set aside read as another page's letters: a
    // foreign name, or a short run in that page. Too few letters to say.
    m.found = false;
    m.refused = m.fewest_letters >= kRunLettersToRefuse;
    m.reason = "a few lines read as text in another page than the rest";
  }
  // A few letters of another DOS page among a DOS page's lines (or of a
  // Windows or ISO page among such lines) tell the two pages apart no better.
  const bool short_run_of_family =
      m.weak && m.refused && d.convertible() && d.rule == DetectionRule::CodePage &&
      is_code_page(m.short_run_page) && m.short_run_page != d.charset &&
      is_dos(m.short_run_page) == is_dos(d.charset);
  if (short_run_of_family ||
      (m.weak && (m.found || m.refused) && d.convertible() && !evidence_against_page() &&
       !m.found && m.reason.starts_with("a few") == false)) {
    m = Mixture{};  // not evidence enough against the detection's answer
    m.scanned = true;
  } else if (m.weak && !m.found && !m.refused) {
    m = Mixture{};
    m.scanned = true;
  } else if (m.refused) {
    d.unknown = true;
  } else if (m.found) {
    d.unknown = false;
    d.charset = m.runs.front().charset;
    d.double_encoding = {};
    d.confidence = m.confidence;
  }
  if (line_against > 0 && d.convertible() && !m.found) {
    m.found = false;
    m.refused = true;
    m.reason = "line " + std::to_string(line_against) +
               " reads as another charset's letters, not as " +
               std::string(encoding_name(d.charset)) + " text";
    d.unknown = true;
  }
  d.mixture = std::move(m);
}

MixtureScan mixture_scan_for(const TextDetection& d) {
  MixtureScan scan;
  scan.watch(d.charset);
  scan.read_at_most(d.mixture_scan_lines);
  return scan;
}

std::string detection_label(const TextDetection& d) {
  if (d.mixed()) {
    return mixture_label(d.mixture);
  }
  if (d.utf32) {
    return "utf-32 (not supported)";
  }
  if (d.binary) {
    return "binary";
  }
  if (d.unknown) {
    return "unknown";
  }
  std::string label(encoding_name(d.charset));
  if (d.double_encoding.layers > 0) {
    label += ", double-encoded ";
    label += d.double_encoding.layers > 1 && d.double_encoding.via[0] == d.double_encoding.via[1]
                 ? "twice via "
                 : "via ";
    label += layers_text(d.double_encoding, "", " then ");
  }
  return label;
}

std::string repair_message(const DoubleEncoding& e) {
  std::string text = "Repaired double-encoded text (read as ";
  if (e.layers > 1 && e.via[0] == e.via[1]) {
    text += std::string(misreading_name(e.via[0])) + " twice too often)";
  } else if (e.layers > 1) {
    text += layers_text(e, "", " and then as ") + " too often)";
  } else {
    text += std::string(misreading_name(e.via[0])) + " once too often)";
  }
  return text;
}

std::vector<std::string> detection_explanation(const TextDetection& d) {
  const TextEvidence& e = d.evidence;
  std::vector<std::string> lines;
  std::string rule;
  switch (d.rule) {
    case DetectionRule::ByteOrderMark:
      rule = "a byte order mark";
      break;
    case DetectionRule::Utf8:
      rule = "well-formed UTF-8 with multi-byte characters";
      break;
    case DetectionRule::Utf16Zeros:
      rule = "zero bytes in every other place, as UTF-16 without a byte order mark has them";
      break;
    case DetectionRule::Binary:
      rule = e.nul_bytes > 0 ? "NUL bytes" : "a large share of control bytes";
      break;
    case DetectionRule::CodePage:
      rule = "how the text reads in each single-byte charset";
      break;
    case DetectionRule::Ascii:
      rule = "no byte of 80 hex or above";
      break;
  }
  lines.push_back("decided by: " + rule);
  if (d.mixed() || d.mixture.refused) {
    lines.push_back(d.mixed() ? "lines in two charsets, each run read in its own"
                              : "lines read as text in another charset than their neighbours");
    for (std::string& line : mixture_explanation(d.mixture)) {
      lines.push_back(std::move(line));
    }
  }
  if (d.unknown) {
    lines.push_back("nearest guess: " + std::string(encoding_name(d.charset)));
  } else if (d.confidence != Confidence::Sure || d.has_runner_up) {
    lines.push_back("confidence: " + std::string(confidence_name(d.confidence)));
  }
  lines.push_back("runner-up: " +
                  (d.has_runner_up ? std::string(encoding_name(d.runner_up)) : "none"));
  if (d.rule == DetectionRule::ByteOrderMark && e.bytes == 0) {
    return lines;
  }
  lines.push_back("bytes: " + std::to_string(e.bytes) + ", of 80 hex or above: " +
                  std::to_string(e.non_ascii_bytes) + ", NUL: " + std::to_string(e.nul_bytes) +
                  ", other control bytes: " + std::to_string(e.control_bytes));
  if (e.non_ascii_bytes > 0) {
    lines.push_back(!e.valid_utf8 ? "UTF-8: not well-formed (first fault at byte " +
                                        std::to_string(e.utf8_error_offset) + ")"
                    : d.rule == DetectionRule::CodePage
                        ? "UTF-8: well-formed, but only as combining marks below letters "
                          "(U+0320 to U+033F), which a page reads as text"
                        : "UTF-8: well-formed");
  }
  if (d.rule == DetectionRule::Utf16Zeros || e.nul_bytes > 0) {
    lines.push_back(
        "UTF-16 units: " + std::to_string(e.units) +
        ", one-byte characters read little-endian: " + std::to_string(e.units_low_only_le) +
        ", big-endian: " + std::to_string(e.units_low_only_be) +
        ", NUL: " + std::to_string(e.units_nul));
  }
  if (d.double_encoding.layers > 0) {
    lines.push_back("double-encoded: every character maps back to a byte of " +
                    layers_text(d.double_encoding, " twice", " and then ") +
                    ", and the bytes are UTF-8 with Lithuanian letters");
  }
  if (d.rule == DetectionRule::CodePage) {
    const CodePageChoice& c = d.code_page;
    const auto reading = [&c](Encoding e) {
      return c.readings[static_cast<std::size_t>(e) - static_cast<std::size_t>(Encoding::Cp770)];
    };
    std::string same;
    for (int p = 0; p < kCodePageCount; ++p) {
      const auto e = static_cast<Encoding>(static_cast<int>(Encoding::Cp770) + p);
      if ((c.same_reading >> p & 1u) != 0 && e != c.charset) {
        same += (same.empty() ? "" : ", ") + std::string(encoding_name(e));
      }
    }
    if (!same.empty()) {
      lines.push_back("reads the same: " + same);
    }
    if (d.has_runner_up) {
      lines.push_back("margin over the runner-up: " + bits(c.margin) + " bits");
    }
    lines.push_back(reading_line(reading(c.charset)));
    if (d.has_runner_up) {
      lines.push_back(reading_line(reading(c.runner_up)));
    }
    const CodePageReading& best = reading(c.charset);
    if (best.odd_lines + best.letter_lines + best.typography_lines + best.sign_lines +
            best.foreign_word_lines >
        0) {
      std::vector<std::string> parts;
      if (best.odd_lines > 0) {
        parts.push_back(std::to_string(best.odd_lines) + " odd line(s)");
      }
      if (best.letter_lines > 0) {
        parts.push_back(std::to_string(best.letter_lines) + " line(s) of letters, counted as text");
      }
      if (best.typography_lines > 0) {
        parts.push_back(std::to_string(best.typography_lines) +
                        " line(s) of ASCII with quotes or dashes, counted as text");
      }
      if (best.sign_lines > 0) {
        parts.push_back(std::to_string(best.sign_lines) +
                        " line(s) of ASCII with signs beside lines of Lithuanian letters");
      }
      if (best.foreign_word_lines > 0) {
        parts.push_back(std::to_string(best.foreign_word_lines) +
                        " line(s) of words in other languages");
      }
      std::string left_out = "left out of whether it reads as text: ";
      for (std::size_t i = 0; i < parts.size(); ++i) {
        left_out += (i > 0 ? ", " : "") + parts[i];
      }
      lines.push_back(left_out + " (of " + std::to_string(best.lines) + ")");
    }
    if (c.unknown) {
      lines.push_back("no charset reads it as text");
    } else if (c.named_for_letters) {
      lines.push_back(
          "its pairs cost more than ordinary text, but it holds Lithuanian letters and nothing "
          "else beyond ASCII: named for them, likely at most");
    }
  }
  return lines;
}

struct TextDetector::State {
  std::uint8_t head[4] = {};
  int head_length = 0;
  Mark mark = Mark::Pending;

  Utf8Validator utf8;
  DoubleEncodingCheck double_encoding;
  bool double_head_done = false;  // a leading UTF-8 mark is kept from the check
  CodePageDetector code_pages;
  PairCounting counting = PairCounting::Whole;
  // The pair counting stopped, the text being plainly UTF-8 so far: of the
  // pairs, only "Ä" and "Å" are still counted (mixture_suspect).
  bool pairs_stopped = false;
  bool incomplete = false;  // ...and then the text proved not to be UTF-8
  std::uint64_t letters_c3_uncounted = 0;
  std::uint8_t last_byte = 0;

  TextEvidence evidence;
  std::uint64_t units_control_le = 0;
  std::uint64_t units_control_be = 0;
  // Units that UTF-16 text of these languages has few of: two ASCII
  // characters in one unit ("c\n" would read as U+0A63), or whole blocks
  // without a zero byte, which single-byte text is made of.
  std::uint64_t units_unlike_utf16 = 0;
  // Units that hold an ASCII character, read in either byte order.
  std::uint64_t units_ascii_le = 0;
  std::uint64_t units_ascii_be = 0;
  bool has_odd = false;
  std::uint8_t odd = 0;

  // Single-byte capitals can be well-formed UTF-8 by chance: ISO-8859-4's
  // "ĖŽ" is CC AE, a combining mark below (U+032E). Text whose only
  // characters beyond ASCII are such marks, which no language writes
  // alone, may go to the page that reads it as text, if one does. Text
  // that the single-byte route would call binary stays UTF-8: well-formed
  // UTF-8 is never binary.
  [[nodiscard]] bool only_marks_below() const noexcept {
    if (looks_binary(evidence) || pairs_stopped) {
      return false;
    }
    return 2 * marks_below() == evidence.non_ascii_bytes;
  }

  [[nodiscard]] std::uint64_t marks_below() const noexcept {
    std::uint64_t marks = 0;
    for (unsigned b = 0xA0; b <= 0xBF; ++b) {
      marks += code_pages.pair_count(0xCC, b);
    }
    return marks;
  }

  // In well-formed UTF-8 the bytes beyond ASCII that are no mark below only
  // grow, so two of them settle only_marks_below() for good: one more is at
  // most a mark's lead byte whose continuation the next piece brings.
  [[nodiscard]] bool plainly_utf8() const noexcept {
    return utf8.valid_so_far() && evidence.non_ascii_bytes >= 2 * marks_below() + 2;
  }

  // "Ä" and "Å" (C3 84, C3 85), counted by this piece's C3 bytes, once the
  // pair counting has stopped; the pair across the pieces' boundary is
  // counted here too, as the pair counting never saw it.
  void count_c3_letters(const std::uint8_t* p, std::size_t n) noexcept {
    if (letters_c3_uncounted > 0) {
      return;  // only whether there are any matters
    }
    const auto letter = [](std::uint8_t b) { return b == 0x84 || b == 0x85; };
    std::uint64_t found = last_byte == 0xC3 && letter(p[0]) ? 1 : 0;
    const std::uint8_t* end = p + n;
    for (const std::uint8_t* q = p;
         (q = static_cast<const std::uint8_t*>(std::memchr(q, 0xC3, end - q))) != nullptr; ++q) {
      found += q + 1 < end && letter(q[1]) ? 1 : 0;
    }
    letters_c3_uncounted += found;
  }

  // A block at a time, by its masks and counts: most blocks hold no zero
  // byte, so no UTF-16 unit to look at closer. The counts are kept in
  // locals; stores to the members each byte cost more than the counting.
  void count(const std::uint8_t* p, std::size_t n) noexcept {
    evidence.bytes += n;
    std::size_t i = 0;
    if (has_odd && n > 0) {
      unit(odd, p[0]);
      has_odd = false;
      evidence.non_ascii_bytes += p[0] >> 7;
      evidence.nul_bytes += p[0] == 0 ? 1 : 0;
      evidence.control_bytes += detail::is_stray_control(p[0]) ? 1 : 0;
      i = 1;
    }
    std::uint64_t high = 0;
    std::uint64_t nul = 0;
    std::uint64_t stray = 0;
    std::uint64_t plain_units = 0;
    constexpr std::size_t kGroup = 64;
    std::uint64_t high_masks[kGroup];
    std::uint64_t zero_masks[kGroup];
    while (n - i >= detail::kMaskBlock) {
      const std::size_t blocks = std::min(kGroup, (n - i) / detail::kMaskBlock);
      const detail::ByteTotals totals = detail::byte_masks(p + i, blocks, high_masks, zero_masks);
      high += totals.high;
      nul += totals.nul;
      stray += totals.stray;
      for (std::size_t k = 0; k < blocks; ++k) {
        if (zero_masks[k] == 0) {
          plain_units += detail::kMaskBlock / 2;  // no unit to look at closer
          continue;
        }
        const std::uint8_t* block = p + i + k * detail::kMaskBlock;
        for (std::size_t j = 0; j < detail::kMaskBlock; j += 2) {
          unit(block[j], block[j + 1]);
        }
      }
      i += blocks * detail::kMaskBlock;
    }
    for (; i < n; ++i) {
      high += p[i] >> 7;
      nul += p[i] == 0 ? 1 : 0;
      stray += detail::is_stray_control(p[i]) ? 1 : 0;
      if (has_odd) {
        unit(odd, p[i]);
        has_odd = false;
      } else {
        odd = p[i];
        has_odd = true;
      }
    }
    evidence.non_ascii_bytes += high;
    evidence.nul_bytes += nul;
    evidence.control_bytes += stray;
    evidence.units += plain_units;
    units_unlike_utf16 += plain_units;
  }

  static constexpr bool is_ascii_text(std::uint8_t b) noexcept {
    return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
  }

  void unit(std::uint8_t a, std::uint8_t b) noexcept {
    ++evidence.units;
    evidence.units_low_only_le += (b == 0 && a != 0) ? 1 : 0;
    evidence.units_low_only_be += (a == 0 && b != 0) ? 1 : 0;
    evidence.units_nul += (a == 0 && b == 0) ? 1 : 0;
    units_control_le += (b == 0 && detail::is_stray_control(a)) ? 1 : 0;
    units_control_be += (a == 0 && detail::is_stray_control(b)) ? 1 : 0;
    units_unlike_utf16 += (is_ascii_text(a) && is_ascii_text(b)) ? 1 : 0;
    units_ascii_le += (b == 0 && a != 0 && a < 0x80) ? 1 : 0;
    units_ascii_be += (a == 0 && b != 0 && b < 0x80) ? 1 : 0;
  }

  void feed_double(const std::uint8_t* p, std::size_t n) {
    if (!utf8.valid_so_far() || double_encoding.settled() || mark == Mark::Pending) {
      return;  // while the mark is pending, every byte so far is in head
    }
    std::size_t skip = mark == Mark::Utf8 ? 3 : 0;  // a UTF-8 mark is no text
    if (!double_head_done) {
      double_head_done = true;
      const std::size_t before = evidence.bytes - n;
      if (before > skip) {
        double_encoding.feed({head + skip, before - skip});
      }
      skip = skip > before ? skip - before : 0;
    } else {
      skip = 0;
    }
    double_encoding.feed({p + skip, n - skip});
  }

  // Whether the zero bytes plainly say UTF-16 in one byte order: at least
  // half of the units hold an ASCII character, and hardly any are the other
  // way round, NUL, control codes or unlike UTF-16. An odd last byte is a
  // cut unit, as it is after a byte order mark.
  [[nodiscard]] bool plainly_utf16(std::uint64_t ascii, std::uint64_t low_only,
                                   std::uint64_t other_low_only,
                                   std::uint64_t controls) const noexcept {
    const TextEvidence& e = evidence;
    return e.units > 0 && 2 * ascii >= e.units && 16 * other_low_only <= low_only &&
           64 * e.units_nul <= e.units && 16 * controls <= e.units &&
           16 * units_unlike_utf16 <= e.units;
  }
};

TextDetector::TextDetector() : state_(std::make_unique<State>()) {}
TextDetector::TextDetector(PairCounting counting) : state_(std::make_unique<State>()) {
  state_->counting = counting;
}
TextDetector::TextDetector(TextDetector&&) noexcept = default;
TextDetector& TextDetector::operator=(TextDetector&&) noexcept = default;
TextDetector::~TextDetector() = default;

bool TextDetector::decided() const noexcept {
  const Mark m = state_->mark;
  return m == Mark::Utf16Le || m == Mark::Utf16Be || m == Mark::Utf32;
}

bool TextDetector::complete() const noexcept {
  const State& s = *state_;
  // A byte order mark decides without the pairs.
  const Mark m = s.mark == Mark::Pending ? mark_of(s.head, s.head_length, true) : s.mark;
  return m != Mark::None || !(s.incomplete || (s.pairs_stopped && !s.utf8.valid()));
}

void TextDetector::feed(std::span<const std::uint8_t> chunk) {
  State& s = *state_;
  if (chunk.empty() || decided() || s.incomplete) {
    return;
  }
  const std::uint8_t* p = chunk.data();
  const std::size_t n = chunk.size();
  for (std::size_t i = 0; i < n && s.head_length < 4; ++i) {
    s.head[s.head_length++] = p[i];
  }
  if (s.mark == Mark::Pending) {
    s.mark = mark_of(s.head, s.head_length, false);
    if (decided()) {
      return;  // nothing after a UTF-16 or UTF-32 mark is looked at
    }
  }
  // Pieces small enough that every pass over one finds it in the cache.
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  for (std::size_t at = 0; at < n; at += kPiece) {
    const std::span<const std::uint8_t> piece = chunk.subspan(at, std::min(kPiece, n - at));
    s.count(piece.data(), piece.size());
    s.utf8.feed(piece);
    s.feed_double(piece.data(), piece.size());
    if (s.mark == Mark::Utf8) {
      // A UTF-8 mark decides without the pairs.
    } else if (s.pairs_stopped) {
      if (!s.utf8.valid_so_far()) {
        s.incomplete = true;  // nothing more fed can help
        return;
      }
      s.count_c3_letters(piece.data(), piece.size());
    } else {
      s.code_pages.feed(piece);
      s.pairs_stopped = s.counting == PairCounting::UntilUtf8 && s.plainly_utf8();
    }
    s.last_byte = piece.back();
  }
}

TextDetection TextDetector::finish() const {
  const State& live = *state_;
  TextDetection d;
  d.evidence = live.evidence;
  d.evidence.valid_utf8 = live.utf8.valid();
  d.evidence.utf8_error_offset = live.utf8.valid() ? 0 : live.utf8.error_offset();

  Mark mark = live.mark == Mark::Pending ? mark_of(live.head, live.head_length, true) : live.mark;
  auto double_encoding = [&] {
    if (!live.utf8.valid()) {
      return DoubleEncoding{};
    }
    if (live.double_head_done) {
      return live.double_encoding.finish();
    }
    // The whole text was shorter than a mark could be.
    DoubleEncodingCheck check;
    const int skip = mark == Mark::Utf8 ? 3 : 0;
    if (live.head_length > skip) {
      check.feed({live.head + skip, static_cast<std::size_t>(live.head_length - skip)});
    }
    return check.finish();
  };

  if (mark == Mark::Utf32 || mark == Mark::Utf16Le || mark == Mark::Utf16Be) {
    // Nothing after the mark is examined, so nothing of it is evidence.
    d.evidence = {};
  }
  switch (mark) {
    case Mark::Utf32:
      d.utf32 = true;
      d.rule = DetectionRule::ByteOrderMark;
      return d;
    case Mark::Utf16Le:
    case Mark::Utf16Be:
      d.charset = mark == Mark::Utf16Le ? Encoding::Utf16Le : Encoding::Utf16Be;
      d.rule = DetectionRule::ByteOrderMark;
      return d;
    case Mark::Utf8:
      d.charset = Encoding::Utf8Bom;
      d.rule = DetectionRule::ByteOrderMark;
      d.double_encoding = double_encoding();
      return d;
    case Mark::Pending:
    case Mark::None:
      break;
  }
  if (!complete()) {
    // Not UTF-8 after all, and the pairs that would choose the page were
    // left uncounted: no answer, the part counted only the nearest guess.
    d.rule = DetectionRule::CodePage;
    d.code_page = live.code_pages.finish();
    d.charset = d.code_page.charset;
    d.unknown = true;
    return d;
  }

  // The single-byte choice, finished at most once: finishing costs a
  // small file much.
  std::optional<CodePageChoice> single_byte;
  const auto utf8_by_chance = [&] {
    if (!live.only_marks_below()) {
      return false;
    }
    single_byte = live.code_pages.finish();
    return !single_byte->unknown;
  };
  if (live.utf8.valid() && live.utf8.saw_multibyte() && !utf8_by_chance()) {
    d.charset = Encoding::Utf8;
    d.rule = DetectionRule::Utf8;
    d.double_encoding = double_encoding();
    // "Ä" and "Å" lead the letters' UTF-8 read once too often (C4, C5):
    // a double-encoded run among plain lines.
    d.mixture_suspect = d.double_encoding.layers == 0 &&
                        live.code_pages.pair_count(0xC3, 0x84) +
                                live.code_pages.pair_count(0xC3, 0x85) + live.letters_c3_uncounted >
                            0;
    return d;
  }
  const TextEvidence& e = d.evidence;
  if (live.plainly_utf16(live.units_ascii_le, e.units_low_only_le, e.units_low_only_be,
                         live.units_control_le)) {
    d.charset = Encoding::Utf16Le;
    d.rule = DetectionRule::Utf16Zeros;
    d.has_runner_up = e.units_low_only_be > 0;
    d.runner_up = Encoding::Utf16Be;
    return d;
  }
  if (live.plainly_utf16(live.units_ascii_be, e.units_low_only_be, e.units_low_only_le,
                         live.units_control_be)) {
    d.charset = Encoding::Utf16Be;
    d.rule = DetectionRule::Utf16Zeros;
    d.has_runner_up = e.units_low_only_le > 0;
    d.runner_up = Encoding::Utf16Le;
    return d;
  }
  if (looks_binary(e)) {
    d.binary = true;
    d.rule = DetectionRule::Binary;
    return d;
  }
  if (e.non_ascii_bytes == 0) {
    d.charset = Encoding::Ascii;
    d.rule = DetectionRule::Ascii;
    return d;
  }

  d.rule = DetectionRule::CodePage;
  d.code_page = single_byte ? *single_byte : live.code_pages.finish();
  d.charset = d.code_page.charset;
  d.confidence = d.code_page.confidence;
  d.has_runner_up = d.code_page.runner_up != d.code_page.charset;
  d.runner_up = d.code_page.runner_up;
  d.unknown = d.code_page.unknown;
  // Lines of UTF-8 letters (C4 or C5 before a continuation byte), lines
  // set aside as odd, as signs or as foreign words, or lines another page
  // reads much better, or a capital inside a word: signs of a second
  // charset.
  std::uint64_t utf8_letters = 0;
  for (unsigned b = 0x80; b < 0xC0; ++b) {
    utf8_letters += live.code_pages.pair_count(0xC4, b) + live.code_pages.pair_count(0xC5, b);
  }
  const CodePageReading& best = d.code_page.readings[static_cast<std::size_t>(d.charset) -
                                                     static_cast<std::size_t>(Encoding::Cp770)];
  // Of the lines scored, only those another page reads as Lithuanian
  // letters where this one does not, or far better, can make runs. A long
  // text's later lines are only counted: the signs in their pairs stand for
  // them, and the look reads them only when there are such signs.
  const CodePageChoice& c = d.code_page;
  const bool signs_past_scored =
      c.lines_unscored && (c.utf8_letters_past_scored > 0 || best.odd_pairs_past_scored > 0);
  d.mixture_suspect =
      d.unknown || utf8_letters > 0 || best.lines_read_elsewhere > 0 || signs_past_scored;
  if (c.lines_unscored && !signs_past_scored) {
    d.mixture_scan_lines = CodePageDetector::kScoredLines;
  }
  return d;
}

TextDetection detect_text(std::span<const std::uint8_t> text) {
  TextDetector d;
  d.feed(text);
  return d.finish();
}

}  // namespace varnok
