#include "batch/batch_run.h"

#include "batch/extension_list.h"
#include "batch/in_order.h"

#include <memory>
#include <mutex>
#include <set>

namespace varnok {
namespace fs = std::filesystem;

fs::path mirrored_output_path(const fs::path& output_directory, const FoundFile& file) {
  // The search's own relative path, not the found path cut by the length of
  // the typed root: "in", "in/" and "in//." all give the same output.
  return output_directory / file.relative;
}

std::error_code create_output_directory(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    return ec;
  }
  if (!fs::is_directory(dir, ec)) {
    return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

namespace {

// Whether `inner` is `outer` or lies below it, as far as the names tell.
bool inside(const fs::path& inner, const fs::path& outer) {
  const auto resolved = [](const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec).lexically_normal();
    return r.has_filename() ? r : r.parent_path();
  };
  const fs::path relative = resolved(inner).lexically_relative(resolved(outer));
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

BatchResult run_batch(const fs::path& input_directory, const fs::path& output_directory,
                      const std::vector<std::string>& items, const BatchHooks& hooks,
                      std::size_t jobs) {
  BatchResult result;
  const auto stop = [&] {
    if (hooks.stop_requested && hooks.stop_requested()) {
      result.stopped = true;
    }
    return result.stopped;
  };
  const std::vector<fs::path> excluded{output_directory};
  const bool parallel =
      jobs != 1 && hooks.convert_on_worker && !inside(input_directory, output_directory);
  // The files of a folder come one after another, so asking the file system
  // for their folder once per folder, not once per file, saves a call a file.
  std::mutex folder_mutex;
  fs::path folder_made;
  // With remove_unused_folders: every folder this run made. Those still
  // empty at the end were made only for files that gave no output; removing
  // them then, not after each file, cannot pull a folder from under a file
  // that another worker is about to write into it.
  std::set<fs::path> folders_created;
  const auto make_folder = [&](const fs::path& folder) {
    {
      std::lock_guard lock(folder_mutex);
      if (folder == folder_made) {
        return;
      }
    }
    std::error_code ignored;  // the conversion reports a folder it cannot write into
    if (hooks.remove_unused_folders) {
      std::vector<fs::path> missing;
      for (fs::path f = folder;
           !f.empty() && f != f.parent_path() && !fs::exists(fs::symlink_status(f, ignored));
           f = f.parent_path()) {
        missing.push_back(f);
      }
      std::lock_guard lock(folder_mutex);
      folders_created.insert(missing.begin(), missing.end());
    }
    fs::create_directories(folder, ignored);
    std::lock_guard lock(folder_mutex);
    folder_made = folder;
  };
  std::set<fs::path::string_type> taken;  // with each_file_once

  for (const std::string& item : items) {
    if (stop()) {
      break;
    }
    const bool recursive = hooks.include_subdirectories && hooks.include_subdirectories();
    // The whole list comes first, so files written during this item's turn
    // are not in it. Only the relative names are kept: a path object holds
    // each of its components again, which on a deep tree of many files adds
    // up to far more memory than the names themselves.
    std::vector<fs::path::string_type> found;
    std::vector<SearchError> errors;
    bool any = false;
    search_files(
        input_directory, extension_mask(item), recursive, excluded,
        [&](const FoundFile& file) {
          any = true;
          if (!hooks.each_file_once || taken.insert(file.relative.native()).second) {
            found.push_back(file.relative.native());
          }
          return Visit::Continue;
        },
        [&errors](const SearchError& error) { errors.push_back(error); }, hooks.stay_inside);
    if (!any) {
      result.unmatched_items.push_back(item);
    }
    if (hooks.search_error) {
      for (const SearchError& error : errors) {
        hooks.search_error(error);
      }
    }

    const std::size_t count = found.size();
    InOrderSteps steps;
    steps.stop_requested = stop;
    steps.while_waiting = hooks.while_waiting;
    steps.work = [&](std::size_t i) -> InOrderReport {
      auto file = std::make_shared<FoundFile>();
      file->relative = std::move(found[i]);
      file->path = input_directory / file->relative;
      auto output = std::make_shared<fs::path>(mirrored_output_path(output_directory, *file));
      make_folder(output->parent_path());
      InOrderReport report;
      if (parallel) {
        report = hooks.convert_on_worker(*file, *output);
      } else {
        hooks.convert(*file, *output);
      }
      return [&, i, file, output, report = std::move(report)] {
        if (report) {
          report();
        }
        ++result.converted_files;
        if (hooks.file_done) {
          hooks.file_done(BatchStep{item, *file, *output, i + 1, count,
                                    progress_percent(i + 1, count), result.converted_files});
        }
      };
    };
    run_in_order(count, parallel ? jobs : 1, steps);
    if (result.stopped) {
      break;
    }
  }
  // Deepest first; a folder that holds anything stays.
  std::error_code ignored;
  for (auto f = folders_created.rbegin(); f != folders_created.rend(); ++f) {
    fs::remove(*f, ignored);
  }
  return result;
}

}  // namespace varnok
