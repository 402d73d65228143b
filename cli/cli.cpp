/*
 * Builds the command line parser, checks the words before the command by hand, runs one of four
 * subcommands and turns its outcome into an exit status. run() owns the variables the parser
 * writes to, so they have to live until parsing is over. A letters-only conversion goes through
 * convert_streams() when either end is a stream and through convert_file() otherwise; both give a
 * FileConversion, so the same code reports them. Messages about failures and stops go to err. The
 * return paths of run() all pass through check_streams(), which flushes both streams and can turn
 * a success into a failure.
 */
#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cli/batch_command.h"
#include "cli/common.h"
#include "cli/detect_command.h"
#include "cli/streams.h"
#include "cli/whole_text_command.h"
#include "engine/io/file_convert.h"
#include "engine/letters/charsets.h"

#ifndef VARNOK_VERSION
// Stands in when the build defines no version; --version prints it.
#define VARNOK_VERSION "0.0"
#endif

namespace varnok::cli {
namespace fs = std::filesystem;

namespace {

// Expects a successful result, since run_convert() has dealt with stops and failures before it
// calls this. A detected charset is named only when something was converted; after a plain copy
// the next message says enough.
void print_letters_outcome(std::ostream& report, const FileConversion& r) {
  if (r.detected && !r.copied) {
    report << "Autodetected charset: " << charset_label(r.input_charset) << '\n';
  }
  // Compares the charsets and not r.copied, which convert_streams() sets only after a detection:
  // utf-8 to utf-8, both named by the user, has to end here too.
  if (r.input_charset == r.output_charset) {
    report << "Input and output charsets are the same. Copied unchanged.\n";
    return;
  }
  report << "Conversion completed.\n";
  // The count shown depends on both charsets and not on replaced_letters alone; a 0 leaves the
  // line out.
  const auto shown = shown_letter_count(r.input_charset, r.output_charset, r.replaced_letters);
  if (shown != 0) {
    report << "Number of replaced letters: " << shown << '\n';
  }
  print_other_characters(report, r.other_characters);
}

// A conversion that reads a stream (`stream`; null for a file) or writes
// standard output. Detecting needs two passes, so a stream is first spooled
// to a temporary file.
FileConversion convert_streams(const std::string& input, const std::string& output,
                               CharsetIndex from, CharsetIndex to, ByteSource* stream,
                               std::ostream& out, const std::atomic<bool>* stop) {
  // Filled in stage by stage, so a failed result still carries the charsets and the detection
  // known by then.
  FileConversion r;
  r.input_charset = from;
  r.output_charset = to;
  // Lets each failing stage end in a single return. It works on r by reference and returns a copy
  // of it; the letter count is cleared because a failed conversion has none to report.
  auto fail = [&r](FileError error, std::error_code reason) {
    r.error = error;
    r.reason = reason;
    r.replaced_letters = 0;
    return r;
  };

  // The third argument asks for an input that can be read twice, and only detection needs that.
  // With a charset named by the user, one pass is enough.
  CommandInput input_stream;
  if (const auto failure =
          input_stream.open(input, stream, from == CharsetIndex::Autodetect, stop)) {
    return fail(failure->error, failure->reason);
  }
  ByteSource& src = input_stream.source();

  // Detection consumes the source, so the source has to be rewound before the conversion;
  // otherwise the bytes already examined would be missing from the output.
  if (from == CharsetIndex::Autodetect) {
    std::error_code read_error;
    r.detection = detect_stream(src, read_error);
    if (read_error) {
      return fail(FileError::InputUnreadable, read_error);
    }
    // Set only once the whole read has succeeded, because a charset found before a read error
    // would rest on part of the text.
    r.detected = true;
    r.input_charset = r.detection.charset;
    // Stays false when the user named the input charset, even if it equals the output charset.
    r.copied = r.input_charset == to;
    const auto rewind_error = input_stream.rewind();
    if (rewind_error) {
      return fail(FileError::InputUnreadable, rewind_error);
    }
  }

  // Converting a charset to itself gives its bytes back unchanged, which is
  // the copy a detected output charset asks for.
  CommandOutput destination(output, out, stop);
  // Opened only after detection and rewinding have succeeded, so an unreadable input never gets as
  // far as the output.
  if (auto ec = destination.open()) {
    return fail(FileError::OutputUnwritable, ec);
  }
  // Takes r.input_charset and not `from`, which may still be Autodetect here.
  const auto converted = convert_stream(src, destination.sink(), r.input_charset, to);
  // A stop arrives as a read error, so it has to be told apart before the general test below,
  // which would report it as an unreadable input.
  if (converted.read_error == std::errc::operation_canceled) {
    return fail(FileError::Stopped, converted.read_error);
  }
  if (converted.read_error) {
    return fail(FileError::InputUnreadable, converted.read_error);
  }
  // Looked at after the read error, so when both are set the input is the one blamed.
  if (converted.write_error) {
    return fail(FileError::OutputUnwritable, converted.write_error);
  }
  // The last step, reached only when reading and writing both went well. Its own failure counts as
  // a failure to write.
  if (auto ec = destination.commit()) {
    return fail(FileError::OutputUnwritable, ec);
  }
  // After a detected copy the counts are set to 0 whatever convert_stream() counted, since the
  // bytes came out as they went in.
  r.replaced_letters = r.copied ? 0 : converted.replaced_letters;
  r.other_characters = r.copied ? 0 : converted.other_characters;
  return r;
}

int run_convert(const std::string& from_name, const std::string& to_name, const std::string& input,
                const std::string& output, bool quiet, std::istream& in, std::ostream& out,
                std::ostream& err, const StopRequest* stop) {
  // The parser's validator also accepts names that only the whole text mode knows, so the names
  // are checked again here. The dereferences below rely on it. The first bad name ends the check,
  // so at most one message appears.
  if (!check_letters_only_name(from_name, err) || !check_letters_only_name(to_name, err)) {
    return kExitUsage;
  }
  const auto from = *charset_from_name(from_name);
  const auto to = *charset_from_name(to_name);
  // Without a StopRequest the flag is null, and the code below is handed no stop to watch.
  const std::atomic<bool>* stop_flag = stop ? &stop->requested : nullptr;
  StreamInput stream;
  FileConversion r;
  // An input that cannot be opened takes neither conversion route; it is put into r by hand so
  // that the reporting below handles it like other failures.
  if (auto open_error = stream.open(input, in, stop_flag)) {
    r.error = FileError::InputUnreadable;
    r.reason = open_error;
  } else if (stream.source() || output == kStandardStream) {
    // A source means that the input is read as a stream. A named file written to standard output
    // comes this way too, with a null source.
    r = convert_streams(input, output, from, to, stream.source(), out, stop_flag);
  } else {
    r = convert_file(file_path(input), file_path(output), from, to, {.stop = stop_flag});
  }
  // Asked before r.ok(), because a stop also leaves an error in r and would otherwise end as an
  // ordinary failure with status 1 instead of 128 plus the signal's number.
  if (stopped_by(r, stop)) {
    return report_stopped(err, *stop, stopped_conversion_text(input, output));
  }
  if (!r.ok()) {
    print_failure(err, r, input, output);
    return kExitFailed;
  }
  if (!quiet) {
    // When the converted text itself goes to standard output, the summary moves to err so that it
    // does not end up inside the text.
    print_letters_outcome(output == kStandardStream ? err : out, r);
  }
  return kExitOk;
}

// `detect --letters-only`: the window's detection.
int run_detect(const std::vector<std::string>& files, bool scores, std::istream& in,
               std::ostream& out, std::ostream& err) {
  // One bad file sets the status but does not end the loop: with three files and the second
  // unreadable, the first and third are still listed and the status is 1.
  int status = kExitOk;
  for (const auto& name : files) {
    const auto found = detect_named(name, in, err, [](ByteSource& source, std::error_code& e) {
      return detect_stream(source, e);
    });
    if (!found) {
      status = kExitFailed;
      continue;
    }
    const Detection& d = *found;
    // Fields are separated by tabs: charset, name and, with scores, the letter counts and the rule
    // that decided, if it was not the counts.
    out << charset_name(d.charset) << '\t' << name_field(name);
    if (scores) {
      out << '\t';
      print_letter_counts(out, d);
      // What decided before the letter counts could.
      if (d.byte_order_mark) {
        out << "\tdecided by the byte order mark";
      } else if (d.valid_utf8) {
        out << "\tdecided by well-formed UTF-8";
      }
    }
    out << '\n';
  }
  return status;
}

void run_charsets(bool letters_only, std::ostream& out) {
  if (!letters_only) {
    print_whole_text_charsets(out);
    return;
  }
  // Starts at -1, one before the charsets numbered 0 to kCharsetCount - 1, so the list has
  // kCharsetCount + 1 entries.
  for (int c = -1; c < kCharsetCount; ++c) {
    const auto charset = static_cast<CharsetIndex>(c);
    print_charset_entry(out, charset_name(charset), charset_aliases(charset),
                        charset_label(charset));
  }
}

// A conversion written over its own input leaves no original to go back to:
// unless it keeps everything, it is refused without --overwrite-input.
// Returns the refusal's status, or nothing when the conversion may go on.
std::optional<int> refuse_overwriting_input(const std::string& from_name,
                                            const std::string& to_name, const std::string& input,
                                            const std::string& output, bool letters_only,
                                            bool strict, bool repair, std::ostream& err) {
  // Streams are ruled out first, because "-" stands for standard input or output here and must not
  // reach same_file() as a path.
  if (input == kStandardStream || output == kStandardStream ||
      !same_file(file_path(input), file_path(output))) {
    return std::nullopt;
  }
  std::string loss;
  if (letters_only) {
    const auto from = charset_from_name(from_name);
    const auto to = charset_from_name(to_name);
    if (!from || !to) {
      return std::nullopt;  // a bad name is reported by the conversion
    }
    // The plan supplies the numbers the conversion would give, so the decision rests on this very
    // file and not on the pair of charsets alone.
    const FileConversion plan = plan_file_letters_only(file_path(input), *from, *to);
    if (!plan.ok() || plan.copied || plan.other_characters == 0) {
      return std::nullopt;  // nothing but the letters would change
    }
    loss = "the letters-only conversion would change or drop " +
           std::to_string(plan.other_characters) + " characters other than the Lithuanian letters";
  } else {
    // Strict whole text refuses a lossy conversion by itself.
    const auto to = encoding_from_name(to_name);
    // A name this mode does not know is let through here, not reported.
    if (strict || !to) {
      return std::nullopt;
    }
    // The plan needs the same repair setting as the conversion, or it would count losses for a
    // different result; run() passes !no_repair to both.
    const FileConversion plan =
        plan_file_whole_text(file_path(input), whole_text_from(from_name), *to, false, repair);
    if (!plan.ok() || plan.copied || plan.whole_text.lossless()) {
      return std::nullopt;  // a read failure is reported by the conversion
    }
    // Both kinds of loss are added up: 3 characters without a place in the output charset and 2
    // invalid bytes are told as 5.
    loss = "converting it would lose " +
           std::to_string(plan.whole_text.unrepresentable + plan.whole_text.invalid) +
           " characters";
  }
  // Reached only with `loss` filled in by one of the two branches.
  err << "varnok-cli: " << name_field(output) << " is the input file itself, and " << loss
      << ". Nothing was written; --overwrite-input writes over it anyway.\n";
  return kExitFailed;
}

// Has to match the subcommands registered in run(): a command missing here is refused as unknown
// before the parser sees it.
constexpr const char* kCommands[] = {"convert", "detect", "batch", "charsets"};

// Options accepted before the command. None may take a value, because the scan below would take
// that value for the command's name.
constexpr const char* kToolOptions[] = {"-h", "--help", "--version", "-q", "--quiet"};

// What is wrong before the command: the first word that is not an option
// names it, and the tool's own options take no values.
std::optional<std::string> error_before_command(const std::vector<std::string>& args) {
  // For {"-q", "convrt"} the option is skipped and "convrt" is reported as an unknown command. A
  // lone "-" counts as a word and not as an option, so it is reported the same way. With no words
  // at all nothing is wrong yet, and the parser reports the missing command.
  for (const auto& a : args) {
    if (a.starts_with('-') && a != "-") {
      if (std::ranges::find(kToolOptions, a) == std::end(kToolOptions)) {
        return "unknown option: " + a;
      }
      continue;
    }
    if (std::ranges::find(kCommands, a) == std::end(kCommands)) {
      return "unknown command: " + a;
    }
    // What follows a known command is left to the parser, which knows that command's options.
    break;
  }
  return std::nullopt;
}

// The statuses told here repeat the kExit constants and stopped_status(), where SIGINT, signal 2,
// gives 128 + 2 = 130; a change to either has to be made here as well.
constexpr const char* kFooter =
    "Charset names: see 'varnok-cli charsets'; iconv's spellings work too.\n"
    "\n"
    "What a conversion keeps, by default (whole text): every character the output charset\n"
    "holds, NUL included. A character it cannot hold becomes a close form (\"-\" for the\n"
    "dashes, '\"' for the double quotes, the base letter for a letter with diacritics,\n"
    "\"...\", \"EUR\") or \"?\"; a byte that is not text in the input charset becomes U+FFFD\n"
    "or \"?\". Both are counted, with the place of the first; --strict refuses instead and\n"
    "writes nothing. Into ascii the eighteen Lithuanian letters lose their diacritics, as\n"
    "that charset holds them: --strict allows this, but no other letter losing its own.\n"
    "\n"
    "With --letters-only: only the eighteen Lithuanian letters with diacritics are\n"
    "translated. Between two single-byte charsets every other byte stays as it is. Into\n"
    "UTF-8, ASCII and the letters are kept and every other byte is left out. Out of UTF-8,\n"
    "ASCII and the letters are kept, nine dash forms become \"-\" and every other character\n"
    "is left out. Between UTF-8 and UTF-8 with a byte order mark only the mark is added or\n"
    "dropped. NUL bytes are left out wherever UTF-8 is involved, but a UTF-8 form converted\n"
    "to itself is left exactly as it was.\n"
    "\n"
    "Exit status: 0 done; 1 a conversion, read or write failed; 2 a usage error;\n"
    "130 or 143 stopped by Ctrl-C or SIGTERM, 129 or 131 by SIGHUP or SIGQUIT (nothing\n"
    "half-written is left).\n"
    "(1 also when --strict refused a conversion.)";

// Output the tool could not write is a failure, also when it is only found
// at the final flush (a full disk, a closed pipe).
int check_streams(int status, bool out_failure_reported, std::ostream& out, std::ostream& err) {
  // A stream keeps its error state, so this finds a write that failed earlier as well as a failing
  // flush. The flag prevents a second message when the command has already reported the failure.
  if (!out.flush() && !out_failure_reported) {
    err << "varnok-cli: Unable to write standard output: " << write_error_of(out).message() << '\n';
  }
  err.flush();
  // Only a success is replaced; a usage error or a stop keeps its more exact status. When err
  // itself is broken, the status is the only sign left.
  if ((!out || !err) && status == kExitOk) {
    return kExitFailed;
  }
  return status;
}

}  // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, Terminal terminal, const StopRequest* stop) {
  CLI::App app{
      "Converts text files with Lithuanian letters between legacy charsets and UTF-8:\n"
      "every character the output charset holds (whole text, the default), or\n"
      "only the eighteen Lithuanian letters, as the window does by default\n"
      "(--letters-only).",
      "varnok-cli"};
  app.set_version_flag("--version", VARNOK_VERSION);
  // A missing command makes the parser throw RequiredError, which is handled separately below.
  app.require_subcommand(1);
  bool quiet = false;
  constexpr const char* kQuietHelp = "Print nothing but errors (and the text or lists asked for)";
  app.add_flag("-q,--quiet", quiet, kQuietHelp);

