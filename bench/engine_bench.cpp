// In-memory throughput of each conversion route (the letter rules and whole
// text) and of the detection on real Lithuanian text, beside memcpy of the
// same bytes in the same run. Each is
// measured with the best vector kernels this processor runs (/fast), with
// the AVX2 ones (/avx2) and with the portable scalar code (/scalar).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "engine/letters/detect.h"
#include "engine/letters/simd.h"
#include "engine/letters/transcode.h"
#include "engine/text/code_page_detect.h"
#include "engine/text/text_convert.h"
#include "engine/text/text_detect.h"
#include "engine/text/whole_text.h"

namespace {

using varnok::CharsetIndex;
using varnok::detail::SimdLevel;
using Bytes = std::vector<std::uint8_t>;

// The level a benchmark runs at, restored when it ends.
class AtLevel {
 public:
  explicit AtLevel(SimdLevel level) : saved_(varnok::detail::set_simd_level(level)) {}
  AtLevel(const AtLevel&) = delete;
  AtLevel& operator=(const AtLevel&) = delete;
  ~AtLevel() { varnok::detail::set_simd_level(saved_); }

 private:
  SimdLevel saved_;
};

constexpr std::size_t kSize = 32u << 20;

// The corpus in UTF-8, repeated up to kSize bytes.
const Bytes& utf8_text() {
  static const Bytes text = [] {
    const auto path = std::filesystem::temp_directory_path() / "varnok-bench-corpus.txt";
    const std::string command = std::string(VARNOK_MAKE_CORPUS) + " '" + path.string() + "'";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "could not make the corpus\n");
      std::exit(1);
    }
    std::ifstream f(path, std::ios::binary);
    const Bytes once{std::istreambuf_iterator<char>(f), {}};
    Bytes all;
    all.reserve(kSize + once.size());
    while (all.size() < kSize) {
      all.insert(all.end(), once.begin(), once.end());
    }
    all.resize(kSize);
    return all;
  }();
  return text;
}

const Bytes& text_in(CharsetIndex c) {
  static std::vector<Bytes> cache(varnok::kCharsetCount);
  auto& t = cache[varnok::to_int(c)];
  if (t.empty()) {
    t = c == CharsetIndex::Utf8 ? utf8_text()
                                : varnok::transcode(utf8_text(), CharsetIndex::Utf8, c).bytes;
  }
  return t;
}

void BM_memcpy(benchmark::State& state) {
  const Bytes& in = utf8_text();
  Bytes out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_memcpy);

