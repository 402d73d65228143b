#include "engine/io/file_convert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/io/mixture_convert.h"
#include "engine/io/write_behind.h"
#include "engine/letters/transcode.h"
#include "engine/text/byte_masks.h"
#include "engine/text/text_convert.h"
#include "engine/text/whole_text.h"

namespace varnok {
namespace fs = std::filesystem;

namespace {

using detail::WriteBehind;

// Chunks stay well inside the processor's cache. Writes of whole megabytes
// were also seen to be slow at times, in dd too (Linux 6.18, ext4).
constexpr std::size_t kChunk = std::size_t{256} << 10;

// Files this large are written on a second thread while the next chunk is
// read and converted; for smaller ones starting a thread costs more than it
// saves.
constexpr std::uint64_t kThreadedFrom = std::uint64_t{4} << 20;

// Small files get small buffers: a batch of thousands of them should not pay
// for a megabyte each.
std::size_t chunk_size_for(std::uint64_t size_hint) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(size_hint + 1, 4096, kChunk));
}

detail::WholeTextRouteForTests* route_for_tests = nullptr;

// The chunk size and whether to write behind for a whole-text route.
std::pair<std::size_t, bool> whole_text_route(std::uint64_t size) {
  if (route_for_tests != nullptr && route_for_tests->chunk > 0) {
    return {route_for_tests->chunk, size > route_for_tests->chunk};
  }
  return {chunk_size_for(size), size >= kThreadedFrom};
}

// Adds what a route read to the tests' count as it ends.
class ReadsCounted {
 public:
  explicit ReadsCounted(const InputFile& in) : in_(in) {}
  ReadsCounted(const ReadsCounted&) = delete;
  ReadsCounted& operator=(const ReadsCounted&) = delete;
  ~ReadsCounted() {
    if (route_for_tests != nullptr) {
      route_for_tests->bytes_read += in_.bytes_read();
    }
  }

 private:
  const InputFile& in_;
};

// The window's entry that holds an exact encoding; Autodetect for none.
CharsetIndex charset_entry_of(Encoding e) noexcept {
  switch (e) {
    case Encoding::Ascii:
      return CharsetIndex::Ascii;
    case Encoding::Cp772:
    case Encoding::Cp774:
    case Encoding::Cp775:
      return CharsetIndex::Dos775;
    case Encoding::Cp770:
      return CharsetIndex::Dos770;
    case Encoding::Cp771:
    case Encoding::Cp773:
      return CharsetIndex::Dos771;
    case Encoding::Cp1257:
    case Encoding::Iso8859_13:
      return CharsetIndex::Win1257;
    case Encoding::Iso8859_4:
    case Encoding::Iso8859_10:
      return CharsetIndex::Latin4;
    case Encoding::Utf8Bom:
      return CharsetIndex::Utf8Bom;
    case Encoding::Utf8:
      return CharsetIndex::Utf8;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
      break;
  }
  return CharsetIndex::Autodetect;
}

FileConversion fail(FileConversion r, FileError error, std::error_code reason) {
  // A read or a wait for a pipe ended by the stop flag is a stop, whichever
  // pass it ended.
  if ((error == FileError::InputUnreadable || error == FileError::OutputUnwritable) &&
      reason == std::errc::operation_canceled) {
    error = FileError::Stopped;
  }
  r.error = error;
  r.reason = reason;
  r.replaced_letters = 0;
  r.other_characters = 0;
  return r;
}

// Feeds a detector the whole source, or up to its decision.
template <class D>
void feed_all(D& detector, ByteSource& source, std::error_code& read_error) {
  // Left uninitialised, written before read (emscripten's libc++ has no
  // make_unique_for_overwrite).
  const auto buffer = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kChunk]);
  while (!detector.decided()) {
    const std::size_t n = source.read({buffer.get(), kChunk}, read_error);
    if (read_error || n == 0) {
      break;
    }
    detector.feed({buffer.get(), n});
  }
}

template <class D>
auto detect_all(ByteSource& source, std::error_code& read_error) {
  D detector;
  feed_all(detector, source, read_error);
  return detector.finish();
}

}  // namespace

std::optional<OpenFailure> open_input(const fs::path& input, InputFile& in, bool let_others_write) {
  auto open_error = in.open(input, let_others_write);
  if (!open_error) {
    return std::nullopt;
  }
  // Only a failure needs the closer look that tells its kinds apart.
  std::error_code ec;
  const auto status = fs::status(input, ec);
  if (!fs::exists(status)) {
    // A link whose file is gone, or that loops, is still an entry the user
    // sees: it cannot be read, rather than being missing.
    std::error_code link_ec;
    if (fs::is_symlink(fs::symlink_status(input, link_ec))) {
      return OpenFailure{
          FileError::InputUnreadable,
          status.type() == fs::file_type::not_found || !ec ? broken_link_error() : ec};
    }
    return OpenFailure{FileError::InputMissing,
                       ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)};
  }
  return OpenFailure{FileError::InputUnreadable, open_error};
}

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

// One bit (the high one) for each zero byte of w, exactly.
std::uint64_t zero_bytes(std::uint64_t w) noexcept {
  return ~(((w & kLowBits) + kLowBits) | w | kLowBits);
}

