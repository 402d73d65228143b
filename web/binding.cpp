// The engine for JavaScript (embind); varnok.mjs wraps this. Detection and
// conversion go through the engine classes varnok-cli's stream path uses,
// chunk by chunk, with the same passes (detection, the line-by-line look at
// a text that may hold two charsets, a strict trial), so the bytes are the
// CLI's; the public API gives the names, the version and the detection's
// words. The letters-only mode and the preview are the engine's too.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/file_convert.h"
#include "engine/io/mixture_convert.h"
#include "engine/io/preview.h"
#include "engine/letters/charsets.h"
#include "engine/letters/detect.h"
#include "engine/letters/transcode.h"
#include "engine/text/encodings.h"
#include "engine/text/mixture.h"
#include "engine/text/text_convert.h"
#include "engine/text/text_detect.h"
#include "engine/text/whole_text.h"
#include "single/auto_naming.h"
#include "varnok/varnok.h"

namespace {

using emscripten::val;
using varnok::CharsetIndex;
using varnok::Encoding;

// Bytes come in through one buffer in the module's memory that JavaScript
// fills with a plain copy: embind's std::string copies a byte at a time.
std::unique_ptr<std::uint8_t[]> input_data;
std::size_t input_capacity = 0;
std::size_t input_size = 0;

// Room for n bytes; the view is good until the next allocation.
val input_buffer(std::size_t n) {
  if (n > input_capacity) {
    input_data.reset();
    input_data = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[n]);
    input_capacity = n;
  }
  input_size = n;
  return val(emscripten::typed_memory_view(n, input_data.get()));
}

std::span<const std::uint8_t> input() noexcept {
  return {input_data.get(), input_size};
}

std::string_view input_text() noexcept {
  return {reinterpret_cast<const char*>(input_data.get()), input_size};
}

val place_of(std::int64_t line, std::int64_t column) {
  if (line == 0) {
    return val::null();
  }
  val p = val::object();
  p.set("line", static_cast<double>(line));
  p.set("column", static_cast<double>(column));
  return p;
}

val strings_of(const std::vector<std::string>& v) {
  val a = val::array();
  for (const auto& s : v) {
    a.call<void>("push", s);
  }
  return a;
}

// The public API's detection, as varnok-cli detect names its parts.
val detection_value(const varnok::api::Detection& d) {
  val r = val::object();
  r.set("charset", d.charset.empty() ? val::null() : val(d.charset));
  r.set("label", d.label);
  // None for what is no text, where varnok-cli detect prints "-".
  r.set("confidence",
        !d.is_text() ? val::null() : val(std::string(varnok::api::confidence_name(d.confidence))));
  r.set("runnerUp", d.runner_up.empty() ? val::null() : val(d.runner_up));
  r.set("binary", d.binary);
  r.set("utf32", d.utf32);
  r.set("unknown", d.unknown);
  r.set("doubleEncoded", d.double_encoded);
  r.set("doubleEncodedVia", strings_of(d.double_encoded_via));
  r.set("explanation", strings_of(d.explanation));
  r.set("bytes", static_cast<double>(d.bytes));
  r.set("nonAsciiBytes", static_cast<double>(d.non_ascii_bytes));
  r.set("mixed", d.mixed);
  val runs = val::array();
  for (const auto& run : d.runs) {
    val o = val::object();
    o.set("charset", run.charset);
    o.set("firstLine", static_cast<double>(run.first_line));
    o.set("lastLine", static_cast<double>(run.last_line));
    runs.call<void>("push", o);
  }
  r.set("runs", runs);
  r.set("mixtureMessage", d.mixed ? val(d.mixture_message) : val::null());
  return r;
}

val detect() {
  return detection_value(varnok::api::detect(input_text()));
}

// Letters only: the window's detection among its eight charsets.
val detect_letters() {
  varnok::Detector d;
  d.feed(input());
  const varnok::Detection found = d.finish();
  val r = val::object();
  r.set("charset", std::string(varnok::charset_name(found.charset)));
  r.set("label", std::string(varnok::charset_name(found.charset)));
  val scores = val::object();
  for (int i = 0; i < varnok::kCharsetCount; ++i) {
    scores.set(std::string(varnok::charset_name(static_cast<CharsetIndex>(i))),
               static_cast<double>(found.scores[static_cast<std::size_t>(i)]));
  }
  r.set("scores", scores);
  return r;
}

