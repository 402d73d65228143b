#include "batch/file_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "batch/extension_list.h"
#include "tests/test_folder.h"
#include "tests/unprivileged.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnok {
namespace {

namespace fs = std::filesystem;

class FileSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { base_ = test::fresh_test_folder("varnok-search"); }

  void TearDown() override {
    std::error_code ec;
    // remove_all does not follow links, so loops in the tree are harmless here.
    fs::remove_all(base_, ec);
  }

  fs::path file(const fs::path& relative) {
    const fs::path p = base_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p;
  }

  fs::path dir(const fs::path& relative) {
    fs::create_directories(base_ / relative);
    return base_ / relative;
  }

  // False where the platform or its rights allow no links (Windows without
  // developer mode).
  bool link_dir(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    fs::create_directory_symlink(target, base_ / link, ec);
    return !ec;
  }

  static std::set<std::string> relatives(const FileList& list) {
    std::set<std::string> out;
    for (const FoundFile& f : list.files) {
      out.insert(f.relative.generic_string());
    }
    return out;
  }

  fs::path base_;
};

// A tree with every kind of entry the search must tell apart.
TEST_F(FileSearchTest, SelectsFilesAndDirectoriesByTheRules) {
  file("in/a.txt");
  file("in/B.TXT");
  file("in/c.md");
  file("in/noext");
  file("in/.hidden.txt");
  file("in/sub/x.txt");
  file("in/sub/deeper/y.txt");
  file("in/dir.txt/z.txt");
  file("in/.git/secret.txt");
  file("in/out/old.txt");
  file("in/out/sub/x.txt");
  file("ext/l.txt");
  file("ext_hidden/h.txt");
  if (!link_dir(base_ / "ext", "in/linked") || !link_dir(base_ / "ext_hidden", "in/.hiddenlink") ||
      !link_dir(base_ / "in", "in/sub/loop") || !link_dir(base_ / "in/sub", "in/sub/deeper/up") ||
      !link_dir(base_ / "in/out", "in/outlink")) {
    GTEST_SKIP() << "no directory links on this system";
  }
  fs::create_symlink(base_ / "in/c.md", base_ / "in/flink.txt");
  fs::create_symlink(base_ / "nowhere", base_ / "in/dangling.txt");
  fs::create_symlink(base_ / "nowhere", base_ / "in/dangling.md");
  // Matching entries that are not regular files are handed out for the
  // caller to report; the others pass.
  std::set<std::string> top_level{"a.txt", "B.TXT", ".hidden.txt", "flink.txt", "dangling.txt"};
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((base_ / "in/fifo.txt").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((base_ / "in/fifo.md").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", base_ / "in/device.txt");
  top_level.insert({"fifo.txt", "device.txt"});
#endif

  const FileList all = find_all_files(base_ / "in", "*.txt", true, {base_ / "in/out"});
  std::set<std::string> expected = top_level;
  expected.insert({"sub/x.txt", "sub/deeper/y.txt", "dir.txt/z.txt", "linked/l.txt"});
  EXPECT_EQ(relatives(all), expected);
  EXPECT_EQ(all.files.size(), expected.size()) << "a file found twice";
  EXPECT_TRUE(all.errors.empty());
  for (const FoundFile& f : all.files) {
    EXPECT_EQ(f.path, base_ / "in" / f.relative);
  }

  const FileList top = find_all_files(base_ / "in", "*.txt", false);
  EXPECT_EQ(relatives(top), top_level);

  // Not excluded, the output folder is searched under each name that leads to it.
  const FileList with_out = find_all_files(base_ / "in", "*.txt", true);
  expected.insert({"out/old.txt", "out/sub/x.txt", "outlink/old.txt", "outlink/sub/x.txt"});
  EXPECT_EQ(relatives(with_out), expected);
  EXPECT_EQ(with_out.files.size(), expected.size());
}

// A link to a folder of the tree is another name for it and is searched
// under that name too, whichever of the two the folder lists first.
TEST_F(FileSearchTest, LinksToFoldersInTheTreeAreFollowedInAnyListingOrder) {
  for (const char* alias : {"alias", "a", "zz"}) {
    for (const bool link_first : {true, false}) {
      const fs::path root = dir(std::string("in-") + alias + (link_first ? "-1" : "-2"));
      if (link_first && !link_dir("sub", root.filename() / alias)) {
        GTEST_SKIP() << "no directory links on this system";
      }
      file(root.filename() / "sub/s.txt");
      if (!link_first) {
        ASSERT_TRUE(link_dir("sub", root.filename() / alias));
      }
      const FileList list = find_all_files(root, "*.txt", true);
      EXPECT_EQ(relatives(list),
                (std::set<std::string>{"sub/s.txt", std::string(alias) + "/s.txt"}))
          << root;
      EXPECT_EQ(list.files.size(), 2u) << root;
    }
  }
}

// A loop is a link back to a folder on the way down to it; it is not followed,
// so the search ends, and every other path is.
TEST_F(FileSearchTest, LinkLoopsEnd) {
  file("root/real/f.txt");
  file("root/real/inner/g.txt");
  file("root/x/h.txt");
  file("root/y/k.txt");
  if (!link_dir(base_ / "root/real", "root/alias") || !link_dir(base_ / "root", "root/real/back") ||
      !link_dir(base_ / "root/real", "root/real/inner/up") ||
      !link_dir(base_ / "root/real/inner", "root/real/inner/self") ||
      !link_dir(base_ / "root/y", "root/x/to_y") || !link_dir(base_ / "root/x", "root/y/to_x") ||
      !link_dir(base_, "root/x/outside")) {
    GTEST_SKIP() << "no directory links on this system";
  }
  // "outside" leads above the root, whose only folder is the root again.
  const FileList list = find_all_files(base_ / "root", "*", true);
  EXPECT_EQ(relatives(list), (std::set<std::string>{"real/f.txt", "real/inner/g.txt", "alias/f.txt",
                                                    "alias/inner/g.txt", "x/h.txt", "x/to_y/k.txt",
                                                    "y/k.txt", "y/to_x/h.txt"}));
  EXPECT_EQ(list.files.size(), 8u);
  EXPECT_TRUE(list.errors.empty());
}

// The order expected, written as the plain recursion it describes.
void listing_order(const fs::path& dir, std::vector<fs::path>& out) {
  std::vector<fs::path> subdirs;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.is_directory()) {
      subdirs.push_back(e.path());
    } else {
      out.push_back(e.path());
    }
  }
  for (const fs::path& d : subdirs) {
    listing_order(d, out);
  }
}