  std::string from = "auto";
  std::string to;
  std::string input;
  std::string output;
  // One variable serves convert, detect and charsets, since a run has only one command; batch
  // keeps its settings in batch_arguments.
  bool letters_only = false;
  bool strict = false;
  bool no_repair = false;
  bool overwrite_input = false;
  bool no_mixtures = false;
  auto* convert = app.add_subcommand("convert", "Convert one file");
  add_mode_flags(*convert, letters_only, &strict, &no_repair, &no_mixtures);
  convert->add_flag("--overwrite-input", overwrite_input,
                    "Write over the input file even when the conversion would lose characters "
                    "(letters only: change or drop other characters than the letters)");
  // "auto" makes sense only for the input, so the two options differ in what their validators
  // allow.
  convert->add_option("-f,--from", from, "Input charset (default: auto = detect it)")
      ->check(CharsetValidator(true));
  convert->add_option("-t,--to", to, "Output charset")->required()->check(CharsetValidator(false));
  convert->add_option("INPUT", input, "Input file, or - for standard input")->required();
  convert->add_option("OUTPUT", output, "Output file, or - for standard output")->required();

  std::vector<std::string> detect_files;
  bool scores = false;
  bool explain = false;
  auto* detect = app.add_subcommand("detect", "Tell the charset of each file");
  // The option is kept because --explain has to exclude it below.
  auto* letters_flag = add_mode_flags(*detect, letters_only, nullptr);
  letters_flag->description(
      "Detect as the window does: a byte order mark, well-formed UTF-8, then the most "
      "Lithuanian letters among its eight charsets");
  detect->add_flag("--scores", scores,
                   "Also show the Lithuanian letter count in every charset, which --letters-only "
                   "decides by (with it, also what decided when not the counts)");
  detect
      ->add_flag("--explain", explain,
                 "Also show the runner-up and the evidence (whole text; not with --letters-only)")
      ->excludes(letters_flag);
  detect->add_option("FILE", detect_files, "Files to examine, or - for standard input")->required();