// The code point a letter-rule output of a few bytes reads as in `to`;
// kNoChar for none (dropped) or more than one.
char32_t read_back(std::span<const std::uint8_t> bytes, CharsetIndex to) noexcept {
  if (is_single_byte(to)) {
    return bytes.size() == 1 ? code_page_table(whole_text_encoding(to))[bytes[0]] : kNoChar;
  }
  if (to == CharsetIndex::Utf8Bom && bytes.size() >= 3) {
    bytes = bytes.subspan(3);
  }
  if (bytes.empty()) {
    return kNoChar;
  }
  const std::uint8_t b = bytes[0];
  const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  if (bytes.size() != length) {
    return kNoChar;
  }
  char32_t c = length == 1 ? b : b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    c = (c << 6) | (bytes[k] & 0x3F);
  }
  return c;
}

// For a single-byte input, whether each byte that is not one of the letters
// comes out of the letter rules as another character than it read as, or
// not at all: found by running the rules on it.
using ChangedBytes = std::array<std::uint8_t, 256>;

const ChangedBytes& changed_bytes(CharsetIndex from, CharsetIndex to) {
  static const auto tables = [] {
    std::array<std::array<ChangedBytes, kCharsetCount>, kCharsetCount> all{};
    for (int f = 0; f < kCharsetCount; ++f) {
      const auto source = static_cast<CharsetIndex>(f);
      if (!is_single_byte(source)) {
        continue;
      }
      const auto& reads_as = code_page_table(whole_text_encoding(source));
      for (int t = 0; t < kCharsetCount; ++t) {
        const auto target = static_cast<CharsetIndex>(t);
        for (int b = 0; b < 256; ++b) {
          Transcoder one(source, target);
          std::uint8_t out[Transcoder::max_output(1) + Transcoder::max_output(0)];
          const std::uint8_t in = static_cast<std::uint8_t>(b);
          std::size_t n = one.feed({&in, 1}, out);
          n += one.finish(out + n);
          const bool letter = one.replaced_letters() > 0;
          const char32_t was = reads_as[static_cast<std::size_t>(b)];
          all[f][t][static_cast<std::size_t>(b)] =
              !letter && (read_back({out, n}, target) != was || was == kNoChar) ? 1 : 0;
        }
      }
    }
    return all;
  }();
  return tables[to_int(from)][to_int(to)];
}

// The letter rules, counting also the other characters they change or drop
// (FileConversion::other_characters). For a single-byte input each byte is
// looked up; for UTF-8 each character beyond ASCII (a lead byte, or a
// continuation byte after ASCII, which stands alone) and each NUL is one,
// less the letters.
class CountingTranscoder {
 public:
  CountingTranscoder(CharsetIndex from, CharsetIndex to) noexcept
      : transcoder_(from, to),
        changed_(is_single_byte(from) ? &changed_bytes(from, to) : nullptr),
        skip_(from == CharsetIndex::Utf8Bom ? 3 : 0) {}

  [[nodiscard]] static constexpr std::size_t max_output(std::size_t n) noexcept {
    return Transcoder::max_output(n);
  }
  [[nodiscard]] std::size_t feed(std::span<const std::uint8_t> chunk, std::uint8_t* out) noexcept {
    count(chunk);
    return transcoder_.feed(chunk, out);
  }
  [[nodiscard]] std::size_t finish(std::uint8_t* out) noexcept { return transcoder_.finish(out); }
  [[nodiscard]] std::int64_t replaced_letters() const noexcept {
    return transcoder_.replaced_letters();
  }
  [[nodiscard]] std::int64_t other_characters() const noexcept {
    switch (transcoder_.route()) {
      case Route::Utf8ToSingle:
        return counted_ - transcoder_.replaced_letters();
      case Route::Same:
        return 0;
      default:
        return counted_;
    }
  }

 private:
  void count(std::span<const std::uint8_t> chunk) noexcept {
    const std::uint8_t* p = chunk.data();
    std::size_t n = chunk.size();
    if (skip_ > 0) {  // the byte order mark is no character of the text
      const std::size_t dropped = std::min<std::size_t>(n, static_cast<std::size_t>(skip_));
      p += dropped;
      n -= dropped;
      skip_ -= static_cast<int>(dropped);
    }
    std::int64_t found = 0;
    std::size_t i = 0;
    if (changed_) {
      const ChangedBytes& changed = *changed_;
      while (i < n) {
        std::uint64_t w = 0;
        if (i + 8 <= n) {
          std::memcpy(&w, p + i, 8);
          if ((w & kHighBits) == 0 && zero_bytes(w) == 0) {
            i += 8;
            continue;
          }
        }
        const std::size_t end = std::min(i + 8, n);
        for (; i < end; ++i) {
          found += changed[p[i]];
        }
      }
    } else if (transcoder_.route() == Route::Utf8ToSingle) {
      for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        const std::uint64_t before = (w << 8) | (previous_high_ ? 0x80 : 0);
        const std::uint64_t lead = w & (w << 1) & kHighBits;
        const std::uint64_t stray = w & ~(w << 1) & ~before & kHighBits;
        found += detail::count_high_bits(lead) + detail::count_high_bits(stray) +
                 detail::count_high_bits(zero_bytes(w));
        previous_high_ = (w >> 63) != 0;
      }
      for (; i < n; ++i) {
        const std::uint8_t b = p[i];
        found += b == 0 || b >= 0xC0 || ((b & 0xC0) == 0x80 && !previous_high_);
        previous_high_ = b >= 0x80;
      }
    } else if (transcoder_.route() != Route::Same) {
      for (; i < n; ++i) {  // between the UTF-8 forms only NUL is dropped
        found += p[i] == 0;
      }
    }
    counted_ += found;
  }

  Transcoder transcoder_;
  const ChangedBytes* changed_;
  int skip_;
  bool previous_high_ = false;
  std::int64_t counted_ = 0;
};

