/*
 * Runs a whole-text conversion for the command line and words its outcome. run_convert_whole_text
 * sends a plain file-to-file job to convert_file_whole_text and the rest to convert_streams; both
 * return a FileConversion, which the printing functions turn into messages. In convert_streams the
 * order matters: detect, rewind, try the conversion where a refusal must write nothing, rewind,
 * and only then open, write and commit the output. Failures travel in the error and reason fields
 * of that struct.
 */
#include "cli/whole_text_command.h"

#include <filesystem>
#include <memory>

#include "cli/cli.h"
#include "cli/common.h"
#include "cli/streams.h"
#include "engine/text/text_convert.h"

namespace varnok::cli {
namespace fs = std::filesystem;

namespace {

// The two errors leave by different ways: a write error is the return value, a read error goes to
// read_error with an empty return, so a caller has to check both. Bytes that arrive together with
// a read error are not written.
std::error_code copy_stream(ByteSource& source, ByteSink& sink, std::error_code& read_error) {
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const std::size_t n = source.read(buffer, read_error);
    if (read_error || n == 0) {
      return {};
    }
    if (auto ec = sink.write({buffer, n})) {
      return ec;
    }
  }
}

void print_place(std::ostream& os, const TextPlace& place) {
  os << " (first at line " << place.line << ", column " << place.column << ")\n";
}

void print_whole_text_outcome(std::ostream& report, const FileConversion& r) {
  if (r.detected && !r.copied) {
    report << "Autodetected charset: " << detection_label(r.text_detection)
           << (r.text_detection.confidence == Confidence::Guess
                   ? " (a guess: name the charset with --from if the text is wrong)"
                   : "")
           << '\n';
  }
  if (r.copied) {
    report << "Input and output charsets are the same. Copied unchanged.\n";
    return;
  }
  report << "Conversion completed.\n";
  if (r.text_detection.mixed()) {
    report << mixture_message(r.text_detection.mixture) << '\n';
  }
  if (r.repaired) {
    report << repair_message(r.text_detection.double_encoding) << '\n';
  }
  if (r.replaced_letters != 0) {
    report << "Number of replaced letters: " << r.replaced_letters << '\n';
  }
  print_whole_text_losses(report, r);
}

// A whole-text conversion from a stream (`stream`; null for a file) or into
// standard output. Detection reads twice, and so does strict into standard
// output, a device or a pipe (a trial pass, so that a refused conversion
// writes nothing), so a stream is then spooled.
FileConversion convert_streams(const std::string& input, const std::string& output,
                               std::optional<Encoding> from, Encoding to, bool strict, bool repair,
                               bool mixtures, ByteSource* stream, std::ostream& out,
                               const std::atomic<bool>* stop) {
  FileConversion r;
  r.mode = ConversionMode::WholeText;
  r.input_encoding = from.value_or(Encoding::Ascii);
  r.output_encoding = to;
  // Changes r itself and returns a copy, so what was found before the failure, such as the
  // detection, still reaches the caller.
  auto fail = [&r](FileError error, std::error_code reason) {
    r.error = error;
    r.reason = reason;
    r.replaced_letters = 0;
    return r;
  };
  // A read ended by Ctrl-C or SIGTERM is a stop, not an unreadable file.
  auto read_failure = [&fail](std::error_code reason) {
    return fail(
        reason == std::errc::operation_canceled ? FileError::Stopped : FileError::InputUnreadable,
        reason);
  };
  if ((from && !TextConverter::supports(*from)) || !TextConverter::supports(to)) {
    return fail(FileError::Unsupported, std::make_error_code(std::errc::not_supported));
  }

  // What reaches standard output, a device or a pipe cannot be taken back.
  const bool trial = strict && (output == kStandardStream || writes_through(file_path(output)));
  CommandInput input_stream;
  // A stream has to be spooled for the runs that rewind below: those that detect and those that
  // try first. With a named charset and no trial, the source is read once, front to back.
  if (const auto failure = input_stream.open(input, stream, !from || trial, stop)) {
    return fail(failure->error, failure->reason);
  }
  ByteSource& source = input_stream.source();

  DoubleEncoding layers;
  if (!from) {
    std::error_code read_error;
    r.text_detection = detect_text_stream(source, read_error);
    // The first pass only raises the suspicion of two charsets; settling it takes another pass
    // from the first byte, hence the rewind. An error in that pass lands in the same read_error
    // tested below.
    if (!read_error && r.text_detection.mixture_suspect) {
      if (auto ec = input_stream.rewind()) {
        return fail(FileError::InputUnreadable, ec);
      }
      settle_mixture_of(source, r.text_detection, mixtures, read_error);
    }
    if (read_error) {
      return read_failure(read_error);
    }
    if (!settle_whole_text_detection(repair, r, layers)) {
      return r;
    }
    // Depends on layers, so it has to come after they are settled.
    r.copied = copies_unchanged(r.text_detection, to, layers, strict);
    if (auto ec = input_stream.rewind()) {
      return fail(FileError::InputUnreadable, ec);
    }
  }
  // Points into r, so r.text_detection must not change from here on.
  const Mixture* mixture = r.text_detection.mixed() ? &r.text_detection.mixture : nullptr;
  // Reads source from wherever it stands, so a rewind has to come between the trial and the real
  // run.
  auto convert = [&](ByteSink& sink) {
    return mixture ? convert_mixture_stream(source, sink, *mixture, to)
                   : convert_stream_whole_text(source, sink, r.input_encoding, to, layers);
  };
  // The same conversion into a sink that stands in for the output, before the real one is opened.
  // On a loss the report is kept in r.whole_text, where the refusal message finds its counts and
  // places.
  if (trial && !r.copied) {
    DiscardSink discard;
    const auto tried = convert(discard);
    if (tried.read_error) {
      return read_failure(tried.read_error);
    }
    if (!tried.report.lossless()) {
      r.whole_text = tried.report;
      r.error = FileError::Refused;
      return r;
    }
    if (auto ec = input_stream.rewind()) {
      return fail(FileError::InputUnreadable, ec);
    }
  }

  // Opened this late so that input that is unreadable, not text or refused in the trial leaves the
  // output untouched.
  CommandOutput destination(output, out, stop);
  if (auto ec = destination.open()) {
    return fail(FileError::OutputUnwritable, ec);
  }
  std::error_code read_error;
  std::error_code write_error;
  if (r.copied) {
    write_error = copy_stream(source, destination.sink(), read_error);
  } else {
    const auto converted = convert(destination.sink());
    read_error = converted.read_error;
    write_error = converted.write_error;
    r.whole_text = converted.report;
  }
  // Read errors go first: if both are set, a stop during reading is still reported as Stopped and
  // not as an unwritable output.
  if (read_error) {
    return read_failure(read_error);
  }
  if (write_error) {
    return fail(FileError::OutputUnwritable, write_error);
  }
  // Catches a lossy strict run whose output had no trial, such as an ordinary file.
  if (strict && !r.copied && !r.whole_text.lossless()) {
    r.error = FileError::Refused;
    return r;  // the output file is dropped uncommitted
  }
  if (auto ec = destination.commit()) {
    return fail(FileError::OutputUnwritable, ec);
  }
  // Filled in after the commit, so a run that failed to commit claims no replaced letters and no
  // repair.
  if (!r.copied) {
    r.replaced_letters = r.whole_text.replaced_letters;
    r.repaired = layers.layers > 0;
  }
  return r;
}

}  // namespace