void BM_transcode(benchmark::State& state, CharsetIndex from, CharsetIndex to, SimdLevel level) {
  const Bytes& in = text_in(from);
  Bytes out(varnok::Transcoder::max_output(in.size()) * 2);
  AtLevel at(level);
  for (auto _ : state) {
    varnok::Transcoder t(from, to);
    std::size_t n = t.feed(in, out.data());
    n += t.finish(out.data() + n);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The corpus in a whole-text encoding (what the encoding cannot hold is
// written as its close form or "?").
const Bytes& whole_text_in(varnok::Encoding e) {
  static std::vector<Bytes> cache(varnok::kEncodingCount);
  auto& t = cache[static_cast<std::size_t>(e)];
  if (t.empty()) {
    t = varnok::transcode_whole_text(utf8_text(), varnok::Encoding::Utf8, e).bytes;
  }
  return t;
}

void BM_whole_text(benchmark::State& state, varnok::Encoding from, varnok::Encoding to,
                   SimdLevel level) {
  const Bytes& in = whole_text_in(from);
  Bytes out(varnok::WholeTextTranscoder::max_output(in.size()) * 2);
  AtLevel at(level);
  for (auto _ : state) {
    varnok::WholeTextTranscoder t(from, to);
    std::size_t n = t.feed(in, out.data());
    n += t.finish(out.data() + n);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_detect(benchmark::State& state, CharsetIndex c, SimdLevel level) {
  const Bytes& in = text_in(c);
  AtLevel at(level);
  for (auto _ : state) {
    benchmark::DoNotOptimize(varnok::detect(in));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The code-page choice: one counting pass, then scoring that does not grow
// with the text.
void BM_detect_code_page(benchmark::State& state, CharsetIndex c) {
  const Bytes& in = text_in(c);
  for (auto _ : state) {
    benchmark::DoNotOptimize(varnok::detect_code_page(in));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The whole-text detection chain: marks, UTF-8 and its double-encoding check,
// UTF-16 and binary counts, then the code-page choice.
void BM_detect_text(benchmark::State& state, varnok::Encoding e) {
  static std::vector<Bytes> cache(varnok::kEncodingCount);
  auto& in = cache[static_cast<std::size_t>(e)];
  if (in.empty()) {
    in = varnok::transcode_text(utf8_text(), varnok::Encoding::Utf8, e).bytes;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(varnok::detect_text(in));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The first pass of an autodetected conversion: 4 MiB in its chunks, pairs
// counted only until the text is plainly UTF-8 (against every pair counted).
void BM_detect_text_first_pass(benchmark::State& state, varnok::Encoding e,
                               varnok::PairCounting counting) {
  static std::vector<Bytes> cache(varnok::kEncodingCount);
  auto& in = cache[static_cast<std::size_t>(e)];
  if (in.empty()) {
    const Bytes text = varnok::transcode_text(utf8_text(), varnok::Encoding::Utf8, e).bytes;
    while (in.size() < (std::size_t{4} << 20)) {
      in.insert(in.end(), text.begin(), text.end());
    }
  }
  constexpr std::size_t kChunk = std::size_t{256} << 10;
  for (auto _ : state) {
    varnok::TextDetector d(counting);
    for (std::size_t at = 0; at < in.size(); at += kChunk) {
      d.feed(std::span(in).subspan(at, std::min(kChunk, in.size() - at)));
    }
    benchmark::DoNotOptimize(d.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The benchmark text in `e`, cut or padded to 4 MiB, which the detection
// benchmarks below cut into texts.
const Bytes& texts_of_4_mib(varnok::Encoding e) {
  static std::vector<Bytes> cache(varnok::kEncodingCount);
  auto& in = cache[static_cast<std::size_t>(e)];
  if (in.empty()) {
    in = varnok::transcode_text(utf8_text(), varnok::Encoding::Utf8, e).bytes;
    in.resize(std::size_t{4} << 20);
  }
  return in;
}

// `in` cut into texts of about `size` bytes. UTF-8 is cut between
// characters, as a file of it ends: a text that ends in a broken character
// is no UTF-8 file, and is read line by line as a possible mixture.
std::vector<std::span<const std::uint8_t>> texts_of(const Bytes& in, std::size_t size,
                                                    varnok::Encoding e) {
  std::vector<std::span<const std::uint8_t>> texts;
  for (std::size_t at = 0; at + size <= in.size();) {
    std::size_t end = at + size;
    while (e == varnok::Encoding::Utf8 && end < in.size() && (in[end] & 0xC0) == 0x80) {
      --end;
    }
    texts.emplace_back(in.data() + at, end - at);
    at = end;
  }
  return texts;
}

std::int64_t bytes_in(const std::vector<std::span<const std::uint8_t>>& texts) {
  std::int64_t n = 0;
  for (const auto& t : texts) {
    n += static_cast<std::int64_t>(t.size());
  }
  return n;
}

// Many small texts one after another, as a batch detects them: every line
// is scored, and what a detection sets up per text counts.
void BM_detect_text_files(benchmark::State& state, varnok::Encoding e) {
  const auto texts = texts_of(texts_of_4_mib(e), static_cast<std::size_t>(state.range(0)), e);
  for (auto _ : state) {
    for (const auto& text : texts) {
      benchmark::DoNotOptimize(varnok::detect_text(text));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes_in(texts));
}

// The autodetected route as a file takes it: the detection, then the
// line-by-line look for a second charset when the detection asks for one
// (issue 26), over many texts of one charset. range(1) 0 leaves the look
// out, as --no-mixtures does not: the two side by side give its price.
void BM_detect_file(benchmark::State& state, varnok::Encoding e) {
  const auto texts = texts_of(texts_of_4_mib(e), static_cast<std::size_t>(state.range(0)), e);
  const bool scan = state.range(1) != 0;
  std::int64_t scanned = 0;
  for (auto _ : state) {
    for (const auto& text : texts) {
      varnok::TextDetection d = varnok::detect_text(text);
      if (scan && d.mixture_suspect) {
        varnok::MixtureScan s = varnok::mixture_scan_for(d);
        s.feed(text);
        varnok::settle_mixture(d, s.finish());
        ++scanned;
      }
      benchmark::DoNotOptimize(d);
    }
  }
  state.counters["scanned"] =
      benchmark::Counter(static_cast<double>(scanned), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes_in(texts));
}

struct RouteCase {
  const char* name;
  CharsetIndex from;
  CharsetIndex to;
};

const RouteCase kRoutes[] = {
    {"cp775_to_cp1257", CharsetIndex::Dos775, CharsetIndex::Win1257},
    {"utf8_to_cp1257", CharsetIndex::Utf8, CharsetIndex::Win1257},
    {"cp1257_to_utf8", CharsetIndex::Win1257, CharsetIndex::Utf8},
    {"cp770_to_utf8bom", CharsetIndex::Dos770, CharsetIndex::Utf8Bom},
    {"utf8bom_to_utf8", CharsetIndex::Utf8Bom, CharsetIndex::Utf8},
    {"utf8_to_utf8bom", CharsetIndex::Utf8, CharsetIndex::Utf8Bom},
    {"utf8_same", CharsetIndex::Utf8, CharsetIndex::Utf8},
};

using varnok::Encoding;

struct WholeTextCase {
  Encoding from;
  Encoding to;
};

// Each code page to and from UTF-8, between code pages with and without
// losses, and the UTF-8 forms.
const WholeTextCase kWholeTextRoutes[] = {
    {Encoding::Cp770, Encoding::Utf8},        {Encoding::Utf8, Encoding::Cp770},
    {Encoding::Cp771, Encoding::Utf8},        {Encoding::Utf8, Encoding::Cp771},
    {Encoding::Cp772, Encoding::Utf8},        {Encoding::Utf8, Encoding::Cp772},
    {Encoding::Cp773, Encoding::Utf8},        {Encoding::Utf8, Encoding::Cp773},
    {Encoding::Cp774, Encoding::Utf8},        {Encoding::Utf8, Encoding::Cp774},
    {Encoding::Cp775, Encoding::Utf8},        {Encoding::Utf8, Encoding::Cp775},
    {Encoding::Cp1257, Encoding::Utf8},       {Encoding::Utf8, Encoding::Cp1257},
    {Encoding::Iso8859_13, Encoding::Utf8},   {Encoding::Utf8, Encoding::Iso8859_13},
    {Encoding::Iso8859_4, Encoding::Utf8},    {Encoding::Utf8, Encoding::Iso8859_4},
    {Encoding::Iso8859_10, Encoding::Utf8},   {Encoding::Utf8, Encoding::Iso8859_10},
    {Encoding::Cp775, Encoding::Cp1257},      {Encoding::Cp1257, Encoding::Cp775},
    {Encoding::Cp1257, Encoding::Iso8859_13}, {Encoding::Cp770, Encoding::Iso8859_4},
    {Encoding::Cp1257, Encoding::Ascii},      {Encoding::Utf8, Encoding::Ascii},
    {Encoding::Ascii, Encoding::Utf8},        {Encoding::Cp1257, Encoding::Utf8Bom},
    {Encoding::Utf8, Encoding::Utf8},         {Encoding::Utf8, Encoding::Utf8Bom},
    {Encoding::Utf8Bom, Encoding::Utf8},
};

struct DetectCase {
  const char* name;
  CharsetIndex charset;
};

const DetectCase kDetections[] = {
    {"utf8", CharsetIndex::Utf8},
    {"cp1257", CharsetIndex::Win1257},
    {"cp770", CharsetIndex::Dos770},
};

struct LevelCase {
  const char* name;
  SimdLevel level;
};

// Levels above what the processor runs are lowered to it.
const LevelCase kLevels[] = {
    {"fast", SimdLevel::Avx512},
    {"avx2", SimdLevel::Avx2},
    {"scalar", SimdLevel::Scalar},
};

const bool kRegistered = [] {
  for (const auto& r : kRoutes) {
    for (const auto& l : kLevels) {
      const std::string name = std::string("BM_transcode/") + r.name + "/" + l.name;
      benchmark::RegisterBenchmark(name.c_str(), BM_transcode, r.from, r.to, l.level);
    }
  }
  for (const auto& r : kWholeTextRoutes) {
    for (const auto& l : kLevels) {
      const std::string name = std::string("BM_whole_text/") +
                               std::string(varnok::encoding_name(r.from)) + "_to_" +
                               std::string(varnok::encoding_name(r.to)) + "/" + l.name;
      benchmark::RegisterBenchmark(name.c_str(), BM_whole_text, r.from, r.to, l.level);
    }
  }
  for (const auto& d : kDetections) {
    for (const auto& l : kLevels) {
      const std::string name = std::string("BM_detect/") + d.name + "/" + l.name;
      benchmark::RegisterBenchmark(name.c_str(), BM_detect, d.charset, l.level);
    }
  }
  for (const auto& d : kDetections) {
    const std::string name = std::string("BM_detect_code_page/") + d.name;
    benchmark::RegisterBenchmark(name.c_str(), BM_detect_code_page, d.charset);
  }
  for (const auto e : {varnok::Encoding::Cp1257, varnok::Encoding::Cp775, varnok::Encoding::Cp771,
                       varnok::Encoding::Utf8, varnok::Encoding::Utf16Le}) {
    const std::string name = std::string("BM_detect_text/") + std::string(varnok::encoding_name(e));
    benchmark::RegisterBenchmark(name.c_str(), BM_detect_text, e);
  }
  for (const auto counting : {varnok::PairCounting::Whole, varnok::PairCounting::UntilUtf8}) {
    const std::string name =
        std::string("BM_detect_text_first_pass/utf-8/") +
        (counting == varnok::PairCounting::Whole ? "every pair" : "until utf-8");
    benchmark::RegisterBenchmark(name.c_str(), BM_detect_text_first_pass, varnok::Encoding::Utf8,
                                 counting);
  }
  for (const auto e : {varnok::Encoding::Cp1257, varnok::Encoding::Cp775}) {
    const std::string name =
        std::string("BM_detect_text_files/") + std::string(varnok::encoding_name(e));
    benchmark::RegisterBenchmark(name.c_str(), BM_detect_text_files, e)
        ->Arg(2 << 10)
        ->Arg(64 << 10)
        ->Arg(1 << 20)   // lines scored up to the limit, then pairs only
        ->Arg(4 << 20);  // mostly pairs only, as a large file's detection
  }
  for (const auto e : {varnok::Encoding::Cp1257, varnok::Encoding::Cp775, varnok::Encoding::Utf8}) {
    const std::string name = std::string("BM_detect_file/") + std::string(varnok::encoding_name(e));
    benchmark::RegisterBenchmark(name.c_str(), BM_detect_file, e)
        ->ArgsProduct({{2 << 10, 64 << 10, 4 << 20}, {0, 1}});
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