// The engine's detection in the public API's terms, as detect() gives it.
varnok::api::Detection api_detection(const varnok::TextDetection& d) {
  varnok::api::Detection a;
  if (d.convertible() && !d.mixed()) {
    a.charset = std::string(varnok::encoding_name(d.charset));
  }
  a.label = varnok::detection_label(d);
  a.confidence = d.confidence == varnok::Confidence::Sure     ? varnok::api::Confidence::Sure
                 : d.confidence == varnok::Confidence::Likely ? varnok::api::Confidence::Likely
                                                              : varnok::api::Confidence::Guess;
  if (d.has_runner_up) {
    a.runner_up = std::string(varnok::encoding_name(d.runner_up));
  }
  a.binary = d.binary;
  a.utf32 = d.utf32;
  a.unknown = d.unknown;
  a.double_encoded = d.double_encoding.layers;
  for (int i = 0; i < d.double_encoding.layers; ++i) {
    a.double_encoded_via.emplace_back(
        varnok::misreading_name(d.double_encoding.via[static_cast<std::size_t>(i)]));
  }
  a.explanation = varnok::detection_explanation(d);
  a.bytes = d.evidence.bytes;
  a.non_ascii_bytes = d.evidence.non_ascii_bytes;
  if (d.mixed()) {
    a.mixed = true;
    for (const varnok::MixtureRun& run : d.mixture.runs) {
      a.runs.push_back({varnok::mixture_run_name(run), run.first_line, run.last_line});
    }
    a.mixture_message = varnok::mixture_message(d.mixture);
  }
  return a;
}

std::string place_text(const varnok::TextPlace& p) {
  return " (first at line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ")";
}

