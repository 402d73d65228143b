/*
 * Picks the path of the settings file, turns the document's text into typed values at start-up,
 * and at closing puts back the values that differ. A key that is missing counts as holding its
 * default, both when read and when compared, so a choice left at its default adds no line to the
 * file. save_settings joins the steps: it reads the file again, lets apply_changes edit that
 * document in memory, and writes it only when told that something changed.
 */
#include "settings/settings.h"

#include <system_error>

namespace varnok::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kDefaultInput = to_int(CharsetIndex::Autodetect);
constexpr std::int32_t kDefaultOutput = to_int(CharsetIndex::Utf8Bom);
constexpr std::int32_t kDefaultNaming = 0;

// Gives `fallback` for a number charset_from_int turns down and for one below `lowest`. The input
// list may hold Autodetect, while the output passes Ascii as its lowest, since a file cannot be
// written in a charset still to be detected.
CharsetIndex read_charset(const IniDocument& doc, std::string_view key, CharsetIndex fallback,
                          CharsetIndex lowest) {
  const auto stored = charset_from_int(doc.read_integer(kSection, key, to_int(fallback)));
  return stored && to_int(*stored) >= to_int(lowest) ? *stored : fallback;
}

}  // namespace

Location locate_settings_file(const fs::path& executable_dir, const fs::path& config_parent) {
  const fs::path beside = executable_dir / kFileName;
  std::error_code ec;
  // With the error_code overload a missing or unreachable file gives false instead of an
  // exception, and the search goes on to the per-user folder.
  if (fs::is_regular_file(beside, ec)) {
    return {beside, {}};
  }
  // The empty last part makes the folder's path end in a separator; appending kFileName below adds
  // no second one.
  fs::path folder = config_parent / "Dravinel" / "Varnok" / "";
  folder.make_preferred();
  // A relative folder would land wherever the program happened to start.
  if (!config_parent.is_absolute()) {
    return {beside, folder};
  }
  fs::create_directories(folder, ec);
  // create_directories also returns false when the folder is already there, so the error code and
  // a fresh look decide, not its result.
  if (ec || !fs::is_directory(folder, ec)) {
    return {beside, folder};
  }
  return {folder / kFileName, folder};
}

Settings read_settings(const IniDocument& doc, std::string_view home_dir) {
  const char separator = static_cast<char>(fs::path::preferred_separator);
  // Plain joining relies on home_dir ending in a separator: "/home/ona/" gives
  // "/home/ona/Documents/".
  const std::string default_directory = std::string(home_dir) + "Documents" + separator;
  Settings s;
  s.input_charset_select =
      read_charset(doc, "input_charset_select", CharsetIndex::Autodetect, CharsetIndex::Autodetect);
  s.output_charset_select =
      read_charset(doc, "output_charset_select", CharsetIndex::Utf8Bom, CharsetIndex::Ascii);
  s.autofilenaming_charset_select =
      doc.read_integer(kSection, "autofilenaming_charset_select", kDefaultNaming);
  s.open_file_after_conversion_select =
      doc.read_bool(kSection, "open_file_after_conversion_select", false);
  s.file_extensions = doc.read_string(kSection, "file_extensions", kDefaultFileExtensions);
  s.input_directory = doc.read_string(kSection, "input_directory", default_directory);
  s.output_directory = doc.read_string(kSection, "output_directory", default_directory);
  s.include_subdirectories = doc.read_bool(kSection, "include_subdirectories", false);
  s.eformfiller_enabled = doc.read_bool(kSection, "eFormFiller", false);
  s.whole_text_select = doc.read_bool(kSection, "whole_text_select", false);
  s.strict_select = doc.read_bool(kSection, "strict_select", false);
  s.language = doc.read_string(kSection, "language", "");
  return s;
}

bool apply_changes(IniDocument& doc, const ClosingValues& v,
                   std::string_view default_file_extensions) {
  bool changed = false;
  // Compares the value as read, not its text: a stored "7x" reads as the default, so closing with
  // the default leaves that line as it is.
  const auto integer = [&](std::string_view key, std::int32_t default_value, std::int32_t value) {
    if (doc.read_integer(kSection, key, default_value) != value) {
      doc.write_integer(kSection, key, value);
      changed = true;
    }
  };
  // The default false must match the one read_settings uses for these keys.
  const auto boolean = [&](std::string_view key, bool value) {
    if (doc.read_bool(kSection, key, false) != value) {
      doc.write_bool(kSection, key, value);
      changed = true;
    }
  };
  integer("input_charset_select", kDefaultInput, to_int(v.input_charset_select));
  integer("output_charset_select", kDefaultOutput, to_int(v.output_charset_select));
  integer("autofilenaming_charset_select", kDefaultNaming, v.autofilenaming_charset_select);
  boolean("open_file_after_conversion_select", v.open_file_after_conversion_select);
  // Compared as it will be stored, so a pasted line break does not count as a
  // change on every close.
  const std::string extensions = single_line(v.file_extensions);
  if (doc.read_string(kSection, "file_extensions", default_file_extensions) != extensions) {
    doc.write_string(kSection, "file_extensions", extensions);
    changed = true;
  }
  boolean("include_subdirectories", v.include_subdirectories);
  boolean("whole_text_select", v.whole_text_select);
  boolean("strict_select", v.strict_select);
  const std::string language = single_line(v.language);
  if (doc.read_string(kSection, "language", "") != language) {
    doc.write_string(kSection, "language", language);
    changed = true;
  }
  return changed;
}

std::string save_settings(const fs::path& file, const ClosingValues& values,
                          std::string_view default_file_extensions) {
  // A missing file comes back as an empty document without an error, so the first changed value
  // creates the file.
  auto [doc, error] = read_ini_file(file);
  if (!error.empty()) {
    return error;
  }
  if (!apply_changes(doc, values, default_file_extensions)) {
    return {};
  }
  return write_ini_file(file, doc);
}

}  // namespace varnok::settings