TEST_F(FileSearchTest, FilesOfADirectoryComeFirstThenSubdirectoriesDepthFirst) {
  for (const char* name : {"f1", "f2", "f3", "d1/g1", "d1/g2", "d1/e/h", "d1/e/k/m", "d2/n", "d4/o",
                           "d4/p", "d5/q", "f4"}) {
    file(fs::path("t") / name);
  }
  dir("t/d3");
  std::vector<fs::path> expected;
  listing_order(base_ / "t", expected);
  ASSERT_EQ(expected.size(), 12u);

  std::vector<fs::path> found;
  for (const FoundFile& f : find_all_files(base_ / "t", "*", true).files) {
    found.push_back(f.path);
  }
  EXPECT_EQ(found, expected);
  // The root's own files before anything below it, whatever the listing order.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(found[i].parent_path(), base_ / "t") << i;
  }
}

TEST_F(FileSearchTest, TypedRootFormsGiveTheSameRelativePaths) {
  file("in/a.txt");
  file("in/sub/b.txt");
  const std::string in = (base_ / "in").string();
  const fs::path forms[] = {in, in + "/", in + "//", in + "/./", in + "/../in", in + "/sub/.."};
  const std::set<std::string> expected{"a.txt", "sub/b.txt"};
  for (const fs::path& root : forms) {
    const FileList list = find_all_files(root, "*.txt", true);
    EXPECT_EQ(relatives(list), expected) << root;
    for (const FoundFile& f : list.files) {
      EXPECT_TRUE(fs::equivalent(f.path, base_ / "in" / f.relative)) << f.path;
    }
  }
}

