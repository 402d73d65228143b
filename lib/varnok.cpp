// The public API over the engine. It holds no rule of its own: names,
// detection, conversion and file writing are the engine's, so a program
// using the library sees what varnok-cli shows.
#include "varnok/varnok.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <span>

#include "engine/io/file_convert.h"
#include "engine/io/preview.h"
#include "engine/letters/charsets.h"
#include "engine/letters/detect.h"
#include "engine/text/encodings.h"
#include "engine/text/text_convert.h"
#include "engine/text/text_detect.h"

namespace varnok::api {
namespace {

// The span borrows the caller's memory, so it must not outlive the text behind `s`.
std::span<const std::uint8_t> bytes_of(std::string_view s) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The length is tested first because this form of std::equal reads as many characters of "auto" as
// `name` has. The cast to unsigned char is needed since std::tolower is undefined for negative
// values other than EOF.
bool is_auto(std::string_view name) noexcept {
  return name.size() == 4 && std::equal(name.begin(), name.end(), "auto", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// A name the engine does not know and a charset it knows but cannot convert both give nothing, so
// callers report the two alike as an unknown charset.
std::optional<Encoding> convertible_encoding(std::string_view name) noexcept {
  const auto e = encoding_from_name(name);
  if (!e || !TextConverter::supports(*e)) {
    return std::nullopt;
  }
  return e;
}

std::string name_of(Encoding e) {
  return std::string(encoding_name(e));
}

// Guess leaves the switch and shares the final return, so a value outside the three cases also
// maps to the least certain answer.
Confidence confidence_of(varnok::Confidence c) noexcept {
  switch (c) {
    case varnok::Confidence::Sure:
      return Confidence::Sure;
    case varnok::Confidence::Likely:
      return Confidence::Likely;
    case varnok::Confidence::Guess:
      break;
  }
  return Confidence::Guess;
}

Detection detection_of(const TextDetection& d) {
  Detection r;
  if (d.convertible()) {
    r.charset = name_of(d.charset);
  }
  r.label = detection_label(d);
  r.confidence = confidence_of(d.confidence);
  if (d.has_runner_up) {
    r.runner_up = name_of(d.runner_up);
  }
  r.binary = d.binary;
  r.utf32 = d.utf32;
  r.unknown = d.unknown;
  r.double_encoded = d.double_encoding.layers;
  // Only the first `layers` entries of `via` are read; their order is passed on unchanged.
  for (int i = 0; i < d.double_encoding.layers; ++i) {
    r.double_encoded_via.emplace_back(misreading_name(d.double_encoding.via[i]));
  }
  r.explanation = detection_explanation(d);
  r.bytes = d.evidence.bytes;
  r.non_ascii_bytes = d.evidence.non_ascii_bytes;
  if (d.mixed()) {
    // A mixture counts as convertible, so a single charset name may have been stored above. It is
    // dropped here, and is_text() then answers through `mixed`.
    r.charset.clear();
    r.mixed = true;
    for (const MixtureRun& run : d.mixture.runs) {
      r.runs.push_back({mixture_run_name(run), run.first_line, run.last_line});
    }
    r.mixture_message = mixture_message(d.mixture);
  }
  return r;
}

// A whole text in memory, read as the file conversion reads a file.
class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::string_view bytes) noexcept : bytes_(bytes) {}
  // offset_ never passes the size, so the subtraction cannot wrap. A text of 100 bytes read
  // through a 64-byte buffer gives 64, 36 and then 0, which marks the end; the error code is never
  // touched.
  std::size_t read(std::span<std::uint8_t> buffer, std::error_code&) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size() - offset_);
    std::copy_n(bytes_.data() + offset_, n, reinterpret_cast<char*>(buffer.data()));
    offset_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// The detection a conversion of the whole text makes: lines that read as
// another charset's text are looked at one by one, so a text in two charsets
// is read run by run or refused, never converted into garbage.
TextDetection detect_whole(std::string_view bytes, bool mixtures) {
  TextDetection d = detect_text(bytes_of(bytes));
  // The closer look reads the text a second time, through a source that starts at its first byte,
  // and updates `d` in place. A text without the suspicion skips that pass.
  if (d.mixture_suspect) {
    SpanSource source(bytes);
    std::error_code never;
    settle_mixture_of(source, d, mixtures, never);
  }
  return d;
}

// The tests go in order and the first that holds gives the message, so the last sentence is left
// for text that is neither UTF-32, binary nor a refused mixture.
std::string not_text_message(const TextDetection& d) {
  if (d.utf32) {
    return "The text is UTF-32, which Varnok does not convert";
  }
  if (d.binary) {
    return "The data is binary, not text";
  }
  if (d.mixture.refused) {
    return "The text holds lines in two charsets that cannot be told apart: " + d.mixture.reason +
           "; name its charset";
  }
  return "The text is in no charset Varnok can tell; name its charset";
}

std::string place_text(const TextPlace& p) {
  return " (first at line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ")";
}

// This overwrites replaced_letters too, so a caller that wants another letter count must set it
// after this call.
void take_counts(Report& r, const WholeTextReport& w) {
  r.replaced_letters = w.replaced_letters;
  r.unrepresentable = w.unrepresentable;
  r.first_unrepresentable = {w.first_unrepresentable.line, w.first_unrepresentable.column};
  r.invalid = w.invalid;
  r.first_invalid = {w.first_invalid.line, w.first_invalid.column};
}

// The refusal of a strict conversion names the first loss.
std::string refusal_message(const WholeTextReport& w, Encoding from, Encoding to) {
  if (w.unrepresentable > 0) {
    return "Characters not representable in " + name_of(to) + ": " +
           std::to_string(w.unrepresentable) + place_text(w.first_unrepresentable);
  }
  return "Invalid " + (is_utf8(from) ? std::string("UTF-8") : name_of(from)) +
         " bytes: " + std::to_string(w.invalid) + place_text(w.first_invalid);
}

// The report is taken by value and handed back, so fields already filled, such as `to` or the
// detection, stay in the failed report.
Report fail(Report r, Status status, std::string message) {
  r.status = status;
  r.message = std::move(message);
  return r;
}

// Checks the names of `options`; `from` stays empty for "auto".
bool resolve(const Options& options, Report& r, std::optional<Encoding>& from, Encoding& to) {
  // The output name is checked first, so it is the one reported when both are wrong. `r.to` is
  // already set if the input name then fails.
  const auto out = convertible_encoding(options.to);
  if (!out) {
    r = fail(r, Status::UnknownCharset, "Unknown output charset \"" + options.to + "\"");
    return false;
  }
  to = *out;
  r.to = name_of(to);
  if (!is_auto(options.from)) {
    from = convertible_encoding(options.from);
    if (!from) {
      r = fail(r, Status::UnknownCharset, "Unknown input charset \"" + options.from + "\"");
      return false;
    }
    r.from = name_of(*from);
  }
  return true;
}

// Feeds a converter in slices through one scratch buffer. The engine asks
// for room for the worst case, several times the input; for a whole buffer
// at once that room would be allocated and cleared at many times its size,
// which costs more than the conversion.
class SlicedConverter {
 public:
  SlicedConverter(Encoding from, Encoding to, DoubleEncoding repair = {})
      : converter_(from, to, repair),
        // Left uninitialised: it is written before it is read.
        scratch_(new std::uint8_t[TextConverter::max_output(kSlice)]) {}

