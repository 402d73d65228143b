// Varnok's engine for other programs: charset detection and whole-text
// conversion of text holding Lithuanian letters, between ASCII, the DOS code
// pages 770-775, Windows-1257, ISO-8859-13/4/10, UTF-8 and UTF-16.
//
// Charsets are named as varnok-cli names them ("cp771", "iso-8859-13",
// "utf-8"); iconv's spellings ("IBM771", "UTF8") are accepted too, without
// regard to letter case. Bytes travel in std::string / std::string_view.
// Nothing here throws except std::bad_alloc.
//
// The API is kept stable: new members and functions may come, nothing is
// taken away or changes its meaning within one SONAME.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(VARNOK_API_BUILDING)
#if defined(_WIN32)
#define VARNOK_API __declspec(dllexport)
#else
#define VARNOK_API __attribute__((visibility("default")))
#endif
#elif defined(_WIN32) && !defined(VARNOK_API_STATIC)
#define VARNOK_API __declspec(dllimport)
#else
#define VARNOK_API
#endif

namespace varnok::api {

// The library's version, "1.0.0".
[[nodiscard]] VARNOK_API std::string_view version() noexcept;

// The canonical name of a charset the conversions know, or nothing.
//   canonical_charset("IBM775") == "cp775"
[[nodiscard]] VARNOK_API std::optional<std::string> canonical_charset(std::string_view name);

// Every charset the conversions know, by canonical name, "ascii" first.
[[nodiscard]] VARNOK_API std::vector<std::string> charsets();

// Marks a byte a code page leaves undefined in code_page_table().
inline constexpr char32_t kUndefinedByte = 0xFFFFFFFF;

// The character of each byte of a single-byte charset (ascii, a code page),
// kUndefinedByte where it defines none; nothing for other charsets.
//   (*code_page_table("cp775"))[0xB5] == U'\u0104'
[[nodiscard]] VARNOK_API std::optional<std::array<char32_t, 256>> code_page_table(
    std::string_view charset);

// How sure a detection is, from the margin over the next best charset.
enum class Confidence : std::uint8_t { Sure, Likely, Guess };

// "sure", "likely", "guess".
[[nodiscard]] VARNOK_API std::string_view confidence_name(Confidence c) noexcept;

struct Detection {
  // The charset to read the text in; empty when the bytes are no text
  // (binary, UTF-32) or read as no charset.
  std::string charset;
  // The answer in a few words, as `varnok-cli detect` prints it: "cp1257",
  // "binary", "unknown", "utf-8, double-encoded via cp1257".
  std::string label;
  Confidence confidence = Confidence::Sure;
  // The best other charset when a choice was made between several; empty
  // otherwise.
  std::string runner_up;
  bool binary = false;
  bool utf32 = false;    // a UTF-32 byte order mark: not converted
  bool unknown = false;  // reads as no charset: a conversion needs `from`
  // UTF-8 that was misread and saved again: how many times (0-2), and the
  // pages it was misread as, the last first ("cp1257", "cp1252",
  // "iso-8859-1").
  int double_encoded = 0;
  std::vector<std::string> double_encoded_via;
  // The facts the answer rests on, one line each, as `detect --explain`
  // prints them ("decided by: ...", "runner-up: ...").
  std::vector<std::string> explanation;
  std::uint64_t bytes = 0;
  std::uint64_t non_ascii_bytes = 0;

  // Text whose lines are in two charsets (a Windows-1257 file with lines
  // pasted in as UTF-8): read run by run. `charset` is then empty and
  // `label` names both ("cp1257+utf-8"); convert() reads each run in its own
  // charset. Only detect() and convert(), which see the whole text, tell
  // this; a Detector reports the charset of most of the text.
  struct Run {
    std::string charset;           // "utf-8 double-encoded via cp1257" for a run to repair
    std::uint64_t first_line = 0;  // from 1, inclusive
    std::uint64_t last_line = 0;
  };
  bool mixed = false;
  std::vector<Run> runs;
  // What a conversion reports of it, as varnok-cli says it: "Read in two
  // charsets: cp1257 (lines 1, 3), utf-8 (line 2)"; empty unless mixed.
  std::string mixture_message;

  // A charset was found that the text can be converted from.
  [[nodiscard]] bool is_text() const noexcept { return !charset.empty() || mixed; }
};

// Detects the charset of a whole text.
//   detect(bytes).charset == "cp775"
[[nodiscard]] VARNOK_API Detection detect(std::string_view bytes);

// Streaming detection: feed the text in chunks of any size, then finish().
// The answer is the same however the text is split; memory stays bounded.
//   Detector d; d.feed(chunk); ... Detection r = d.finish();
class VARNOK_API Detector {
 public:
  Detector();
  Detector(Detector&&) noexcept;
  Detector& operator=(Detector&&) noexcept;
  ~Detector();

