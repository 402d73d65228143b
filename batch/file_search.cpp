#include "batch/file_search.h"

#include <algorithm>
#include <set>

#include "batch/directory_platform.h"
#include "batch/file_mask.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using detail::DirectoryId;

struct Subdirectory {
  fs::path path;
  DirectoryId id;
};

// A directory on the current descent: its matching files have been handed
// out, its subdirectories are searched one after the other.
struct Frame {
  fs::path relative;
  DirectoryId id;
  std::vector<Subdirectory> subdirectories;
  std::size_t next = 0;
};

class Search {
 public:
  Search(std::string_view mask, bool recursive, const std::vector<fs::path>& excluded,
         const FileVisitor& on_file, const SearchErrorVisitor& on_error, bool stay_inside)
      : mask_(mask),
        recursive_(recursive),
        stay_inside_(stay_inside),
        on_file_(on_file),
        on_error_(on_error) {
    for (const fs::path& dir : excluded) {
      std::error_code ec;
      // One that does not exist yet holds nothing to leave out.
      if (const auto id = detail::directory_id(dir, ec)) {
        excluded_.insert(*id);
      }
    }
  }

  Visit run(const fs::path& root) {
    std::error_code ec;
    if (stay_inside_) {
      root_ = fs::canonical(root, ec);
      ec.clear();
    }
    const auto root_id = detail::directory_id(root, ec);
    if (!root_id) {
      report(root, ec);
      return Visit::Continue;
    }
    // An explicit stack rather than recursion: depth is the tree's, not ours.
    // It holds exactly the current descent, which is what a loop is checked
    // against.
    frames_.push_back({{}, *root_id, {}});
    if (list(root) == Visit::Stop) {
      return Visit::Stop;
    }
    while (!frames_.empty()) {
      Frame& top = frames_.back();
      if (top.next == top.subdirectories.size()) {
        frames_.pop_back();
        continue;
      }
      Subdirectory sub = std::move(top.subdirectories[top.next++]);
      fs::path relative = top.relative / sub.path.filename();
      frames_.push_back({std::move(relative), sub.id, {}});
      if (list(sub.path) == Visit::Stop) {
        return Visit::Stop;
      }
    }
    return Visit::Continue;
  }

 private:
  // Keeps a subdirectory for later unless it is excluded or is the directory
  // itself or one of its ancestors again (a link loop). Another path to a
  // directory searched elsewhere is searched again under its own name.
  void keep_subdirectory(const fs::path& path) {
    std::error_code ec;
    const auto id = detail::directory_id(path, ec);
    if (!id) {
      report(path, ec);
      return;
    }
    const bool loop = std::any_of(frames_.begin(), frames_.end(),
                                  [&](const Frame& frame) { return frame.id == *id; });
    if (!loop && !excluded_.contains(*id)) {
      frames_.back().subdirectories.push_back({path, *id});
    }
  }

  // Hands out the matching files of the directory on top of the stack and
  // keeps its subdirectories in it.
  Visit list(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(detail::listable_directory(dir), ec);
    if (ec) {
      report(dir, ec);
      return Visit::Continue;
    }
    for (const fs::directory_iterator end; it != end;) {
      if (visit_entry(*it) == Visit::Stop) {
        return Visit::Stop;
      }
      it.increment(ec);
      if (ec) {
        // The listing broke off; what was found so far stands.
        report(dir, ec);
        break;
      }
    }
    return Visit::Continue;
  }

  Visit visit_entry(const fs::directory_entry& entry) {
    const bool matches = name_matches(entry);
    fs::file_type type = listed_type(entry);
    if (type == fs::file_type::unknown) {
      // Links (and whatever else the listing cannot type) are resolved only
      // when their target could matter: a directory to descend into, or a
      // file whose name matches.
      if (!recursive_ && !matches) {
        return Visit::Continue;
      }
      type = resolve(entry, matches);
    }
    if (type == fs::file_type::directory) {
      if (recursive_ && !detail::is_hidden_directory(entry.path()) && may_enter(entry)) {
        keep_subdirectory(entry.path());
      }
      return Visit::Continue;
    }
    if (!matches) {
      return Visit::Continue;
    }
    // Whatever else matches is handed out, regular or not: a link to
    // nothing, a pipe or a device is reported by the conversion, not passed
    // over in silence.
    const FoundFile found{entry.path(), frames_.back().relative / entry.path().filename()};
    return on_file_(found);
  }

  // With stay_inside, a link to a folder is followed only when the folder
  // lies inside the root.
  bool may_enter(const fs::directory_entry& entry) const {
    std::error_code ec;
    if (!stay_inside_ || !entry.is_symlink(ec)) {
      return true;
    }
    const fs::path target = fs::canonical(entry.path(), ec);
    if (ec || root_.empty()) {
      return false;
    }
    const fs::path relative = target.lexically_relative(root_);
    return !relative.empty() && *relative.begin() != "..";
  }

  bool name_matches(const fs::directory_entry& entry) const {
    return matches_mask(detail::file_name_bytes(entry.path()), mask_);
  }

  // A plain directory or regular file as the listing cached it, without a
  // stat where the listing carries types; unknown for links and the rest.
  static fs::file_type listed_type(const fs::directory_entry& entry) {
    std::error_code ec;
    if (entry.is_symlink(ec) || ec) {
      return fs::file_type::unknown;
    }
    if (entry.is_directory(ec)) {
      return fs::file_type::directory;
    }
    if (entry.is_regular_file(ec)) {
      return fs::file_type::regular;
    }
    return fs::file_type::unknown;
  }

  // The type of what an entry leads to, following links; unknown when that
  // cannot be told. A failure is reported here only when the entry is not
  // handed out, which reports it in its own way.
  fs::file_type resolve(const fs::directory_entry& entry, bool handed_out) {
    std::error_code ec;
    const fs::file_status status = entry.status(ec);
    if (status.type() == fs::file_type::not_found) {
      return fs::file_type::not_found;  // a link to nothing, or removed since the listing
    }
    if (ec) {
      if (!handed_out) {
        report(entry.path(), ec);
      }
      return fs::file_type::unknown;
    }
    return status.type();
  }

  void report(const fs::path& path, const std::error_code& ec) {
    if (on_error_) {
      on_error_(SearchError{path, ec});
    }
  }

  std::string_view mask_;
  bool recursive_;
  bool stay_inside_;
  fs::path root_;  // with stay_inside, the root after its links
  const FileVisitor& on_file_;
  const SearchErrorVisitor& on_error_;
  std::set<DirectoryId> excluded_;
  std::vector<Frame> frames_;
};

}  // namespace

Visit search_files(const fs::path& root, std::string_view mask, bool recursive,
                   const std::vector<fs::path>& excluded, const FileVisitor& on_file,
                   const SearchErrorVisitor& on_error, bool stay_inside) {
  return Search(mask, recursive, excluded, on_file, on_error, stay_inside).run(root);
}

FileList find_all_files(const fs::path& root, std::string_view mask, bool recursive,
                        const std::vector<fs::path>& excluded, bool stay_inside) {
  FileList result;
  search_files(
      root, mask, recursive, excluded,
      [&](const FoundFile& file) {
        result.files.push_back(file);
        return Visit::Continue;
      },
      [&](const SearchError& error) { result.errors.push_back(error); }, stay_inside);
  return result;
}

}  // namespace varnok