  void feed(std::string_view input, std::string& out) {
    // A text of 150,000 bytes goes through as 65,536, 65,536 and 18,928. A character cut by a
    // slice edge is carried over in converter_, so the slices must be fed in order to the same
    // object. Empty input makes no call.
    while (!input.empty()) {
      const std::string_view slice = input.substr(0, kSlice);
      input.remove_prefix(slice.size());
      const std::size_t n = converter_.feed(bytes_of(slice), scratch_.get());
      out.append(reinterpret_cast<const char*>(scratch_.get()), n);
    }
  }

  void finish(std::string& out) {
    const std::size_t n = converter_.finish(scratch_.get());
    out.append(reinterpret_cast<const char*>(scratch_.get()), n);
  }

  [[nodiscard]] WholeTextReport report() const noexcept { return converter_.report(); }

 private:
  // The scratch buffer is sized from this and feed() never passes more than this at once; the two
  // uses must stay tied together, since the engine writes to a bare pointer.
  static constexpr std::size_t kSlice = std::size_t{64} << 10;
  TextConverter converter_;
  std::unique_ptr<std::uint8_t[]> scratch_;
};

// An entry of varnok's lists by name or alias; "auto" only where `automatic`.
std::optional<CharsetIndex> entry_named(std::string_view name, bool automatic) noexcept {
  const auto c = charset_from_name(name);
  if (!c || (*c == CharsetIndex::Autodetect && !automatic)) {
    return std::nullopt;
  }
  return c;
}

// Letters only: the names become entries of the lists.
bool resolve_entries(const Options& options, Report& r, CharsetIndex& from, CharsetIndex& to) {
  // `from`, `to` and the names in the report are written only after both lookups succeed, so a
  // failure leaves the caller's defaults in place.
  const auto out = entry_named(options.to, false);
  if (!out) {
    r = fail(r, Status::UnknownCharset, "Unknown output charset \"" + options.to + "\"");
    return false;
  }
  const auto in = entry_named(options.from, true);
  if (!in) {
    r = fail(r, Status::UnknownCharset, "Unknown input charset \"" + options.from + "\"");
    return false;
  }
  to = *out;
  from = *in;
  r.to = std::string(charset_name(to));
  if (from != CharsetIndex::Autodetect) {
    r.from = std::string(charset_name(from));
  }
  return true;
}

Report convert_letters(std::string_view input, std::string& output, const Options& options) {
  Report r;
  CharsetIndex from = CharsetIndex::Autodetect;
  CharsetIndex to = CharsetIndex::Utf8;
  if (!resolve_entries(options, r, from, to)) {
    return r;
  }
  if (from == CharsetIndex::Autodetect) {
    // This is the letter-mode detector, which differs from the one for whole text. Only the
    // charset and label of the detection are filled in; its other fields keep their defaults.
    from = varnok::detect(bytes_of(input)).charset;
    r.detected = true;
    r.from = std::string(charset_name(from));
    r.detection.charset = r.from;
    r.detection.label = r.from;
    // Only a detected charset takes this shortcut. A named input charset equal to the output still
    // goes through the stream conversion below.
    if (from == to) {
      r.copied = true;
      output.assign(input);
      return r;
    }
  }
  SpanSource source(input);
  StringSink sink(output);
  // A quarter is added for growth, so 1,000 bytes reserve 1,250. It is only a hint against
  // repeated reallocation; the string can still grow past it.
  output.reserve(input.size() + input.size() / 4);
  const StreamConversion c = convert_stream(source, sink, from, to);
  r.replaced_letters = shown_letter_count(from, to, c.replaced_letters);
  r.other_characters = c.other_characters;
  return r;
}

// u8string() gives UTF-8 whatever the platform's native path encoding, and copying by iterators
// also works where its element type is char8_t.
std::string quoted(const std::filesystem::path& p) {
  const auto u8 = p.u8string();
  std::string text(1, '"');
  text.append(u8.begin(), u8.end());
  text += '"';
  return text;
}

}  // namespace

