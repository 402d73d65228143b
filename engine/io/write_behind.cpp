/*
 * Passes filled buffers from the caller to a writer thread through a ring of slots. submitted_ and
 * written_ only grow; their difference is the number of buffers queued, and each taken modulo the
 * slot count gives the slot to use next. The caller repeats buffer() and submit(), then calls
 * finish() for the error. Without a thread there is one slot, and submit() writes it directly.
 */
#include "engine/io/write_behind.h"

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

WriteBehind::WriteBehind(ByteSink& sink, std::size_t capacity, bool threaded, int depth)
    : sink_(sink), slots_(threaded && depth > 1 ? depth : 1) {
  for (auto& s : slots_) {
    s.data = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[capacity]);
  }
  // Started last, because run() uses the slots at once. If it fails, no other thread sees the
  // slots, so they can shrink to one.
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
      // closing_ alone lets the queue drain: with 3 submitted and k at 1, buffers 1 and 2 are
      // still written. abandon_ ends the loop at once.
      if (abandon_ || submitted_ <= k) {
        return;
      }
      slot = &slots_[k % slots_.size()];
      skip = static_cast<bool>(error_);
    }
    std::error_code ec;
    if (!skip) {
      // Written without the lock, so the caller can fill and submit other slots meanwhile.
      ec = sink_.write({slot->data.get(), slot->size});
    }
    {
      const std::lock_guard lock(mutex_);
      if (ec && !error_) {
        error_ = ec;
      }
      // Advances even for a skipped buffer; otherwise buffer() would wait forever after an error.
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
  // With 3 slots, 5 submitted and 2 written, this waits; once 3 are written, slot 5 % 3 = 2 is
  // free.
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
