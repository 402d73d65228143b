/*
 * Turns the first bytes of a file into a short UTF-8 text and settles the encodings that go with
 * it. preview_head() runs the steps in order: it detects or picks the input encoding, decodes the
 * head, chooses the output's code page from the decoded characters, and lets marked() trim the
 * text and note what that page lacks. In letters mode it goes through preview_letters() instead,
 * which maps bytes through the letter table and makes no marks. exact_without_text() answers from
 * the choice alone, so a caller can tell whether the text has to be read.
 */
#include "engine/io/preview.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/io/file_convert.h"
#include "engine/letters/detect.h"
#include "engine/letters/utf8.h"
#include "engine/text/code_page_detect.h"
#include "engine/text/text_convert.h"
#include "engine/text/whole_text.h"

namespace varnok {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Does not check c, so callers pass only decoded characters or kReplacement. U+0105 takes the
// second branch: 0x105 >> 6 is 4, giving 0xC4, and the low six bits are 5, giving 0x85.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Calls f(c) for each character of UTF-8 text; ill-formed bytes give U+FFFD.
template <class F>
void for_each_char(std::string_view utf8, F f) {
  Utf8CharReader reader;
  for (const char ch : utf8) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (reader.reading()) {
      if (reader.take(b)) {
        if (!reader.reading()) {
          f(reader.code());
        }
        continue;
      }
      // b did not continue the character begun, which gives one U+FFFD; b itself is not lost but
      // falls through to be read as a new start. Bytes C4 41 give U+FFFD, then 'A'.
      f(kReplacement);
    }
    if (b < 0x80) {
      f(char32_t{b});
    } else if (!reader.start(b)) {
      f(kReplacement);
    }
  }
  // Text that ends inside a character gives one last U+FFFD.
  if (reader.reading()) {
    f(kReplacement);
  }
}

// Keeps at most kPreviewLines lines; when the text goes on, also leaves out
// the last line, which the end of the part read may have cut.
TextPreview cut_to_lines(std::string text, bool more) {
  TextPreview p;
  int lines = 0;
  std::size_t end = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && ++lines == kPreviewLines) {
      end = i + 1;
      break;
    }
  }
  // Exactly kPreviewLines lines with nothing after them leave end at the text's size, so they
  // count as cut only when `more` is set.
  if (end < text.size()) {
    p.cut = true;
  } else if (more) {
    p.cut = true;
    // With `more`, "ab\ncd" becomes "ab\n". A text without a newline is kept whole, since dropping
    // its only line would leave nothing to show.
    if (const auto last = text.rfind('\n'); last != std::string::npos) {
      end = last + 1;
    }
  }
  text.resize(end);
  p.utf8 = std::move(text);
  return p;
}

// The head in UTF-8 as a conversion reads it: in one charset, or run by run.
std::string decode_head(std::span<const std::uint8_t> head, Encoding from, DoubleEncoding repair,
                        const Mixture* mixture, bool more) {
  std::string decoded;
  if (mixture != nullptr) {
    SpanSource source(head);
    StringSink sink(decoded);
    // Its report counts what the output is not asked for yet.
    (void)convert_mixture_stream(source, sink, *mixture, Encoding::Utf8);
    return decoded;
  }
  // An encoding the converter does not support gives an empty text.
  if (TextConverter::supports(from)) {
    TextConverter converter(from, Encoding::Utf8, repair);
    // Room for two writes: what feed() gives for the head, and after it what finish() may add.
    std::vector<std::uint8_t> out(TextConverter::max_output(head.size()) +
                                  TextConverter::max_output(0));
    std::size_t n = converter.feed(head, out.data());
    // When the file goes on, what the converter still holds is left unwritten, as its remaining
    // bytes may lie past the head.
    if (!more) {
      n += converter.finish(out.data() + n);
    }
    decoded.assign(reinterpret_cast<const char*>(out.data()), n);
  }
  return decoded;
}

// Cuts before marking, so that each mark points into the text shown.
TextPreview marked(std::string decoded, Encoding to, bool more) {
  TextPreview p = cut_to_lines(std::move(decoded), more);
  std::int64_t at = 0;  // in UTF-16 code units
  for_each_char(p.utf8, [&](char32_t c) {
    if (!holds(to, c)) {
      p.marks.push_back(at);
    }
    // Characters from U+10000 up take a surrogate pair. With Cp775 as output, "a", U+1F600, U+0436
    // gives marks 1 and 3.
    at += c >= 0x10000 ? 2 : 1;
  });
  return p;
}

