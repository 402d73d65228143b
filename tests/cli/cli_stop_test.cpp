// Stopping by Ctrl-C or SIGTERM: nothing half-written or left behind, a line
// saying where the command stopped, and 128 + the signal as the status.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <set>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "cli/cli.h"
#include "cli_fixture.h"

namespace varnok::cli {
namespace {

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
      }
    }
  }
}

#if !defined(_WIN32) && defined(VARNOK_CLI_BINARY)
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
  const std::pair<int, const char*> signals[] = {{SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"},
                                                 {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
                                                 {SIGKILL, "SIGKILL"}};
  for (const auto& [signal, name] : signals) {
    for (const Case& c : cases) {
      const std::string label = testing::PrintToString(c.args) + name;
      std::vector<std::string> argv{VARNOK_CLI_BINARY};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      std::vector<char*> raw;
      for (std::string& a : argv) {
        raw.push_back(a.data());
      }
      raw.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      const std::string err_file = path("err.log");
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      ASSERT_EQ(posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
      posix_spawn_file_actions_destroy(&actions);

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
        const fs::path open_files = "/proc/" + std::to_string(pid) + "/fd";
        for (const auto& e : fs::directory_iterator(open_files, ec)) {
          if (fs::read_symlink(e.path(), ec).string().starts_with(folder)) {
            return true;
          }
        }
        return false;
      };
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!has_temporary() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      EXPECT_TRUE(has_temporary()) << label;
      ::kill(pid, signal);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      if (signal == SIGKILL) {
        EXPECT_TRUE(WIFSIGNALED(status)) << label;
      } else {
        ASSERT_TRUE(WIFEXITED(status)) << label << " ended by its signal";
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << label;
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
#endif

}  // namespace
}  // namespace varnok::cli
