// Converting one file into another: detection when asked, the copy when the
// detected charset is already the output charset, and the transcoding, all
// in bounded memory whatever the file's size.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/io/file_io.h"
#include "engine/letters/charsets.h"
#include "engine/letters/detect.h"
#include "engine/text/encodings.h"
#include "engine/text/text_detect.h"
#include "engine/text/whole_text.h"

namespace varnok {

enum class FileError : std::uint8_t {
  None,
  InputMissing,      // no file of that name
  InputUnreadable,   // exists but cannot be read (a folder, no permission, I/O error)
  OutputUnwritable,  // cannot be created or written; an existing file is left as it was
  Refused,           // strict whole text would have lost or replaced characters; nothing written
  Unsupported,       // an encoding whole text does not convert
  NotText,           // whole text detected binary data, UTF-32 or no charset: nothing written
  Stopped,           // the stop flag was set: the output was left as it was
};

// Why an input could not be opened: InputMissing, or InputUnreadable (a
// link whose file is gone among them, with broken_link_error()).
struct OpenFailure {
  FileError error = FileError::None;
  std::error_code reason;
};

// Opens `input` for reading, as the conversions do (see InputFile::open).
[[nodiscard]] std::optional<OpenFailure> open_input(const std::filesystem::path& input,
                                                    InputFile& in, bool let_others_write = false);

enum class ConversionMode : std::uint8_t {
  LettersOnly,  // the eighteen Lithuanian letters, by the letter rules (transcode.h)
  WholeText,    // every character (whole_text.h)
};

struct ConversionOptions {
  ConversionMode mode = ConversionMode::LettersOnly;
  // Whole text: refuse a conversion that would write a close form, "?" or
  // U+FFFD, leaving the output as it was.
  bool strict = false;
  // Whole text: undo the layers of double-encoded UTF-8 that the detection
  // finds (--no-repair turns it off).
  bool repair = true;
  // Whole text, autodetected: a text in two charsets is read run by run
  // (issue 26); false refuses it, for one charset per file.
  bool mixtures = true;
  // Once set, the conversion ends at its next chunk with FileError::Stopped,
  // its output left as it was (InputFile::stop_when).
  const std::atomic<bool>* stop = nullptr;
};

struct FileConversion {
  CharsetIndex input_charset = CharsetIndex::Autodetect;  // after a detection, the detected one
  CharsetIndex output_charset = CharsetIndex::Utf8;
  bool detected = false;
  bool copied = false;  // detected charset equals the output charset: copied byte for byte
  std::int64_t replaced_letters = 0;
  // Letters only: characters other than the eighteen letters that the
  // conversion changed (a dash made "-", a byte that reads as another
  // character in the output charset) or dropped (NUL, what UTF-8 or the
  // output charset cannot take). Whole text keeps them.
  std::int64_t other_characters = 0;
  Detection detection;  // meaningful when detected
  ConversionMode mode = ConversionMode::LettersOnly;
  // Whole text: the exact encodings, and what could not be kept (also when
  // strict refused).
  Encoding input_encoding = Encoding::Ascii;
  Encoding output_encoding = Encoding::Utf8;
  WholeTextReport whole_text;
  TextDetection text_detection;  // whole text, when detected
  bool repaired = false;         // double-encoded text was undone
  FileError error = FileError::None;
  std::error_code reason;  // the system's reason for the error

