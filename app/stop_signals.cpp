#include "app/stop_signals.h"

#include <QSocketNotifier>
#include <utility>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <csignal>
#endif

namespace {

std::atomic<bool> stop_flag{false};

#ifndef Q_OS_WIN
// The handler only sets the flag and writes a byte, which is all a signal
// handler may safely do; the event loop reads the byte.
int wake_fds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void on_stop_signal(int) {
  stop_flag.store(true);
  const char byte = 1;
  [[maybe_unused]] const auto ignored = ::write(wake_fds[1], &byte, 1);
}
#endif

}  // namespace

StopSignals::StopSignals(std::function<void()> on_stop, QObject* parent)
    : QObject(parent), on_stop_(std::move(on_stop)) {
#ifndef Q_OS_WIN
  if (::pipe(wake_fds) != 0) {
    return;  // the default actions stay: no worse than before
  }
  for (const int fd : wake_fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  notifier_ = new QSocketNotifier(wake_fds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (::read(wake_fds[0], bytes, sizeof bytes) > 0) {
    }
    if (on_stop_) {
      on_stop_();
    }
  });
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) {
    sigaction(signal, &action, nullptr);
  }
#endif
}

StopSignals::~StopSignals() {
#ifndef Q_OS_WIN
  if (notifier_ == nullptr) {
    return;
  }
  for (const int signal : kSignals) {
    std::signal(signal, SIG_DFL);
  }
  delete notifier_;
  ::close(wake_fds[0]);
  ::close(wake_fds[1]);
  wake_fds[0] = wake_fds[1] = -1;
#endif
}

const std::atomic<bool>& StopSignals::flag() noexcept {
  return stop_flag;
}
