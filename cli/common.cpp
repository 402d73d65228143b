/*
 * Turns the user's words into charsets and paths, and results into messages and exit statuses, for
 * the subcommands. quoted() shows names through needs_escapes() and escaped(), which share one
 * UTF-8 check, so a line break in a name does not split a message. On Windows file_path() adds the
 * extended-length prefix and display_name() takes it off, so the two have to agree on its forms.
 * Elsewhere, reads wait in short poll() rounds; a stop noticed there leaves as operation_canceled,
 * which stopped_by() recognises.
 */
#include "cli/common.h"

#include <cerrno>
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
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace varnok::cli {

// CLI11 takes an empty string from func_ as acceptance and any other as the error message; name_
// is what the help shows for the value.
CharsetValidator::CharsetValidator(bool allow_auto) {
  name_ = "CHARSET";
  func_ = [allow_auto](const std::string& value) -> std::string {
    const auto c = charset_from_name(value);
    const bool known = c || encoding_from_name(value);
    // A name that only encoding_from_name() knows leaves c empty, which never equals Autodetect,
    // so it passes for input and output alike.
    if (!known || (c == CharsetIndex::Autodetect && !allow_auto)) {
      return "unknown charset \"" + value + "\" (see 'varnok-cli charsets')";
    }
    return {};
  };
}

// A null pointer leaves its flag out. The flags added besides --letters-only exclude it, so giving
// one of them together with it is a parse error.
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
    // The example shows bytes C5 A1 taken for two characters and encoded again: C5 became C3 85
    // and A1 became C2 A1. Each escape run ends at the "i", which is not a hex digit.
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

// "auto" passes here as well; for the output charset the parser's validator has turned it down
// before.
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

namespace {

// The length of the well-formed UTF-8 sequence at name[i], 0 for none.
std::size_t utf8_length_at(std::string_view name, std::size_t i) {
  // Goes through unsigned char because plain char may be signed, and bytes from 0x80 up would then
  // compare as negative numbers.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(name[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  // C0 and C1 are not accepted as first bytes, since they could only start overlong forms of
  // ASCII. For C5 A1 the length is 2 and A1 lies within 80 to BF.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    low = c == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    high = c == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    // After F0 a second byte below 90 would encode something under U+10000, which has a shorter
    // form.
    low = c == 0xF0 ? 0x90 : 0x80;
    high = c == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
  } else {
    // 80 to C1 and F5 to FF cannot start a sequence.
    return 0;
  }
  // The length is tested first, so a sequence cut off at the end of the name is refused before
  // anything past the end is read.
  if (i + length > name.size() || byte(i + 1) < low || byte(i + 1) > high) {
    return 0;
  }
  // Only the second byte has special ranges; the later ones just need the top bits 10.
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      return 0;
    }
  }
  return length;
}

// Meant for the first byte of a sequence: in a longer one that is C2 or above and never matches.
bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

}  // namespace

// Quotes and backslashes do not count, so quoted() shows a plain Windows path with single
// backslashes. Once something else needs escaping, escaped() doubles them too.
bool needs_escapes(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = utf8_length_at(name, i);
    if (n == 0 || is_control(static_cast<unsigned char>(name[i]))) {
      return true;
    }
    // n is at least 1 here, so the loop always moves on.
    i += n;
  }
  return false;
}

std::string escaped(std::string_view name) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    const std::size_t n = utf8_length_at(name, i);
    // Tested before the general control characters, which would show a line break as \x0a instead
    // of \n.
    if (c == '\n' || c == '\t' || c == '\r') {
      text += {'\\', c == '\n' ? 'n' : c == '\t' ? 't' : 'r'};
    } else if (c == '"' || c == '\\') {
      text += {'\\', c};
    } else if (n == 0 || is_control(static_cast<unsigned char>(c))) {
      const auto b = static_cast<unsigned char>(c);
      // Always two digits: 0x1B gives 1 and 11, so \x1b.
      text += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    } else {
      // A whole sequence is copied at once, and `continue` skips the single step below.
      text.append(name.substr(i, n));
      i += n;
      continue;
    }
    // The escaping branches use up one byte each, so after a broken sequence the scan resumes at
    // the very next byte: C5 followed by "b" gives \xc5 and then a plain b.
    ++i;
  }
  return text;
}

std::string quoted(const std::string& name) {
  return "\"" + (needs_escapes(name) ? escaped(name) : name) + "\"";
}

