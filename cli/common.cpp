#include "cli/common.h"

#include <system_error>

namespace varnok::cli {

CharsetValidator::CharsetValidator(bool allow_auto) {
  name_ = "CHARSET";
  func_ = [allow_auto](const std::string& value) -> std::string {
    const auto c = charset_from_name(value);
    if (!c || (*c == CharsetIndex::Autodetect && !allow_auto)) {
      return "unknown charset \"" + value + "\" (see 'varnok-cli charsets')";
    }
    return {};
  };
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
    case FileError::None:
      return;
  }
  err << ": " << r.reason.message() << '\n';
}

}  // namespace varnok::cli
