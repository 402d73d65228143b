// Stopping by Ctrl-C or SIGTERM: nothing half-written or left behind, a line
// saying where the command stopped, and 128 + the signal as the status.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "cli/cli.h"
#include "cli_fixture.h"

namespace varnok::cli {
namespace {

// Polls `done` until it holds or a minute has passed; true when it held.
// The minute is far beyond any wait a passing run has: it only keeps a
// failing one from hanging.
template <class Predicate>
bool eventually(Predicate done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class CliStop : public Cli {
 protected:
  // Every file below the test folder, hidden ones included.
  std::set<std::string> all_files() {
    std::set<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      if (e.is_regular_file()) {
        found.insert(e.path().lexically_relative(dir_).generic_string());
      }
    }
    return found;
  }
};

// A stop that came before the work began: the command starts no file.
TEST_F(CliStop, AStopBeforeTheFirstFileWritesNothing) {
  write("in/a.txt", "\xC0\n");
  write("in/sub/b.txt", "\xC0\n");
  write("out.txt", "old");
  const std::set<std::string> before = all_files();
  struct Case {
    std::vector<std::string> args;
    std::string where;
  };
  const Case cases[] = {
      {{"batch", "--recursive", "--to", "utf-8", path("in"), path("o")}, " before the first file"},
      {{"batch", "--letters-only", "--to", "utf-8", path("in"), path("o")},
       " before the first file"},
      {{"batch", "--dry-run", "--recursive", "--to", "utf-8", path("in"), path("o")},
       " after 0 files"},
      {{"convert", "--to", "utf-8", path("in/a.txt"), path("out.txt")},
       " while converting \"" + path("in/a.txt") + "\"; \"" + path("out.txt") +
           "\" was not written (a file there before keeps its content)"},
      {{"convert", "--letters-only", "--from", "cp1257", "--to", "utf-8", path("in/a.txt"),
        path("out.txt")},
       " while converting \"" + path("in/a.txt") + "\"; \"" + path("out.txt") +
           "\" was not written (a file there before keeps its content)"},
      {{"convert", "--from", "cp1257", "--to", "utf-8", path("in/a.txt"), "-"},
       " while converting \"" + path("in/a.txt") + "\" to standard output"},
      {{"convert", "--letters-only", "--from", "cp1257", "--to", "utf-8", path("in/a.txt"), "-"},
       " while converting \"" + path("in/a.txt") + "\" to standard output"},
  };
  for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}}) {
    for (const Case& c : cases) {
      StopRequest stop;
      stop.signal = signal;
      stop.requested = true;
      std::istringstream in;
      std::ostringstream out;
      std::ostringstream err;
      const int status = run(c.args, in, out, err, {}, &stop);
      const std::string label = testing::PrintToString(c.args) + name;
      EXPECT_EQ(status, 128 + signal) << label;
      EXPECT_EQ(err.str(), std::string("varnok-cli: Stopped by ") + name + c.where + "\n") << label;
      EXPECT_EQ(all_files(), before) << label;
      EXPECT_EQ(read("out.txt"), "old") << label;
      if (c.args[0] == "convert") {
        EXPECT_EQ(out.str(), "") << label;  // nothing reached standard output either
      } else if (c.args[1] != "--dry-run") {
        EXPECT_EQ(out.str(), "Conversion stopped.\nNumber of converted files: 0\n") << label;
      }
    }
  }
}

#if !defined(_WIN32) && defined(VARNOK_CLI_BINARY)
// The built tool, started on `args` with standard input from `in` (-1:
// none) and its output in out.log and err.log.
class SpawnedCli {
 public:
  SpawnedCli(const std::vector<std::string>& args, const std::string& folder, int in = -1) {
    std::vector<std::string> argv{VARNOK_CLI_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) {
      raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out_file = folder + "/out.log";
    const std::string err_file = folder + "/err.log";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in >= 0) {
      posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    started_ = posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~SpawnedCli() {
    if (started_ && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SpawnedCli(const SpawnedCli&) = delete;
  SpawnedCli& operator=(const SpawnedCli&) = delete;

  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] pid_t pid() const { return pid_; }

  // Waits until the tool has its handler for `signal`, so that the signal
  // reaches the handler and not the default action.
  [[nodiscard]] bool catches(int signal) const {
    return eventually([&] {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:")) {
          const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
          return (mask & (1ull << (signal - 1))) != 0;
        }
      }
      return false;
    });
  }

  void signal(int signal) const { ::kill(pid_, signal); }

  // The exit status, or -1 when it has not ended within a minute (a wait
  // that the stop did not end) or ended by a signal.
  int wait() {
    int status = 0;
    if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) != 0; })) {
      return -1;
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
  bool ended_ = false;
};

