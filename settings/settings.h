// Where the settings file lives and which of the user's choices it keeps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/letters/charsets.h"
#include "settings/ini_file.h"

namespace varnok::settings {

inline constexpr std::string_view kFileName = "Varnok.ini";
inline constexpr std::string_view kSection = "Varnok";
inline constexpr std::string_view kDefaultFileExtensions = "txt;xml;c;h";

struct Location {
  std::filesystem::path ini_filename;  // the settings file in use
  std::filesystem::path ini_filepath;  // the per-user folder, "" when the executable's file won
};

// A "Varnok.ini" beside the executable wins, which keeps a copied program
// self-contained. Otherwise the file lives in <config_parent>/Dravinel/Varnok/,
// which is created here; when it cannot be, the name beside the executable is
// used although no such file exists.
//   config_parent: the per-user local application-data folder
//   (~/.config or $XDG_CONFIG_HOME on Linux, AppData\Local on Windows).
[[nodiscard]] Location locate_settings_file(const std::filesystem::path& executable_dir,
                                            const std::filesystem::path& config_parent);

// The keys as start-up reads them: the nine of the letters-only window, the
// two of whole-text conversion and the window's language, which are written
// only once changed.
struct Settings {
  CharsetIndex input_charset_select = CharsetIndex::Autodetect;
  CharsetIndex output_charset_select = CharsetIndex::Utf8Bom;
  std::int32_t autofilenaming_charset_select = 0;  // an entry of the auto-naming list
  bool open_file_after_conversion_select = false;
  std::string file_extensions{kDefaultFileExtensions};
  std::string input_directory;
  std::string output_directory;
  bool include_subdirectories = false;
  bool eformfiller_enabled = false;
  bool whole_text_select = false;  // convert all characters by the full code pages
  bool strict_select = false;      // whole text: refuse a conversion that loses characters
  std::string language;            // "lt", "en"...; empty follows the system's locale
};

// Reads the keys of section "Varnok" with their defaults. A charset value out
// of its range falls back to its default, so every conversion gets a valid
// charset. The directories default to <home_dir>Documents/ (home_dir ends in
// a path separator).
[[nodiscard]] Settings read_settings(const IniDocument& document, std::string_view home_dir);

// What closing writes back, in this order.
struct ClosingValues {
  CharsetIndex input_charset_select = CharsetIndex::Autodetect;
  CharsetIndex output_charset_select = CharsetIndex::Utf8Bom;
  std::int32_t autofilenaming_charset_select = 0;
  bool open_file_after_conversion_select = false;
  std::string file_extensions{kDefaultFileExtensions};
  bool include_subdirectories = false;
  bool whole_text_select = false;
  bool strict_select = false;
  std::string language;

  bool operator==(const ClosingValues&) const = default;
};

// Writes each value that differs from what the document holds now (or from
// the key's default when the key is missing). Returns whether any changed.
bool apply_changes(IniDocument& document, const ClosingValues& values,
                   std::string_view default_file_extensions);

// Reads `file` afresh, applies the changes and, only when something changed,
// rewrites it. A file that cannot be read is left alone. Returns the reason of
// a failure, or an empty text.
[[nodiscard]] std::string save_settings(const std::filesystem::path& file,
                                        const ClosingValues& values,
                                        std::string_view default_file_extensions);

}  // namespace varnok::settings