std::string_view version() noexcept {
  return VARNOK_API_VERSION;
}

std::optional<std::string> canonical_charset(std::string_view name) {
  const auto e = convertible_encoding(name);
  return e ? std::optional<std::string>(name_of(*e)) : std::nullopt;
}

std::vector<std::string> charsets() {
  std::vector<std::string> names;
  // The names come out in enumerator order; encodings the engine can name but not convert are
  // skipped.
  for (int i = 0; i < kEncodingCount; ++i) {
    const auto e = static_cast<Encoding>(i);
    if (TextConverter::supports(e)) {
      names.push_back(name_of(e));
    }
  }
  return names;
}

std::optional<std::array<char32_t, 256>> code_page_table(std::string_view charset) {
  const auto e = encoding_from_name(charset);
  if (!e || !is_single_byte(*e)) {
    return std::nullopt;
  }
  std::array<char32_t, 256> table = varnok::code_page_table(*e);
  // The engine's own marker for an undefined byte is exchanged for the public constant, so callers
  // need to know only kUndefinedByte.
  std::replace(table.begin(), table.end(), kNoChar, kUndefinedByte);
  return table;
}

std::string_view confidence_name(Confidence c) noexcept {
  // The engine's words, as varnok-cli prints them.
  return varnok::confidence_name(c == Confidence::Sure     ? varnok::Confidence::Sure
                                 : c == Confidence::Likely ? varnok::Confidence::Likely
                                                           : varnok::Confidence::Guess);
}