// Bytes handed to the module's output room.
class RoomSink final : public varnok::ByteSink {
 public:
  explicit RoomSink(std::vector<std::uint8_t>& out) noexcept : out_(out) {}
  std::error_code write(std::span<const std::uint8_t> bytes) override {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return {};
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// Leaves out a UTF-8 character that the end of a chunk cut, so that the
// guess made from the first chunk does not count it against UTF-8.
std::size_t without_cut_character(std::span<const std::uint8_t> b) noexcept {
  for (std::size_t k = 1; k <= 4 && k <= b.size(); ++k) {
    const std::uint8_t c = b[b.size() - k];
    if ((c & 0xC0) == 0x80) {
      continue;
    }
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > k ? b.size() - k : b.size();
  }
  return b.size();
}

// A conversion of any size, chunk by chunk, as varnok-cli converts a file:
// with autodetection the first pass detects and, on what the first chunk
// alone reads as, converts at once; when the whole text's detection agrees,
// that output stands and the file was read once. Otherwise the output so
// far is void and a second pass converts as detected (a text that may hold
// two charsets is looked at line by line first, and read run by run).
// Strict is judged on the finished output, which is then void when it lost
// anything.
class Job {
 public:
  Job(std::string from, std::string to, bool letters_only, bool strict, bool repair)
      : letters_only_(letters_only), strict_(strict), repair_(repair) {
    detecting_ = varnok::charset_names_match(from, "auto");
    if (letters_only_) {
      to_entry_ = entry_named(to);
      from_entry_ = detecting_ ? std::optional(CharsetIndex::Autodetect) : entry_named(from);
      if (!to_entry_ || !from_entry_) {
        error_ = !to_entry_ ? "Unknown output charset \"" + to + "\""
                            : "Unknown input charset \"" + from + "\"";
      } else if (!detecting_) {
        transcoder_.emplace(*from_entry_, *to_entry_);
      }
      return;
    }
    to_ = convertible(to);
    if (!to_) {
      error_ = "Unknown output charset \"" + to + "\"";
      return;
    }
    if (!detecting_) {
      from_ = convertible(from);
      if (!from_) {
        error_ = "Unknown input charset \"" + from + "\"";
        return;
      }
      converter_.emplace(*from_, *to_);
    }
  }

  [[nodiscard]] std::string error() const { return error_; }
  [[nodiscard]] bool detecting() const { return detecting_ && error_.empty(); }

  // Whole text: another instance detects on the same chunks (a
  // DetectionCheck), so the first pass here only converts. Then either
  // agree() with what it found, or detect_feed() each chunk and first_finish().
  void detect_elsewhere() { elsewhere_ = detecting_ && !letters_only_; }
  val agree(val detection) {
    from_ = guess_.charset;
    layers_ = repair_ ? guess_.double_encoding : varnok::DoubleEncoding{};
    return detection;
  }
  void detect_feed() { text_detector_.feed(input()); }

  // The first pass: the input buffer is the next chunk. Returns its output,
  // valid until the next call; it stands only if plan() says "done".
  val first_feed() {
    const auto in = input();
    out_.clear();
    if (detecting_) {
      if (letters_only_) {
        letters_detector_.feed(in);
      } else if (!elsewhere_) {
        text_detector_.feed(in);
      }
      if (first_chunk_) {
        first_chunk_ = false;
        guess(in);
      }
    }
    if (copy_) {
      out_.assign(in.begin(), in.end());
    } else if (converter_) {
      const std::size_t n =
          converter_->feed(in, room(varnok::TextConverter::max_output(in.size())));
      return val(emscripten::typed_memory_view(n, out_data_));
    } else if (transcoder_) {
      const std::size_t n = transcoder_->feed(in, room(varnok::Transcoder::max_output(in.size())));
      return val(emscripten::typed_memory_view(n, out_data_));
    }
    return output();
  }

  // Ends the first pass; then plan() says what comes next.
  val first_finish() {
    val detection = val::null();
    if (detecting_) {
      if (first_chunk_) {  // no bytes at all
        first_chunk_ = false;
        guess({});
      }
      detection = letters_only_ ? letters_detected() : text_detected();
    }
    return detection;
  }

  // Whole text, when plan() is "settle": each chunk again, then settled().
  void settle_feed() { scan_.feed(input()); }
  val settled() {
    settling_ = false;
    varnok::settle_mixture(text_detection_, scan_.finish(), true);
    return decide();
  }

  // "done" (the first pass stands: finish()), "settle", "again" (a second
  // pass: begin(), feed() each chunk, finish()), or "not-text".
  [[nodiscard]] std::string plan() const {
    return settling_ ? "settle" : not_text_ ? "not-text" : again_ ? "again" : "done";
  }

  // Starts the second pass.
  void begin() {
    again_ = false;
    converter_.reset();
    transcoder_.reset();
    mixture_converter_.reset();
    if (copy_) {
      return;
    }
    if (letters_only_) {
      transcoder_.emplace(*from_entry_, *to_entry_);
    } else if (text_detection_.mixed()) {
      mixture_converter_.emplace(text_detection_.mixture, *to_);
    } else {
      converter_.emplace(*from_, *to_, layers_);
    }
  }

  // The second pass's output of the input buffer, valid until the next call.
  val feed() {
    const auto in = input();
    out_.clear();
    if (copy_) {
      out_.assign(in.begin(), in.end());
      return output();
    }
    if (mixture_converter_) {
      RoomSink sink(out_);
      (void)mixture_converter_->feed(in, sink);
      return output();
    }
    if (transcoder_) {
      const std::size_t n = transcoder_->feed(in, room(varnok::Transcoder::max_output(in.size())));
      return val(emscripten::typed_memory_view(n, out_data_));
    }
    const std::size_t n = converter_->feed(in, room(varnok::TextConverter::max_output(in.size())));
    return val(emscripten::typed_memory_view(n, out_data_));
  }

  // What the pass still holds; the pass is then over.
  val finish() {
    out_.clear();
    if (mixture_converter_) {
      RoomSink sink(out_);
      (void)mixture_converter_->finish(sink);
      return output();
    }
    std::size_t n = 0;
    if (transcoder_ && !copy_) {
      n = transcoder_->finish(room(varnok::Transcoder::max_output(0)));
    } else if (converter_ && !copy_) {
      n = converter_->finish(room(varnok::TextConverter::max_output(0)));
    }
    return val(emscripten::typed_memory_view(n, out_data_));
  }

  // The facts of the pass just finished, and `refused` when strict meets a loss.
  val report() const {
    val r = val::object();
    varnok::WholeTextReport w;
    std::int64_t letters = 0;
    if (letters_only_) {
      r.set("from", std::string(varnok::charset_name(*from_entry_)));
      r.set("to", std::string(varnok::charset_name(*to_entry_)));
      if (transcoder_ && !copy_) {
        letters =
            varnok::shown_letter_count(*from_entry_, *to_entry_, transcoder_->replaced_letters());
      }
    } else {
      const bool mixed = mixture_converter_.has_value();
      r.set("from", mixed   ? val(varnok::detection_label(text_detection_))
                    : from_ ? val(std::string(varnok::encoding_name(*from_)))
                            : val::null());
      r.set("to", std::string(varnok::encoding_name(*to_)));
      if (mixed) {
        w = mixture_converter_->report();
      } else if (converter_ && !copy_) {
        w = converter_->report();
      }
      letters = copy_ ? 0 : w.replaced_letters;
      r.set("mixtureMessage",
            mixed ? val(varnok::mixture_message(text_detection_.mixture)) : val::null());
    }
    r.set("copied", copy_);
    r.set("repaired", !letters_only_ && !copy_ && layers_.layers > 0);
    r.set("replacedLetters", static_cast<double>(letters));
    r.set("unrepresentable", static_cast<double>(w.unrepresentable));
    r.set("firstUnrepresentable",
          place_of(w.first_unrepresentable.line, w.first_unrepresentable.column));
    r.set("invalid", static_cast<double>(w.invalid));
    r.set("firstInvalid", place_of(w.first_invalid.line, w.first_invalid.column));
    r.set("lossless", w.lossless());
    val refused = val::null();
    if (strict_ && !letters_only_ && !w.lossless()) {
      if (w.unrepresentable > 0) {
        refused =
            val("Characters not representable in " + std::string(varnok::encoding_name(*to_)) +
                ": " + std::to_string(w.unrepresentable) + place_text(w.first_unrepresentable));
      } else {
        const bool utf8 = mixture_converter_ || varnok::is_utf8(*from_);
        refused = val("Invalid " +
                      (utf8 ? std::string("UTF-8") : std::string(varnok::encoding_name(*from_))) +
                      " bytes: " + std::to_string(w.invalid) + place_text(w.first_invalid));
      }
    }
    r.set("refused", refused);
    return r;
  }

 private:
  // What the first chunk alone reads as, converted on at once.
  void guess(std::span<const std::uint8_t> first) {
    if (letters_only_) {
      guess_entry_ = letters_detector_.guess();
      if (guess_entry_ == *to_entry_) {
        copy_ = true;
      } else {
        transcoder_.emplace(guess_entry_, *to_entry_);
      }
      return;
    }
    varnok::TextDetector alone;
    alone.feed(first.first(without_cut_character(first)));
    guess_ = alone.finish();
    const varnok::DoubleEncoding layers =
        repair_ ? guess_.double_encoding : varnok::DoubleEncoding{};
    if (!guess_.convertible()) {
      return;
    }
    if (varnok::copies_unchanged(guess_, *to_, layers, strict_)) {
      copy_ = true;
    } else {
      converter_.emplace(guess_.charset, *to_, layers);
    }
  }

  val letters_detected() {
    const auto d = letters_detector_.finish();
    from_entry_ = d.charset;
    val r = val::object();
    r.set("charset", std::string(varnok::charset_name(d.charset)));
    r.set("label", std::string(varnok::charset_name(d.charset)));
    const bool copy = d.charset == *to_entry_;
    again_ = d.charset != guess_entry_;
    if (again_) {
      copy_ = copy;
    }
    return r;
  }

  val text_detected() {
    text_detection_ = text_detector_.finish();
    const bool kept = text_detection_.convertible() && guess_.convertible() &&
                      text_detection_.charset == guess_.charset &&
                      (!repair_ || text_detection_.double_encoding == guess_.double_encoding) &&
                      !text_detection_.mixture_suspect;
    if (kept) {
      from_ = text_detection_.charset;
      layers_ = repair_ ? text_detection_.double_encoding : varnok::DoubleEncoding{};
      return detection_value(api_detection(text_detection_));
    }
    // A text that may hold two charsets is looked at line by line first, in
    // a pass of its own, as varnok-cli does.
    settling_ = text_detection_.mixture_suspect;
    if (settling_) {
      scan_ = varnok::mixture_scan_for(text_detection_);  // as varnok-cli reads it
    }
    return settling_ ? val::null() : decide();
  }

  // The first pass's output is void: what the second pass does.
  val decide() {
    const varnok::TextDetection& d = text_detection_;
    copy_ = false;
    again_ = true;
    if (!d.convertible()) {
      error_ = d.utf32    ? "The text is UTF-32, which Varnok does not convert"
               : d.binary ? "The data is binary, not text"
               : d.mixture.refused
                   ? "The text holds lines in two charsets that cannot be told apart: " +
                         d.mixture.reason + "; name its charset"
                   : "The text is in no charset Varnok can tell; name its charset";
      not_text_ = true;
    } else if (!d.mixed()) {
      from_ = d.charset;
      layers_ = repair_ ? d.double_encoding : varnok::DoubleEncoding{};
      copy_ = varnok::copies_unchanged(d, *to_, layers_, strict_);
    }
    return detection_value(api_detection(d));
  }

  val output() { return val(emscripten::typed_memory_view(out_.size(), out_.data())); }

  // Output room, kept between calls and not cleared: the engine writes
  // before anything is read.
  std::uint8_t* room(std::size_t n) {
    if (n > out_capacity_) {
      out_room_.reset();
      out_room_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[n]);
      out_capacity_ = n;
    }
    out_data_ = out_room_.get();
    return out_data_;
  }

  static std::optional<Encoding> convertible(const std::string& name) {
    const auto e = varnok::encoding_from_name(name);
    if (!e || !varnok::TextConverter::supports(*e)) {
      return std::nullopt;
    }
    return e;
  }
  static std::optional<CharsetIndex> entry_named(const std::string& name) {
    const auto c = varnok::charset_from_name(name);
    return c && *c != CharsetIndex::Autodetect ? c : std::nullopt;
  }

  bool letters_only_;
  bool strict_;
  bool repair_;
  bool detecting_ = false;
  bool elsewhere_ = false;
  bool first_chunk_ = true;
  bool copy_ = false;
  bool again_ = false;
  bool not_text_ = false;
  bool settling_ = false;
  varnok::TextDetection guess_;
  CharsetIndex guess_entry_ = CharsetIndex::Autodetect;
  varnok::TextDetection text_detection_;
  varnok::MixtureScan scan_;
  std::string error_;
  std::optional<Encoding> from_;
  std::optional<Encoding> to_;
  std::optional<CharsetIndex> from_entry_;
  std::optional<CharsetIndex> to_entry_;
  varnok::DoubleEncoding layers_;
  varnok::TextDetector text_detector_;
  varnok::Detector letters_detector_;
  std::optional<varnok::TextConverter> converter_;
  std::optional<varnok::Transcoder> transcoder_;
  std::optional<varnok::MixtureConverter> mixture_converter_;
  std::vector<std::uint8_t> out_;
  std::unique_ptr<std::uint8_t[]> out_room_;
  std::uint8_t* out_data_ = nullptr;
  std::size_t out_capacity_ = 0;
};

// A Job's whole-text detection in an instance of its own, so that it runs
// beside the conversion: feed() the same chunks, then finish() says whether
// the first chunk's guess stands ({kept, detection}), as the Job decides.
class DetectionCheck {
 public:
  explicit DetectionCheck(bool repair) : repair_(repair) {}
  void feed() {
    const auto in = input();
    if (first_chunk_) {
      first_chunk_ = false;
      varnok::TextDetector alone;
      alone.feed(in.first(without_cut_character(in)));
      guess_ = alone.finish();
    }
    detector_.feed(in);
  }
  val finish() const {
    const varnok::TextDetection d = detector_.finish();
    const bool kept =
        !first_chunk_ && d.convertible() && guess_.convertible() && d.charset == guess_.charset &&
        (!repair_ || d.double_encoding == guess_.double_encoding) && !d.mixture_suspect;
    val r = val::object();
    r.set("kept", kept);
    r.set("detection", kept ? detection_value(api_detection(d)) : val::null());
    return r;
  }