// The built tool, signalled while it writes a large output: its temporary
// file goes, the target keeps what it had, and the status tells the signal.
// A closed terminal (SIGHUP) and SIGQUIT stop it as SIGTERM does; SIGKILL,
// which nothing can catch, leaves no partial output either.
TEST_F(CliStop, ASignalDuringALargeFileLeavesNothingBehind) {
  // Sparse, so that it costs no disk; its NUL bytes give no UTF-8 output,
  // so the temporary file stays empty however far the conversion gets.
  write("in/a.txt", "\xC0\n");
  write("in/big.txt", "");
  fs::resize_file(path("in/big.txt"), std::uintmax_t{16} << 30);
  write("one/out.txt", "old");
  struct Case {
    std::vector<std::string> args;
    std::string output_folder;
    std::string where;
  };
  const Case cases[] = {
      {{"convert", "--letters-only", "--from", "cp1257", "--to", "utf-8", path("in/big.txt"),
        path("one/out.txt")},
       "one",
       " while converting \"" + path("in/big.txt") + "\""},
      {{"batch", "--jobs", "2", "--letters-only", "--from", "cp1257", "--to", "utf-8", path("in"),
        path("many")},
       "many",
       "Stopped by "},
  };
  const std::pair<int, const char*> signals[] = {{SIGINT, "SIGINT"},
                                                 {SIGTERM, "SIGTERM"},
                                                 {SIGHUP, "SIGHUP"},
                                                 {SIGQUIT, "SIGQUIT"},
                                                 {SIGKILL, "SIGKILL"}};
  for (const auto& [signal, name] : signals) {
    for (const Case& c : cases) {
      const std::string label = testing::PrintToString(c.args) + name;
      SpawnedCli tool(c.args, dir_.string());
      ASSERT_TRUE(tool.started()) << label;

      // Signal once the large file's output is open: a temporary file by
      // name, or one the tool holds with no name yet.
      const auto has_temporary = [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(path(c.output_folder), ec)) {
          if (e.path().filename().string().starts_with(".varnok-")) {
            return true;
          }
        }
        const std::string folder = path(c.output_folder) + "/";
        const fs::path open_files = "/proc/" + std::to_string(tool.pid()) + "/fd";
        for (const auto& e : fs::directory_iterator(open_files, ec)) {
          if (fs::read_symlink(e.path(), ec).string().starts_with(folder)) {
            return true;
          }
        }
        return false;
      };
      EXPECT_TRUE(eventually(has_temporary)) << label;
      tool.signal(signal);
      const int status = tool.wait();
      if (signal == SIGKILL) {
        EXPECT_EQ(status, -1) << label << " ended by its signal";
      } else {
        EXPECT_EQ(status, 128 + signal) << label;
        const std::string err = read("err.log");
        EXPECT_NE(err.find(std::string("varnok-cli: Stopped by ") + name), std::string::npos)
            << label << err;
        EXPECT_NE(err.find(c.where), std::string::npos) << label << err;
      }
      std::set<std::string> left;
      for (const auto& e : fs::directory_iterator(path(c.output_folder))) {
        left.insert(e.path().filename().string());
      }
      // The small file may have been finished or rolled back, the large one
      // never written; no temporary file either way.
      left.erase(c.output_folder == "one" ? "out.txt" : "a.txt");
      EXPECT_EQ(left, std::set<std::string>{}) << label;
      EXPECT_EQ(read("one/out.txt"), "old") << label;
      fs::remove_all(path("many"));
    }
  }
}

// Opens a named pipe for writing once a reader has it open.
int open_writer(const std::string& fifo) {
  int fd = -1;
  eventually([&] {
    fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 || errno != ENXIO;
  });
  return fd;
}