// False for Autodetect too, whose member list is empty.
bool has_choice(CharsetIndex entry) noexcept {
  return entry_members(entry).size() > 1;
}

}  // namespace

// The arrays are static because the returned span only points at them and must outlive the call.
std::span<const Encoding> entry_members(CharsetIndex c) noexcept {
  static constexpr std::array kAscii{Encoding::Ascii};
  static constexpr std::array kDos775{Encoding::Cp772, Encoding::Cp774, Encoding::Cp775};
  static constexpr std::array kDos770{Encoding::Cp770};
  static constexpr std::array kDos771{Encoding::Cp771, Encoding::Cp773};
  static constexpr std::array kWin1257{Encoding::Cp1257, Encoding::Iso8859_13};
  static constexpr std::array kLatin4{Encoding::Iso8859_4, Encoding::Iso8859_10};
  static constexpr std::array kUtf8Bom{Encoding::Utf8Bom};
  static constexpr std::array kUtf8{Encoding::Utf8};
  switch (c) {
    case CharsetIndex::Ascii:
      return kAscii;
    case CharsetIndex::Dos775:
      return kDos775;
    case CharsetIndex::Dos770:
      return kDos770;
    case CharsetIndex::Dos771:
      return kDos771;
    case CharsetIndex::Win1257:
      return kWin1257;
    case CharsetIndex::Latin4:
      return kLatin4;
    case CharsetIndex::Utf8Bom:
      return kUtf8Bom;
    case CharsetIndex::Utf8:
      return kUtf8;
    case CharsetIndex::Autodetect:
      break;
  }
  return {};
}

bool holds(Encoding e, char32_t c) noexcept {
  if (!is_single_byte(e)) {
    return true;
  }
  if (c < 0x80) {
    return true;
  }
  // A linear search, run only for characters from U+0080 up in single-byte encodings.
  for (const char32_t held : code_page_table(e)) {
    if (held == c) {
      return true;
    }
  }
  return false;
}

Encoding best_reading_member(CharsetIndex entry, std::span<const std::uint8_t> text) {
  const Encoding first = whole_text_encoding(entry);
  const auto members = entry_members(entry);
  if (members.size() < 2) {
    return first;
  }
  CodePageDetector detector;
  detector.feed(text);
  const CodePageChoice choice = detector.finish();
  // `readings` starts at Cp770, so the encoding's number is taken relative to it. An entry with
  // several members may therefore list only encodings that the detector has a reading for.
  const auto cost = [&choice](Encoding e) {
    return choice.readings[static_cast<std::size_t>(e) - static_cast<std::size_t>(Encoding::Cp770)]
        .cost;
  };
  // A few odd bytes are no reason to leave the member the entry has always
  // meant; a text that reads clearly better in another one is.
  constexpr std::int64_t kMargin = 16 * kCostUnitsPerBit;
  Encoding best = first;
  for (const Encoding e : members) {
    // Lower cost is better, and the margin is 16 bits. Against a best of 100 bits, a member at 90
    // loses (106 is not below 100) and one at 80 wins. The margin then applies to the new best, so
    // a later member at 70 does not replace the 80.
    if (cost(e) + kMargin < cost(best)) {
      best = e;
    }
  }
  return best;
}

Encoding best_holding_member(CharsetIndex entry, std::string_view utf8) {
  const auto members = entry_members(entry);
  Encoding best = whole_text_encoding(entry);
  if (members.size() < 2) {
    return best;
  }
  // Indexed by the encoding's own number, unlike the detector's readings above.
  std::array<std::int64_t, kEncodingCount> missing{};
  for_each_char(utf8, [&](char32_t c) {
    // holds() accepts ASCII for each encoding, so these characters cannot tell members apart.
    if (c < 0x80) {
      return;
    }
    for (const Encoding e : members) {
      missing[static_cast<std::size_t>(e)] += holds(e, c) ? 0 : 1;
    }
  });
  for (const Encoding e : members) {
    // Strictly fewer, so a tie keeps the default. Between two other members that tie, the one
    // listed first wins.
    if (missing[static_cast<std::size_t>(e)] < missing[static_cast<std::size_t>(best)]) {
      best = e;
    }
  }
  return best;
}

TextPreview preview_whole_text(std::span<const std::uint8_t> head, Encoding from, Encoding to,
                               DoubleEncoding repair, bool more) {
  return marked(decode_head(head, from, repair, nullptr, more), to, more);
}