// Reads the source without going back, so a caller that converts from it has to return to the
// start first. On a read error, layers stays as it was.
bool detect_whole_text_input(ByteSource& source, bool repair, FileConversion& r,
                             DoubleEncoding& layers) {
  std::error_code read_error;
  r.text_detection = detect_text_stream(source, read_error);
  if (read_error) {
    r.error = FileError::InputUnreadable;
    r.reason = read_error;
    return false;
  }
  return settle_whole_text_detection(repair, r, layers);
}

// The charset is recorded before the check, so a NotText result still carries what was found;
// layers is not set in that case.
bool settle_whole_text_detection(bool repair, FileConversion& r, DoubleEncoding& layers) {
  r.detected = true;
  r.input_encoding = r.text_detection.charset;
  if (!r.text_detection.convertible()) {
    r.error = FileError::NotText;
    r.reason = std::make_error_code(std::errc::illegal_byte_sequence);
    return false;
  }
  layers = repair ? r.text_detection.double_encoding : DoubleEncoding{};
  return true;
}

// The name has to be a known one: encoding_from_name gives nothing for an unknown name too, which
// the conversion would take as a request to detect.
std::optional<Encoding> whole_text_from(const std::string& name) {
  return charset_from_name(name) == CharsetIndex::Autodetect ? std::nullopt
                                                             : encoding_from_name(name);
}

