#include "cli/common.h"

#include <system_error>

#include "cli/detect_command.h"
#include "engine/encodings.h"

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

CLI::Option* add_mode_flags(CLI::App& command, bool& letters_only, bool* strict, bool* no_repair) {
  auto* letters = command.add_flag(
      "--letters-only", letters_only,
      "Convert only the eighteen Lithuanian letters, by the rules of the window's default mode; "
      "other bytes are kept or dropped as those rules say");
  if (strict) {
    command
        .add_flag("--strict", *strict,
                  "Refuse a conversion that would replace a character the output charset cannot "
                  "hold, or a byte that is not text in the input charset; the output is then "
                  "not written")
        ->excludes(letters);
  }
  if (no_repair) {
    command
        .add_flag("--no-repair", *no_repair,
                  "Keep double-encoded UTF-8 (\"\xC3\x85\xC2\xA1iandien\" for "
                  "\"\xC5\xA1iandien\") as it is instead of repairing it")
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

std::string display_name(const std::filesystem::path& path) {
#ifdef _WIN32
  try {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
  } catch (const std::system_error&) {
    return "?";  // not valid UTF-16; nothing better to show
  }
#else
  return path.native();
#endif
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
    case FileError::None:
      return;
  }
  err << ": " << r.reason.message() << '\n';
}

}  // namespace varnok::cli
