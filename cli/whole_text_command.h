// The whole-text side of convert, batch and charsets: exact encodings, and
// lines that say what the output could not keep.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "engine/io/file_convert.h"
#include "engine/text/encodings.h"

namespace varnok::cli {

// The input encoding a name asks for: nothing for "auto" (detect it).
[[nodiscard]] std::optional<Encoding> whole_text_from(const std::string& name);

// The lines saying what could not be kept, each after `prefix`:
//   Characters not representable in cp775: 2 (first at line 2, column 12)
//   Invalid UTF-8 bytes: 3 (first at line 1, column 4)
void print_whole_text_losses(std::ostream& os, const FileConversion& r,
                             std::string_view prefix = {});

// Detects the charset of `source` for a whole-text conversion: sets r's
// detection and input encoding, and `layers` to what the repair undoes
// (none without `repair`). False, with r's error and reason set, when the
// input cannot be read or is no text.
[[nodiscard]] bool detect_whole_text_input(ByteSource& source, bool repair, FileConversion& r,
                                           DoubleEncoding& layers);

// The rest of detect_whole_text_input() once r.text_detection is found.
[[nodiscard]] bool settle_whole_text_detection(bool repair, FileConversion& r,
                                               DoubleEncoding& layers);

// Runs `convert` in whole text; "-" stands for a standard stream. With quiet
// only errors are printed; with `repair`, double-encoded UTF-8 that the
// detection finds is undone; without `mixtures`, a file found in two
// charsets is refused.
int run_convert_whole_text(const std::string& from_name, const std::string& to_name,
                           const std::string& input, const std::string& output, bool strict,
                           bool repair, bool quiet, std::istream& in, std::ostream& out,
                           std::ostream& err, const StopRequest* stop = nullptr,
                           bool mixtures = true);

// The encodings whole text converts, with their aliases and labels.
void print_whole_text_charsets(std::ostream& out);

}  // namespace varnok::cli