// A stop ends the waits on pipes: for an output pipe's reader, for an input
// pipe's writer, for data that does not come. Text that came before the
// stop, from a pipe or from standard input, is not written: the output
// keeps what it had.
TEST_F(CliStop, AStopEndsAWaitOnAPipeAndRollsBack) {
  write("in/a.txt", "\xE0\n");
  ASSERT_EQ(::mkfifo(path("out.fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(path("in.fifo").c_str(), 0600), 0);
  enum class Feed { None, Connect, Part };  // what the test's writer does before the stop
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Feed feed;
    bool standard_input;
    std::string where;
  };
  const std::string in_fifo = path("in.fifo");
  const std::string out = path("out.txt");
  const std::vector<std::string> letters{"convert", "--letters-only", "--from",
                                         "cp1257",  "--to",           "utf-8"};
  const std::vector<std::string> whole{"convert", "--to", "utf-8"};
  const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const Case cases[] = {
      {"output pipe without a reader", with(whole, {path("in/a.txt"), path("out.fifo")}),
       Feed::None, false, "\"" + path("out.fifo") + "\" was not written"},
      {"batch into a pipe without a reader",
       {"batch", "--jobs", "2", "--to", "utf-8", path("in"), path("o")},
       Feed::None,
       false,
       "Stopped by SIGINT"},
      {"input pipe without a writer", with(whole, {in_fifo, out}), Feed::None, false,
       "while converting \"" + in_fifo + "\""},
      {"input pipe whose writer sends nothing", with(letters, {in_fifo, out}), Feed::Connect, false,
       "while converting \"" + in_fifo + "\""},
      {"input pipe stopped while it flows", with(letters, {in_fifo, out}), Feed::Part, false,
       "while converting \"" + in_fifo + "\""},
      {"whole text from a pipe stopped while it flows", with(whole, {in_fifo, out}), Feed::Part,
       false, "while converting \"" + in_fifo + "\""},
      {"standard input stopped while it flows", with(letters, {"-", out}), Feed::Part, true,
       "while converting \"-\""},
      {"whole text from standard input, detected", with(whole, {"-", out}), Feed::Part, true,
       "while converting \"-\""},
  };
  for (const Case& c : cases) {
    write("out.txt", "old");
    fs::remove_all(path("o"));
    fs::create_directories(path("o"));
    ASSERT_EQ(::mkfifo(path("o/a.txt").c_str(), 0600), 0);
    int pipe_ends[2] = {-1, -1};
    if (c.standard_input) {
      ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    }
    SpawnedCli tool(c.args, dir_.string(), pipe_ends[0]);
    ASSERT_TRUE(tool.started()) << c.name;
    int writer = pipe_ends[1];
    if (c.standard_input) {
      ::close(pipe_ends[0]);
    } else if (c.feed != Feed::None) {
      writer = open_writer(in_fifo);
      ASSERT_GE(writer, 0) << c.name;
    }
    if (c.feed == Feed::Part) {
      const std::string part(10000, '\xE0');
      ASSERT_EQ(::write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    }
    ASSERT_TRUE(tool.catches(SIGINT)) << c.name;
    tool.signal(SIGINT);
    const int status = tool.wait();
    if (writer >= 0) {
      ::close(writer);  // the input ends only after the stop
    }
    EXPECT_EQ(status, 128 + SIGINT) << c.name;
    const std::string err = read("err.log");
    EXPECT_NE(err.find("varnok-cli: Stopped by SIGINT"), std::string::npos) << c.name << err;
    EXPECT_NE(err.find(c.where), std::string::npos) << c.name << err;
    EXPECT_EQ(read("out.log").find("Conversion completed."), std::string::npos) << c.name;
    EXPECT_EQ(read("out.txt"), "old") << c.name;
    EXPECT_TRUE(fs::is_fifo(path("o/a.txt"))) << c.name;
  }
}

// Several jobs, stopped while a large file is under way and the small ones
// after it are written: the stop's line and the count tell the files
// written, and the large one is not among them.
TEST_F(CliStop, AStopOfSeveralJobsCountsTheFilesWritten) {
  write("in/big.txt", "");
  fs::resize_file(path("in/big.txt"), std::uintmax_t{16} << 30);
  const std::set<std::string> small{"a.txt", "c.txt", "k.txt", "p.txt", "x.txt"};
  for (const std::string& name : small) {
    write("in/" + name, "\xE0\n");
  }
  for (const bool letters_only : {true, false}) {
    fs::remove_all(path("many"));
    std::vector<std::string> args{"batch", "--jobs", "2",        "--from",    "cp1257",
                                  "--to",  "utf-8",  path("in"), path("many")};
    if (letters_only) {
      args.insert(args.begin() + 1, "--letters-only");
    }
    SpawnedCli tool(args, dir_.string());
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(tool.catches(SIGINT));
    const auto all_small_written = [&] {
      for (const std::string& name : small) {
        if (!fs::exists(path("many/" + name))) {
          return false;
        }
      }
      return true;
    };
    ASSERT_TRUE(eventually(all_small_written)) << letters_only;
    tool.signal(SIGINT);
    EXPECT_EQ(tool.wait(), 128 + SIGINT) << letters_only;
    EXPECT_EQ(read("err.log"), "varnok-cli: Stopped by SIGINT after 5 of 6 \"txt\" files\n")
        << letters_only;
    EXPECT_NE(read("out.log").find("Number of converted files: 5\n"), std::string::npos)
        << letters_only << read("out.log");
    std::set<std::string> written;
    for (const auto& e : fs::directory_iterator(path("many"))) {
      written.insert(e.path().filename().string());
    }
    EXPECT_EQ(written, small) << letters_only;
  }
}
#endif

}  // namespace
}  // namespace varnok::cli
