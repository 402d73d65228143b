// Reading ahead of and writing behind the conversion on other threads, so a
// large file's reads, conversion and writes overlap instead of taking turns.
// Internal to the engine. Each works without a thread too (when asked to, or
// when no thread can be started), doing the same work in the caller's turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/file_io.h"

namespace varnok::detail {

// Hands out a source's bytes chunk by chunk, read up to `depth` chunks
// ahead.
//   ReadAhead in(file, 1 << 20, true);
//   for (auto c = in.next(); !c.empty(); c = in.next()) use(c);
//   if (in.error()) ...
class ReadAhead {
 public:
  ReadAhead(ByteSource& source, std::size_t chunk, bool threaded, int depth = 3);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();

  // The next chunk, valid until the following call; empty at the end of the
  // source and after a read error.
  [[nodiscard]] std::span<const std::uint8_t> next();

  [[nodiscard]] std::error_code error() const;

 private:
  struct Slot {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    bool failed = false;
  };

  void run();
  void fill(Slot& slot);

  ByteSource& source_;
  std::size_t chunk_;
  std::vector<Slot> slots_;
  mutable std::mutex mutex_;
  std::condition_variable filled_;
  std::condition_variable freed_;
  std::size_t produced_ = 0;  // slots filled so far
  std::size_t consumed_ = 0;  // slots handed out and given back
  bool holding_ = false;      // the caller still has slot consumed_
  bool stop_ = false;
  std::error_code error_;
  std::thread thread_;
};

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
