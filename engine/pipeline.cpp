/*
 * Runs a source's reads and a sink's writes on their own threads, each over a ring of slots.
 * Running counts rather than indices track progress: count k lives in slot k modulo the ring size,
 * and the difference of two counts tells a full ring from an empty one. The mutex guards counts
 * and flags, while slot bytes are filled and written outside it. With a single slot there is no
 * thread, and the caller reads or writes in place.
 */
#include "engine/pipeline.h"

namespace varnok::detail {
namespace {

// Starts `thread` on `body`; false when the system has no thread to give,
// and the caller then works without one.
template <typename Body>
bool start(std::thread& thread, Body body) {
  try {
    thread = std::thread(body);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

ReadAhead::ReadAhead(ByteSource& source, std::size_t chunk, bool threaded, int depth)
    : source_(source), chunk_(chunk), slots_(threaded && depth > 1 ? depth : 1) {
  for (auto& s : slots_) {
    s.data = std::make_unique_for_overwrite<std::uint8_t[]>(chunk);
  }
  // Started once every slot has its memory, since run() may fill one immediately. If no thread
  // starts, slot 0 alone remains for next() to fill.
  if (slots_.size() > 1 && !start(thread_, [this] { run(); })) {
    slots_.resize(1);
  }
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  freed_.notify_all();
  // stop_ is looked at between reads, so this waits for a read in progress to return.
  if (thread_.joinable()) {
    thread_.join();
  }
}

void ReadAhead::fill(Slot& slot) {
  std::error_code ec;
  slot.size = source_.read({slot.data.get(), chunk_}, ec);
  slot.failed = static_cast<bool>(ec);
  if (ec) {
    const std::lock_guard lock(mutex_);
    error_ = ec;
  }
}

void ReadAhead::run() {
  for (std::size_t k = 0;; ++k) {
    {
      std::unique_lock lock(mutex_);
      // With three slots, k = 3 waits until consumed_ is 1, because slot 0 may still be in the
      // caller's hands.
      freed_.wait(lock, [&] { return stop_ || k - consumed_ < slots_.size(); });
      if (stop_) {
        return;
      }
    }
    // Filled without the lock: next() does not look at this slot until produced_ passes k.
    Slot& slot = slots_[k % slots_.size()];
    fill(slot);
    const bool last = slot.failed || slot.size == 0;
    {
      const std::lock_guard lock(mutex_);
      produced_ = k + 1;
    }
    filled_.notify_one();
    if (last) {
      return;
    }
  }
}

std::span<const std::uint8_t> ReadAhead::next() {
  if (!thread_.joinable()) {
    Slot& slot = slots_[0];
    if (stop_) {
      return {};
    }
    fill(slot);
    stop_ = slot.failed || slot.size == 0;  // the end stays the end
    return {slot.data.get(), slot.failed ? 0 : slot.size};
  }
  std::unique_lock lock(mutex_);
  // The previous chunk is given back here, not when handed out, which keeps its span valid between
  // calls.
  if (holding_) {
    ++consumed_;
    holding_ = false;
    freed_.notify_one();
  }
  filled_.wait(lock, [&] { return produced_ > consumed_; });
  const Slot& slot = slots_[consumed_ % slots_.size()];
  if (slot.failed || slot.size == 0) {
    return {};  // not handed out, so every later call lands here too
  }
  holding_ = true;
  return {slot.data.get(), slot.size};
}

std::error_code ReadAhead::error() const {
  const std::lock_guard lock(mutex_);
  return error_;
}

WriteBehind::WriteBehind(ByteSink& sink, std::size_t capacity, bool threaded, int depth)
    : sink_(sink), slots_(threaded && depth > 1 ? depth : 1) {
  for (auto& s : slots_) {
    s.data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  }
  if (slots_.size() > 1 && !start(thread_, [this] { run(); })) {
    slots_.resize(1);
  }
}

WriteBehind::~WriteBehind() {
  stop();
}

void WriteBehind::stop() noexcept {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    abandon_ = true;
  }
  submitted_cv_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void WriteBehind::run() {
  for (std::size_t k = 0;; ++k) {
    const Slot* slot = nullptr;
    bool skip = false;
    {
      std::unique_lock lock(mutex_);
      submitted_cv_.wait(lock, [&] { return submitted_ > k || closing_; });
      // When closing, queued buffers are still written before the loop ends; abandon_ ends it with
      // buffers left in the queue.
      if (abandon_ || submitted_ <= k) {
        return;
      }
      slot = &slots_[k % slots_.size()];
      // After an error, slots are still counted as written, or buffer() would wait forever on a
      // full ring.
      skip = static_cast<bool>(error_);
    }
    std::error_code ec;
    if (!skip) {
      ec = sink_.write({slot->data.get(), slot->size});
    }
    {
      const std::lock_guard lock(mutex_);
      if (ec && !error_) {
        error_ = ec;
      }
      written_ = k + 1;
    }
    written_cv_.notify_all();
  }
}

std::uint8_t* WriteBehind::buffer() {
  if (!thread_.joinable()) {
    return slots_[0].data.get();
  }
  std::unique_lock lock(mutex_);
  written_cv_.wait(lock, [&] { return submitted_ - written_ < slots_.size(); });
  return slots_[submitted_ % slots_.size()].data.get();
}

void WriteBehind::submit(std::size_t n) {
  if (!thread_.joinable()) {
    if (!error_) {
      error_ = sink_.write({slots_[0].data.get(), n});
    }
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    // submitted_ has not moved since buffer(), so this is the same slot; its size must be set
    // before the count releases it to run().
    slots_[submitted_ % slots_.size()].size = n;
    ++submitted_;
  }
  submitted_cv_.notify_one();
}

bool WriteBehind::failed() const {
  const std::lock_guard lock(mutex_);
  return static_cast<bool>(error_);
}

std::error_code WriteBehind::finish() {
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    submitted_cv_.notify_all();
    thread_.join();
  }
  const std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace varnok::detail
