#include "batch/batch_run.h"

#include "batch/extension_list.h"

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

BatchResult run_batch(const fs::path& input_directory, const fs::path& output_directory,
                      const std::vector<std::string>& items, const BatchHooks& hooks) {
  BatchResult result;
  const auto stop = [&] {
    if (hooks.stop_requested && hooks.stop_requested()) {
      result.stopped = true;
    }
    return result.stopped;
  };
  const std::vector<fs::path> excluded{output_directory};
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
        [&errors](const SearchError& error) { errors.push_back(error); });
    if (!any) {
      result.unmatched_items.push_back(item);
    }
    if (hooks.search_error) {
      for (const SearchError& error : errors) {
        hooks.search_error(error);
      }
    }

    const std::size_t count = found.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (stop()) {
        break;
      }
      FoundFile file;
      file.relative = std::move(found[i]);
      file.path = input_directory / file.relative;
      const fs::path output = mirrored_output_path(output_directory, file);
      std::error_code ignored;  // the conversion reports a folder it cannot write into
      // The folders made for this file, deepest first.
      std::vector<fs::path> made;
      for (fs::path f = output.parent_path();
           hooks.remove_unused_folders && !f.empty() && f != f.parent_path() &&
           !fs::exists(fs::symlink_status(f, ignored));
           f = f.parent_path()) {
        made.push_back(f);
      }
      fs::create_directories(output.parent_path(), ignored);
      hooks.convert(file, output);
      if (!made.empty() && !fs::exists(fs::symlink_status(output, ignored))) {
        for (const fs::path& f : made) {
          if (!fs::remove(f, ignored)) {
            break;  // not empty: another file's output is in it
          }
        }
      }
      ++result.converted_files;
      if (hooks.file_done) {
        hooks.file_done(BatchStep{item, file, output, i + 1, count, progress_percent(i + 1, count),
                                  result.converted_files});
      }
    }
    if (result.stopped) {
      break;
    }
  }
  return result;
}

}  // namespace varnok