// Reads chunk by chunk into the converter and hands its output to the
// write-behind, until the input ends or a write fails; a read error comes back
// in `read_error` and leaves the rest to the caller.
template <class Converter>
void pump(ByteSource& source, Converter& transcoder, WriteBehind& output, std::size_t chunk,
          std::error_code& read_error) {
  const auto input = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[chunk]);
  bool ended = false;
  for (;;) {
    std::size_t n = 0;
    if (!ended) {
      n = source.read({input.get(), chunk}, read_error);
      if (read_error) {
        return;
      }
      ended = n < chunk;  // a short read is the end: no read to learn it again
    }
    std::uint8_t* out = output.buffer();
    const std::size_t produced =
        n == 0 ? transcoder.finish(out) : transcoder.feed({input.get(), n}, out);
    if (produced > 0) {
      output.submit(produced);
    }
    if (n == 0 || output.failed()) {
      return;
    }
  }
}

StreamConversion convert_stream_sized(ByteSource& source, ByteSink& sink, CharsetIndex from,
                                      CharsetIndex to, std::size_t chunk, bool threaded) {
  StreamConversion result;
  CountingTranscoder transcoder(from, to);
  WriteBehind output(sink, Transcoder::max_output(chunk), threaded);
  pump(source, transcoder, output, chunk, result.read_error);
  if (result.read_error) {
    return result;
  }
  result.write_error = output.finish();
  if (!result.write_error) {
    result.replaced_letters = transcoder.replaced_letters();
    result.other_characters = transcoder.other_characters();
  }
  return result;
}

WholeTextStreamConversion whole_text_stream_sized(ByteSource& source, ByteSink& sink, Encoding from,
                                                  Encoding to, std::size_t chunk, bool threaded,
                                                  DoubleEncoding repair = {}) {
  WholeTextStreamConversion result;
  TextConverter transcoder(from, to, repair);
  WriteBehind output(sink, TextConverter::max_output(chunk), threaded);
  pump(source, transcoder, output, chunk, result.read_error);
  if (result.read_error) {
    return result;
  }
  result.write_error = output.finish();
  result.report = transcoder.report();
  return result;
}

// Takes bytes and keeps none: the trial of a strict conversion into an
// output that cannot be taken back.
class DiscardSink final : public ByteSink {
 public:
  std::error_code write(std::span<const std::uint8_t>) override { return {}; }
};

// The line-by-line look at a suspect text (issue 26), run beside the first
// pass's detection on the same chunks so that the text need not be read
// again for it. It watches the page the first chunk's guess names and reads
// at most the lines that a long text's detection lets the look read; its
// answer is taken only where it is the one mixture_scan_for() would give
// for the finished detection, else the text is read again as before.
class FirstLook {
 public:
  void start(Encoding watched, std::uint64_t limit) {
    scan_.emplace();
    scan_->watch(watched);
    scan_->read_at_most(limit);
    watched_ = watched;
    limit_ = limit;
  }
  [[nodiscard]] bool running() const noexcept { return scan_.has_value(); }

  void feed(std::span<const std::uint8_t> bytes) noexcept {
    if (!scan_ || scan_->done()) {
      return;
    }
    try {
      scan_->feed(bytes);
    } catch (const std::bad_alloc&) {
      scan_.reset();  // the text is read again for the look, as without one
    }
  }

  // The answer for the finished detection `d`, or none when the look that
  // ran is not the one `d` asks for.
  [[nodiscard]] std::optional<Mixture> answer_for(const TextDetection& d) {
    // Watching any other charset than a code page is watching none.
    const auto watched = [](Encoding e) { return is_code_page(e) ? e : Encoding::Utf8; };
    if (!scan_ || !d.mixture_suspect || watched(d.charset) != watched(watched_)) {
      return std::nullopt;
    }
    // A look that the limit did not end read what one without a limit reads.
    if (d.mixture_scan_lines != limit_ &&
        (d.mixture_scan_lines != UINT64_MAX || scan_->cut_at_limit())) {
      return std::nullopt;
    }
    std::optional<Mixture> answer(scan_->finish());
    scan_.reset();
    return answer;
  }

 private:
  std::optional<MixtureScan> scan_;
  Encoding watched_ = Encoding::Utf8;
  std::uint64_t limit_ = UINT64_MAX;
};

// Hands chunks to a detector, and to the look beside it, so that they can
// run on a thread of their own; out of memory there is an error of the
// pass, not an end of the program. The look is handed the first chunk,
// which the detector had before, ahead of the rest.
template <class D>
class DetectionFeed final : public ByteSink {
 public:
  DetectionFeed(D& detector, FirstLook* look, std::span<const std::uint8_t> first)
      : detector_(detector), look_(look), first_(first) {}
  std::error_code write(std::span<const std::uint8_t> bytes) override {
    try {
      detector_.feed(bytes);
    } catch (const std::bad_alloc&) {
      return std::make_error_code(std::errc::not_enough_memory);
    }
    look(bytes);
    return {};
  }
  // What the look has not been handed yet, once no write is running.
  void look(std::span<const std::uint8_t> bytes = {}) noexcept {
    if (look_ == nullptr) {
      return;
    }
    if (!first_.empty()) {
      look_->feed(first_);
      first_ = {};
    }
    look_->feed(bytes);
  }

