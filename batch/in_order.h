// Work on several threads whose results are taken in the order a serial run
// would take them: the reports of a parallel batch read as a serial one's.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace varnok {

// What is left of one piece of work for the calling thread: its report.
using InOrderReport = std::function<void()>;

struct InOrderSteps {
  // Does piece i, on any of the threads when there are several; gives back
  // what is to be done for it on the calling thread (may be empty).
  std::function<InOrderReport(std::size_t i)> work;
  // Asked on the calling thread before each piece's turn; true starts no
  // further piece. Pieces already under way still finish and report.
  std::function<bool()> stop_requested;
  // On the calling thread after piece i's report, in the order of i.
  std::function<void(std::size_t i)> done;
  // When set and there are several threads, the calling thread works on no
  // piece: it only reports, and while the piece next to report is not
  // finished it runs this every `waiting_interval`, in place of sleeping the
  // whole time. A window's thread handles its events there, so a long piece
  // does not freeze it; `jobs` threads then work besides the calling one.
  std::function<void()> while_waiting;
  std::chrono::milliseconds waiting_interval{20};
};

struct InOrderResult {
  std::size_t done = 0;  // pieces whose report ran: always the first `done`
  bool stopped = false;
};

// Runs pieces 0..count-1 on up to `jobs` threads, the calling thread one of
// them (unless while_waiting is set); the reports and done() run on the
// calling thread in the order of i, each once its piece is finished. Only a
// few pieces (8 a thread, 32 when the calling thread only reports) run
// ahead of the one whose report is next, so results do not pile up. An exception from work() comes
// out here, in its piece's turn, once the others under way have finished.
//   run_in_order(files.size(), 4, {.work = [&](std::size_t i) { ...; return report; }});
InOrderResult run_in_order(std::size_t count, std::size_t jobs, const InOrderSteps& steps);

// The number of threads a run uses when asked for 0: one per core.
[[nodiscard]] std::size_t default_jobs() noexcept;

}  // namespace varnok
