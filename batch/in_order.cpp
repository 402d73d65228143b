#include "batch/in_order.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace varnok {

namespace {

// Pieces that may be finished or under way past the next report, per
// thread: enough that a thread seldom waits for a report, few enough that
// a stop leaves only a handful still to finish.
constexpr std::size_t kAheadPerJob = 8;
// The same when the calling thread only reports: on a busy machine it may
// not run for a few milliseconds, and the workers go on meanwhile.
constexpr std::size_t kAheadPerJobReporting = 32;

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
  // `ahead` past the next report, so the ring's slot for i is free. Wide
  // enough that workers seldom wait for a slow report. The calling thread
  // is one of the `jobs`, unless it only reports (while_waiting): it works
  // on pieces while the one it is to report is not finished, and sleeps
  // only when there is none to start. Each thread is woken only when what
  // it waits for is there: on small files the wake-ups would cost more than
  // the files.
  const bool caller_works = !steps.while_waiting;
  const std::size_t ahead = jobs * (caller_works ? kAheadPerJob : kAheadPerJobReporting);
  std::vector<Slot> ring(ahead);
  std::mutex mutex;
  std::condition_variable finished_cv;  // the piece next to report finished
  std::condition_variable room_cv;      // a report freed a slot, or the run ends
  std::size_t next_start = 0;
  std::size_t next_report = 0;
  std::size_t end = count;  // no piece from here on starts
  std::size_t waiting_for_room = 0;
  bool reporter_waiting = false;

  const auto run_piece = [&](std::size_t i) {
    Slot done;
    try {
      done.report = steps.work(i);
    } catch (...) {
      done.failure = std::current_exception();
    }
    done.finished = true;
    return done;
  };
  const auto may_start = [&] { return next_start < end && next_start < next_report + ahead; };

  const auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      if (next_start < end && !may_start()) {
        ++waiting_for_room;
        room_cv.wait(lock, [&] { return next_start >= end || may_start(); });
        --waiting_for_room;
      }
      if (next_start >= end) {
        return;
      }
      const std::size_t i = next_start++;
      lock.unlock();
      Slot done = run_piece(i);
      lock.lock();
      ring[i % ahead] = std::move(done);
      // A calling thread that only reports is woken once half the ring is
      // done, not for each piece, and looks by itself every
      // waiting_interval: it drains the finished pieces in batches.
      if (reporter_waiting && (caller_works ? i == next_report : i >= next_report + ahead / 2)) {
        finished_cv.notify_one();
      }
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
  const std::size_t threads = caller_works ? jobs - 1 : jobs;
  workers.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) {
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
    bool room_wanted = false;
    {
      std::unique_lock lock(mutex);
      if (i >= end) {
        break;  // stopped before this piece started
      }
      const auto finished = [&] { return ring[i % ahead].finished; };
      while (!finished()) {
        if (caller_works && may_start()) {
          const std::size_t k = next_start++;
          lock.unlock();
          Slot done = run_piece(k);
          lock.lock();
          ring[k % ahead] = std::move(done);
          continue;
        }
        reporter_waiting = true;
        if (caller_works) {
          finished_cv.wait(lock, finished);
          reporter_waiting = false;
        } else if (!finished_cv.wait_for(lock, steps.waiting_interval, finished)) {
          reporter_waiting = false;
          lock.unlock();
          steps.while_waiting();
          lock.lock();
        } else {
          reporter_waiting = false;
        }
      }
      slot = std::move(ring[i % ahead]);
      ring[i % ahead] = Slot{};
      next_report = i + 1;
      room_wanted = waiting_for_room > 0;
    }
    if (room_wanted) {
      room_cv.notify_all();
    }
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