  void feed(std::string_view chunk);
  // True once a byte order mark has decided: more input changes nothing.
  [[nodiscard]] bool decided() const noexcept;
  [[nodiscard]] Detection finish() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A line and a column, both from 1 (a column counts characters); line 0
// means none.
struct Place {
  std::int64_t line = 0;
  std::int64_t column = 0;
};

enum class Status : std::uint8_t {
  Ok,
  UnknownCharset,    // a name that is no charset, or "auto" where it cannot be
  NotText,           // detection found binary data, UTF-32 or no charset
  Refused,           // strict: a character would be lost or replaced; nothing written
  InputMissing,      // files: no input of that name
  InputUnreadable,   // files: the input cannot be read
  OutputUnwritable,  // files: the output cannot be written; an existing one is kept
};

// What a conversion did, or why it did not.
struct Report {
  Status status = Status::Ok;
  // Why it failed, in a sentence; empty on success.
  std::string message;
  std::error_code reason;  // the system's reason for a file error
  std::string from;        // the input charset, detected or given
  std::string to;
  bool detected = false;
  Detection detection;    // when detected
  bool copied = false;    // a file already in `to`: copied byte for byte
  bool repaired = false;  // double-encoded UTF-8 was undone
  // Lithuanian letters whose bytes changed.
  std::int64_t replaced_letters = 0;
  // Characters `to` cannot hold, written as a close form ("-" for a dash,
  // the base letter) or "?".
  std::int64_t unrepresentable = 0;
  Place first_unrepresentable;
  // Bytes that are no character of `from`, written as U+FFFD or "?".
  std::int64_t invalid = 0;
  Place first_invalid;
  // Letters only: characters other than the letters that were changed (a
  // dash made "-") or dropped; whole text keeps them.
  std::int64_t other_characters = 0;

  [[nodiscard]] bool ok() const noexcept { return status == Status::Ok; }
  [[nodiscard]] bool lossless() const noexcept { return unrepresentable == 0 && invalid == 0; }
};

struct Options {
  std::string from = "auto";  // "auto": detect it
  std::string to = "utf-8";
  // Refuse a conversion that would write a close form, "?" or U+FFFD.
  bool strict = false;
  // Undo double-encoded UTF-8 that detection finds.
  bool repair = true;
  // Read a text whose lines are in two charsets run by run; false refuses
  // it (NotText), for those who want one charset per text.
  bool mixtures = true;
  // The letter rules instead of whole text: only the eighteen Lithuanian
  // letters change, between the eight charsets of varnok's lists ("ascii",
  // "cp775", "cp770", "cp771", "cp1257", "iso-8859-4", "utf-8-bom",
  // "utf-8", or their aliases), as the window's default mode converts.
  // `strict`, `repair` and `mixtures` do not apply.
  bool letters_only = false;
};

// Converts a whole buffer; `output` is replaced, and left empty unless ok().
//   std::string out;
//   convert("\xe0\xd8uolas\n", out, {.from = "cp1257"}).ok() && out == "\u0105\u0172uolas\n"
[[nodiscard]] VARNOK_API Report convert(std::string_view input, std::string& output,
                                        const Options& options = {});

// Converts the file `input` into `output` in bounded memory, as varnok-cli
// does: the output appears whole or not at all (written beside it and
// renamed over it), an existing output is kept on any failure, and an
// output name equal to the input name is safe.
//   convert_file("old.txt", "new.txt", {.to = "utf-8"}).ok()
[[nodiscard]] VARNOK_API Report convert_file(const std::filesystem::path& input,
                                             const std::filesystem::path& output,
                                             const Options& options = {});

// Streaming conversion between named charsets ("auto" is refused: detect a
// prefix first): feed chunks of any size, then finish(). The output and the
// report are the same however the input is split. `strict` does not apply:
// a stream cannot take back what it wrote, so check report().lossless().
//   Converter c("cp775", "utf-8");
//   std::string out; c.feed(chunk, out); ... c.finish(out);
class VARNOK_API Converter {
 public:
  // Check ok() afterwards: a name may be no charset.
  Converter(std::string_view from, std::string_view to);
  Converter(Converter&&) noexcept;
  Converter& operator=(Converter&&) noexcept;
  ~Converter();

  [[nodiscard]] bool ok() const noexcept;

  // Appends the converted bytes of `chunk` to `out`.
  void feed(std::string_view chunk, std::string& out);
  // Appends what is still held back; the converter is then spent.
  void finish(std::string& out);

  // Counts so far; final after finish().
  [[nodiscard]] Report report() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// How much of a file preview() reads.
inline constexpr std::size_t kPreviewBytes = std::size_t{64} << 10;

struct PreviewOptions {
  // Entries of varnok's lists, as Options::letters_only names them ("auto"
  // for `from`): in whole text an entry such as "cp775" stands for several
  // code pages (cp772, cp774, cp775) and the one that suits the text is
  // used, unless `from_code_page` / `to_code_page` names one.
  std::string from = "auto";
  std::string to = "utf-8";
  std::string from_code_page;
  std::string to_code_page;
  bool letters_only = false;
};

// The first part of a file as a conversion would read it, for a person to
// look at; the window shows the same.
struct Preview {
  Status status = Status::Ok;  // UnknownCharset for a name that is no entry
  std::string text;            // UTF-8, whole lines, at most 200 of them
  // Where the characters the output cannot hold stand, in UTF-16 code units
  // from the start of `text` (as text widgets and JavaScript count).
  std::vector<std::int64_t> marks;
  bool cut = false;    // the file goes on past what is shown
  bool empty = false;  // no bytes at all
  // No text to show: binary data or UTF-32 (see `detection`).
  bool not_text = false;
  bool detected = false;  // `from` was "auto"
  // Whole text, detected: what the first part reads as (a mixture too).
  Detection detection;
  // The charset the text is read as ("cp772"; letters only: the entry,
  // "cp775"); empty when whole text detected it (see `detection`).
  std::string from;
  std::string to;  // the exact output charset ("cp772")
};

// Previews `head`, a file's first kPreviewBytes or fewer; `more` says the
// file goes on.
//   preview("\xD0\xB4\n", false, {.to = "cp775"}).to == "cp772"
[[nodiscard]] VARNOK_API Preview preview(std::string_view head, bool more,
                                         const PreviewOptions& options = {});

}  // namespace varnok::api