 private:
  D& detector_;
  FirstLook* look_;
  std::span<const std::uint8_t> first_;
};

// The first pass of a conversion that detects. Text rarely changes charset
// part way, so while it detects it also converts on the guess the first
// chunk gives; when the whole detection agrees with the guess, `out` holds
// the finished conversion and the file was read once. Otherwise (or when
// the guess means a copy, or text that is refused) `out` is dropped and the
// caller converts in a second pass as if nothing had been tried.
template <class D, class C>
struct FirstPass {
  decltype(std::declval<const D&>().finish()) detection;
  std::error_code read_error;
  std::optional<C> converted;  // the converter that made `out`, when it stands
  FirstLook look;              // whole text: started by `start`, or for a whole file
};

// The first pass's detector: the whole-text one counts pairs only while
// they may still be needed, which for a UTF-8 text is its first piece.
template <class D>
D first_pass_detector() {
  if constexpr (std::is_same_v<D, TextDetector>) {
    return TextDetector(PairCounting::UntilUtf8);
  } else {
    return D{};
  }
}

// The detector's answer, or, when it left out what a text that proved not
// to be UTF-8 needs, the answer of a detection again from the start: of
// `whole_text` when the text is all there, else of the file read again.
template <class D>
auto finish_detection(const D& detector, InputFile& source, std::error_code& read_error,
                      std::optional<std::span<const std::uint8_t>> whole_text = std::nullopt) {
  if constexpr (std::is_same_v<D, TextDetector>) {
    if (!detector.complete()) {
      if (whole_text) {
        D again;
        again.feed(*whole_text);
        return again.finish();
      }
      if ((read_error = source.rewind())) {
        return detector.finish();  // unknown; the read error is what counts
      }
      return detect_all<D>(source, read_error);
    }
  }
  return detector.finish();
}

// `start(detector, whole, first_chunk, look)` gives the converter for the
// guess (`whole`: the final detection when the first chunk is the whole
// file), having created `out` (a failure to create it is left for the
// second pass to report), or nothing; it may start the look, which is then
// fed the chunks the detector is. `agrees(detection)` says whether the
// whole detection stands by that guess.
template <class D, class C, class Start, class Agrees>
FirstPass<D, C> detect_while_converting(InputFile& source, AtomicOutputFile& out, std::size_t chunk,
                                        bool threaded, Start start, Agrees agrees) {
  FirstPass<D, C> pass;
  D detector = first_pass_detector<D>();
  const auto input = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[chunk]);
  std::size_t n = source.read({input.get(), chunk}, pass.read_error);
  if (pass.read_error) {
    return pass;
  }
  const std::span<const std::uint8_t> first(input.get(), n);
  detector.feed(first);
  // A file that fits in the first chunk is detected once, here: its
  // detection cannot change, and finishing one costs a small file much.
  std::optional<decltype(detector.finish())> whole;
  if (n < chunk) {
    whole = finish_detection(detector, source, pass.read_error, first);
    if (pass.read_error) {
      return pass;
    }
  }
  std::optional<C> converter;
  if (n > 0) {
    converter = start(std::as_const(detector), whole, first, pass.look);
  }
  FirstLook* const look = pass.look.running() ? &pass.look : nullptr;
  std::optional<WriteBehind> writer;
  if (converter) {
    writer.emplace(out, C::max_output(chunk), threaded);
    // The detection reads the same chunks as the conversion, on a thread of
    // its own: each chunk is read into a buffer of its ring, handed to it,
    // and converted meanwhile. The ring keeps a buffer until both are done.
    DetectionFeed<D> feed(detector, look, first);
    WriteBehind detecting(feed, chunk, threaded);
    const std::uint8_t* in = input.get();
    while (n > 0) {
      if (converter) {
        std::uint8_t* o = writer->buffer();
        const std::size_t produced = converter->feed({in, n}, o);
        if (produced > 0) {
          writer->submit(produced);
        }
        if (writer->failed()) {
          writer.reset();
          converter.reset();
        }
      }
      if (n < chunk) {
        break;  // the end, already seen by the read
      }
      std::uint8_t* next = detecting.buffer();
      n = source.read({next, chunk}, pass.read_error);
      if (pass.read_error || n == 0) {
        break;
      }
      detecting.submit(n);
      in = next;
    }
    if (auto detect_error = detecting.finish(); detect_error && !pass.read_error) {
      pass.read_error = detect_error;  // the detection saw only part of the text
    }
    feed.look();  // a file of one chunk and an empty read has no write
  } else {
    // Nothing to convert meanwhile: only the detection reads on, and not
    // past a decision that the rest cannot change.
    if (look != nullptr) {
      look->feed(first);
    }
    while (n == chunk && !detector.decided()) {
      n = source.read({input.get(), chunk}, pass.read_error);
      if (pass.read_error) {
        break;
      }
      detector.feed({input.get(), n});
      if (look != nullptr) {
        look->feed({input.get(), n});
      }
    }
  }
  if (whole) {
    pass.detection = *whole;
    if constexpr (std::is_same_v<D, TextDetector>) {
      if (whole->mixture_suspect && !pass.look.running()) {
        // The whole text is in memory: the look reads it there.
        pass.look.start(whole->charset, whole->mixture_scan_lines);
        pass.look.feed(first);
      }
    }
  } else if (!pass.read_error) {
    pass.detection = finish_detection(detector, source, pass.read_error);
  } else {
    pass.detection = detector.finish();
  }
  bool converted = false;
  if (converter && !pass.read_error && agrees(pass.detection)) {
    std::uint8_t* o = writer->buffer();
    const std::size_t produced = converter->finish(o);
    if (produced > 0) {
      writer->submit(produced);
    }
    converted = !writer->finish();
  }
  writer.reset();
  if (converted) {
    pass.converted = std::move(converter);
  } else {
    out.abort();
  }
  return pass;
}

