/*
 * Checks a reader that fetches chunks ahead of its caller and a writer that stores buffers behind
 * it, using an in-memory source and sink in place of real files. Data goes from the fake source
 * through `next()` until an empty chunk, or through `buffer()` and `submit()` into the fake sink
 * until `finish()`. The tests of order and failure run both with and without a thread and expect
 * the same result; the two on early destruction use a thread only.
 */
#include "engine/pipeline.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace varnok::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Values wrap after 255, so byte 256 is 0 again. Neighbouring 1000-byte chunks still differ, as
// 1000 is no multiple of 256, and swapping them would show.
Bytes counting_bytes(std::size_t n) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), std::uint8_t{0});
  return b;
}

// Gives its bytes in short reads of varying size and fails at `fail_at`.
class FakeSource final : public ByteSource {
 public:
  explicit FakeSource(Bytes bytes, std::size_t fail_at = SIZE_MAX)
      : bytes_(std::move(bytes)), fail_at_(fail_at) {}

  std::size_t read(std::span<std::uint8_t> buffer, std::error_code& error) override {
    // Must come before the subtraction below, which would wrap round if `pos_` were past
    // `fail_at_`.
    if (pos_ >= fail_at_) {
      error = std::make_error_code(std::errc::io_error);
      return 0;
    }
    // The third term gives 1, 38, 75 and so on, never 0, so a non-empty buffer gets 0 bytes
    // without an error only at the end of the data.
    const std::size_t n =
        std::min({buffer.size(), bytes_.size() - pos_, 1 + (reads_++ * 37) % 500, fail_at_ - pos_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
    pos_ += n;
    return n;
  }

 private:
  Bytes bytes_;
  std::size_t fail_at_;
  std::size_t pos_ = 0;
  std::size_t reads_ = 0;
};

// Keeps what it is given; write number `fail_on` (from 0) fails.
class FakeSink final : public ByteSink {
 public:
  explicit FakeSink(int fail_on = -1) : fail_on_(fail_on) {}

  std::error_code write(std::span<const std::uint8_t> bytes) override {
    // Counts the failing call too; the default of -1 matches no call.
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

TEST(Pipeline, ReadAheadGivesEveryByteInOrder) {
  const Bytes all = counting_bytes(100'000);
  for (bool threaded : {false, true}) {
    FakeSource source(all);
    ReadAhead in(source, 1000, threaded);
    Bytes got;
    // An empty chunk ends the loop at the end of the data and after a failure alike; only
    // `error()` tells them apart.
    for (auto c = in.next(); !c.empty(); c = in.next()) {
      got.insert(got.end(), c.begin(), c.end());
    }
    EXPECT_EQ(got, all) << threaded;
    EXPECT_FALSE(in.error());
    EXPECT_TRUE(in.next().empty()) << "the end stays the end";
  }
}

TEST(Pipeline, ReadAheadStopsAtAReadError) {
  const Bytes all = counting_bytes(50'000);
  for (bool threaded : {false, true}) {
    FakeSource source(all, 20'000);
    ReadAhead in(source, 700, threaded);
    std::size_t got = 0;
    for (auto c = in.next(); !c.empty(); c = in.next()) {
      got += c.size();
    }
    EXPECT_EQ(in.error(), std::errc::io_error) << threaded;
    // An upper bound only: bytes read just before the failure need not be handed out.
    EXPECT_LE(got, 20'000u);
    EXPECT_TRUE(in.next().empty());
  }
}

TEST(Pipeline, ReadAheadLeftEarlyStopsItsThread) {
  // Declared before `in`, so it is destroyed after it and outlives the thread that reads it.
  FakeSource source(counting_bytes(1'000'000));
  ReadAhead in(source, 100, true);
  EXPECT_FALSE(in.next().empty());
}  // must not hang

TEST(Pipeline, WriteBehindWritesEveryBufferInOrder) {
  const Bytes all = counting_bytes(100'000);
  for (bool threaded : {false, true}) {
    FakeSink sink;
    WriteBehind out(sink, 1000, threaded);
    // Steps of 999 leave each 1000-byte buffer partly filled, and the last of the 101 submits
    // carries 100 bytes, so the submitted size must be respected.
    for (std::size_t i = 0; i < all.size(); i += 999) {
      const std::size_t n = std::min<std::size_t>(999, all.size() - i);
      std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(i), n, out.buffer());
      out.submit(n);
    }
    EXPECT_FALSE(out.finish());
    EXPECT_EQ(sink.kept, all) << threaded;
  }
}

TEST(Pipeline, WriteBehindReportsTheFirstFailureAndWritesNothingAfter) {
  for (bool threaded : {false, true}) {
    FakeSink sink(3);
    WriteBehind out(sink, 10, threaded);
    // With a thread, `failed()` may turn true some submits after the failing write, so the number
    // of rounds can vary.
    for (int i = 0; i < 50 && !out.failed(); ++i) {
      std::fill_n(out.buffer(), 10, static_cast<std::uint8_t>(i));
      out.submit(10);
    }
    EXPECT_EQ(out.finish(), std::errc::no_space_on_device) << threaded;
    EXPECT_TRUE(out.failed());
    // Writes 0 to 2 keep 10 bytes each, 30 in all; write 3 fails and is the fourth counted.
    // Buffers submitted later must not reach the sink.
    EXPECT_EQ(sink.writes(), 4) << threaded;
    EXPECT_EQ(sink.kept.size(), 30u);
  }
}

// `finish()` is left out on purpose, so the destructor alone has to end the thread; what reached
// the sink is not checked.
TEST(Pipeline, WriteBehindDroppedUnfinishedStopsItsThread) {
  FakeSink sink;
  WriteBehind out(sink, 10, true);
  for (int i = 0; i < 10; ++i) {
    std::fill_n(out.buffer(), 10, std::uint8_t{1});
    out.submit(10);
  }
}  // must not hang

}  // namespace
}  // namespace varnok::detail
