// The system asking the window to end (SIGTERM, SIGINT, SIGHUP on POSIX):
// the file being converted is rolled back at its next chunk, leaving no
// temporary file, and the window then closes as if the user had closed it.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

class QSocketNotifier;

class StopSignals final : public QObject {
 public:
  // Catches the signals while it lives; `on_stop` runs from the event loop
  // once one came, after the conversion under way has given up.
  explicit StopSignals(std::function<void()> on_stop, QObject* parent = nullptr);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Set once a signal came; the window's conversions look at it between chunks.
  [[nodiscard]] static const std::atomic<bool>& flag() noexcept;

 private:
  std::function<void()> on_stop_;
  QSocketNotifier* notifier_ = nullptr;
};
