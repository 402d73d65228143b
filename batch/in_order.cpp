#include "batch/in_order.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace varnok {

namespace {

struct Slot {
  InOrderReport report;
  std::exception_ptr failure;
  bool finished = false;
};

InOrderResult run_serially(std::size_t count, const InOrderSteps& steps) {
  InOrderResult result;
  for (std::size_t i = 0; i < count; ++i) {
    if (steps.stop_requested && steps.stop_requested()) {
      result.stopped = true;
      break;
    }
    if (InOrderReport report = steps.work(i)) {
      report();
    }
    ++result.done;
    if (steps.done) {
      steps.done(i);
    }
  }
  return result;
}

}  // namespace

std::size_t default_jobs() noexcept {
  return std::max(1u, std::thread::hardware_concurrency());
}

InOrderResult run_in_order(std::size_t count, std::size_t jobs, const InOrderSteps& steps) {
  if (jobs == 0) {
    jobs = default_jobs();
  }
  jobs = std::min(jobs, count);
  if (jobs <= 1) {
    return run_serially(count, steps);
  }

  // A ring of results: piece i may start only while i is fewer than
  // `ahead` past the next report, so the ring's slot for i is free.
  const std::size_t ahead = jobs * 4;
  std::vector<Slot> ring(ahead);
  std::mutex mutex;
  std::condition_variable finished_cv;  // a piece finished
  std::condition_variable room_cv;      // a report freed a slot, or the run ends
  std::size_t next_start = 0;
  std::size_t next_report = 0;
  std::size_t end = count;  // no piece from here on starts

  const auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      room_cv.wait(lock, [&] { return next_start >= end || next_start < next_report + ahead; });
      if (next_start >= end) {
        return;
      }
      const std::size_t i = next_start++;
      lock.unlock();
      Slot done;
      try {
        done.report = steps.work(i);
      } catch (...) {
        done.failure = std::current_exception();
      }
      done.finished = true;
      lock.lock();
      ring[i % ahead] = std::move(done);
      finished_cv.notify_all();
    }
  };

  std::vector<std::jthread> workers;
  // However this ends, no piece starts any more and every worker is joined
  // before the ring goes away.
  struct Join {
    std::mutex& mutex;
    std::size_t& end;
    std::size_t& next_start;
    std::condition_variable& room_cv;
    std::vector<std::jthread>& workers;
    ~Join() {
      {
        std::lock_guard lock(mutex);
        end = std::min(end, next_start);
      }
      room_cv.notify_all();
      workers.clear();
    }
  } join{mutex, end, next_start, room_cv, workers};
  workers.reserve(jobs);
  for (std::size_t t = 0; t < jobs; ++t) {
    workers.emplace_back(worker);
  }

  InOrderResult result;
  for (std::size_t i = 0; i < count; ++i) {
    if (!result.stopped && steps.stop_requested && steps.stop_requested()) {
      result.stopped = true;
      std::lock_guard lock(mutex);
      end = std::min(end, next_start);
      room_cv.notify_all();
    }
    Slot slot;
    {
      std::unique_lock lock(mutex);
      if (i >= end) {
        break;  // stopped before this piece started
      }
      finished_cv.wait(lock, [&] { return ring[i % ahead].finished; });
      slot = std::move(ring[i % ahead]);
      ring[i % ahead] = Slot{};
      next_report = i + 1;
    }
    room_cv.notify_all();
    if (slot.failure) {
      std::rethrow_exception(slot.failure);
    }
    if (slot.report) {
      slot.report();
    }
    ++result.done;
    if (steps.done) {
      steps.done(i);
    }
  }
  return result;
}

}  // namespace varnok