 private:
  bool repair_;
  bool first_chunk_ = true;
  varnok::TextDetection guess_;
  varnok::TextDetector detector_;
};

// Whole-text detection of a file chunk by chunk, as a conversion detects:
// feed() each chunk; when suspect(), each chunk again to settleFeed().
class TextDetector {
 public:
  void feed() { detector_.feed(input()); }
  [[nodiscard]] bool decided() const { return detector_.decided(); }
  bool suspect() {
    detection_ = detector_.finish();
    if (detection_.mixture_suspect) {
      scan_ = varnok::mixture_scan_for(detection_);
    }
    return detection_.mixture_suspect;
  }
  void settle_feed() { scan_.feed(input()); }
  val finish() {
    if (detection_.mixture_suspect) {
      varnok::settle_mixture(detection_, scan_.finish(), true);
    }
    return detection_value(api_detection(detection_));
  }

 private:
  varnok::TextDetector detector_;
  varnok::TextDetection detection_;
  varnok::MixtureScan scan_;
};

// Letters only: the window's detection among its eight charsets.
class LettersDetector {
 public:
  void feed() { detector_.feed(input()); }
  [[nodiscard]] bool decided() const { return detector_.decided(); }
  val finish() const {
    const auto d = detector_.finish();
    val r = val::object();
    r.set("charset", std::string(varnok::charset_name(d.charset)));
    r.set("label", std::string(varnok::charset_name(d.charset)));
    return r;
  }

