#include <csignal>
#include <iostream>
#include <string>
#include <system_error>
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
  // No SA_RESTART: a wait in open(), read() or write() ends, and the code
  // around it looks at the flag.
  action.sa_flags = 0;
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

#ifndef _WIN32
// Standard input, read so that a stop ends a wait for it: the standard
// stream would wait on, as it starts read() again after a signal.
class StandardInputBuf final : public std::streambuf {
 protected:
  int_type underflow() override {
    std::error_code error;
    const std::size_t n = varnok::cli::read_available(
        STDIN_FILENO, {reinterpret_cast<std::uint8_t*>(buffer_), sizeof buffer_},
        &stop_request.requested, error);
    if (error == std::errc::operation_canceled) {
      return traits_type::eof();  // the reader finds the stop set
    }
    if (error) {
      throw std::system_error(error);  // the stream's bad bit
    }
    if (n == 0) {
      return traits_type::eof();
    }
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  char buffer_[1 << 16];
};
#endif

int run_with(const std::vector<std::string>& args) {
  std::ios::sync_with_stdio(false);
  // Through buffers that keep the reason for a failed write.
  varnok::cli::FileStreamBuf out_buffer(stdout, &stop_request.requested);
  varnok::cli::FileStreamBuf err_buffer(stderr);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
#ifdef _WIN32
  std::istream& in = std::cin;
#else
  StandardInputBuf in_buffer;
  std::istream in(&in_buffer);
#endif
  catch_stop_signals();
  return varnok::cli::run(args, in, out, err, varnok::cli::Terminal{stderr_is_terminal()},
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
