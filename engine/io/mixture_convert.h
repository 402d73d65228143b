// Converting a text found in two charsets (issue 26) as it comes, chunk by
// chunk: each run from its own charset, a double-encoded run repaired, into
// one output. Pushed to, so that a caller that is handed its input (the web
// module) converts it as a file conversion pulls it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "engine/io/file_io.h"
#include "engine/text/mixture.h"
#include "engine/text/text_convert.h"
#include "engine/text/whole_text.h"

namespace varnok {

//   MixtureConverter c(d.mixture, Encoding::Utf8);
//   c.feed(chunk, sink); ... c.finish(sink); c.report().lossless()
class MixtureConverter {
 public:
  MixtureConverter(Mixture mixture, Encoding to);

  // Converts `chunk` into `sink`; a write error is returned as it comes.
  std::error_code feed(std::span<const std::uint8_t> chunk, ByteSink& sink);
  // Writes what the last run still holds.
  std::error_code finish(ByteSink& sink);

  // Places count lines of the whole text; final after finish().
  [[nodiscard]] const WholeTextReport& report() const noexcept { return total_; }

 private:
  void start();
  std::error_code emit(std::span<const std::uint8_t> piece, bool end, ByteSink& sink);

  Mixture mixture_;
  Encoding to_;
  std::size_t run_ = 0;
  std::optional<TextConverter> converter_;
  bool run_started_ = false;  // the run has written something
  std::uint64_t line_ = 1;    // of the next byte fed
  std::vector<std::uint8_t> out_;
  WholeTextReport total_;
};

}  // namespace varnok