  BatchArguments batch_arguments;
  auto* batch = add_batch_command(app, batch_arguments);

  auto* charsets = app.add_subcommand("charsets", "List charset names, aliases and labels");
  add_mode_flags(*charsets, letters_only, nullptr)
      ->description("List the window's eight charsets, which the letters-only mode knows");

  // -q may also follow the command; the main help alone has the long footer.
  for (auto* command : {convert, detect, batch, charsets}) {
    command->add_flag("-q,--quiet", quiet, kQuietHelp);
    command->footer("Charset names: see 'varnok-cli charsets'.");
  }
  app.footer(kFooter);

  // Runs ahead of the parser, so a mistyped command is reported by name. It also means that --help
  // followed by an unknown command ends as a usage error and shows no help.
  if (const auto error = error_before_command(args)) {
    err << "varnok-cli: " << *error << '\n' << "Try 'varnok-cli --help' for more information.\n";
    return check_streams(kExitUsage, false, out, err);
  }

  try {
    // CLI11 takes a vector of arguments last one first: {"convert", "a", "b"} has to be handed
    // over as {"b", "a", "convert"}.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(std::move(reversed));
  } catch (const CLI::CallForHelp& e) {
    // The help and version exceptions derive from CLI::ParseError, so they have to be caught
    // before it; otherwise asking for help would end as a usage error. app.exit() prints the text
    // and gives the status.
    return check_streams(app.exit(e, out, err), false, out, err);
  } catch (const CLI::CallForAllHelp& e) {
    return check_streams(app.exit(e, out, err), false, out, err);
  } catch (const CLI::CallForVersion& e) {
    return check_streams(app.exit(e, out, err), false, out, err);
  } catch (const CLI::RequiredError& e) {
    // The same exception stands for a missing command and for a missing argument of a command;
    // having no parsed subcommand tells the first from the second.
    if (app.get_subcommands().empty()) {
      err << "varnok-cli: missing command: convert, detect, batch or charsets\n";
    } else {
      err << "varnok-cli: " << e.what() << '\n';
    }
    err << "Try 'varnok-cli --help' for more information.\n";
    return check_streams(kExitUsage, false, out, err);
  } catch (const CLI::ParseError& e) {
    // Other parse errors end with kExitUsage, not with CLI11's own exit codes.
    err << "varnok-cli: " << e.what() << '\n' << "Try 'varnok-cli --help' for more information.\n";
    return check_streams(kExitUsage, false, out, err);
  }

