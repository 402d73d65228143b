/*
 * Runs charset detection over named inputs and words the results of detection and conversion for
 * the terminal. The detect command passes a callback to detect_named, which opens each input and
 * reports read failures, and then prints one tab-separated line per file. For conversions,
 * outcome_of reduces a FileConversion to a single outcome, and both the per-file text and the
 * summary counts build on that choice. The planned flag changes only the wording, so a dry run and
 * a real run are classified alike.
 */
#include "cli/detect_command.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "cli/common.h"
#include "cli/streams.h"
#include "cli/whole_text_command.h"

namespace varnok::cli {
namespace fs = std::filesystem;

namespace {

std::string_view confidence_column(const FileConversion& r) {
  const TextDetection& d = r.text_detection;
  // Confidence belongs to a guess, so an input whose charset was not detected shows "-", as does a
  // detection that cannot be converted.
  if (!r.detected || !d.convertible()) {
    return "-";
  }
  return confidence_name(d.confidence);
}

std::string charset_column(const FileConversion& r) {
  // A file that could not be read has no charset to show.
  if (r.error == FileError::InputMissing || r.error == FileError::InputUnreadable) {
    return "-";
  }
  // Without a detection, the encoding recorded as the input's is shown instead.
  if (r.detected) {
    return detection_label(r.text_detection);
  }
  return std::string(encoding_name(r.input_encoding));
}

// "Read in two charsets: ..." inside a line.
std::string lowered(std::string text) {
  if (!text.empty()) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace

// The first matching reason wins. UTF-32 is tested before binary because a detection can carry
// both flags, and the charset is the more useful answer. The text has no subject, so the caller
// puts the file's name before it.
std::string not_text_reason(const TextDetection& d) {
  if (d.utf32) {
    return "is UTF-32, which Varnok does not convert";
  }
  if (d.binary) {
    return "is binary data, not text";
  }
  if (d.mixture.refused) {
    return "holds lines in two charsets that cannot be told apart: " + d.mixture.reason +
           " (name one with --from)";
  }
  return "is in no charset Varnok can tell (name it with --from)";
}

void print_letter_counts(std::ostream& out, const Detection& d) {
  for (int c = 0; c < kCharsetCount; ++c) {
    // The space goes before every entry but the first, so the line has no trailing blank.
    out << (c ? " " : "") << charset_name(static_cast<CharsetIndex>(c)) << '=' << d.scores[c];
  }
}

int run_detect_whole_text(const std::vector<std::string>& files, bool scores, bool explain,
                          std::istream& in, std::ostream& out, std::ostream& err) {
  struct Found {
    TextDetection text;
    Detection letters;  // with scores
  };
  // One pass feeds both detections, so standard input and pipes work too.
  const auto detect = [scores](ByteSource& source, std::error_code& e) {
    if (!scores) {
      // Only a source that is an InputFile can be rewound here; for any other the cast gives null
      // and the first result stands.
      auto* file = dynamic_cast<InputFile*>(&source);
      Found found{file ? detect_text_file(*file, e) : detect_text_stream(source, e), {}};
      // A file is read again line by line when it may hold two charsets;
      // standard input is not kept for that.
      if (file && !e && found.text.mixture_suspect) {
        // The first detection has consumed the file, so it must go back to the start before its
        // lines are read. A failure here or in the second reading lands in e, and detect_named
        // then drops the result and reports the error.
        if (e = file->rewind(); !e) {
          settle_mixture_of(*file, found.text, true, e);
        }
      }
      return found;
    }
    TextDetector text;
    Detector letters;
    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    for (;;) {
      const std::size_t n = source.read(buffer, e);
      // The loop ends on an error as well as at the end of input. The partial result built below
      // is then discarded by detect_named, which checks the error first.
      if (e || n == 0) {
        break;
      }
      text.feed({buffer.data(), n});
      letters.feed({buffer.data(), n});
    }
    return Found{text.finish(), letters.finish()};
  };
  int status = kExitOk;
  for (const auto& name : files) {
    const auto found = detect_named(name, in, err, detect);
    if (!found) {
      // One failed file sets the exit status for the whole run, but the remaining files are still
      // examined. The message is already on err.
      status = kExitFailed;
      continue;
    }
    const TextDetection& d = found->text;
    out << detection_label(d) << '\t' << (d.convertible() ? confidence_name(d.confidence) : "-")
        << '\t' << name_field(name);
    if (scores) {
      out << '\t';
      print_letter_counts(out, found->letters);
    }
    out << '\n';
    if (explain) {
      for (const std::string& line : detection_explanation(d)) {
        out << "    " << line << '\n';
      }
    }
  }
  return status;
}

// Errors are settled first, then copying, then losses, then repair. The order matters where
// several apply: a file both repaired and lossy counts as Lossy.
FileOutcome outcome_of(const FileConversion& r) {
  switch (r.error) {
    case FileError::None:
      break;
    case FileError::NotText:
      // Binary data is merely skipped, but a file flagged both binary and UTF-32 counts as
      // Refused.
      return r.text_detection.binary && !r.text_detection.utf32 ? FileOutcome::Binary
                                                                : FileOutcome::Refused;
    case FileError::Refused:
      return FileOutcome::Refused;
    case FileError::InputMissing:
    case FileError::InputUnreadable:
    case FileError::OutputUnwritable:
    case FileError::Unsupported:
    case FileError::Stopped:
      return FileOutcome::Failed;
  }
  if (r.copied) {
    return FileOutcome::Copied;
  }
  if (!r.whole_text.lossless()) {
    return FileOutcome::Lossy;
  }
  return r.repaired ? FileOutcome::Repaired : FileOutcome::Converted;
}

std::string outcome_text(const FileConversion& r, bool planned) {
  const WholeTextReport& w = r.whole_text;
  // Each loss brings its own leading comma, so the text can follow any verb: 3 unrepresentable
  // characters and 1 invalid byte give "converted, characters not representable in ...: 3, invalid
  // bytes: 1".
  std::string losses;
  if (w.unrepresentable > 0) {
    losses += ", characters not representable in " + std::string(encoding_name(r.output_encoding)) +
              ": " + std::to_string(w.unrepresentable);
  }
  if (w.invalid > 0) {
    losses += ", invalid bytes: " + std::to_string(w.invalid);
  }
  const std::string repaired =
      r.repaired ? planned ? ", repairing double-encoded text" : ", repaired double-encoded text"
                 : "";
  switch (outcome_of(r)) {
    case FileOutcome::Converted:
    case FileOutcome::Repaired:
    case FileOutcome::Lossy:
      // A file read in two charsets gets the mixture message in place of the repair note; losses
      // still follow.
      if (r.text_detection.mixed()) {
        return (planned ? "convert, " : "converted, ") +
               lowered(mixture_message(r.text_detection.mixture)) + losses;
      }
      return (planned ? "convert" : "converted") + repaired + losses;
    case FileOutcome::Copied:
      return planned ? "copy unchanged" : "copied unchanged";
    case FileOutcome::Binary:
      return planned ? "skip binary" : "skipped binary";
    case FileOutcome::Refused:
      // A strict refusal lists the losses; the other refusals name what was found instead.
      if (r.error == FileError::Refused) {
        return (planned ? "refuse (--strict)" : "refused (--strict)") + losses;
      }
      return std::string(planned ? "refuse " : "refused ") +
             (r.text_detection.utf32 ? "utf-32" : "unknown");
    case FileOutcome::Failed:
      return planned ? "fail" : "failed";
  }
  return {};
}

std::string name_field(const std::string& name) {
  // A plain name starting with a quote is escaped too, so a leading quote in the output marks an
  // escaped field without doubt.
  if (!name.starts_with('"') && !needs_escapes(name)) {
    return name;
  }
  return '"' + escaped(name) + '"';
}

void print_file_line(std::ostream& out, const std::string& name, const FileConversion& r,
                     bool planned) {
  out << name_field(name) << '\t' << charset_column(r) << '\t' << confidence_column(r) << '\t'
      << outcome_text(r, planned) << '\n';
}

void print_outcome_counts(std::ostream& out, const OutcomeCounts& counts, bool planned) {
  struct Line {
    FileOutcome outcome;
    const char* done;
    const char* plan;
  };
  // Rows are looked up by outcome, so their order sets only the order of printing. An outcome
  // without a row would be left out of the summary.
  static constexpr Line kLines[] = {
      {FileOutcome::Converted, "Converted", "To convert"},
      {FileOutcome::Repaired, "Repaired double-encoded text", "To repair (double-encoded text)"},
      {FileOutcome::Lossy, "Converted with characters lost", "To convert with characters lost"},
      {FileOutcome::Copied, "Copied unchanged", "To copy unchanged"},
      {FileOutcome::Refused, "Refused", "To refuse"},
      {FileOutcome::Failed, "Failed", "Failing"},
      {FileOutcome::Binary, "Skipped binary files", "Binary files to skip"},
  };
  for (const Line& line : kLines) {
    if (const auto n = counts.of(line.outcome); n > 0) {
      out << (planned ? line.plan : line.done) << ": " << n << '\n';
    }
  }
  // These files are already counted in the lines above, so this number must not be added to them
  // for a total.
  if (counts.mixed > 0) {
    out << (planned ? "Of them to read in two charsets: " : "Of them read in two charsets: ")
        << counts.mixed << '\n';
  }
}

FileConversion plan_conversion(const fs::path& input, std::optional<Encoding> from, Encoding to,
                               bool strict, bool repair, bool mixtures) {
  return plan_file_whole_text(input, from, to, strict, repair, mixtures);
}

}  // namespace varnok::cli
