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
  r.set("confidence", d.charset.empty()
                          ? val::null()
                          : val(std::string(varnok::api::confidence_name(d.confidence))));
  r.set("runnerUp", d.runner_up.empty() ? val::null() : val(d.runner_up));
  r.set("binary", d.binary);
  r.set("utf32", d.utf32);
  r.set("unknown", d.unknown);
  r.set("doubleEncoded", d.double_encoded);
  r.set("doubleEncodedVia", strings_of(d.double_encoded_via));
  r.set("explanation", strings_of(d.explanation));
  r.set("bytes", static_cast<double>(d.bytes));
  r.set("nonAsciiBytes", static_cast<double>(d.non_ascii_bytes));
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

std::string place_text(const varnok::TextPlace& p) {
  return " (first at line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ")";
}

// A conversion of any size, chunk by chunk, in two passes over the input as
// varnok-cli makes them of a stream: detection (when `from` is "auto"), then
// conversion. Under strict a dry pass comes first, so nothing is handed out
// that would be refused.
class Job {
 public:
  Job(std::string from, std::string to, bool letters_only, bool strict, bool repair)
      : letters_only_(letters_only), strict_(strict), repair_(repair) {
    const bool detecting = charset_names_match_auto(from);
    if (letters_only_) {
      to_entry_ = entry_named(to);
      from_entry_ = detecting ? std::optional(CharsetIndex::Autodetect) : entry_named(from);
      if (!to_entry_ || !from_entry_) {
        error_ = !to_entry_ ? "Unknown output charset \"" + to + "\""
                            : "Unknown input charset \"" + from + "\"";
      }
      detecting_ = detecting;
      return;
    }
    to_ = convertible(to);
    if (!to_) {
      error_ = "Unknown output charset \"" + to + "\"";
      return;
    }
    if (!detecting) {
      from_ = convertible(from);
      if (!from_) {
        error_ = "Unknown input charset \"" + from + "\"";
      }
    }
    detecting_ = detecting;
  }

  [[nodiscard]] std::string error() const { return error_; }
  [[nodiscard]] bool detecting() const { return detecting_ && error_.empty(); }

  void detect_feed() {
    if (letters_only_) {
      letters_detector_.feed(input());
    } else {
      text_detector_.feed(input());
    }
  }
  [[nodiscard]] bool decided() const {
    return letters_only_ ? letters_detector_.decided() : text_detector_.decided();
  }

  // Ends detection; then the plan says what to do: "convert", "copy", or
  // "not-text" (with error()).
  val detected() {
    val r = val::object();
    if (letters_only_) {
      const auto d = letters_detector_.finish();
      from_entry_ = d.charset;
      r.set("charset", std::string(varnok::charset_name(d.charset)));
      r.set("label", std::string(varnok::charset_name(d.charset)));
      copy_ = d.charset == *to_entry_;
      return r;
    }
    text_detection_ = text_detector_.finish();
    // Text that may hold two charsets is looked at line by line first, in a
    // pass of its own, as varnok-cli does.
    settling_ = text_detection_.mixture_suspect;
    return settling_ ? val::null() : decide();
  }

  void settle_feed() { scan_.feed(input()); }

  val settled() {
    settling_ = false;
    varnok::settle_mixture(text_detection_, scan_.finish(), true);
    return decide();
  }