  [[nodiscard]] bool ok() const noexcept { return error == FileError::None; }
};

// Converts `input` into `output`. `from` may be Autodetect; `to` is 0..7.
// The output appears whole or not at all; an output name equal to the input
// name is safe. In whole text an entry that stands for several code pages
// means its first-named modern member (whole_text_encoding()).
//   auto r = convert_file("in.txt", "out.txt", CharsetIndex::Autodetect, CharsetIndex::Utf8);
[[nodiscard]] FileConversion convert_file(const std::filesystem::path& input,
                                          const std::filesystem::path& output, CharsetIndex from,
                                          CharsetIndex to, ConversionOptions options = {});

// Whole text between exact encodings; no `from` means detect it
// (text_detect.h): binary data, UTF-32 and text of no charset are then
// refused (NotText), and double-encoded UTF-8 is repaired when `repair`.
//   auto r = convert_file_whole_text("in.txt", "out.txt", Encoding::Cp772, Encoding::Utf8, false);
[[nodiscard]] FileConversion convert_file_whole_text(const std::filesystem::path& input,
                                                     const std::filesystem::path& output,
                                                     std::optional<Encoding> from, Encoding to,
                                                     bool strict, bool repair = true,
                                                     const std::atomic<bool>* stop = nullptr,
                                                     bool mixtures = true);

// What convert_file_whole_text would do with `input`, found without writing
// anything: the detection (no `from`), and a trial conversion for what
// would be lost. A conversion that would copy is not tried.
//   auto r = plan_file_whole_text("in.txt", std::nullopt, Encoding::Cp775, false);
[[nodiscard]] FileConversion plan_file_whole_text(const std::filesystem::path& input,
                                                  std::optional<Encoding> from, Encoding to,
                                                  bool strict, bool repair = true,
                                                  bool mixtures = true);

// Whether whole text detected as `detection`, with `layers` of double
// encoding undone, is copied byte for byte into `to`, being `to` already.
// UTF-16 is written with a byte order mark, so without one it is converted;
// strict converts it too, to find unpaired surrogates.
[[nodiscard]] bool copies_unchanged(const TextDetection& detection, Encoding to,
                                    const DoubleEncoding& layers, bool strict) noexcept;

// Letters only: what convert_file would do with `input`, found without
// writing anything: the detection (`from` Autodetect), whether it copies, and
// the replaced letters and other characters changed or dropped.
//   auto r = plan_file_letters_only("a.txt", CharsetIndex::Autodetect, CharsetIndex::Utf8);
[[nodiscard]] FileConversion plan_file_letters_only(const std::filesystem::path& input,
                                                    CharsetIndex from, CharsetIndex to);

struct StreamConversion {
  std::int64_t replaced_letters = 0;
  std::int64_t other_characters = 0;  // as in FileConversion
  std::error_code read_error;
  std::error_code write_error;
};

// Converts everything `source` yields into `sink`, chunk by chunk.
[[nodiscard]] StreamConversion convert_stream(ByteSource& source, ByteSink& sink, CharsetIndex from,
                                              CharsetIndex to);

struct WholeTextStreamConversion {
  WholeTextReport report;
  std::error_code read_error;
  std::error_code write_error;
};

// Converts everything `source` yields into `sink` as whole text, undoing
// the layers of `repair` in a UTF-8 input.
[[nodiscard]] WholeTextStreamConversion convert_stream_whole_text(ByteSource& source,
                                                                  ByteSink& sink, Encoding from,
                                                                  Encoding to,
                                                                  DoubleEncoding repair = {});

// Looks at a detection's suspect text line by line (settle_mixture()):
// reads `source` from where it stands, which the caller rewinds first, as
// far as the look needs (a long text in one charset, not to its end).
//   if (d.mixture_suspect) { in.rewind(); settle_mixture_of(in, d, true, error); }
void settle_mixture_of(ByteSource& source, TextDetection& detection, bool allow,
                       std::error_code& read_error);

// Converts a text found in two charsets, each run from its own charset (a
// double-encoded run repaired), into one output in `to`. Places in the
// report count lines of the whole text.
[[nodiscard]] WholeTextStreamConversion convert_mixture_stream(ByteSource& source, ByteSink& sink,
                                                               const Mixture& mixture, Encoding to);

// The whole-text detection of everything `source` yields, stopping early once
// a byte order mark has decided.
[[nodiscard]] TextDetection detect_text_stream(ByteSource& source, std::error_code& read_error);

// The same for a file read from its start, with less work on a UTF-8 text:
// its pairs are counted only until it is plainly UTF-8, and the file is
// read again should it prove not to be UTF-8 after all.
[[nodiscard]] TextDetection detect_text_file(InputFile& file, std::error_code& read_error);

// Detects the charset of everything `source` yields, stopping early once a
// byte order mark has decided.
[[nodiscard]] Detection detect_stream(ByteSource& source, std::error_code& read_error);

// The letter count a person is shown: the route into UTF-8 from a charset
// other than Windows-1257 counts each letter twice, so it is halved.
//   shown_letter_count(CharsetIndex::Dos775, CharsetIndex::Utf8, 20) == 10
[[nodiscard]] constexpr std::int64_t shown_letter_count(CharsetIndex from, CharsetIndex to,
                                                        std::int64_t replaced) noexcept {
  return is_utf8(to) && from != CharsetIndex::Win1257 ? replaced / 2 : replaced;
}

namespace detail {

// For tests: the whole-text conversion of a file in chunks of `chunk` bytes
// (0: as usual), any file of more than one chunk taken as a large one is,
// and the bytes it and its dry run read, rewinds included, added to
// `bytes_read`.
struct WholeTextRouteForTests {
  std::size_t chunk = 0;
  std::uint64_t bytes_read = 0;
};

// Until set again; nullptr for none. Not for conversions running meanwhile.
void set_whole_text_route_for_tests(WholeTextRouteForTests* route) noexcept;

}  // namespace detail

}  // namespace varnok