std::size_t without_cut_character(const std::uint8_t* p, std::size_t n) noexcept {
  // Back over up to three continuation bytes to a lead byte that needs more.
  for (std::size_t k = 1; k <= 4 && k <= n; ++k) {
    const std::uint8_t b = p[n - k];
    if ((b & 0xC0) == 0x80) {
      continue;
    }
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > k ? n - k : n;
  }
  return n;
}

bool same_reading(const TextDetection& a, const TextDetection& b, bool repair) noexcept {
  return a.convertible() && b.convertible() && a.charset == b.charset &&
         (!repair || a.double_encoding == b.double_encoding);
}

// Byte for byte, keeping the input's modification time.
std::error_code copy_file_atomically(InputFile& in, const fs::path& input, const fs::path& output,
                                     std::error_code& read_error) {
  AtomicOutputFile out;
  out.stop_when(in.stop_flag());
  if (auto ec = out.create(output)) {
    return ec;
  }
  out.keep_modification_time_of(input);
  const std::size_t chunk = chunk_size_for(in.size());
  {
    // Read straight into the buffers the writer takes.
    WriteBehind writer(out, chunk, in.size() >= kThreadedFrom);
    for (;;) {
      std::uint8_t* buffer = writer.buffer();
      const std::size_t n = in.read({buffer, chunk}, read_error);
      if (read_error) {
        return {};
      }
      if (n == 0) {
        break;
      }
      writer.submit(n);
      if (writer.failed() || n < chunk) {
        break;  // a short read is the end
      }
    }
    if (auto ec = writer.finish()) {
      return ec;
    }
  }
  return out.commit();
}

// The input, already in the charset asked for, copied byte for byte.
FileConversion copy_unchanged(FileConversion r, InputFile& in, const fs::path& input,
                              const fs::path& output) {
  r.copied = true;
  if (same_file(input, output)) {
    return r;  // a file copied onto itself is already what it should be
  }
  std::error_code ec;
  if (output.has_parent_path()) {
    fs::create_directories(output.parent_path(), ec);  // a failure shows in create()
  }
  std::error_code read_error;
  const auto write_error = copy_file_atomically(in, input, output, read_error);
  if (read_error) {
    return fail(r, FileError::InputUnreadable, read_error);
  }
  if (write_error) {
    return fail(r, FileError::OutputUnwritable, write_error);
  }
  return r;
}

// Writes what `stream(source, sink)` makes of `in` into `output`, committed
// only when whole and, under strict, lossless. A direct output (a pipe, a
// device) cannot be taken back, so strict first converts into nothing.
template <class Stream>
FileConversion write_whole_text(FileConversion r, InputFile& in, AtomicOutputFile& out,
                                const fs::path& output, bool strict, bool direct, Stream stream) {
  if (strict && direct) {
    DiscardSink discard;
    const WholeTextStreamConversion tried = stream(in, discard);
    if (tried.read_error) {
      return fail(r, FileError::InputUnreadable, tried.read_error);
    }
    if (!tried.report.lossless()) {
      r.whole_text = tried.report;
      r.error = FileError::Refused;
      return r;
    }
    if (auto rewind_error = in.rewind()) {
      return fail(r, FileError::InputUnreadable, rewind_error);
    }
  }
  out.stop_when(in.stop_flag());
  if (auto create_error = out.create(output)) {
    return fail(r, FileError::OutputUnwritable, create_error);
  }
  const WholeTextStreamConversion converted = stream(in, out);
  if (converted.read_error) {
    return fail(r, FileError::InputUnreadable, converted.read_error);
  }
  if (converted.write_error) {
    return fail(r, FileError::OutputUnwritable, converted.write_error);
  }
  r.whole_text = converted.report;
  if (strict && !converted.report.lossless()) {
    out.abort();
    r.error = FileError::Refused;
    return r;
  }
  in.close();
  if (auto commit_error = out.commit()) {
    return fail(r, FileError::OutputUnwritable, commit_error);
  }
  r.replaced_letters = converted.report.replaced_letters;
  return r;
}

}  // namespace

void detail::set_whole_text_route_for_tests(WholeTextRouteForTests* route) noexcept {
  route_for_tests = route;
}

bool copies_unchanged(const TextDetection& detection, Encoding to, const DoubleEncoding& layers,
                      bool strict) noexcept {
  if (detection.mixed() || detection.charset != to || layers.layers > 0) {
    return false;
  }
  const bool utf16 = to == Encoding::Utf16Le || to == Encoding::Utf16Be;
  return !utf16 || (detection.rule == DetectionRule::ByteOrderMark && !strict);
}

StreamConversion convert_stream(ByteSource& source, ByteSink& sink, CharsetIndex from,
                                CharsetIndex to) {
  return convert_stream_sized(source, sink, from, to, kChunk, false);
}

Detection detect_stream(ByteSource& source, std::error_code& read_error) {
  return detect_all<Detector>(source, read_error);
}