Detection detect(std::string_view bytes) {
  // Mixtures are allowed here, as they are by default in Options, so detect() and a default
  // convert() reach the same reading.
  return detection_of(detect_whole(bytes, true));
}

struct Detector::State {
  TextDetector detector;
};

Detector::Detector() : state_(std::make_unique<State>()) {}
// The moves and the destructor are defaulted here because unique_ptr needs the complete State to
// delete it, and the header only declares it. A moved-from Detector holds no state: assign to it
// or destroy it, but call nothing else.
Detector::Detector(Detector&&) noexcept = default;
Detector& Detector::operator=(Detector&&) noexcept = default;
Detector::~Detector() = default;

void Detector::feed(std::string_view chunk) {
  state_->detector.feed(bytes_of(chunk));
}

bool Detector::decided() const noexcept {
  return state_->detector.decided();
}

Detection Detector::finish() const {
  return detection_of(state_->detector.finish());
}

Report convert(std::string_view input, std::string& output, const Options& options) {
  // Clearing comes before any check, so each early failure leaves the output empty. `input` must
  // therefore not be a view into `output`.
  output.clear();
  if (options.letters_only) {
    return convert_letters(input, output, options);
  }
  Report r;
  std::optional<Encoding> from;
  Encoding to = Encoding::Utf8;
  if (!resolve(options, r, from, to)) {
    return r;
  }
  // Stays without layers when the input charset was named; only a detected text can be repaired.
  DoubleEncoding layers;
  if (!from) {
    const TextDetection d = detect_whole(input, options.mixtures);
    r.detected = true;
    r.detection = detection_of(d);
    if (!d.convertible()) {
      return fail(std::move(r), Status::NotText, not_text_message(d));
    }
    if (d.mixed()) {
      // A mixture has no single charset, so the report names the label, such as "cp1257+utf-8".
      r.from = r.detection.label;
      SpanSource source(input);
      StringSink sink(output);
      output.reserve(input.size() + input.size() / 4);
      const WholeTextReport counts = convert_mixture_stream(source, sink, d.mixture, to).report;
      take_counts(r, counts);
      // Losses are known only once the whole text has been converted, so a strict refusal discards
      // finished output. The letter count goes back to 0 because nothing was delivered, while the
      // loss counts stay to explain the refusal.
      if (options.strict && !counts.lossless()) {
        output.clear();
        output.shrink_to_fit();
        r.replaced_letters = 0;
        return fail(std::move(r), Status::Refused, refusal_message(counts, Encoding::Utf8, to));
      }
      return r;
    }
    from = d.charset;
    r.from = name_of(d.charset);
    // With repair turned off the layers are dropped, and the text is converted as the UTF-8 it
    // literally is; the detection in the report still tells of the double encoding.
    layers = options.repair ? d.double_encoding : DoubleEncoding{};
    // The copy leaves before any converter runs, so all counts in the report stay 0.
    if (copies_unchanged(d, to, layers, options.strict)) {
      r.copied = true;
      output.assign(input);
      return r;
    }
  }
  SlicedConverter converter(*from, to, layers);
  output.reserve(input.size() + input.size() / 4);
  converter.feed(input, output);
  converter.finish(output);
  const WholeTextReport counts = converter.report();
  take_counts(r, counts);
  if (options.strict && !counts.lossless()) {
    output.clear();
    output.shrink_to_fit();
    r.replaced_letters = 0;
    return fail(std::move(r), Status::Refused, refusal_message(counts, *from, to));
  }
  // Taken from the layers actually applied, so it is false when repair was turned off.
  r.repaired = layers.layers > 0;
  return r;
}

