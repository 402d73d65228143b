// The first part of a file as a conversion would read it, for a person to
// look at before anything is written: decoded into UTF-8, with the places of
// the characters that the output charset cannot hold. Also which exact code
// page of a list entry that stands for several suits a text best.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/letters/charsets.h"
#include "engine/text/encodings.h"
#include "engine/text/repair.h"
#include "engine/text/text_detect.h"

namespace varnok {

// How much of a file a preview reads and shows.
inline constexpr std::size_t kPreviewBytes = std::size_t{64} << 10;
inline constexpr int kPreviewLines = 200;

// The exact encodings an entry of the window's charset lists stands for, in
// the order of their names.
//   entry_members(CharsetIndex::Dos775) == {Cp772, Cp774, Cp775}
[[nodiscard]] std::span<const Encoding> entry_members(CharsetIndex c) noexcept;

// Whether `e` has a character for c; the UTF forms hold every character.
//   holds(Encoding::Cp775, U'\u0105') && !holds(Encoding::Cp775, U'\u0436')
[[nodiscard]] bool holds(Encoding e, char32_t c) noexcept;

// The member of `entry` that reads `text` clearly best by the code-page
// model; whole_text_encoding(entry) when none does.
//   best_reading_member(CharsetIndex::Dos775, cp772_russian) == Encoding::Cp772
[[nodiscard]] Encoding best_reading_member(CharsetIndex entry, std::span<const std::uint8_t> text);

// The member of `entry` that holds the most characters of `utf8`; ties go to
// whole_text_encoding(entry).
//   best_holding_member(CharsetIndex::Dos775, "\xD0\xB4") == Encoding::Cp772
[[nodiscard]] Encoding best_holding_member(CharsetIndex entry, std::string_view utf8);

struct TextPreview {
  std::string utf8;  // at most kPreviewLines lines
  // Where the characters the output cannot hold stand, in UTF-16 code units
  // from the start of `utf8` (as text widgets count), and how many there are.
  std::vector<std::int64_t> marks;
  bool cut = false;  // the text goes on past what is shown
};

// Whole text: `head` read as `from` (double encoding undone by `repair`),
// marking what `to` cannot hold. `more` says that the file goes on past
// `head`; its last, possibly cut, line is then left out.
//   preview_whole_text(bytes_of("\xD0\xB4"), Encoding::Utf8, Encoding::Cp775, {}, false)
//       .marks == {0}
[[nodiscard]] TextPreview preview_whole_text(std::span<const std::uint8_t> head, Encoding from,
                                             Encoding to, DoubleEncoding repair, bool more);

// Letters only: ASCII and the eighteen letters as `from` codes them; any
// other byte (or, in UTF-8, character) is not read by the letter rules and
// shows as U+FFFD.
//   preview_letters(bytes_of("\xD0x\x80"), CharsetIndex::Dos775, false).utf8
//       == "\xC4\x85x\xEF\xBF\xBD"
[[nodiscard]] TextPreview preview_letters(std::span<const std::uint8_t> head, CharsetIndex from,
                                          bool more);

// What a preview is asked for: the lists' entries, and the exact code pages
// chosen for entries that stand for several (none: the one that suits the
// text).
struct PreviewChoice {
  bool whole_text = false;
  CharsetIndex from = CharsetIndex::Autodetect;
  CharsetIndex to = CharsetIndex::Utf8;
  std::optional<Encoding> from_member;
  std::optional<Encoding> to_member;
};

enum class HeadKind : std::uint8_t {
  Text,    // shown in `text`
  Empty,   // no bytes at all
  Binary,  // whole text: binary data, not converted
  Utf32,   // whole text: UTF-32, not converted
};

// Every decision of a preview, made once for the window, the page and the
// library alike; the front ends only word it.
struct HeadPreview {
  HeadKind kind = HeadKind::Text;
  bool detected = false;  // the input entry is Autodetect
  // Letters only: the entry the text is read as, detected or chosen.
  CharsetIndex letters_from = CharsetIndex::Ascii;
  // Whole text, detected: the head's detection, a text in two charsets
  // looked at line by line (mixed(): read run by run).
  TextDetection detection;
  // Whole text: the exact code pages a conversion would use; `from` is
  // empty when it detects.
  std::optional<Encoding> from;
  Encoding to = Encoding::Utf8;
  TextPreview text;
};

// The preview of a file's first part `head` (at most kPreviewBytes; `more`
// says the file goes on).
//   preview_head(bytes_of("\xD0\xB4"), false, {.whole_text = true,
//       .to = CharsetIndex::Dos775}).to == Encoding::Cp772
[[nodiscard]] HeadPreview preview_head(std::span<const std::uint8_t> head, bool more,
                                       const PreviewChoice& choice);

// The exact code pages a whole-text conversion uses for `choice` when the
// text has no say in them (no entry with several members left to choose);
// nothing when preview_head() must read the text to choose.
struct ExactEncodings {
  std::optional<Encoding> from;  // empty: detected
  Encoding to = Encoding::Utf8;
};
[[nodiscard]] std::optional<ExactEncodings> exact_without_text(
    const PreviewChoice& choice) noexcept;

}  // namespace varnok
