// varnok-cli: the engine from a terminal or a script.
#pragma once

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

namespace varnok::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a conversion or a read failed
inline constexpr int kExitUsage = 2;   // unknown charset, missing argument, ...

// What main() finds out about where the streams lead; tests set it as they need.
struct Terminal {
  bool err_is_terminal = false;  // progress is shown on err only then
};

// A request to stop, set by a signal handler (SIGINT, SIGTERM): no further
// file starts, a file under way is rolled back, a line says where the run
// stopped and the exit status is 128 + the signal's number.
struct StopRequest {
  std::atomic<bool> requested{false};
  std::atomic<int> signal{0};
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler may store only to lock-free atomics");

// The exit status after a stop, and the line's name for its signal.
[[nodiscard]] int stopped_status(const StopRequest& stop) noexcept;
[[nodiscard]] std::string signal_name(int signal);

// Runs the tool on `args` (without the program name). `in` stands for
// standard input where a file name is "-".
//   run({"convert", "--to", "utf-8", "in.txt", "out.txt"}, std::cin, std::cout, std::cerr)
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, Terminal terminal = {}, const StopRequest* stop = nullptr);

}  // namespace varnok::cli
