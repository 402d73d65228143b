#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/streams.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

namespace {

// Progress is for a person watching, not for a pipe or a log file.
bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Text files pass through standard streams byte for byte.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::ios::sync_with_stdio(false);
  // Through buffers that keep the reason for a failed write.
  varnok::cli::FileStreamBuf out_buffer(stdout);
  varnok::cli::FileStreamBuf err_buffer(stderr);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
  std::vector<std::string> args(argv + 1, argv + argc);
  return varnok::cli::run(args, std::cin, out, err, varnok::cli::Terminal{stderr_is_terminal()});
}
