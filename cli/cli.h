// varnok-cli: the engine from a terminal or a script.
#pragma once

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

// Runs the tool on `args` (without the program name). `in` stands for
// standard input where a file name is "-".
//   run({"convert", "--to", "utf-8", "in.txt", "out.txt"}, std::cin, std::cout, std::cerr)
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, Terminal terminal = {});

}  // namespace varnok::cli