 private:
  varnok::Detector detector_;
};

// The window's charset entries, in list order, with their labels and the
// exact code pages each stands for.
val entries() {
  val a = val::array();
  for (int i = 0; i < varnok::kCharsetCount; ++i) {
    const auto c = static_cast<CharsetIndex>(i);
    val e = val::object();
    e.set("name", std::string(varnok::charset_name(c)));
    e.set("label", std::string(varnok::charset_label(c)));
    val members = val::array();
    for (const Encoding m : varnok::entry_members(c)) {
      members.call<void>("push", std::string(varnok::encoding_name(m)));
    }
    e.set("members", members);
    a.call<void>("push", e);
  }
  return a;
}

val charsets() {
  return strings_of(varnok::api::charsets());
}

// The window's preview of a file's first part (in the input buffer): the
// public API's, so the window, the page and the Python module show the same.
val preview(bool more, std::string from, std::string to, std::string from_code_page,
            std::string to_code_page, bool letters_only) {
  varnok::api::PreviewOptions options;
  options.from = std::move(from);
  options.to = std::move(to);
  options.from_code_page = std::move(from_code_page);
  options.to_code_page = std::move(to_code_page);
  options.letters_only = letters_only;
  const varnok::api::Preview p = varnok::api::preview(input_text(), more, options);
  if (p.status != varnok::api::Status::Ok) {
    return val::null();
  }
  val r = val::object();
  r.set("text", p.text);
  val marks = val::array();
  for (const auto m : p.marks) {
    marks.call<void>("push", static_cast<double>(m));
  }
  r.set("marks", marks);
  r.set("cut", p.cut);
  r.set("empty", p.empty);
  r.set("notText", p.not_text);
  r.set("detection", p.detected && !letters_only ? detection_value(p.detection) : val::null());
  r.set("from", p.from.empty() ? val::null() : val(p.from));
  r.set("to", p.to);
  return r;
}

val output_name(std::string input, int entry) {
  const auto name = varnok::derive_output_name(input, entry);
  return name ? val(*name) : val::null();
}

std::string version() {
  return std::string(varnok::api::version());
}

}  // namespace

