/*
 * Runs batches over real folders, set up anew for each fixture test, and checks which files are
 * handed over, in what order and with what progress. The fixture's hooks record instead of
 * converting; single tests swap one hook to write files, ask for a stop or move the work to other
 * threads. Where workers take part, the reports of a serial run are the measure: same files, same
 * order, same counts. The last tests call run_in_order and create_output_directory directly,
 * without a batch around them.
 */
#include "batch/batch_run.h"
#include "batch/in_order.h"
#include "tests/test_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace varnok {
namespace {

namespace fs = std::filesystem;

// 9999 of 10000 is 99.99 percent and must show as 99, not 100, and 0 of 0 must give 0 although
// there is nothing to divide by.
TEST(ProgressPercent, RoundsDownInSinglePrecision) {
  struct Case {
    std::size_t position;
    std::size_t count;
    int percent;
  };
  const Case cases[] = {
      {1, 3, 33},
      {2, 3, 66},
      {3, 3, 100},
      {1, 1, 100},
      {1, 7, 14},
      {0, 5, 0},
      {0, 0, 0},
      {9999, 10000, 99},
      // Exactly 82.9999...; single precision rounds the quotient up to 83.
      {217582, 262147, 83},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_percent(c.position, c.count), c.percent) << c.position << "/" << c.count;
  }
}

// A run's record of what the hooks saw.
struct Seen {
  // The item is copied into a string of its own, so that the record stays valid after the hook has
  // returned.
  std::string item;
  std::string relative;
  fs::path output;
  std::size_t position;
  std::size_t count;
  int percent;
  std::int64_t converted;
};

