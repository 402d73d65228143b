// Finding the files of a directory tree whose names match a mask.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

namespace varnok {

struct FoundFile {
  // The root as given, joined with `relative`; what to open.
  std::filesystem::path path;
  // The path below the root, e.g. "sub/a.txt"; what to mirror an output tree by.
  std::filesystem::path relative;
};

// A directory or entry that the search could not read; it was skipped.
struct SearchError {
  std::filesystem::path path;
  std::error_code error;
};

enum class Visit { Continue, Stop };

using FileVisitor = std::function<Visit(const FoundFile&)>;
using SearchErrorVisitor = std::function<void(const SearchError&)>;

// Calls on_file for each file in root, and with recursive in every directory
// below it, whose name matches mask (see matches_mask). Order: a directory's
// matching files in the order the file system lists them, then its
// subdirectories in listed order, each searched completely before the next.
//
// Hidden files are taken; hidden subdirectories (a leading "." on POSIX
// systems, the hidden or system attribute on Windows) are not entered. Links
// to directories are followed, also to a directory that the tree holds
// elsewhere, which is then searched under both names; a link back to the
// directory itself or to one of its ancestors on the current descent is a
// loop and is not followed, so every link loop ends. Every entry that matches
// and is not a directory is handed to on_file, regular or not: a link to
// nothing, a pipe, a socket or a device is for the caller to report.
//
// With stay_inside, a link to a directory outside root (after links) is
// not followed, so that a link such as "../.." cannot pull in the rest of
// the disk; links to files are taken either way.
//
// The directories in excluded are left out together with everything below
// them, whatever path or link leads into them (a run's output directory inside
// the searched tree); the root itself is always searched.
//
// Nothing is thrown for the file system's sake: a directory that cannot be
// read is skipped and reported to on_error (if given); the root's own failure
// is reported the same way. Exceptions from the visitors pass through.
// Returns Visit::Stop when on_file stopped the search.
//
//   search_files("in", "*.txt", true, {"in/out"},
//                [](const FoundFile& f) { convert(f.path, "out" / f.relative);
//                                         return Visit::Continue; });
Visit search_files(const std::filesystem::path& root, std::string_view mask, bool recursive,
                   const std::vector<std::filesystem::path>& excluded, const FileVisitor& on_file,
                   const SearchErrorVisitor& on_error = {}, bool stay_inside = false);

struct FileList {
  std::vector<FoundFile> files;
  std::vector<SearchError> errors;
};

// The whole result of search_files at once; the list is complete before the
// caller writes anything into the tree.
//   find_all_files("in", extension_mask("txt"), true, {"in/out"}).files
[[nodiscard]] FileList find_all_files(const std::filesystem::path& root, std::string_view mask,
                                      bool recursive,
                                      const std::vector<std::filesystem::path>& excluded = {},
                                      bool stay_inside = false);

}  // namespace varnok