std::filesystem::path file_path(const std::string& name) {
#ifdef _WIN32
  std::filesystem::path path;
  try {
    // Copying into a u8string makes the path constructor read the bytes as UTF-8; a plain string
    // would be read in the ANSI code page.
    path = std::filesystem::path(std::u8string(name.begin(), name.end()));
  } catch (const std::system_error&) {
    return name;  // not UTF-8; the system will say it cannot find it
  }
  const std::wstring& wide = path.native();
  // An empty name and names already in an extended-length or device form are left alone; a second
  // prefix would spoil them.
  if (wide.empty() || wide.starts_with(LR"(\\?\)") || wide.starts_with(LR"(\\.\)")) {
    return path;
  }
  // The system does not resolve relative names, dots or forward slashes behind the extended-length
  // prefix, so the full path is worked out first. This call returns the size with the terminator,
  // the next one the length without it: C:\a gives 5, then 4. A length that is not below the size
  // means the path did not fit, and the name stays as given.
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
  // C:\a becomes \\?\C:\a.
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
      // This form has to be tested first, because the shorter prefix matches it too and would
      // leave UNC\server. Its 8 characters become the two backslashes that start a share's name.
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
  // Only codes of this category are Windows error numbers; others go straight to ec.message().
  if (ec.category() == std::system_category()) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to memory of its own, hence the cast of
    // the pointer's address and LocalFree() below. IGNORE_INSERTS is needed because no values are
    // given for placeholders in the text.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(ec.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    if (n > 0 && buffer) {
      std::wstring text(buffer, n);
      LocalFree(buffer);
      // System messages end with a full stop and a line break, but the text is used inside a line
      // that print_failure() ends itself.
      while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' ||
                               text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
      }
      const int size = static_cast<int>(text.size());
      // The first call only measures. The size is given explicitly, so no terminator is counted or
      // written.
      const int length =
          WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
      std::string utf8(static_cast<std::size_t>(length), '\0');
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
      return utf8;
    }
  }
#endif
  // On Windows also reached when the system has no text for the code.
  return ec.message();
}

#ifndef _WIN32
std::size_t read_available(int fd, std::span<std::uint8_t> buffer, const std::atomic<bool>* stop,
                           std::error_code& error) {
  for (;;) {
    // Looked at before every wait, so a stop is noticed even when data keeps coming.
    if (stop != nullptr && stop->load()) {
      error = std::make_error_code(std::errc::operation_canceled);
      return 0;
    }
    // A named pipe with no writer yet reads as ended at once, so reading
    // waits until poll() tells of data or of the writer gone; the timeout
    // looks at the stop again, which a signal on another thread cannot
    // interrupt.
    struct pollfd p {
      fd, POLLIN, 0
    };
    const int ready = ::poll(&p, 1, 100);
    // An interrupted wait is no failure: it falls through to the next test and starts the loop
    // again, where the stop is looked at.
    if (ready < 0 && errno != EINTR) {
      error = {errno, std::generic_category()};
      return 0;
    }
    if (ready <= 0) {
      continue;
    }
    // A closed writer also makes poll() return, and read() then gives 0. So 0 without an error
    // means the end, and 0 with an error means a failure or a stop.
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) {
      return static_cast<std::size_t>(n);
    }
    // Finding nothing to read after all, or being interrupted, leads back to waiting.
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      error = {errno, std::generic_category()};
      return 0;
    }
  }
}

std::size_t read_waiting(int fd, std::span<std::uint8_t> buffer, const std::atomic<bool>* stop,
                         std::error_code& error) {
  std::size_t total = 0;
  // An error already set on entry means nothing is read.
  while (total < buffer.size() && !error) {
    // The rest of the buffer is never empty here, so a 0 can only mean the end or an error.
    const std::size_t n = read_available(fd, buffer.subspan(total), stop, error);
    if (n == 0) {
      break;
    }
    total += n;
  }
  // Bytes read before an error still count, so the caller has to look at `error` as well as at the
  // number.
  return total;
}
#endif

void print_other_characters(std::ostream& out, std::int64_t count) {
  if (count > 0) {
    out << "Other characters changed or dropped: " << count
        << " (varnok-cli without --letters-only keeps them)\n";
  }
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
#ifndef _WIN32
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
#endif
    default:
      return "signal " + std::to_string(signal);
  }
}

int report_stopped(std::ostream& err, const StopRequest& stop, const std::string& where) {
  err << "varnok-cli: Stopped by " << signal_name(stop.signal.load()) << where << '\n';
  return stopped_status(stop);
}

// A conversion that finished despite the request does not count as stopped. Nor does one that
// failed for another reason meanwhile: a full disk is still reported as a write failure.
bool stopped_by(const FileConversion& r, const StopRequest* stop) {
  if (r.error == FileError::Stopped) {
    return true;
  }
  // A write to standard output that the signal interrupted.
  return !r.ok() && stop != nullptr && stop->requested.load() &&
         (r.reason == std::errc::operation_canceled || r.reason == std::errc::interrupted);
}

std::string stopped_conversion_text(const std::string& input, const std::string& output) {
  // Text already sent to standard output cannot be taken back, so only the file form says that
  // nothing was written.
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

// The cases that leave the switch by `break` get the system's reason at the end. The others end
// their own line and return, since their cause is not a system error.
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