EMSCRIPTEN_BINDINGS(varnok) {
  emscripten::function("version", &version);
  emscripten::function("inputBuffer", &input_buffer);
  emscripten::function("charsets", &charsets);
  emscripten::function("entries", &entries);
  emscripten::function("detect", &detect);
  emscripten::function("detectLetters", &detect_letters);
  emscripten::function("preview", &preview);
  emscripten::function("outputName", &output_name);
  emscripten::class_<TextDetector>("TextDetector")
      .constructor<>()
      .function("feed", &TextDetector::feed)
      .function("decided", &TextDetector::decided)
      .function("suspect", &TextDetector::suspect)
      .function("settleFeed", &TextDetector::settle_feed)
      .function("finish", &TextDetector::finish);
  emscripten::class_<DetectionCheck>("DetectionCheck")
      .constructor<bool>()
      .function("feed", &DetectionCheck::feed)
      .function("finish", &DetectionCheck::finish);
  emscripten::class_<LettersDetector>("LettersDetector")
      .constructor<>()
      .function("feed", &LettersDetector::feed)
      .function("decided", &LettersDetector::decided)
      .function("finish", &LettersDetector::finish);
  emscripten::class_<Job>("Job")
      .constructor<std::string, std::string, bool, bool, bool>()
      .function("error", &Job::error)
      .function("detecting", &Job::detecting)
      .function("detectElsewhere", &Job::detect_elsewhere)
      .function("agree", &Job::agree)
      .function("detectFeed", &Job::detect_feed)
      .function("firstFeed", &Job::first_feed)
      .function("firstFinish", &Job::first_finish)
      .function("settleFeed", &Job::settle_feed)
      .function("settled", &Job::settled)
      .function("plan", &Job::plan)
      .function("begin", &Job::begin)
      .function("feed", &Job::feed)
      .function("finish", &Job::finish)
      .function("report", &Job::report);
}
