#include "cli/common.h"

#include <csignal>
#include <system_error>

#include "cli/detect_command.h"
#include "engine/text/encodings.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace varnok::cli {

CharsetValidator::CharsetValidator(bool allow_auto) {
  name_ = "CHARSET";
  func_ = [allow_auto](const std::string& value) -> std::string {
    const auto c = charset_from_name(value);
    const bool known = c || encoding_from_name(value);
    if (!known || (c == CharsetIndex::Autodetect && !allow_auto)) {
      return "unknown charset \"" + value + "\" (see 'varnok-cli charsets')";
    }
    return {};
  };
}

CLI::Option* add_mode_flags(CLI::App& command, bool& letters_only, bool* strict, bool* no_repair,
                            bool* no_mixtures) {
  auto* letters = command.add_flag(
      "--letters-only", letters_only,
      "Convert only the eighteen Lithuanian letters, by the rules of the window's default mode; "
      "other bytes are kept or dropped as those rules say");
  if (strict) {
    command
        .add_flag("--strict", *strict,
                  "Refuse a conversion that would replace a character the output charset cannot "
                  "hold, or a byte that is not text in the input charset; the output is then "
                  "not written. Into ascii the eighteen Lithuanian letters lose their "
                  "diacritics, as that charset holds them: strict allows this, and refuses "
                  "any other letter without its diacritics")
        ->excludes(letters);
  }
  if (no_repair) {
    command
        .add_flag("--no-repair", *no_repair,
                  "Keep double-encoded UTF-8 (\"\xC3\x85\xC2\xA1iandien\" for "
                  "\"\xC5\xA1iandien\") as it is instead of repairing it")
        ->excludes(letters);
  }
  if (no_mixtures) {
    command
        .add_flag("--no-mixtures", *no_mixtures,
                  "Refuse a file whose lines are in two charsets (read run by run otherwise, "
                  "when the charset is detected)")
        ->excludes(letters);
  }
  return letters;
}

bool check_letters_only_name(const std::string& name, std::ostream& err) {
  if (charset_from_name(name)) {
    return true;
  }
  err << "varnok-cli: unknown charset \"" << name
      << "\" for --letters-only (see 'varnok-cli charsets --letters-only')\n";
  return false;
}

NonEmptyValidator::NonEmptyValidator() {
  name_ = "NONEMPTY";
  func_ = [](const std::string& value) -> std::string {
    return value.empty() ? "must not be empty" : "";
  };
}

std::string quoted(const std::string& name) {
  return "\"" + name + "\"";
}

std::filesystem::path file_path(const std::string& name) {
#ifdef _WIN32
  std::filesystem::path path;
  try {
    path = std::filesystem::path(std::u8string(name.begin(), name.end()));
  } catch (const std::system_error&) {
    return name;  // not UTF-8; the system will say it cannot find it
  }
  const std::wstring& wide = path.native();
  if (wide.empty() || wide.starts_with(LR"(\\?\)") || wide.starts_with(LR"(\\.\)")) {
    return path;
  }
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) {
    return path;
  }
  full.resize(length);
  if (full.starts_with(LR"(\\.\)")) {
    return full;  // a device such as NUL
  }
  if (full.starts_with(LR"(\\)")) {
    return LR"(\\?\UNC\)" + full.substr(2);  // \\server\share\...
  }
  return LR"(\\?\)" + full;
#else
  return name;
#endif
}

std::string display_name(const std::filesystem::path& path) {
#ifdef _WIN32
  try {
    std::u8string name = path.u8string();
    // Extended-length paths are ours; the user typed the plain form.
    if (name.starts_with(u8R"(\\?\UNC\)")) {
      name.replace(0, 8, u8R"(\\)");
    } else if (name.starts_with(u8R"(\\?\)")) {
      name.erase(0, 4);
    }
    return std::string(name.begin(), name.end());
  } catch (const std::system_error&) {
    return "?";  // not valid UTF-16; nothing better to show
  }
#else
  return path.native();
#endif
}

std::string reason_text(const std::error_code& ec) {
#ifdef _WIN32
  if (ec.category() == std::system_category()) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(ec.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    if (n > 0 && buffer) {
      std::wstring text(buffer, n);
      LocalFree(buffer);
      while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' ||
                               text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
      }
      const int size = static_cast<int>(text.size());
      const int length =
          WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
      std::string utf8(static_cast<std::size_t>(length), '\0');
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
      return utf8;
    }
  }
#endif
  return ec.message();
}

int stopped_status(const StopRequest& stop) noexcept {
  return 128 + stop.signal.load();
}

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(signal);
  }
}

int report_stopped(std::ostream& err, const StopRequest& stop, const std::string& where) {
  err << "varnok-cli: Stopped by " << signal_name(stop.signal.load()) << where << '\n';
  return stopped_status(stop);
}

std::string stopped_conversion_text(const std::string& input, const std::string& output) {
  if (output == kStandardStream) {
    return " while converting " + quoted(input) + " to standard output";
  }
  return " while converting " + quoted(input) + "; " + quoted(output) +
         " was not written (a file there before keeps its content)";
}

void print_charset_entry(std::ostream& out, std::string_view name,
                         std::span<const std::string_view> aliases, std::string_view label) {
  out << name;
  if (!aliases.empty()) {
    out << " (";
    for (std::size_t i = 0; i < aliases.size(); ++i) {
      out << (i ? ", " : "") << aliases[i];
    }
    out << ')';
  }
  out << "\n    " << label << '\n';
}

void print_failure(std::ostream& err, const FileConversion& r, const std::string& input,
                   const std::string& output) {
  err << "varnok-cli: ";
  switch (r.error) {
    case FileError::InputMissing:
      err << "Unable to open input file " << quoted(input);
      break;
    case FileError::InputUnreadable:
      err << (input == "-" ? "Unable to read standard input"
                           : "Unable to read input file " + quoted(input));
      break;
    case FileError::OutputUnwritable:
      err << (output == "-" ? "Unable to write standard output"
                            : "Unable to write output file " + quoted(output));
      break;
    case FileError::Refused:
      err << "Not converted (--strict): " << quoted(output) << " was not written\n";
      return;
    case FileError::NotText:
      err << quoted(input) << ' ' << not_text_reason(r.text_detection) << ": not converted\n";
      return;
    case FileError::Unsupported:
      err << "Conversion from " << encoding_name(r.input_encoding) << " to "
          << encoding_name(r.output_encoding) << " is not supported yet\n";
      return;
    case FileError::Stopped:
      err << "Stopped: " << quoted(output) << " was not written\n";
      return;
    case FileError::None:
      return;
  }
  err << ": " << reason_text(r.reason) << '\n';
}

}  // namespace varnok::cli
