/*
 * Drives WriteBehind against an in-memory sink, filling buffer() and passing the byte count to
 * submit(). The first two tests run with and without the thread and call finish() before reading
 * the sink; the last leaves finish() out.
 */
#include "engine/io/write_behind.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace varnok::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Values wrap after 255, so the pattern repeats every 256 bytes.
Bytes counting_bytes(std::size_t n) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), std::uint8_t{0});
  return b;
}

// Keeps what it is given; write number `fail_on` (from 0) fails.
class FakeSink final : public ByteSink {
 public:
  explicit FakeSink(int fail_on = -1) : fail_on_(fail_on) {}

  std::error_code write(std::span<const std::uint8_t> bytes) override {
    // The failing call is counted too but keeps no bytes; the default -1 matches no call.
    if (writes_++ == fail_on_) {
      return std::make_error_code(std::errc::no_space_on_device);
    }
    kept.insert(kept.end(), bytes.begin(), bytes.end());
    return {};
  }

  Bytes kept;
  int writes() const { return writes_; }

 private:
  int fail_on_;
  int writes_ = 0;
};

TEST(WriteBehind, WritesEveryBufferInOrder) {
  const Bytes all = counting_bytes(100'000);
  for (bool threaded : {false, true}) {
    FakeSink sink;
    WriteBehind out(sink, 1000, threaded);
    // 999 stays below the capacity of 1000, so buffers go out partly filled: 100 of 999 bytes,
    // then one of 100.
    for (std::size_t i = 0; i < all.size(); i += 999) {
      const std::size_t n = std::min<std::size_t>(999, all.size() - i);
      std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(i), n, out.buffer());
      out.submit(n);
    }
    EXPECT_FALSE(out.finish());
    EXPECT_EQ(sink.kept, all) << threaded;
  }
}

TEST(WriteBehind, ReportsTheFirstFailureAndWritesNothingAfter) {
  for (bool threaded : {false, true}) {
    FakeSink sink(3);
    WriteBehind out(sink, 10, threaded);
    for (int i = 0; i < 50 && !out.failed(); ++i) {
      std::fill_n(out.buffer(), 10, static_cast<std::uint8_t>(i));
      out.submit(10);
    }
    EXPECT_EQ(out.finish(), std::errc::no_space_on_device) << threaded;
    EXPECT_TRUE(out.failed());
    // Writes 0 to 2 keep 10 bytes each, 30 in all; write 3 fails and must be the last.
    EXPECT_EQ(sink.writes(), 4) << threaded;
    EXPECT_EQ(sink.kept.size(), 30u);
  }
}

TEST(WriteBehind, DroppedUnfinishedStopsItsThread) {
  // Declared before the writer, so it is destroyed after it.
  FakeSink sink;
  WriteBehind out(sink, 10, true);
  for (int i = 0; i < 10; ++i) {
    std::fill_n(out.buffer(), 10, std::uint8_t{1});
    out.submit(10);
  }
}  // must not hang

}  // namespace
}  // namespace varnok::detail