namespace {

Report file_report(Report r, const FileConversion& c) {
  // When detection found nothing convertible, input_encoding says nothing about the text and the
  // name is left empty. A mixture gives its label, and any other text the name of its one charset.
  r.from = c.detected && !c.text_detection.convertible() ? std::string()
           : c.text_detection.mixed()                    ? detection_label(c.text_detection)
                                                         : name_of(c.input_encoding);
  r.detected = c.detected;
  if (c.detected) {
    r.detection = detection_of(c.text_detection);
  }
  r.copied = c.copied;
  r.repaired = c.repaired;
  take_counts(r, c.whole_text);
  // This must follow take_counts(), which has just stored the whole-text count in the same field;
  // the file conversion's own count is the one reported.
  r.replaced_letters = c.replaced_letters;
  r.reason = c.reason;
  return r;
}

// Called after successful conversions too: with no error the report passes through unchanged.
// Otherwise the error picks the status and the sentence, with the system's reason added after a
// colon when there is one.
Report file_failure(Report r, const FileConversion& c, const std::filesystem::path& input,
                    const std::filesystem::path& output, Encoding to) {
  const std::string why = c.reason ? ": " + c.reason.message() : std::string();
  switch (c.error) {
    case FileError::None:
      return r;
    case FileError::InputMissing:
      return fail(std::move(r), Status::InputMissing,
                  "Unable to open input file " + quoted(input) + why);
    case FileError::InputUnreadable:
      return fail(std::move(r), Status::InputUnreadable,
                  "Unable to read input file " + quoted(input) + why);
    case FileError::OutputUnwritable:
      return fail(std::move(r), Status::OutputUnwritable,
                  "Unable to write output file " + quoted(output) + why);
    case FileError::Refused:
      return fail(std::move(r), Status::Refused,
                  refusal_message(c.whole_text, c.input_encoding, to) + "; " + quoted(output) +
                      " was not written");
    case FileError::NotText:
      return fail(std::move(r), Status::NotText, not_text_message(c.text_detection));
    // The switch has no default, so compilers that check enumerations can point out a new
    // FileError. These two cases share the closing message.
    case FileError::Unsupported:
    case FileError::Stopped:
      break;
  }
  return fail(std::move(r), Status::UnknownCharset, "Conversion not supported");
}

}  // namespace

Report convert_file(const std::filesystem::path& input, const std::filesystem::path& output,
                    const Options& options) {
  Report r;
  std::optional<Encoding> from;
  Encoding to = Encoding::Utf8;
  FileConversion c;
  if (options.letters_only) {
    CharsetIndex from_entry = CharsetIndex::Autodetect;
    CharsetIndex to_entry = CharsetIndex::Utf8;
    if (!resolve_entries(options, r, from_entry, to_entry)) {
      return r;
    }
    c = varnok::convert_file(input, output, from_entry, to_entry);
    // Read from the result and not from from_entry, which is still Autodetect when the charset was
    // detected.
    r.from = std::string(charset_name(c.input_charset));
    if (c.detected) {
      r.detected = true;
      r.detection.charset = r.from;
      r.detection.label = r.from;
    }
    r.copied = c.copied;
    // A copied file changed no letters, whatever count the conversion carries.
    r.replaced_letters =
        c.copied ? 0 : shown_letter_count(c.input_charset, c.output_charset, c.replaced_letters);
    r.other_characters = c.other_characters;
  } else {
    if (!resolve(options, r, from, to)) {
      return r;
    }
    // An empty `from` asks the engine to detect the charset; resolve() leaves it so for "auto".
    c = convert_file_whole_text(input, output, from, to, options.strict, options.repair, nullptr,
                                options.mixtures);
  }
  if (options.letters_only) {
    r.reason = c.reason;
  } else {
    // `r` already holds the output name from resolve(); the rest is filled in before
    // file_failure(), so a failed report still carries the detection and the counts.
    r = file_report(std::move(r), c);
  }
  return file_failure(std::move(r), c, input, output, to);
}

