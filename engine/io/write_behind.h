// Writing behind the conversion on another thread, so that a large file's
// writes overlap its reading and converting instead of taking turns with
// them. Internal to the engine. It works without a thread too (when asked
// to, or when no thread can be started), writing in the caller's turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/io/file_io.h"

namespace varnok::detail {

// Takes buffers of `capacity` bytes, filled by the caller, and writes them
// to a sink in order, up to `depth` buffers behind.
//   WriteBehind out(file, capacity, true);
//   std::uint8_t* b = out.buffer(); ...fill n bytes...; out.submit(n);
//   if (auto ec = out.finish()) ...
class WriteBehind {
 public:
  WriteBehind(ByteSink& sink, std::size_t capacity, bool threaded, int depth = 3);
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  // Stops at once; buffers not yet written are dropped.
  ~WriteBehind();

  // A free buffer, waiting for one if all are queued.
  [[nodiscard]] std::uint8_t* buffer();

  // Queues the first n bytes of the buffer from buffer().
  void submit(std::size_t n);

  // True once a write has failed; later buffers are not written.
  [[nodiscard]] bool failed() const;

  // Waits until everything queued is written; the first write error.
  [[nodiscard]] std::error_code finish();

 private:
  struct Slot {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
  };

  void run();
  void stop() noexcept;

  ByteSink& sink_;
  std::vector<Slot> slots_;
  mutable std::mutex mutex_;
  std::condition_variable submitted_cv_;
  std::condition_variable written_cv_;
  std::size_t submitted_ = 0;
  std::size_t written_ = 0;
  bool closing_ = false;
  bool abandon_ = false;
  std::error_code error_;
  std::thread thread_;
};

}  // namespace varnok::detail