WholeTextStreamConversion convert_stream_whole_text(ByteSource& source, ByteSink& sink,
                                                    Encoding from, Encoding to,
                                                    DoubleEncoding repair) {
  return whole_text_stream_sized(source, sink, from, to, kChunk, false, repair);
}

TextDetection detect_text_stream(ByteSource& source, std::error_code& read_error) {
  return detect_all<TextDetector>(source, read_error);
}

TextDetection detect_text_file(InputFile& file, std::error_code& read_error) {
  TextDetector detector(PairCounting::UntilUtf8);
  feed_all(detector, file, read_error);
  if (read_error) {
    return detector.finish();
  }
  return finish_detection(detector, file, read_error);
}

FileConversion plan_file_letters_only(const fs::path& input, CharsetIndex from, CharsetIndex to) {
  FileConversion r;
  r.input_charset = from;
  r.output_charset = to;
  InputFile in;
  if (const auto failure = open_input(input, in)) {
    return fail(r, failure->error, failure->reason);
  }
  // The conversion reads the file from its start, after a detection too.
  InputFile again;
  InputFile* source = &in;
  if (from == CharsetIndex::Autodetect) {
    std::error_code read_error;
    r.detection = detect_stream(in, read_error);
    if (read_error) {
      return fail(r, FileError::InputUnreadable, read_error);
    }
    r.detected = true;
    r.input_charset = r.detection.charset;
    if (const auto failure = open_input(input, again)) {
      return fail(r, failure->error, failure->reason);
    }
    source = &again;
  }
  r.copied = r.input_charset == to;
  if (r.copied) {
    return r;
  }
  DiscardSink discard;
  const StreamConversion converted = convert_stream(*source, discard, r.input_charset, to);
  if (converted.read_error) {
    return fail(r, FileError::InputUnreadable, converted.read_error);
  }
  r.replaced_letters = converted.replaced_letters;
  r.other_characters = converted.other_characters;
  return r;
}

void settle_mixture_of(ByteSource& source, TextDetection& detection, bool allow,
                       std::error_code& read_error) {
  MixtureScan scan = mixture_scan_for(detection);
  const auto buffer = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kChunk]);
  // A long text in one charset has its answer after the lines the
  // detection scored: the rest need not be read.
  while (!scan.done()) {
    const std::size_t n = source.read({buffer.get(), kChunk}, read_error);
    if (read_error) {
      return;
    }
    if (n == 0) {
      break;
    }
    scan.feed({buffer.get(), n});
  }
  settle_mixture(detection, scan.finish(), allow);
}

WholeTextStreamConversion convert_mixture_stream(ByteSource& source, ByteSink& sink,
                                                 const Mixture& mixture, Encoding to) {
  WholeTextStreamConversion result;
  MixtureConverter converter(mixture, to);
  const auto input = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kChunk]);
  for (;;) {
    const std::size_t n = source.read({input.get(), kChunk}, result.read_error);
    if (result.read_error || n == 0) {
      break;
    }
    if ((result.write_error = converter.feed({input.get(), n}, sink))) {
      break;
    }
  }
  if (!result.read_error && !result.write_error) {
    result.write_error = converter.finish(sink);
  }
  result.report = converter.report();
  return result;
}

FileConversion convert_file(const fs::path& input, const fs::path& output, CharsetIndex from,
                            CharsetIndex to, ConversionOptions options) {
  if (options.mode == ConversionMode::WholeText) {
    const auto exact_from = from == CharsetIndex::Autodetect
                                ? std::nullopt
                                : std::optional<Encoding>(whole_text_encoding(from));
    FileConversion r =
        convert_file_whole_text(input, output, exact_from, whole_text_encoding(to), options.strict,
                                options.repair, options.stop, options.mixtures);
    r.output_charset = to;
    if (!r.detected) {
      r.input_charset = from;
    }
    return r;
  }
  FileConversion r;
  r.input_charset = from;
  r.output_charset = to;

  InputFile in;
  if (const auto failure = open_input(input, in)) {
    return fail(r, failure->error, failure->reason);
  }
  in.stop_when(options.stop);
  const std::size_t chunk = chunk_size_for(in.size());
  const bool threaded = in.size() >= kThreadedFrom;
  if (from == CharsetIndex::Autodetect) {
    AtomicOutputFile first_output;
    CharsetIndex guess = CharsetIndex::Autodetect;
    const auto pass = detect_while_converting<Detector, CountingTranscoder>(
        in, first_output, chunk, threaded,
        [&](const Detector& detector, const std::optional<Detection>&,
            std::span<const std::uint8_t>, FirstLook&) {
          guess = detector.guess();
          std::optional<CountingTranscoder> transcoder;
          // Bytes written into a device or pipe cannot be taken back:
          // nothing is converted on a guess that the detection might
          // overturn.
          if (guess != to && !first_output.writes_through(output) && !first_output.create(output)) {
            transcoder.emplace(guess, to);
          }
          return transcoder;
        },
        [&guess](const Detection& d) { return d.charset == guess; });
    if (pass.read_error) {
      return fail(r, FileError::InputUnreadable, pass.read_error);
    }
    r.detection = pass.detection;
    r.detected = true;
    r.input_charset = r.detection.charset;
    if (pass.converted) {
      in.close();
      if (auto commit_error = first_output.commit()) {
        return fail(r, FileError::OutputUnwritable, commit_error);
      }
      r.replaced_letters = pass.converted->replaced_letters();
      r.other_characters = pass.converted->other_characters();
      return r;
    }
    if (auto rewind_error = in.rewind()) {
      return fail(r, FileError::InputUnreadable, rewind_error);
    }
    if (r.input_charset == to) {
      return copy_unchanged(r, in, input, output);
    }
  }

  AtomicOutputFile out;
  out.stop_when(options.stop);
  if (auto create_error = out.create(output)) {
    return fail(r, FileError::OutputUnwritable, create_error);
  }
  const auto converted = convert_stream_sized(in, out, r.input_charset, to, chunk, threaded);
  if (converted.read_error) {
    return fail(r, FileError::InputUnreadable, converted.read_error);
  }
  if (converted.write_error) {
    return fail(r, FileError::OutputUnwritable, converted.write_error);
  }
  in.close();
  if (auto commit_error = out.commit()) {
    return fail(r, FileError::OutputUnwritable, commit_error);
  }
  r.replaced_letters = converted.replaced_letters;
  r.other_characters = converted.other_characters;
  return r;
}