  int status = kExitOk;
  bool out_failure_reported = false;
  if (convert->parsed()) {
    // With --overwrite-input the check is skipped altogether, so no plan is made either.
    const auto refused = overwrite_input
                             ? std::nullopt
                             : refuse_overwriting_input(from, to, input, output, letters_only,
                                                        strict, !no_repair, err);
    // A refusal becomes the status and no conversion starts.
    status = refused        ? *refused
             : letters_only ? run_convert(from, to, input, output, quiet, in, out, err, stop)
                            : run_convert_whole_text(from, to, input, output, strict, !no_repair,
                                                     quiet, in, out, err, stop, !no_mixtures);
    // A failed conversion to standard output has had its message by now, so check_streams() must
    // not add another about the same stream.
    out_failure_reported = status != kExitOk && output == kStandardStream;
  } else if (detect->parsed()) {
    status = letters_only ? run_detect(detect_files, scores, in, out, err)
                          : run_detect_whole_text(detect_files, scores, explain, in, out, err);
  } else if (batch->parsed()) {
    // -q is bound to the local variable, so it is handed over once parsing is done.
    batch_arguments.quiet = quiet;
    status = run_batch_command(batch_arguments, out, err, terminal.err_is_terminal, stop);
  } else if (charsets->parsed()) {
    run_charsets(letters_only, out);
  }
  // A stop that the command did not meet (it was nearly done, or reads a
  // stream) still ends with the stop's line and status.
  if (stop != nullptr && stop->requested.load() && status != stopped_status(*stop)) {
    status = report_stopped(err, *stop, "");
  }
  return check_streams(status, out_failure_reported, out, err);
}

}  // namespace varnok::cli
