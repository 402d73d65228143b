// Converting one file into another: detection when asked, the copy when the
// detected charset is already the output charset, and the transcoding, all
// in bounded memory whatever the file's size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/charsets.h"
#include "engine/detect.h"
#include "engine/file_io.h"

namespace varnok {

enum class FileError : std::uint8_t {
  None,
  InputMissing,      // no file of that name
  InputUnreadable,   // exists but cannot be read (a folder, no permission, I/O error)
  OutputUnwritable,  // cannot be created or written; an existing file is left as it was
};

struct FileConversion {
  CharsetIndex input_charset = CharsetIndex::Autodetect;  // after a detection, the detected one
  CharsetIndex output_charset = CharsetIndex::Utf8;
  bool detected = false;
  bool copied = false;  // detected charset equals the output charset: copied byte for byte
  std::int64_t replaced_letters = 0;
  Detection detection;  // meaningful when detected
  FileError error = FileError::None;
  std::error_code reason;  // the system's reason for the error

  [[nodiscard]] bool ok() const noexcept { return error == FileError::None; }
};

// Converts `input` into `output`. `from` may be Autodetect; `to` is 0..7.
// The output appears whole or not at all; an output name equal to the input
// name is safe.
//   auto r = convert_file("in.txt", "out.txt", CharsetIndex::Autodetect, CharsetIndex::Utf8);
[[nodiscard]] FileConversion convert_file(const std::filesystem::path& input,
                                          const std::filesystem::path& output, CharsetIndex from,
                                          CharsetIndex to);

struct StreamConversion {
  std::int64_t replaced_letters = 0;
  std::error_code read_error;
  std::error_code write_error;
};

// Converts everything `source` yields into `sink`, chunk by chunk.
[[nodiscard]] StreamConversion convert_stream(ByteSource& source, ByteSink& sink, CharsetIndex from,
                                              CharsetIndex to);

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

}  // namespace varnok