FileConversion convert_file_whole_text(const fs::path& input, const fs::path& output,
                                       std::optional<Encoding> from, Encoding to, bool strict,
                                       bool repair, const std::atomic<bool>* stop, bool mixtures) {
  FileConversion r;
  r.mode = ConversionMode::WholeText;
  r.input_charset = CharsetIndex::Autodetect;
  r.output_charset = CharsetIndex::Utf8;
  r.input_encoding = from.value_or(Encoding::Ascii);
  r.output_encoding = to;
  if ((from && !TextConverter::supports(*from)) || !TextConverter::supports(to)) {
    return fail(r, FileError::Unsupported, std::make_error_code(std::errc::not_supported));
  }

  InputFile in;
  const ReadsCounted counted(in);
  if (const auto failure = open_input(input, in)) {
    return fail(r, failure->error, failure->reason);
  }
  in.stop_when(stop);
  const auto route = whole_text_route(in.size());
  const std::size_t chunk = route.first;
  const bool threaded = route.second;
  // Bytes written into a device or pipe cannot be taken back: nothing is
  // written on a guess, nor before strict has seen the whole text. Asked
  // only then, and by the look that creating the output takes anyway.
  AtomicOutputFile first_output;
  const bool direct = (strict || !from) && first_output.writes_through(output);

  DoubleEncoding layers;
  if (!from) {
    // The guess is what the first chunk alone is detected as (a character
    // cut by the chunk's end left out), repair included.
    TextDetection guess;
    auto pass = detect_while_converting<TextDetector, TextConverter>(
        in, first_output, chunk, threaded,
        [&](const TextDetector&, const std::optional<TextDetection>& whole,
            std::span<const std::uint8_t> first, FirstLook& look) {
          if (whole) {
            guess = *whole;  // nothing more to read, so nothing cut to leave out
          } else {
            TextDetector alone;
            alone.feed(first.first(without_cut_character(first.data(), first.size())));
            guess = alone.finish();
            // The look beside the detection, where the detection has a
            // thread of its own to hide it: a long text's detection lets
            // it read only so many lines, so it costs a text in one code
            // page little. A UTF-8 text's would read every line.
            if (threaded && is_code_page(guess.charset)) {
              look.start(guess.charset, CodePageDetector::kScoredLines);
            }
          }
          const DoubleEncoding layers = repair ? guess.double_encoding : DoubleEncoding{};
          std::optional<TextConverter> converter;
          // A copy, or text that is refused, is left for the caller.
          if (guess.convertible() && !copies_unchanged(guess, to, layers, strict) && !direct &&
              !first_output.create(output)) {
            converter.emplace(guess.charset, to, layers);
          }
          return converter;
        },
        [&](const TextDetection& d) { return same_reading(d, guess, repair); });
    if (pass.read_error) {
      return fail(r, FileError::InputUnreadable, pass.read_error);
    }
    r.text_detection = pass.detection;
    r.detected = true;
    if (r.text_detection.mixture_suspect) {
      if (auto looked = pass.look.answer_for(r.text_detection)) {
        settle_mixture(r.text_detection, std::move(*looked), mixtures);
      } else {
        // The guess changed, or the look would have had to read on.
        std::error_code read_error;
        if (auto rewind_error = in.rewind()) {
          return fail(r, FileError::InputUnreadable, rewind_error);
        }
        settle_mixture_of(in, r.text_detection, mixtures, read_error);
        if (read_error) {
          return fail(r, FileError::InputUnreadable, read_error);
        }
      }
      // The first pass's output, kept uncommitted meanwhile, stands when the
      // text is still read as guessed: no second conversion of it.
      if (pass.converted &&
          (!same_reading(r.text_detection, guess, repair) || r.text_detection.mixed())) {
        pass.converted.reset();
        first_output.abort();
      }
    }
    r.input_encoding = r.text_detection.charset;
    r.input_charset = charset_entry_of(r.input_encoding);
    if (!r.text_detection.convertible()) {
      return fail(r, FileError::NotText, std::make_error_code(std::errc::illegal_byte_sequence));
    }
    if (repair) {
      layers = r.text_detection.double_encoding;
    }
    if (pass.converted) {
      r.whole_text = pass.converted->report();
      r.repaired = layers.layers > 0;
      if (strict && !r.whole_text.lossless()) {
        r.error = FileError::Refused;
        return r;  // first_output is dropped uncommitted
      }
      in.close();
      if (auto commit_error = first_output.commit()) {
        return fail(r, FileError::OutputUnwritable, commit_error);
      }
      r.replaced_letters = r.whole_text.replaced_letters;
      return r;
    }
    if (auto rewind_error = in.rewind()) {
      return fail(r, FileError::InputUnreadable, rewind_error);
    }
    if (r.text_detection.mixed()) {
      // Run by run; strict refuses only what would be lost, as for one charset.
      const Mixture& mixture = r.text_detection.mixture;
      return write_whole_text(r, in, first_output, output, strict, direct,
                              [&](ByteSource& source, ByteSink& sink) {
                                return convert_mixture_stream(source, sink, mixture, to);
                              });
    }
    if (copies_unchanged(r.text_detection, to, layers, strict)) {
      // Already what was asked for: copied byte for byte, as the letter rules do.
      return copy_unchanged(r, in, input, output);
    }
  }

  r = write_whole_text(
      r, in, first_output, output, strict, direct, [&](ByteSource& source, ByteSink& sink) {
        return whole_text_stream_sized(source, sink, r.input_encoding, to, chunk, threaded, layers);
      });
  if (r.error == FileError::None) {
    r.repaired = layers.layers > 0;
  }
  return r;
}