// `from` must be a real charset: Autodetect has no row in the letter table, so preview_head()
// resolves it first.
TextPreview preview_letters(std::span<const std::uint8_t> head, CharsetIndex from, bool more) {
  std::string text;
  text.reserve(head.size());
  if (is_utf8(from)) {
    std::string_view bytes(reinterpret_cast<const char*>(head.data()), head.size());
    // A leading byte order mark is dropped for both UTF-8 entries, so that it does not show as a
    // character.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
      bytes.remove_prefix(3);
    }
    // The letter rules read UTF-8 as it stands; only its NUL bytes go.
    for_each_char(bytes, [&text](char32_t c) {
      if (c != 0) {
        append_utf8(text, c);
      }
    });
  } else {
    for (const std::uint8_t b : head) {
      if (b < 0x80) {
        // The byte's column in the charset's row picks the letter's two UTF-8 bytes. 0xD0 in
        // Dos775 is column 9, which gives C4 85. The Ascii row has no entry from 0x80 up, so there
        // each such byte becomes U+FFFD.
        text += static_cast<char>(b);
      } else if (const int column = column_of_byte(from, b); column >= 0) {
        text += static_cast<char>(table_entry(kUtf8LeadRow, column));
        text += static_cast<char>(table_entry(kUtf8TrailRow, column));
      } else {
        append_utf8(text, kReplacement);
      }
    }
  }
  return cut_to_lines(std::move(text), more);
}

std::optional<ExactEncodings> exact_without_text(const PreviewChoice& choice) noexcept {
  // Autodetect leaves nothing to choose here: `from` stays empty, and a from_member given with it
  // is ignored. Dos775 without a member needs the text, while Dos770 has one member and does not.
  const bool choose_from =
      choice.from != CharsetIndex::Autodetect && !choice.from_member && has_choice(choice.from);
  const bool choose_to = !choice.to_member && has_choice(choice.to);
  if (choose_from || choose_to) {
    return std::nullopt;
  }
  ExactEncodings exact;
  if (choice.from != CharsetIndex::Autodetect) {
    exact.from = choice.from_member.value_or(whole_text_encoding(choice.from));
  }
  exact.to = choice.to_member.value_or(whole_text_encoding(choice.to));
  return exact;
}

HeadPreview preview_head(std::span<const std::uint8_t> head, bool more,
                         const PreviewChoice& choice) {
  HeadPreview p;
  p.detected = choice.from == CharsetIndex::Autodetect;
  // An empty head counts as an empty file only when nothing follows it.
  if (head.empty() && !more) {
    p.kind = HeadKind::Empty;
    return p;
  }
  if (!choice.whole_text) {
    p.letters_from = p.detected ? detect(head).charset : choice.from;
    p.text = preview_letters(head, p.letters_from, more);
    return p;
  }
  if (p.detected) {
    p.detection = detect_text(head);
    // The suspicion is settled before mixed() is asked below, since that answer decides whether
    // the head is read run by run.
    if (p.detection.mixture_suspect) {
      settle_mixture(p.detection, scan_mixture(head), true);
    }
    // Returns before decoding, so `text` stays empty and `to` keeps its default.
    if (p.detection.utf32 || p.detection.binary) {
      p.kind = p.detection.utf32 ? HeadKind::Utf32 : HeadKind::Binary;
      return p;
    }
  } else {
    p.from = choice.from_member ? *choice.from_member : best_reading_member(choice.from, head);
  }
  // Points into p.detection, which must not change until decode_head() has run.
  const Mixture* mixture = p.detection.mixed() ? &p.detection.mixture : nullptr;
  // p.from is empty only when the input was detected. With a mixture, decode_head() ignores both
  // this and `repair`.
  const Encoding read_as = p.from.value_or(p.detection.charset);
  const DoubleEncoding repair = p.detected ? p.detection.double_encoding : DoubleEncoding{};
  // Read as UTF-8 first: the output's member is the one that holds the text best.
  std::string decoded = decode_head(head, read_as, repair, mixture, more);
  p.to = choice.to_member.value_or(whole_text_encoding(choice.to));
  if (!choice.to_member && has_choice(choice.to)) {
    // Judged on a trimmed copy, so only characters in the lines shown sway the choice; `decoded`
    // itself is still needed for marked().
    p.to = best_holding_member(choice.to, cut_to_lines(decoded, more).utf8);
  }
  p.text = marked(std::move(decoded), p.to, more);
  return p;
}

}  // namespace varnok
