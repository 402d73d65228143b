#include "cli/batch_command.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>

#include "batch/batch_run.h"
#include "batch/extension_list.h"
#include "batch/in_order.h"
#include "cli/cli.h"
#include "cli/common.h"
#include "cli/detect_command.h"
#include "cli/whole_text_command.h"
#include "engine/io/file_convert.h"
#include "engine/letters/charsets.h"
#include "engine/text/text_convert.h"

namespace varnok::cli {
namespace fs = std::filesystem;

namespace {

// A line on a terminal, rewritten in place after the files of a run. Other
// messages first clear it, so they stand on lines of their own.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { clear(); }

  // `converted`: the files written so far, as the summary counts them.
  void show(const BatchStep& step, std::int64_t converted) {
    if (!enabled_) {
      return;
    }
    // A terminal redrawn for every one of thousands of small files would
    // cost more than their conversion.
    const auto now = std::chrono::steady_clock::now();
    const bool first_or_last = step.position == 1 || step.position == step.count;
    if (!first_or_last && now - drawn_at_ < std::chrono::milliseconds(100)) {
      return;
    }
    drawn_at_ = now;

    constexpr int kBarWidth = 20;
    const int filled = step.percent * kBarWidth / 100;
    std::string line = "Converting " + quoted(shortened(step.item)) + " files [";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarWidth - filled), '-');
    line += "] " + std::to_string(step.percent) + " %  file " + std::to_string(step.position) +
            " of " + std::to_string(step.count) + ", " + std::to_string(converted) + " converted";
    err_ << '\r' << line;
    if (line.size() < width_) {
      err_ << std::string(width_ - line.size(), ' ');
    }
    err_ << std::flush;
    width_ = std::max(width_, line.size());
  }

  void clear() {
    if (width_ > 0) {
      err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
      width_ = 0;
    }
  }

 private:
  // Long items are cut so the line fits a terminal row; a cut never splits a
  // UTF-8 sequence.
  static std::string shortened(std::string_view item) {
    constexpr std::size_t kMax = 24;
    if (item.size() <= kMax) {
      return std::string(item);
    }
    std::size_t cut = kMax - 3;
    while (cut > 0 && (static_cast<unsigned char>(item[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    return std::string(item.substr(0, cut)) + "...";
  }

  std::ostream& err_;
  bool enabled_;
  std::size_t width_ = 0;
  std::chrono::steady_clock::time_point drawn_at_{};
};

// Whether a run can start from `dir`; says why not on err.
bool check_input_directory(const std::string& dir, std::ostream& err) {
  std::error_code ec;
  const fs::file_status status = fs::status(file_path(dir), ec);
  if (fs::is_directory(status)) {
    return true;
  }
  err << "varnok-cli: ";
  if (status.type() == fs::file_type::not_found) {
    err << "Input directory " << quoted(dir) << " does not exist\n";
  } else if (ec) {
    err << "Unable to open input directory " << quoted(dir) << ": " << reason_text(ec) << '\n';
  } else {
    err << "Input directory " << quoted(dir) << " is not a directory\n";
  }
  return false;
}

// The items of a run: whole text reads them as people type extensions.
std::vector<std::string> batch_items(const BatchArguments& arguments) {
  auto items = split_extension_list(arguments.extensions);
  return arguments.letters_only ? items : whole_text_extension_items(items);
}

// Typed extensions that selected nothing, most likely mistyped, are named;
// those of the default list are not worth a line.
void print_unmatched(std::ostream& out, const BatchArguments& arguments,
                     const std::vector<std::string>& unmatched) {
  if (arguments.letters_only || !arguments.extensions_given || unmatched.empty()) {
    return;
  }
  out << "No file matched:";
  for (std::size_t i = 0; i < unmatched.size(); ++i) {
    out << (i ? ", " : " ") << extension_mask(unmatched[i]);
  }
  out << '\n';
}

// What each file would give, listed without writing anything (not even the
// output directory).
int run_dry_run(const BatchArguments& arguments, std::optional<Encoding> from, Encoding to,
                std::ostream& out, std::ostream& err, const StopRequest* stop) {
  bool failed = false;
  std::set<fs::path> unreadable;
  OutcomeCounts counts;
  std::int64_t files = 0;
  bool stopped = false;
  const std::vector<fs::path> excluded{file_path(arguments.output_directory)};
  std::set<fs::path> taken;  // a file that several items select is listed once
  std::vector<std::string> unmatched;
  for (const std::string& item : batch_items(arguments)) {
    if (stop != nullptr && stop->requested.load()) {
      stopped = true;
      break;
    }
    const FileList found =
        find_all_files(file_path(arguments.input_directory), extension_mask(item),
                       arguments.recursive, excluded, arguments.stay_inside);
    if (found.files.empty()) {
      unmatched.push_back(item);
    }
    for (const SearchError& e : found.errors) {
      failed = true;
      if (unreadable.insert(e.path).second) {
        err << "varnok-cli: Unable to search " << quoted(display_name(e.path)) << ": "
            << reason_text(e.error) << '\n';
      }
    }
    std::vector<const FoundFile*> listed;
    for (const FoundFile& file : found.files) {
      if (taken.insert(file.relative).second) {
        listed.push_back(&file);
      }
    }
    InOrderSteps steps;
    steps.stop_requested = [stop] { return stop != nullptr && stop->requested.load(); };
    steps.work = [&](std::size_t i) -> InOrderReport {
      const FoundFile& file = *listed[i];
      auto r = std::make_shared<FileConversion>(plan_conversion(
          file.path, from, to, arguments.strict, !arguments.no_repair, !arguments.no_mixtures));
      return [&, r] {
        const FileOutcome outcome = outcome_of(*r);
        counts.add(*r);
        ++files;
        print_file_line(out, display_name(file.path), *r, true);
        if (outcome == FileOutcome::Failed) {
          failed = true;
          print_failure(err, *r, display_name(file.path), "");
        } else if (outcome == FileOutcome::Refused) {
          failed = true;
        }
      };
    };
    if (run_in_order(listed.size(), arguments.jobs, steps).stopped) {
      stopped = true;
      break;
    }
  }
  out << "Dry run: nothing was written.\nNumber of files: " << files << '\n';
  print_outcome_counts(out, counts, true);
  print_unmatched(out, arguments, unmatched);
  if (stopped) {
    return report_stopped(err, *stop, " after " + std::to_string(files) + " files");
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace

CLI::App* add_batch_command(CLI::App& app, BatchArguments& arguments) {
  auto* batch = app.add_subcommand(
      "batch", "Convert the files of a directory tree into a mirrored output tree");
  batch
      ->add_option("-f,--from", arguments.from,
                   "Input charset (default: auto = detect each file's)")
      ->check(CharsetValidator(true));
  batch->add_option("-t,--to", arguments.to, "Output charset")
      ->required()
      ->check(CharsetValidator(false));
  batch
      ->add_option("--extensions", arguments.extensions,
                   "Extensions of the files to convert, separated by ; or spaces: txt, .txt and "
                   "*.txt are the same, and each file is taken once (default: \"txt;xml;c;h\"; * "
                   "for every file). With --letters-only each is put after \"*.\" as it is, "
                   "as the window does")
      ->each([&arguments](const std::string&) { arguments.extensions_given = true; });
  batch->add_flag("--recursive", arguments.recursive, "Also convert the files of subdirectories");
  batch->add_flag("--stay-inside", arguments.stay_inside,
                  "Follow no link to a folder outside INPUT_DIR (by default links to folders "
                  "are followed wherever they lead)");
  auto* letters = add_mode_flags(*batch, arguments.letters_only, &arguments.strict,
                                 &arguments.no_repair, &arguments.no_mixtures);
  batch
      ->add_flag("--dry-run", arguments.dry_run,
                 "List each file with its detected charset, the confidence and what would "
                 "happen to it; write nothing")
      ->excludes(letters);
  batch->add_flag("-v,--verbose", arguments.verbose, "Print one line for each file")
      ->excludes(letters);
  batch
      ->add_option("-j,--jobs", arguments.jobs,
                   "Files converted at the same time (default: one per processor core); the "
                   "outputs and the lines printed are those of one file after the other")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1024}));
  batch->add_option("INPUT_DIR", arguments.input_directory, "Directory to convert")
      ->required()
      ->check(NonEmptyValidator());
  batch
      ->add_option("OUTPUT_DIR", arguments.output_directory,
                   "Where the converted files go, at the same relative paths (created if missing)")
      ->required()
      ->check(NonEmptyValidator());
  return batch;
}

int run_batch_command(const BatchArguments& arguments, std::ostream& out, std::ostream& err,
                      bool show_progress, const StopRequest* stop) {
  if (arguments.letters_only && (!check_letters_only_name(arguments.from, err) ||
                                 !check_letters_only_name(arguments.to, err))) {
    return kExitUsage;
  }
  const auto whole_from = whole_text_from(arguments.from);
  const auto whole_to = encoding_from_name(arguments.to);
  if (!arguments.letters_only && whole_to && !TextConverter::supports(*whole_to)) {
    err << "varnok-cli: Conversion to " << encoding_name(*whole_to) << " is not supported yet\n";
    return kExitFailed;
  }
  if (!check_input_directory(arguments.input_directory, err)) {
    return kExitFailed;
  }
  if (arguments.dry_run) {
    return run_dry_run(arguments, whole_from, *whole_to, out, err, stop);
  }
  const fs::path output_directory = file_path(arguments.output_directory);
  if (const auto ec = create_output_directory(output_directory)) {
    err << "varnok-cli: Unable to create output directory " << quoted(arguments.output_directory)
        << ": " << reason_text(ec) << '\n';
    return kExitFailed;
  }

  ProgressLine progress(err, show_progress && !arguments.quiet);
  bool failed = false;
  std::set<fs::path> unreadable;  // each reported once, not once per item
  OutcomeCounts counts;
  const std::atomic<bool>* stop_flag = stop ? &stop->requested : nullptr;
  std::string last_step;  // where a stop leaves the run, for its line
  // The files written in the current item's turn. With several jobs a stop
  // may roll back a file under way while a later one was already written,
  // so the stop's line counts the files written, not the place reached.
  std::int64_t item_written = 0;
  std::int64_t written = 0;           // in the whole run
  std::int64_t other_characters = 0;  // letters only: changed or dropped, in files written

  // On a worker: nothing here touches what another file's conversion does.
  const auto convert = [&](const fs::path& input, const fs::path& output) {
    return arguments.letters_only
               ? convert_file(input, output, *charset_from_name(arguments.from),
                              *charset_from_name(arguments.to), {.stop = stop_flag})
               : convert_file_whole_text(input, output, whole_from, *whole_to, arguments.strict,
                                         !arguments.no_repair, stop_flag, !arguments.no_mixtures);
  };
  // On the run's own thread, in the serial order.
  const auto report = [&](const FileConversion& r, const fs::path& input, const fs::path& output) {
    if (r.error == FileError::Stopped) {
      return;  // nothing written; the stop's line says how far the run got
    }
    if (r.ok()) {
      ++item_written;
      ++written;
      other_characters += r.other_characters;
    }
    const std::string name = quoted(display_name(input)) + ": ";
    const FileOutcome outcome = outcome_of(r);
    counts.add(r);
    if (!arguments.letters_only && arguments.verbose && !arguments.quiet) {
      progress.clear();
      print_file_line(out, display_name(input), r, false);
    }
    if (outcome == FileOutcome::Binary) {
      if (!arguments.verbose && !arguments.quiet) {
        progress.clear();
        out << name << "skipped, binary data\n";
      }
      return;
    }
    // A guess decided what the text became: said also without -v, which
    // shows the confidence of every file.
    if (r.ok() && !r.copied && r.detected && r.mode == ConversionMode::WholeText &&
        r.text_detection.confidence == Confidence::Guess && !arguments.verbose &&
        !arguments.quiet) {
      progress.clear();
      out << name << "converted from " << detection_label(r.text_detection)
          << ", a guess (name the charset with --from if the text is wrong)\n";
    }
    if (r.repaired && !arguments.verbose && !arguments.quiet) {
      progress.clear();
      out << name << repair_message(r.text_detection.double_encoding) << '\n';
    }
    if (r.ok() && r.text_detection.mixed() && !arguments.verbose && !arguments.quiet) {
      progress.clear();
      out << name << mixture_message(r.text_detection.mixture) << '\n';
    }
    if (r.error == FileError::Refused) {
      failed = true;
      progress.clear();
      print_whole_text_losses(err, r, "varnok-cli: " + name);
    }
    if (!r.ok()) {
      failed = true;
      progress.clear();
      print_failure(err, r, display_name(input), display_name(output));
    } else if (!r.whole_text.lossless()) {
      progress.clear();
      print_whole_text_losses(out, r, name);
    }
  };

  BatchHooks hooks;
  hooks.each_file_once = !arguments.letters_only;
  hooks.remove_unused_folders = true;
  hooks.stay_inside = arguments.stay_inside;
  hooks.include_subdirectories = [&] { return arguments.recursive; };
  hooks.stop_requested = [stop_flag] { return stop_flag != nullptr && stop_flag->load(); };
  hooks.convert = [&](const FoundFile& file, const fs::path& output) {
    report(convert(file.path, output), file.path, output);
  };
  hooks.convert_on_worker = [&](const FoundFile& file,
                                const fs::path& output) -> std::function<void()> {
    auto r = std::make_shared<FileConversion>(convert(file.path, output));
    return [&report, r, input = file.path, output] { report(*r, input, output); };
  };
  hooks.file_done = [&](const BatchStep& step) {
    progress.show(step, written);
    last_step = " after " + std::to_string(item_written) + " of " + std::to_string(step.count) +
                " " + quoted(std::string(step.item)) + " files";
    if (step.position == step.count) {
      item_written = 0;  // the next item starts its own count
    }
  };
  hooks.search_error = [&](const SearchError& e) {
    failed = true;
    if (unreadable.insert(e.path).second) {
      progress.clear();
      err << "varnok-cli: Unable to search " << quoted(display_name(e.path)) << ": "
          << reason_text(e.error) << '\n';
    }
  };

  const BatchResult result = run_batch(file_path(arguments.input_directory), output_directory,
                                       batch_items(arguments), hooks, arguments.jobs);
  progress.clear();
  if (!arguments.quiet) {
    // Only the files written count as converted, in either mode; the
    // others have lines of their own, so that the lines add up to the
    // files found.
    out << (result.stopped ? "Conversion stopped."
            : failed       ? "Conversion ended with failures."
                           : "Conversion completed.")
        << "\nNumber of converted files: " << written << '\n';
    // Once a file was repaired, read in two charsets, lost characters, was refused, skipped or
    // failed, say what became of them all.
    const std::int64_t notable = counts.of(FileOutcome::Repaired) + counts.mixed +
                                 counts.of(FileOutcome::Lossy) + counts.of(FileOutcome::Refused) +
                                 counts.of(FileOutcome::Binary) + counts.of(FileOutcome::Failed);
    if (notable > 0) {
      print_outcome_counts(out, counts, false);
    }
    print_other_characters(out, other_characters);
    print_unmatched(out, arguments, result.unmatched_items);
  }
  if (result.stopped) {
    return report_stopped(err, *stop, last_step.empty() ? " before the first file" : last_step);
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace varnok::cli