  val decide() {
    const varnok::TextDetection& d = text_detection_;
    varnok::api::Detection a;
    if (d.convertible()) {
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
    if (!d.convertible()) {
      error_ = d.utf32    ? "The text is UTF-32, which Varnok does not convert"
               : d.binary ? "The data is binary, not text"
                          : "The text is in no charset Varnok can tell; name its charset";
      not_text_ = true;
      return detection_value(a);
    }
    // Runs in two charsets are converted each in its own by varnok-cli, which
    // this chunked form does not do yet: refused rather than read as one.
    if (d.mixed()) {
      error_ = "The text holds two charsets; convert it whole (convert()) or with varnok-cli";
      not_text_ = true;
      return detection_value(a);
    }
    from_ = d.charset;
    layers_ = repair_ ? d.double_encoding : varnok::DoubleEncoding{};
    copy_ = varnok::copies_unchanged(d, *to_, layers_, strict_);
    return detection_value(a);
  }

  [[nodiscard]] std::string plan() const {
    return settling_ ? "settle" : not_text_ ? "not-text" : copy_ ? "copy" : "convert";
  }

  // Starts a conversion pass; another call starts afresh.
  void begin() {
    if (letters_only_) {
      transcoder_.emplace(*from_entry_, *to_entry_);
    } else {
      converter_.emplace(*from_, *to_, layers_);
    }
  }

  // The converted bytes of the input buffer, valid until the next call.
  val feed() {
    const auto in = input();
    std::size_t n = 0;
    if (letters_only_) {
      n = transcoder_->feed(in, room(varnok::Transcoder::max_output(in.size())));
    } else {
      n = converter_->feed(in, room(varnok::TextConverter::max_output(in.size())));
    }
    return val(emscripten::typed_memory_view(n, out_.get()));
  }

  val finish() {
    std::size_t n = 0;
    if (letters_only_) {
      n = transcoder_->finish(room(varnok::Transcoder::max_output(0)));
    } else {
      n = converter_->finish(room(varnok::TextConverter::max_output(0)));
    }
    return val(emscripten::typed_memory_view(n, out_.get()));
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
      r.set("from", from_ ? val(std::string(varnok::encoding_name(*from_))) : val::null());
      r.set("to", std::string(varnok::encoding_name(*to_)));
      if (converter_ && !copy_) {
        w = converter_->report();
        letters = w.replaced_letters;
      }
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
        refused = val("Invalid " +
                      (varnok::is_utf8(*from_) ? std::string("UTF-8")
                                               : std::string(varnok::encoding_name(*from_))) +
                      " bytes: " + std::to_string(w.invalid) + place_text(w.first_invalid));
      }
    }
    r.set("refused", refused);
    return r;
  }

 private:
  // Output room, kept between calls and not cleared: the engine writes
  // before anything is read.
  std::uint8_t* room(std::size_t n) {
    if (n > out_capacity_) {
      out_.reset();
      out_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[n]);
      out_capacity_ = n;
    }
    return out_.get();
  }

  static bool charset_names_match_auto(const std::string& name) {
    return varnok::charset_names_match(name, "auto");
  }
  static std::optional<Encoding> convertible(const std::string& name) {
    const auto e = varnok::encoding_from_name(name);
    if (!e || !varnok::TextConverter::supports(*e)) {
      return std::nullopt;
    }
    return e;
  }
  static std::optional<CharsetIndex> entry_named(const std::string& name) {
    for (int i = 0; i < varnok::kCharsetCount; ++i) {
      const auto c = static_cast<CharsetIndex>(i);
      if (varnok::charset_names_match(name, varnok::charset_name(c))) {
        return c;
      }
      for (const auto alias : varnok::charset_aliases(c)) {
        if (varnok::charset_names_match(name, alias)) {
          return c;
        }
      }
    }
    return std::nullopt;
  }

  bool letters_only_;
  bool strict_;
  bool repair_;
  bool detecting_ = false;
  bool copy_ = false;
  bool not_text_ = false;
  bool settling_ = false;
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
  std::unique_ptr<std::uint8_t[]> out_;
  std::size_t out_capacity_ = 0;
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

// What the start of a file looks like read as `from` (an exact charset, or
// "auto"), with the places of what `to` cannot hold, in UTF-16 units.
val preview(bool more, std::string from, std::string to, bool letters_only) {
  val r = val::object();
  varnok::TextPreview p;
  const auto bytes = input();
  if (letters_only) {
    std::optional<CharsetIndex> entry;
    if (varnok::charset_names_match(from, "auto")) {
      varnok::Detector d;
      d.feed(bytes);
      entry = d.finish().charset;
    } else {
      for (int i = 0; i < varnok::kCharsetCount; ++i) {
        if (varnok::charset_names_match(from, varnok::charset_name(static_cast<CharsetIndex>(i)))) {
          entry = static_cast<CharsetIndex>(i);
        }
      }
    }
    if (!entry) {
      return val::null();
    }
    p = varnok::preview_letters(bytes, *entry, more);
  } else {
    auto in = varnok::encoding_from_name(from);
    const auto out = varnok::encoding_from_name(to);
    varnok::DoubleEncoding layers;
    if (varnok::charset_names_match(from, "auto")) {
      const auto d = varnok::detect_text(bytes);
      if (!d.convertible()) {
        return val::null();
      }
      in = d.charset;
      layers = d.double_encoding;
    }
    if (!in || !out) {
      return val::null();
    }
    p = varnok::preview_whole_text(bytes, *in, *out, layers, more);
  }
  r.set("text", p.utf8);
  val marks = val::array();
  for (const auto m : p.marks) {
    marks.call<void>("push", static_cast<double>(m));
  }
  r.set("marks", marks);
  r.set("cut", p.cut);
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
  emscripten::class_<Job>("Job")
      .constructor<std::string, std::string, bool, bool, bool>()
      .function("error", &Job::error)
      .function("detecting", &Job::detecting)
      .function("detectFeed", &Job::detect_feed)
      .function("decided", &Job::decided)
      .function("detected", &Job::detected)
      .function("settleFeed", &Job::settle_feed)
      .function("settled", &Job::settled)
      .function("plan", &Job::plan)
      .function("begin", &Job::begin)
      .function("feed", &Job::feed)
      .function("finish", &Job::finish)
      .function("report", &Job::report);
}