struct Converter::State {
  Encoding from;
  Encoding to;
  SlicedConverter converter;
  bool finished = false;

  State(Encoding f, Encoding t) : from(f), to(t), converter(f, t) {}
};

Converter::Converter(std::string_view from, std::string_view to) {
  const auto in = convertible_encoding(from);
  const auto out = convertible_encoding(to);
  // Both names must be good. Otherwise state_ stays null, which is the only record of the failure
  // and what ok() tests.
  if (in && out) {
    state_ = std::make_unique<State>(*in, *out);
  }
}

Converter::Converter(Converter&&) noexcept = default;
Converter& Converter::operator=(Converter&&) noexcept = default;
Converter::~Converter() = default;

bool Converter::ok() const noexcept {
  return state_ != nullptr;
}

void Converter::feed(std::string_view chunk, std::string& out) {
  // Without a state, or after finish(), the chunk is ignored and `out` stays as it was.
  if (state_ && !state_->finished) {
    state_->converter.feed(chunk, out);
  }
}

void Converter::finish(std::string& out) {
  if (state_ && !state_->finished) {
    // Set before the tail is written, so a second finish() appends nothing.
    state_->finished = true;
    state_->converter.finish(out);
  }
}

// The status stays Ok even when characters were lost; the loss shows only in the counts. A
// moved-from converter reports an unknown charset, as one built from a bad name does.
Report Converter::report() const {
  Report r;
  if (!state_) {
    return fail(r, Status::UnknownCharset, "Unknown charset");
  }
  r.from = name_of(state_->from);
  r.to = name_of(state_->to);
  take_counts(r, state_->converter.report());
  return r;
}

namespace {

// An exact code page of `entry`, or nothing for an empty name; false for a
// name that is none of its members.
bool member_named(const std::string& name, CharsetIndex entry, std::optional<Encoding>& member) {
  if (name.empty()) {
    return true;
  }
  const auto e = encoding_from_name(name);
  const auto members = entry_members(entry);
  if (!e || std::find(members.begin(), members.end(), *e) == members.end()) {
    return false;
  }
  member = e;
  return true;
}

}  // namespace

Preview preview(std::string_view head, bool more, const PreviewOptions& options) {
  Preview p;
  const auto from = entry_named(options.from, true);
  const auto to = entry_named(options.to, false);
  PreviewChoice choice;
  choice.whole_text = !options.letters_only;
  // The order matters: `from` and `to` are dereferenced only after both are known to hold a value,
  // and the member checks need the entry they belong to.
  if (!from || !to || !member_named(options.from_code_page, *from, choice.from_member) ||
      !member_named(options.to_code_page, *to, choice.to_member)) {
    p.status = Status::UnknownCharset;
    return p;
  }
  choice.from = *from;
  choice.to = *to;
  HeadPreview h = preview_head(bytes_of(head), more, choice);
  p.empty = h.kind == HeadKind::Empty;
  p.not_text = h.kind == HeadKind::Binary || h.kind == HeadKind::Utf32;
  p.detected = h.detected;
  if (options.letters_only) {
    // The engine's answer is used for a named entry as well as for a detected one, so both cases
    // fill `from` the same way.
    p.from = std::string(charset_name(h.letters_from));
    p.to = std::string(charset_name(*to));
    if (h.detected) {
      p.detection.charset = p.from;
      p.detection.label = p.from;
    }
  } else {
    if (h.detected) {
      p.detection = detection_of(h.detection);
    }
    // Without a single charset to name, the field stays empty and the caller reads the detection
    // instead.
    if (h.from) {
      p.from = name_of(*h.from);
    }
    p.to = name_of(h.to);
  }
  // The text and its marks are moved out of the engine's result, so a preview is not copied twice;
  // nothing may read them from `h` after this.
  p.text = std::move(h.text.utf8);
  p.marks = std::move(h.text.marks);
  p.cut = h.text.cut;
  return p;
}

}  // namespace varnok::api