TEST_F(FileSearchTest, VisitorCanStopTheSearch) {
  file("in/a.txt");
  file("in/b.txt");
  file("in/s/c.txt");
  file("in/s/d.txt");
  int seen = 0;
  const Visit result = search_files(base_ / "in", "*", true, {}, [&](const FoundFile&) {
    return ++seen == 3 ? Visit::Stop : Visit::Continue;
  });
  EXPECT_EQ(result, Visit::Stop);
  EXPECT_EQ(seen, 3);
}

TEST_F(FileSearchTest, FailuresAreReportedNotThrown) {
  FileList missing;
  EXPECT_NO_THROW(missing = find_all_files(base_ / "none", "*", true));
  EXPECT_TRUE(missing.files.empty());
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_EQ(missing.errors[0].path, base_ / "none");
  EXPECT_TRUE(missing.errors[0].error);

  const FileList not_dir = find_all_files(file("plain.txt"), "*", false);
  EXPECT_TRUE(not_dir.files.empty());
  EXPECT_EQ(not_dir.errors.size(), 1u);

  // With no error visitor, failures are skipped quietly.
  EXPECT_EQ(search_files(base_ / "none", "*", false, {},
                         [](const FoundFile&) { return Visit::Continue; }),
            Visit::Continue);
}

#ifndef _WIN32
TEST_F(FileSearchTest, UnreadableEntriesAreSkippedAndTheRestFound) {
  file("in/a.txt");
  file("in/z/b.txt");
  // A link to itself cannot be resolved by anyone, root included.
  fs::create_symlink("self", base_ / "in/self");
  const FileList list = find_all_files(base_ / "in", "*.txt", true);
  EXPECT_EQ(relatives(list), (std::set<std::string>{"a.txt", "z/b.txt"}));
  ASSERT_EQ(list.errors.size(), 1u);
  EXPECT_EQ(list.errors[0].path, base_ / "in/self");
  EXPECT_EQ(list.errors[0].error, std::errc::too_many_symbolic_link_levels);

  // When its name matches, it is handed out instead, for the caller to report.
  const FileList all = find_all_files(base_ / "in", "*", true);
  EXPECT_EQ(relatives(all), (std::set<std::string>{"a.txt", "self", "z/b.txt"}));
  EXPECT_TRUE(all.errors.empty());
}

TEST_F(FileSearchTest, UnreadableDirectoryIsSkipped) {
  file("in/a.txt");
  file("in/locked/b.txt");
  file("in/open/c.txt");
  const bool ran = test::run_unprivileged(base_, [&] {
    fs::permissions(base_ / "in/locked", fs::perms::none);
    const FileList list = find_all_files(base_ / "in", "*", true);
    fs::permissions(base_ / "in/locked", fs::perms::owner_all);
    EXPECT_EQ(relatives(list), (std::set<std::string>{"a.txt", "open/c.txt"}));
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_EQ(list.errors[0].path, base_ / "in/locked");
    EXPECT_EQ(list.errors[0].error, std::errc::permission_denied);
  });
  if (!ran) {
    GTEST_SKIP() << test::kNoUnprivilegedUser;
  }
}

TEST_F(FileSearchTest, NamesThatAreNotUtf8KeepTheirBytes) {
  const std::string name = "\xFF\xFE-\xC4.txt";
  file(fs::path("in") / name);
  const FileList list = find_all_files(base_ / "in", "*.TXT", false);
  ASSERT_EQ(list.files.size(), 1u);
  EXPECT_EQ(list.files[0].relative.native(), name);
  EXPECT_TRUE(fs::exists(list.files[0].path));
}
#endif

}  // namespace
}  // namespace varnok