void print_whole_text_losses(std::ostream& os, const FileConversion& r, std::string_view prefix) {
  const WholeTextReport& w = r.whole_text;
  if (w.unrepresentable > 0) {
    os << prefix << "Characters not representable in " << encoding_name(r.output_encoding) << ": "
       << w.unrepresentable;
    print_place(os, w.first_unrepresentable);
  }
  if (w.invalid > 0) {
    os << prefix << "Invalid "
       << (is_utf8(r.input_encoding) ? std::string_view("UTF-8") : encoding_name(r.input_encoding))
       << " bytes: " << w.invalid;
    print_place(os, w.first_invalid);
  }
}

int run_convert_whole_text(const std::string& from_name, const std::string& to_name,
                           const std::string& input, const std::string& output, bool strict,
                           bool repair, bool quiet, std::istream& in, std::ostream& out,
                           std::ostream& err, const StopRequest* stop, bool mixtures) {
  const auto from = whole_text_from(from_name);
  // Dereferenced without a test, so to_name must already be known to name an encoding; "auto" is
  // not one.
  const Encoding to = *encoding_from_name(to_name);
  const std::atomic<bool>* stop_flag = stop ? &stop->requested : nullptr;
  StreamInput stream;
  FileConversion r;
  r.mode = ConversionMode::WholeText;
  if (auto open_error = stream.open(input, in, stop_flag)) {
    r.error = FileError::InputUnreadable;
    r.reason = open_error;
  } else if (stream.source() || output == kStandardStream) {
    r = convert_streams(input, output, from, to, strict, repair, mixtures, stream.source(), out,
                        stop_flag);
  } else {
    r = convert_file_whole_text(file_path(input), file_path(output), from, to, strict, repair,
                                stop_flag, mixtures);
  }
  // Comes before the error messages so that a stopped run gets its own report and exit code.
  if (stopped_by(r, stop)) {
    return report_stopped(err, *stop, stopped_conversion_text(input, output));
  }
  // A refusal prints its losses first, then falls through to the general failure message and exit
  // code.
  if (r.error == FileError::Refused) {
    print_whole_text_losses(err, r, "varnok-cli: ");
  }
  if (!r.ok()) {
    print_failure(err, r, input, output);
    return kExitFailed;
  }
  if (!quiet) {
    // When the converted text itself goes to standard output, the report moves to err so that it
    // does not mix with the text.
    print_whole_text_outcome(output == kStandardStream ? err : out, r);
  }
  return kExitOk;
}

void print_whole_text_charsets(std::ostream& out) {
  out << charset_name(CharsetIndex::Autodetect) << "\n    Detect the input charset\n";
  // The cast needs the Encoding values to run from 0 without gaps.
  for (int i = 0; i < kEncodingCount; ++i) {
    const auto e = static_cast<Encoding>(i);
    if (!TextConverter::supports(e)) {
      continue;
    }
    print_charset_entry(out, encoding_name(e), encoding_aliases(e), encoding_label(e));
  }
}

}  // namespace varnok::cli
