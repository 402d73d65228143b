// An INI file as plain lines: sections in square brackets, "key=value" lines,
// and everything else (comments, blank lines, stray text) kept as it stands so
// that rewriting the file loses nothing of what other programs or the user
// put there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::settings {

class IniDocument {
 public:
  // Never fails: lines that are neither a section nor a key are kept verbatim.
  //   IniDocument::parse("[Varnok]\ninclude_subdirectories=1\n")
  [[nodiscard]] static IniDocument parse(std::string_view text);

  // The text to write back: every line as read, changed values in place, new
  // keys at the end of their section, new sections at the end of the file,
  // each line ended by the file's own line break.
  [[nodiscard]] std::string serialize() const;

  // The raw text after the first "=" of the key's first line in the first
  // matching section; section and key names match without regard to case.
  [[nodiscard]] std::optional<std::string_view> value(std::string_view section,
                                                      std::string_view key) const;

  // Replaces the value of the key's first line, or adds the key (and the
  // section) when missing. Line breaks in `value` become spaces: a value
  // spanning lines would turn its second line into a key of its own.
  void set_value(std::string_view section, std::string_view key, std::string_view value);

  // Typed reads. A missing key gives the default; so does an empty value, and,
  // for integers, anything but an optional sign and decimal digits that fit in
  // 32 bits. A boolean is true exactly when its value starts with "1".
  //   "7" -> 7, " -1 " -> -1, "7x" -> default;  "1" / "10" -> true, "true" -> false
  [[nodiscard]] std::int32_t read_integer(std::string_view section, std::string_view key,
                                          std::int32_t default_value) const;
  [[nodiscard]] bool read_bool(std::string_view section, std::string_view key,
                               bool default_value) const;
  // Verbatim: quotation marks stay part of the value; an empty value is "".
  [[nodiscard]] std::string read_string(std::string_view section, std::string_view key,
                                        std::string_view default_value) const;

  void write_integer(std::string_view section, std::string_view key, std::int32_t value);
  void write_bool(std::string_view section, std::string_view key, bool value);
  void write_string(std::string_view section, std::string_view key, std::string_view value);

 private:
  struct Line {
    std::string text;      // without its line break
    std::string section;   // section this line belongs to ("" before the first)
    std::size_t key_size;  // length of "key=" prefix for key lines, else 0
    bool is_header;
  };

  // Index of the key's first line, or lines_.size().
  [[nodiscard]] std::size_t find(std::string_view section, std::string_view key) const;

  std::vector<Line> lines_;
  std::string bom_;                // a UTF-8 byte order mark the file started with
  std::string line_break_ = "\n";  // the file's own line break style
};

// A value with its line breaks turned into spaces, as set_value stores it.
[[nodiscard]] std::string single_line(std::string_view value);

struct ReadResult {
  IniDocument document;
  std::string error;  // empty on success
};

// Larger files are refused rather than read into memory.
inline constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{16} << 20;

// Reads a whole INI file. A file that does not exist reads as an empty
// document and is no error; one that exists but cannot be read is.
[[nodiscard]] ReadResult read_ini_file(const std::filesystem::path& file);

// Replaces `file` by `document` through a temporary file in the same folder
// and a rename, so that a failed write leaves the old file whole. Returns the
// reason of a failure, or an empty text.
[[nodiscard]] std::string write_ini_file(const std::filesystem::path& file,
                                         const IniDocument& document);

}  // namespace varnok::settings
