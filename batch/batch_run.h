// One batch run: for each extension item in turn, every file of the input tree
// that the item selects is handed to a conversion whose output lies at the
// same relative path below the output directory. The loop, the mapping and
// the count live here so that the window and the command line run the same
// batch; each brings its own conversion and watches the run through hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batch/file_search.h"

namespace varnok {

// The progress shown after the position-th of count files: the percentage
// rounded down, computed in single precision as the progress display always
// has been (for a few hundred thousand files that can differ by one from the
// exact figure).
//   progress_percent(1, 3) == 33, progress_percent(3, 3) == 100
[[nodiscard]] constexpr int progress_percent(std::size_t position, std::size_t count) noexcept {
  if (count == 0) {
    return 0;
  }
  const float percent = static_cast<float>(position) * 100.0f / static_cast<float>(count);
  return static_cast<int>(percent);
}

// Where a found file's conversion goes: the same path below output_directory
// as below the searched root, whatever form the directories were typed in.
//   mirrored_output_path("out", {"in/sub/a.txt", "sub/a.txt"}) == "out/sub/a.txt"
[[nodiscard]] std::filesystem::path mirrored_output_path(
    const std::filesystem::path& output_directory, const FoundFile& file);

// Creates dir with its missing parents; an error when afterwards there is no
// directory there (a file in the way, no permission).
[[nodiscard]] std::error_code create_output_directory(const std::filesystem::path& dir);

// One file of the run, as the hooks see it after its conversion.
struct BatchStep {
  std::string_view item;                // the extension item whose turn it is
  const FoundFile& file;                // the input file
  const std::filesystem::path& output;  // where its conversion went
  std::size_t position;                 // its place in the item's list, from 1
  std::size_t count;                    // how many files the item's search found
  int percent;                          // progress_percent(position, count)
  std::int64_t converted_files;         // files handed to the conversion so far, this one included
};

struct BatchHooks {
  // Converts one file. Required. The output's folder has been created where
  // that was possible; a failure there shows in the conversion, which reports
  // its own failures. Whatever it does, the file counts as converted. A
  // matching entry that is no regular file (a link to nothing, a pipe, a
  // device) comes here too, for the conversion to report.
  std::function<void(const FoundFile& file, const std::filesystem::path& output)> convert;
  // Used in place of convert when the run has several jobs: converts one
  // file on a worker thread (so it must touch nothing the other workers
  // touch) and gives back its report, which runs on the run's own thread in
  // the serial order, before file_done.
  std::function<std::function<void()>(const FoundFile& file, const std::filesystem::path& output)>
      convert_on_worker;
  // With several jobs: when set, the run's own thread converts no file and,
  // while it waits for a worker's file, runs this now and then (see
  // InOrderSteps::while_waiting): a window keeps handling its events there.
  std::function<void()> while_waiting;
  // Asked before each item's search and before each file; true ends the run
  // there. The file in progress is always finished first.
  std::function<bool()> stop_requested;
  // Asked before each item's search: whether it descends into subdirectories.
  // Without it, the search does not descend.
  std::function<bool()> include_subdirectories;
  // After each file, once it is counted: the place to show progress and let
  // the user press Stop.
  std::function<void(const BatchStep&)> file_done;
  // A directory or entry that a search could not read and so skipped.
  std::function<void(const SearchError&)> search_error;
  // Links to folders outside the input directory are not followed
  // (search_files' stay_inside).
  bool stay_inside = false;
  // A file that several items select is converted in the first one's turn
  // only.
  bool each_file_once = false;
  // The folders made for a file that gave no output (skipped as binary,
  // refused, failed) are removed again, so none is left empty.
  bool remove_unused_folders = false;
};

struct BatchResult {
  std::int64_t converted_files = 0;          // files handed to the conversion
  bool stopped = false;                      // stop_requested ended the run early
  std::vector<std::string> unmatched_items;  // items whose search found no file
};

// Runs the batch over items (see split_extension_list), in order. Each item's
// search (mask extension_mask(item)) is complete before its first file is
// converted, so files written during that turn are not in it; a file that two
// items select is converted and counted in each turn, unless each_file_once. The output directory
// is left out of every search, so a run never converts its own outputs again
// when it lies inside the input tree. The output directory should exist.
// With jobs other than 1 and convert_on_worker, each item's files are
// converted on that many threads (0: one per core) with the same outputs,
// reports, progress and count as one after the other; stopping then also
// lets the files already under way finish. An input tree inside the output
// directory, where one file's output may be another's input, is done
// serially.
//   run_batch("in", "out", {"txt", "xml"},
//             {.convert = [](const FoundFile& f, const fs::path& o) { convert_file(...); }});
BatchResult run_batch(const std::filesystem::path& input_directory,
                      const std::filesystem::path& output_directory,
                      const std::vector<std::string>& items, const BatchHooks& hooks,
                      std::size_t jobs = 1);

}  // namespace varnok
