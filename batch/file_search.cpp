#include "batch/file_search.h"

#include <algorithm>
#include <set>

#include "batch/directory_platform.h"
#include "batch/file_mask.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using detail::DirectoryId;

struct PendingDirectory {
  fs::path path;
  fs::path relative;
  DirectoryId id;
};

class Search {
 public:
  Search(std::string_view mask, bool recursive, const std::vector<fs::path>& excluded,
         const FileVisitor& on_file, const SearchErrorVisitor& on_error)
      : mask_(mask), recursive_(recursive), on_file_(on_file), on_error_(on_error) {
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
    const auto root_id = detail::directory_id(root, ec);
    if (!root_id) {
      report(root, ec);
      return Visit::Continue;
    }
    // Explicit stack rather than recursion: depth is the tree's, not ours.
    std::vector<PendingDirectory> pending;
    pending.push_back({root, {}, *root_id});
    while (!pending.empty()) {
      const PendingDirectory dir = std::move(pending.back());
      pending.pop_back();
      // The first path to reach a directory searches it; later ones (links
      // into the tree, link loops) pass.
      if (!visited_.insert(dir.id).second) {
        continue;
      }
      const std::size_t first_child = pending.size();
      if (list(dir, pending) == Visit::Stop) {
        return Visit::Stop;
      }
      // Children were pushed in listed order; the first must be popped first.
      std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first_child), pending.end());
    }
    return Visit::Continue;
  }

 private:
  // Queues a subdirectory unless it is one of the excluded ones.
  void queue(const fs::path& path, fs::path relative, std::vector<PendingDirectory>& pending) {
    std::error_code ec;
    const auto id = detail::directory_id(path, ec);
    if (!id) {
      report(path, ec);
    } else if (!excluded_.contains(*id)) {
      pending.push_back({path, std::move(relative), *id});
    }
  }

  Visit list(const PendingDirectory& dir, std::vector<PendingDirectory>& pending) {
    std::error_code ec;
    fs::directory_iterator it(detail::listable_directory(dir.path), ec);
    if (ec) {
      report(dir.path, ec);
      return Visit::Continue;
    }
    for (const fs::directory_iterator end; it != end;) {
      if (visit_entry(*it, dir, pending) == Visit::Stop) {
        return Visit::Stop;
      }
      it.increment(ec);
      if (ec) {
        // The listing broke off; what was found so far stands.
        report(dir.path, ec);
        break;
      }
    }
    return Visit::Continue;
  }

  Visit visit_entry(const fs::directory_entry& entry, const PendingDirectory& dir,
                    std::vector<PendingDirectory>& pending) {
    fs::file_type type = listed_type(entry);
    if (type == fs::file_type::unknown) {
      // Links (and whatever else the listing cannot type) are resolved only
      // when their target could matter: a directory to descend into, or a
      // file whose name matches.
      if (!recursive_ && !name_matches(entry)) {
        return Visit::Continue;
      }
      type = resolve(entry);
    }
    if (type == fs::file_type::directory) {
      if (recursive_ && !detail::is_hidden_directory(entry.path())) {
        queue(entry.path(), dir.relative / entry.path().filename(), pending);
      }
    } else if (type == fs::file_type::regular && name_matches(entry)) {
      const FoundFile found{entry.path(), dir.relative / entry.path().filename()};
      return on_file_(found);
    }
    return Visit::Continue;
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

  // The type of what an entry leads to, following links.
  fs::file_type resolve(const fs::directory_entry& entry) {
    std::error_code ec;
    const fs::file_status status = entry.status(ec);
    if (status.type() == fs::file_type::not_found) {
      // A dangling link, or an entry removed since the listing: nothing to convert.
      return fs::file_type::not_found;
    }
    if (ec) {
      report(entry.path(), ec);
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
  const FileVisitor& on_file_;
  const SearchErrorVisitor& on_error_;
  std::set<DirectoryId> excluded_;
  std::set<DirectoryId> visited_;
};

}  // namespace

Visit search_files(const fs::path& root, std::string_view mask, bool recursive,
                   const std::vector<fs::path>& excluded, const FileVisitor& on_file,
                   const SearchErrorVisitor& on_error) {
  return Search(mask, recursive, excluded, on_file, on_error).run(root);
}

FileList find_all_files(const fs::path& root, std::string_view mask, bool recursive,
                        const std::vector<fs::path>& excluded) {
  FileList result;
  search_files(
      root, mask, recursive, excluded,
      [&](const FoundFile& file) {
        result.files.push_back(file);
        return Visit::Continue;
      },
      [&](const SearchError& error) { result.errors.push_back(error); });
  return result;
}

}  // namespace varnok
