/*
 * Converts text whose runs of lines differ in encoding into one target encoding. feed() cuts each
 * chunk where a run ends, and emit() converts the piece and writes it to the sink. At a run's end
 * emit() also adds the converter's report to the totals, before start() replaces that converter.
 * The run and line positions outlast a call, so a run may span chunks; finish() comes last and
 * closes the final run.
 */
#include "engine/io/mixture_convert.h"

#include <utility>

namespace varnok {

MixtureConverter::MixtureConverter(Mixture mixture, Encoding to)
    : mixture_(std::move(mixture)), to_(to) {
  start();
}

void MixtureConverter::start() {
  const MixtureRun& r = mixture_.runs[run_];
  // One byte order mark, in front of the first run only.
  const Encoding target = run_ > 0 && to_ == Encoding::Utf8Bom ? Encoding::Utf8 : to_;
  converter_.emplace(r.charset, target, r.double_encoding);
  run_started_ = false;
}

std::error_code MixtureConverter::emit(std::span<const std::uint8_t> piece, bool end,
                                       ByteSink& sink) {
  // Room for both calls: finish() appends its tail right behind what feed() produced.
  out_.resize(TextConverter::max_output(piece.size()) + TextConverter::max_output(0));
  std::size_t n = piece.empty() ? 0 : converter_->feed(piece, out_.data());
  if (end) {
    n += converter_->finish(out_.data() + n);
  }
  std::size_t skip = 0;
  const bool utf16 = to_ == Encoding::Utf16Le || to_ == Encoding::Utf16Be;
  // Tests for the first output, not the first piece, since a piece may yield nothing yet.
  if (run_ > 0 && utf16 && !run_started_ && n >= 2) {
    skip = 2;  // the mark each UTF-16 writer starts with
  }
  run_started_ = run_started_ || n > 0;
  if (end) {
    const WholeTextReport part = converter_->report();
    const auto shift = static_cast<std::int64_t>(mixture_.runs[run_].first_line) - 1;
    if (total_.unrepresentable == 0 && part.unrepresentable > 0) {
      total_.first_unrepresentable = {part.first_unrepresentable.line + shift,
                                      part.first_unrepresentable.column};
    }
    if (total_.invalid == 0 && part.invalid > 0) {
      total_.first_invalid = {part.first_invalid.line + shift, part.first_invalid.column};
    }
    total_.replaced_letters += part.replaced_letters;
    total_.unrepresentable += part.unrepresentable;
    total_.invalid += part.invalid;
  }
  return n > skip ? sink.write({out_.data() + skip, n - skip}) : std::error_code{};
}

std::error_code MixtureConverter::feed(std::span<const std::uint8_t> chunk, ByteSink& sink) {
  const std::uint8_t* p = chunk.data();
  std::size_t left = chunk.size();
  while (left > 0) {
    const std::uint64_t next_first =
        run_ + 1 < mixture_.runs.size() ? mixture_.runs[run_ + 1].first_line : UINT64_MAX;
    // Up to the line feed that ends this run's last line, or all.
    std::size_t take = left;
    bool ends_run = false;
    for (std::size_t i = 0; i < left; ++i) {
      if (p[i] == '\n' && ++line_ == next_first) {
        take = i + 1;
        ends_run = true;
        break;
      }
    }
    if (auto ec = emit({p, take}, ends_run, sink)) {
      return ec;
    }
    p += take;
    left -= take;
    if (ends_run) {
      ++run_;
      start();
    }
  }
  return {};
}

std::error_code MixtureConverter::finish(ByteSink& sink) {
  return emit({}, true, sink);
}

}  // namespace varnok