class BatchRunTest : public ::testing::Test {
 protected:
  // Only `out` is made here; `in` comes into being with the first file() call below it.
  void SetUp() override {
    base_ = test::fresh_test_folder("varnok-batch-run");
    fs::create_directories(base_ / "out");
    in_ = base_ / "in";
    out_ = base_ / "out";
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of the clean-up.
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  // The path is relative to base_, not to in_, so tests can also place files in the output tree.
  // Missing parent folders are made on the way.
  void file(const fs::path& relative) {
    const fs::path p = base_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }

  // Hooks that record every file and copy nothing; `converted` lists the
  // input files in the order handed over.
  BatchHooks recording_hooks(bool recursive = true) {
    // The hooks hold `this` and write to converted_ and seen_, so they must not outlive the test,
    // and a test that runs several batches has to clear these lists itself where it compares them.
    BatchHooks hooks;
    hooks.include_subdirectories = [recursive] { return recursive; };
    hooks.convert = [this](const FoundFile& file, const fs::path& output) {
      // The folder is there before the conversion is asked for.
      EXPECT_TRUE(fs::is_directory(output.parent_path())) << output;
      converted_.push_back(file.relative.generic_string());
    };
    hooks.file_done = [this](const BatchStep& step) {
      seen_.push_back({std::string(step.item), step.file.relative.generic_string(), step.output,
                       step.position, step.count, step.percent, step.converted_files});
    };
    return hooks;
  }

  fs::path base_;
  fs::path in_;
  fs::path out_;
  std::vector<std::string> converted_;
  std::vector<Seen> seen_;
};

TEST_F(BatchRunTest, EachItemInTurnWithProgressAndMirroredOutputs) {
  file("in/a.txt");
  file("in/s/b.txt");
  file("in/s/t/c.txt");
  file("in/d.c");
  file("in/e.md");
  // The item "md2" does not select e.md, so four of the five files are converted: three in the
  // turn of "txt" and one in that of "c".
  const BatchResult r = run_batch(in_, out_, {"txt", "c", "md2"}, recording_hooks());
  EXPECT_EQ(r.converted_files, 4);
  EXPECT_FALSE(r.stopped);
  ASSERT_EQ(seen_.size(), 4u);

  // Position, count and percent start again with each item (1, 2 and 3 of 3, then 1 of 1), while
  // the converted count runs on from 1 to 4.
  const int percents[] = {33, 66, 100, 100};
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    EXPECT_EQ(seen_[i].item, i < 3 ? "txt" : "c");
    EXPECT_EQ(seen_[i].position, i < 3 ? i + 1 : 1);
    EXPECT_EQ(seen_[i].count, i < 3 ? 3u : 1u);
    EXPECT_EQ(seen_[i].percent, percents[i]);
    EXPECT_EQ(seen_[i].converted, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(seen_[i].output, out_ / seen_[i].relative);
  }
  EXPECT_TRUE(fs::is_directory(out_ / "s/t"));
  // Within the "txt" turn no file order is demanded; only d.c has a fixed place, because its item
  // comes second.
  EXPECT_EQ(seen_[3].relative, "d.c");
}

TEST_F(BatchRunTest, TwoItemsSelectingOneFileConvertItTwice) {
  file("in/a.txt");
  file("in/B.TXT");
  // Case does not matter to the match, so each of the three items selects both files: 3 * 2 = 6
  // conversions.
  const BatchResult r = run_batch(in_, out_, {"txt", "TXT", "*"}, recording_hooks());
  EXPECT_EQ(r.converted_files, 6);
  EXPECT_EQ(converted_.size(), 6u);
}

TEST_F(BatchRunTest, EachFileOnceAndItemsThatFoundNothing) {
  file("in/a.txt");
  file("in/B.TXT");
  file("in/c.md");
  BatchHooks hooks = recording_hooks();
  hooks.each_file_once = true;
  // "txt" takes a.txt and B.TXT, which leaves only c.md to "*": 2 + 1 = 3. The items "xml" and "h"
  // select nothing at all and are listed in the order given.
  const BatchResult r = run_batch(in_, out_, {"txt", "xml", "*", "h"}, hooks);
  EXPECT_EQ(r.converted_files, 3);
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(seen_[2].relative, "c.md");
  EXPECT_EQ(seen_[2].count, 1u) << "the files taken already are not in the turn's count";
  EXPECT_EQ(r.unmatched_items, (std::vector<std::string>{"xml", "h"}));
}

// A file that gives no output, such as one skipped as binary, leaves no
// empty folders behind; folders that hold an output stay.
TEST_F(BatchRunTest, FoldersMadeForAFileWithoutOutputGoAgain) {
  file("in/a/b/skipped.txt");
  file("in/a/written.txt");
  file("in/c/d/skipped.txt");
  fs::create_directories(out_ / "c");  // there before the run: stays
  BatchHooks hooks = recording_hooks();
  hooks.remove_unused_folders = true;
  // A copy of the recording hook, taken before hooks.convert is replaced. The new hook refers to
  // it, so it has to live until the run is over.
  auto record = hooks.convert;
  hooks.convert = [&record](const FoundFile& file, const fs::path& output) {
    record(file, output);
    if (output.filename() == "written.txt") {
      std::ofstream(output) << "x";
    }
  };
  run_batch(in_, out_, {"txt"}, hooks);
  ASSERT_EQ(converted_.size(), 3u);
  EXPECT_TRUE(fs::exists(out_ / "a/written.txt"));
  // a/b held no output and goes, while its parent stays for written.txt. In the same way c/d goes,
  // but c stays although it ends up empty, because the run did not make it.
  EXPECT_FALSE(fs::exists(out_ / "a/b"));
  EXPECT_TRUE(fs::is_directory(out_ / "c"));
  EXPECT_FALSE(fs::exists(out_ / "c/d"));
}

TEST_F(BatchRunTest, SubdirectoriesAreAskedForAtEachItem) {
  file("in/a.txt");
  file("in/s/b.txt");
  BatchHooks hooks = recording_hooks();
  bool recursive = false;
  // exchange hands back the old value and stores its opposite, so the three turns see false, true
  // and false and find 1, 2 and 1 files.
  hooks.include_subdirectories = [&] { return std::exchange(recursive, !recursive); };
  EXPECT_EQ(run_batch(in_, out_, {"txt", "txt", "txt"}, hooks).converted_files, 1 + 2 + 1);
}

TEST_F(BatchRunTest, StopEndsTheRunBeforeTheNextFileOrSearch) {
  for (const char* name : {"in/a.txt", "in/b.txt", "in/c.txt", "in/d.xml"}) {
    file(name);
  }
  // Each round asks for the stop once `stop_after` files have been handed over: 0 stops before the
  // first search, 3 between the two items, and 4 only when all files are done.
  for (int stop_after = 0; stop_after <= 4; ++stop_after) {
    converted_.clear();
    int searches = 0;
    BatchHooks hooks = recording_hooks();
    hooks.include_subdirectories = [&] {
      ++searches;
      return true;
    };
    hooks.stop_requested = [&] { return static_cast<int>(converted_.size()) >= stop_after; };
    const BatchResult r = run_batch(in_, out_, {"txt", "xml"}, hooks);
    EXPECT_EQ(r.converted_files, stop_after) << stop_after;
    // After the fourth file nothing is left to stop, so that run counts as complete.
    EXPECT_EQ(r.stopped, stop_after < 4) << stop_after;
    // Stopped within the first item's files, the second search never happens.
    EXPECT_EQ(searches, stop_after == 0 ? 0 : stop_after <= 3 ? 1 : 2) << stop_after;
  }
}

TEST_F(BatchRunTest, FilesWrittenDuringATurnAreNotInIt) {
  file("in/a.txt");
  file("in/b.txt");
  BatchHooks hooks = recording_hooks();
  const auto record = hooks.convert;
  hooks.convert = [&](const FoundFile& f, const fs::path& o) {
    record(f, o);
    // The number comes from converted_, which is not cleared between the two runs: the first
    // writes new1 and new2, the second goes on with new3 to new6, and no file is overwritten.
    std::ofstream(in_ / ("new" + std::to_string(converted_.size()) + ".txt")) << "x";
  };
  EXPECT_EQ(run_batch(in_, out_, {"txt"}, hooks).converted_files, 2);
  // The next turn's search finds them.
  EXPECT_EQ(run_batch(in_, out_, {"txt"}, hooks).converted_files, 4);
}

TEST_F(BatchRunTest, OutputInsideTheInputTreeIsNotSearched) {
  file("in/a.txt");
  file("in/out/old.txt");  // what an earlier run left
  const fs::path out = in_ / "out";
  BatchHooks hooks = recording_hooks();
  // This hook really writes, so out/a.txt exists by the time the second "txt" item searches. If
  // the output folder were searched, that file and old.txt would be converted as well.
  hooks.convert = [&](const FoundFile& f, const fs::path& o) {
    converted_.push_back(f.relative.generic_string());
    std::ofstream(o) << "y";
  };
  // Three spellings of one folder, so comparing the paths as typed would not be enough to
  // recognise it.
  for (const fs::path& typed : {out, fs::path(out.string() + "/"), in_ / "." / "out"}) {
    converted_.clear();
    EXPECT_EQ(run_batch(in_, typed, {"txt", "txt"}, hooks).converted_files, 2) << typed;
    EXPECT_EQ(converted_, (std::vector<std::string>{"a.txt", "a.txt"}));
  }
  // Converting out/old.txt would have made this folder, since outputs mirror the path below the
  // input root.
  EXPECT_FALSE(fs::exists(out / "out"));

  // The output directory as the root itself is still searched.
  converted_.clear();
  // The two files are old.txt and the a.txt that the loop above wrote.
  EXPECT_EQ(run_batch(out, out, {"txt"}, hooks).converted_files, 2);
}

TEST_F(BatchRunTest, TypedDirectoryFormsMapToTheSameOutputs) {
  file("in/s/a.txt");
  const std::string in = in_.string();
  const std::string out = out_.string();
  const std::pair<std::string, std::string> forms[] = {{in, out},
                                                       {in + "/", out + "/"},
                                                       {in + "//", out},
                                                       {in + "/./", out + "//"},
                                                       {in + "/s/..", out + "/."}};
  for (const auto& [typed_in, typed_out] : forms) {
    seen_.clear();
    run_batch(typed_in, typed_out, {"txt"}, recording_hooks());
    ASSERT_EQ(seen_.size(), 1u) << typed_in;
    EXPECT_EQ(seen_[0].relative, "s/a.txt");
    // The output path may keep the doubled slashes or dots of the typed form, so the folders are
    // compared on disk and not as text.
    EXPECT_TRUE(fs::equivalent(seen_[0].output.parent_path(), out_ / "s")) << seen_[0].output;
    EXPECT_EQ(seen_[0].output.filename(), "a.txt");
  }
}

TEST_F(BatchRunTest, NothingToDoAndSearchErrors) {
  file("in/a.txt");
  EXPECT_EQ(run_batch(in_, out_, {}, recording_hooks()).converted_files, 0);
  EXPECT_EQ(run_batch(in_, out_, {"xml"}, recording_hooks()).converted_files, 0);

  std::vector<SearchError> errors;
  BatchHooks hooks = recording_hooks();
  hooks.search_error = [&](const SearchError& e) { errors.push_back(e); };
  EXPECT_EQ(run_batch(base_ / "gone", out_, {"txt", "c"}, hooks).converted_files, 0);
  // Each item makes its own search, so one missing input folder is reported twice, and the run
  // still returns normally.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].path, base_ / "gone");
}

TEST_F(BatchRunTest, AFolderThatCannotBeMadeIsLeftToTheConversion) {
  file("in/s/a.txt");
  file("in/b.txt");
  file("out/s");  // a file where the folder should be
  // Built by hand, because recording_hooks expects the output's folder to exist, and for s/a.txt
  // it cannot.
  BatchHooks hooks;
  hooks.include_subdirectories = [] { return true; };
  std::vector<fs::path> outputs;
  hooks.convert = [&](const FoundFile&, const fs::path& o) { outputs.push_back(o); };
  // Both files count, the one without a folder too: the run hands it over, and dealing with the
  // failure is up to the hook.
  EXPECT_EQ(run_batch(in_, out_, {"txt"}, hooks).converted_files, 2);
  EXPECT_EQ(outputs.size(), 2u);
}

// Hooks that convert on workers: each file's report records it, on the
// run's own thread; `on_worker` counts the conversions made off it.
// `wait_for_worker`: the calling thread, which takes pieces too, waits
// (10 s at most) until another thread has taken one, so that the run is
// parallel however slowly threads start (under Wine, say).
BatchHooks worker_hooks(BatchHooks hooks, std::vector<std::string>& reported,
                        std::atomic<int>& on_worker, bool wait_for_worker = false) {
  // Whoever builds the hooks must also call run_batch, since this thread is taken for the run's
  // own.
  const auto run_thread = std::this_thread::get_id();
  // `on_worker` is atomic because several threads raise it. `reported` needs no lock as long as
  // reports run on one thread, which each report checks before it adds its name.
  hooks.convert_on_worker = [&reported, &on_worker, run_thread, wait_for_worker](
                                const FoundFile& file, const fs::path&) -> std::function<void()> {
    if (std::this_thread::get_id() != run_thread) {
      ++on_worker;
    } else if (wait_for_worker) {
      // 2000 waits of 5 ms make up the 10 s.
      for (int i = 0; i < 2000 && on_worker.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    // Later files finish first now and then, so the order is the run's own.
    std::this_thread::sleep_for(std::chrono::microseconds(std::random_device{}() % 300));
    // The report runs after this call has returned, so it carries its own copy of the name rather
    // than a reference to `file`.
    return [&reported, run_thread, name = file.relative.generic_string()] {
      EXPECT_EQ(std::this_thread::get_id(), run_thread);
      reported.push_back(name);
    };
  };
  return hooks;
}

TEST_F(BatchRunTest, WorkersGiveTheSerialReportsProgressAndCount) {
  for (int i = 0; i < 40; ++i) {
    // Ten files go into each of the folders d0 to d3; with x.c that makes the 41 expected below.
    file("in/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt");
  }
  file("in/x.c");
  const BatchResult serial = run_batch(in_, out_, {"txt", "c"}, recording_hooks());
  // Takes the serial record and leaves seen_ empty for the runs with workers.
  const std::vector<Seen> serial_seen = std::exchange(seen_, {});
  ASSERT_EQ(serial.converted_files, 41);
  converted_.clear();

  for (const std::size_t jobs : {std::size_t{2}, std::size_t{7}, std::size_t{0}}) {
    std::vector<std::string> reported;
    std::atomic<int> on_worker{0};
    // With a job count of 0, a conversion off the calling thread is demanded only where the
    // machine reports more than one hardware thread. Elsewhere waiting for a worker would just use
    // up the 10 s.
    const bool parallel = jobs != 0 || std::thread::hardware_concurrency() > 1;
    const BatchResult r =
        run_batch(in_, out_, {"txt", "c"},
                  worker_hooks(recording_hooks(), reported, on_worker, parallel), jobs);
    EXPECT_EQ(r.converted_files, serial.converted_files) << jobs;
    // An ASSERT, because the loop below uses one index for both lists.
    ASSERT_EQ(seen_.size(), serial_seen.size()) << jobs;
    for (std::size_t i = 0; i < seen_.size(); ++i) {
      EXPECT_EQ(reported[i], serial_seen[i].relative) << jobs << " " << i;
      EXPECT_EQ(seen_[i].relative, serial_seen[i].relative) << jobs << " " << i;
      EXPECT_EQ(seen_[i].percent, serial_seen[i].percent) << jobs << " " << i;
      EXPECT_EQ(seen_[i].converted, serial_seen[i].converted) << jobs << " " << i;
    }
    EXPECT_TRUE(converted_.empty()) << "the serial hook was used";
    if (parallel) {
      EXPECT_GT(on_worker.load(), 0) << jobs;
    }
    seen_.clear();
  }
}

TEST_F(BatchRunTest, StopWithWorkersFinishesOnlyTheFilesUnderWay) {
  for (int i = 0; i < 60; ++i) {
    file("in/f" + std::to_string(i) + ".txt");
  }
  file("in/x.xml");
  for (const int stop_after : {0, 1, 25}) {
    std::vector<std::string> reported;
    std::atomic<int> on_worker{0};
    int searches = 0;
    BatchHooks hooks = worker_hooks(recording_hooks(), reported, on_worker);
    hooks.include_subdirectories = [&] {
      ++searches;
      return false;
    };
    // Counts reports, not conversions, so workers may already be ahead when the stop is asked for.
    hooks.stop_requested = [&] { return static_cast<int>(reported.size()) >= stop_after; };
    const BatchResult r = run_batch(in_, out_, {"txt", "xml"}, hooks, 3);
    EXPECT_TRUE(r.stopped);
    // Those under way when Stop came finish and count; a few at most (8 a
    // thread may be ahead of the reports).
    EXPECT_GE(r.converted_files, stop_after);
    // For 25 the limit is 25 + 24 + 1 = 50, still below the 60 text files, so a run that ignored
    // the stop would be noticed.
    EXPECT_LE(r.converted_files, stop_after + 3 * 8 + 1);
    EXPECT_EQ(static_cast<std::size_t>(r.converted_files), reported.size());
    // A stop within the first item's files must keep the search for "xml" from happening.
    EXPECT_EQ(searches, stop_after == 0 ? 0 : 1) << stop_after;
  }
}

TEST_F(BatchRunTest, AnInputTreeInsideTheOutputIsDoneSerially) {
  // out/in/a.txt goes to out/a.txt, which may itself be an input: only one
  // file after the other gives what a serial run gives.
  file("out/in/a.txt");
  // This one's output is out/in/a.txt, the input file made just above, so the order of the two
  // conversions decides what gets read.
  file("out/in/in/a.txt");
  std::vector<std::string> reported;
  std::atomic<int> on_worker{0};
  BatchHooks hooks = worker_hooks(recording_hooks(), reported, on_worker);
  // Four jobs are asked for and a worker hook is set, yet both files must arrive through the
  // serial hook.
  EXPECT_EQ(run_batch(out_ / "in", out_, {"txt"}, hooks, 4).converted_files, 2);
  EXPECT_EQ(converted_.size(), 2u);
  EXPECT_TRUE(reported.empty());
}

TEST(RunInOrder, AWorkersExceptionComesOutInItsTurn) {
  std::vector<std::size_t> reported;
  InOrderSteps steps;
  // Other threads may finish pieces after the fifth before the exception surfaces, but their
  // reports must not run: exactly 0 to 4 are reported, as if the pieces had been done one by one.
  steps.work = [&](std::size_t i) -> InOrderReport {
    if (i == 5) {
      throw std::runtime_error("no memory");
    }
    return [&reported, i] { reported.push_back(i); };
  };
  EXPECT_THROW(run_in_order(50, 4, steps), std::runtime_error);
  EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

// A window's thread only reports: it takes no piece, and while the piece it
// is to report is slow it runs while_waiting, here the only way that piece
// ends (10 s at most, so that a caller taking pieces fails, not hangs).
TEST(RunInOrder, ACallerThatOnlyReportsRunsWhileWaitingMeanwhile) {
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> let_go{false};
  std::atomic<int> on_caller{0};
  int waits = 0;
  std::vector<std::size_t> reported;
  InOrderSteps steps;
  steps.work = [&](std::size_t i) -> InOrderReport {
    if (std::this_thread::get_id() == caller) {
      ++on_caller;
    }
    // Only piece 0 is held back. It ends when while_waiting sets `let_go`, or after 10000 waits of
    // 1 ms.
    for (int tries = 0; i == 0 && !let_go.load() && tries < 10000; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return [&reported, i] { reported.push_back(i); };
  };
  steps.while_waiting = [&] {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    ++waits;
    // Atomic, because the caller sets it here while another thread polls it in `work`.
    let_go = true;
  };
  steps.waiting_interval = std::chrono::milliseconds(1);
  const InOrderResult r = run_in_order(20, 2, steps);
  EXPECT_EQ(r.done, 20u);
  std::vector<std::size_t> serial(20);
  std::iota(serial.begin(), serial.end(), std::size_t{0});
  // Piece 0 finishes late, yet its report must still come first, followed by 1 to 19.
  EXPECT_EQ(reported, serial);
  EXPECT_GE(waits, 1);
  EXPECT_EQ(on_caller.load(), 0);
}

TEST(CreateOutputDirectory, MakesParentsAndRefusesAFileInTheWay) {
  // The random number keeps test runs going on at the same time out of each other's folder.
  const fs::path base =
      fs::temp_directory_path() / ("varnok_create_out_" + std::to_string(std::random_device{}()));
  // The result tests true on failure, so EXPECT_FALSE stands for success. The slash at the end
  // must not keep `b` itself from being made.
  EXPECT_FALSE(create_output_directory(base / "a/b/"));
  EXPECT_TRUE(fs::is_directory(base / "a/b"));
  EXPECT_FALSE(create_output_directory(base / "a/b"));  // already there
  std::ofstream(base / "f") << "x";
  // A plain file is refused both as the folder itself and, in the next line, as a parent of it.
  EXPECT_TRUE(create_output_directory(base / "f"));
  EXPECT_TRUE(create_output_directory(base / "f/g"));
  fs::remove_all(base);
}

}  // namespace
}  // namespace varnok
