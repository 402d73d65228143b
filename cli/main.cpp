#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/streams.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// Set by the handlers below; the conversions look at it between chunks.
varnok::cli::StopRequest stop_request;

extern "C" void on_stop_signal(int signal) {
  stop_request.signal.store(signal);
  stop_request.requested.store(true);
}

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    on_stop_signal(SIGINT);
    return TRUE;
  }
  return FALSE;
}
#endif

// Ctrl-C, SIGTERM, a closed terminal (SIGHUP) and SIGQUIT end the command
// cleanly rather than mid-write, where they would leave a temporary file
// behind.
void catch_stop_signals() {
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, TRUE);
  std::signal(SIGTERM, on_stop_signal);
#else
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reads and writes carry on; the flag is looked at between chunks
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal ignored from the start (a background job of a script, nohup)
    // stays ignored.
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
      sigaction(signal, &action, nullptr);
    }
  }
#endif
}

// Progress is for a person watching, not for a pipe or a log file.
bool stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) != 0;
#endif
}

int run_with(const std::vector<std::string>& args) {
  std::ios::sync_with_stdio(false);
  // Through buffers that keep the reason for a failed write.
  varnok::cli::FileStreamBuf out_buffer(stdout);
  varnok::cli::FileStreamBuf err_buffer(stderr);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
  catch_stop_signals();
  return varnok::cli::run(args, std::cin, out, err, varnok::cli::Terminal{stderr_is_terminal()},
                          &stop_request);
}

}  // namespace

#ifdef _WIN32

namespace {

std::string utf8_from_wide(const wchar_t* s) {
  const int wide_length = static_cast<int>(wcslen(s));
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, wide_length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, wide_length, out.data(), n, nullptr, nullptr);
  return out;
}

// The console shows our UTF-8 messages and names as letters, and gets its own
// code page back when we are done.
class Utf8Console {
 public:
  Utf8Console() : previous_(GetConsoleOutputCP()) { SetConsoleOutputCP(CP_UTF8); }
  ~Utf8Console() {
    if (previous_ != 0) {
      SetConsoleOutputCP(previous_);
    }
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT previous_;
};

}  // namespace

// The arguments arrive as UTF-16, so any file name gets through; the tool
// works on UTF-8 inside.
int wmain(int argc, wchar_t** argv) {
  // Text files pass through standard streams byte for byte.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const Utf8Console console;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back(utf8_from_wide(argv[i]));
  }
  return run_with(args);
}

#else

int main(int argc, char** argv) {
  // A reader that goes away (`| head`) is a failed write, reported with exit
  // status 1, not the end of the program by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  return run_with(std::vector<std::string>(argv + 1, argv + argc));
}

#endif