namespace {

// The dry run of a whole-text conversion of `source` (a file, or a text
// held in memory), read from its start; `detect(read_error)` detects it.
template <class Source, class Detect>
FileConversion plan_whole_text_of(FileConversion r, Source& source, Detect detect,
                                  std::optional<Encoding> from, Encoding to, bool strict,
                                  bool repair, bool mixtures) {
  DoubleEncoding layers;
  if (!from) {
    std::error_code read_error;
    r.text_detection = detect(read_error);
    if (read_error) {
      return fail(r, FileError::InputUnreadable, read_error);
    }
    r.detected = true;
    if (r.text_detection.mixture_suspect) {
      if (auto rewind_error = source.rewind()) {
        return fail(r, FileError::InputUnreadable, rewind_error);
      }
      settle_mixture_of(source, r.text_detection, mixtures, read_error);
      if (read_error) {
        return fail(r, FileError::InputUnreadable, read_error);
      }
    }
    r.input_encoding = r.text_detection.charset;
    r.input_charset = charset_entry_of(r.input_encoding);
    if (!r.text_detection.convertible()) {
      return fail(r, FileError::NotText, std::make_error_code(std::errc::illegal_byte_sequence));
    }
    if (r.text_detection.mixed()) {
      if (auto rewind_error = source.rewind()) {
        return fail(r, FileError::InputUnreadable, rewind_error);
      }
      DiscardSink discard;
      const auto tried =
          convert_mixture_stream(source, discard, r.text_detection.mixture, r.output_encoding);
      if (tried.read_error) {
        return fail(r, FileError::InputUnreadable, tried.read_error);
      }
      r.whole_text = tried.report;
      r.replaced_letters = tried.report.replaced_letters;
      if (strict && !tried.report.lossless()) {
        r.error = FileError::Refused;
      }
      return r;
    }
    layers = repair ? r.text_detection.double_encoding : DoubleEncoding{};
    if (copies_unchanged(r.text_detection, to, layers, strict)) {
      r.copied = true;
      return r;
    }
    if (auto rewind_error = source.rewind()) {
      return fail(r, FileError::InputUnreadable, rewind_error);
    }
  }
  DiscardSink discard;
  const auto tried = convert_stream_whole_text(source, discard, r.input_encoding, to, layers);
  if (tried.read_error) {
    return fail(r, FileError::InputUnreadable, tried.read_error);
  }
  r.whole_text = tried.report;
  r.replaced_letters = tried.report.replaced_letters;
  r.repaired = layers.layers > 0;
  if (strict && !tried.report.lossless()) {
    r.error = FileError::Refused;
  }
  return r;
}

}  // namespace

FileConversion plan_file_whole_text(const fs::path& input, std::optional<Encoding> from,
                                    Encoding to, bool strict, bool repair, bool mixtures) {
  FileConversion r;
  r.mode = ConversionMode::WholeText;
  r.input_encoding = from.value_or(Encoding::Ascii);
  r.output_encoding = to;
  InputFile file;
  const ReadsCounted counted(file);
  if (const auto failure = open_input(input, file)) {
    return fail(r, failure->error, failure->reason);
  }
  if (!from && file.size() < kChunk) {
    // A small file is read once: detected, looked at and tried in memory.
    const auto held = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kChunk]);
    std::error_code read_error;
    const std::size_t n = file.read({held.get(), kChunk}, read_error);
    if (read_error) {
      return fail(r, FileError::InputUnreadable, read_error);
    }
    const std::span<const std::uint8_t> text(held.get(), n);
    if (n < kChunk) {
      SpanSource source(text);
      return plan_whole_text_of(
          r, source,
          [&](std::error_code& error) {
            TextDetector detector(PairCounting::UntilUtf8);
            detector.feed(text);
            return finish_detection(detector, file, error, text);
          },
          from, to, strict, repair, mixtures);
    }
    if (auto rewind_error = file.rewind()) {  // it grew meanwhile
      return fail(r, FileError::InputUnreadable, rewind_error);
    }
  }
  return plan_whole_text_of(
      r, file, [&](std::error_code& error) { return detect_text_file(file, error); }, from, to,
      strict, repair, mixtures);
}

}  // namespace varnok
