/*
 * Reads a bounded head of the input file, has the engine judge and decode it, and turns the answer
 * into status lines, the decoded text and the positions to mark. makePreview serves the page,
 * while chooseExactCharsets wants just the two encodings; both build the engine's choice with
 * choiceOf and read through readHead. No state is kept between calls and no widget is touched, so
 * RefreshPreview can run makePreview on its pool thread and pass the result back by value.
 */
#include "app/preview.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/conversion_report.h"
#include "app/qt_text.h"
#include "engine/io/file_convert.h"
#include "engine/io/preview.h"
#include "engine/text/text_detect.h"

namespace {

using varnok::CharsetIndex;
using varnok::Encoding;

struct Head {
  std::vector<std::uint8_t> bytes;
  bool more = false;  // the file goes on
  std::optional<varnok::OpenFailure> failure;
};

// Reads no more than the preview shows, so a huge or slow file costs little.
Head readHead(const std::filesystem::path& input) {
  Head head;
  varnok::InputFile file;
  if (auto failure = varnok::open_input(input, file, /*let_others_write=*/true)) {
    head.failure = failure;
    return head;
  }
  // The one byte beyond the limit tells a file that ends exactly there from a longer one. If the
  // limit were 4, a file of 4 bytes would fill 4 of 5 and leave `more` false; one of 9 bytes would
  // fill all 5 and set it.
  head.bytes.resize(varnok::kPreviewBytes + 1);
  std::size_t filled = 0;
  std::error_code error;
  // A single read may bring less than was asked for, so reading goes on until the buffer is full
  // or a read of 0 bytes marks the end.
  while (filled < head.bytes.size()) {
    const std::size_t n =
        file.read({head.bytes.data() + filled, head.bytes.size() - filled}, error);
    if (error) {
      head.failure = varnok::OpenFailure{varnok::FileError::InputUnreadable, error};
      return head;
    }
    if (n == 0) {
      break;
    }
    filled += n;
  }
  head.more = filled > varnok::kPreviewBytes;
  // Drops the extra byte or, for a short file, the zeros that the first resize left behind the
  // data.
  head.bytes.resize(std::min(filled, varnok::kPreviewBytes));
  return head;
}

varnok::PreviewChoice choiceOf(const PreviewRequest& request) {
  varnok::PreviewChoice choice;
  choice.whole_text = request.whole_text;
  choice.from = request.from;
  choice.to = request.to;
  choice.from_member = request.from_member;
  choice.to_member = request.to_member;
  return choice;
}

QString unreadableText(const varnok::OpenFailure& failure) {
  if (failure.error == varnok::FileError::InputMissing) {
    return Preview::tr("No preview: the input file does not exist.");
  }
  return Preview::tr("No preview: the input file cannot be read (%1).")
      .arg(QString::fromLocal8Bit(failure.reason.message()));
}

// The marks pass through unchanged and the page uses them as text cursor positions, so they must
// count UTF-16 units of the QString, not UTF-8 bytes: in "ąb" the b stands at 1, not 2.
void showText(PreviewResult& result, const varnok::TextPreview& p) {
  result.text = QString::fromUtf8(p.utf8.data(), static_cast<qsizetype>(p.utf8.size()));
  result.marks.reserve(static_cast<qsizetype>(p.marks.size()));
  for (const std::int64_t at : p.marks) {
    result.marks << static_cast<int>(at);
  }
  result.shown = true;
  result.cut = p.cut;
}

}  // namespace

ExactCharsets chooseExactCharsets(const PreviewRequest& request) {
  varnok::PreviewChoice choice = choiceOf(request);
  // Exact members matter to whole text alone, so the request's own flag is overridden. If the
  // choice settles both encodings by itself, the file is not opened.
  choice.whole_text = true;
  if (const auto exact = varnok::exact_without_text(choice)) {
    return {exact->from, exact->to};
  }
  const Head head = readHead(request.input);
  const varnok::HeadPreview p = varnok::preview_head(head.bytes, head.more, choice);
  return {p.from, p.to};
}

PreviewResult makePreview(const PreviewRequest& request) {
  const Head head = readHead(request.input);
  PreviewResult result;
  if (head.failure) {
    result.status = unreadableText(*head.failure);
    return result;
  }
  const varnok::HeadPreview p = varnok::preview_head(head.bytes, head.more, choiceOf(request));
  QStringList lines;
  switch (p.kind) {
    case varnok::HeadKind::Empty:
      result.status = Preview::tr("The file is empty.");
      // An empty file was still read, so it counts as shown; the two refusals below leave `shown`
      // false and the text empty.
      result.shown = true;
      return result;
    case varnok::HeadKind::Utf32:
      result.status = Preview::tr("UTF-32: Varnok does not convert it.");
      return result;
    case varnok::HeadKind::Binary:
      result.status = Preview::tr("Binary data, not text: it would not be converted.");
      return result;
    case varnok::HeadKind::Text:
      break;
  }
  if (!request.whole_text) {
    lines << (p.detected ? Preview::tr("Detected charset: %1 (Lithuanian letters only).")
                         : Preview::tr("Read as %1 (Lithuanian letters only)."))
                 .arg(fromUtf8(varnok::charset_name(p.letters_from)));
  } else {
    if (p.detected && p.detection.unknown) {
      lines << Preview::tr(
                   "Unknown charset: choose the input charset in the list. Shown as %1, the "
                   "nearest guess.")
                   .arg(encodingName(p.detection.charset));
    } else if (p.detected) {
      lines << Preview::tr("Detected charset: %1, %2.")
                   .arg(detectionText(p.detection), confidenceText(p.detection.confidence));
      if (p.detection.mixed()) {
        lines << mixtureLine(p.detection.mixture) + QLatin1Char('.');
      }
    }
    if (p.from) {
      lines << Preview::tr("Read as %1.").arg(encodingName(*p.from));
    }
    result.from_used = p.from;
    result.to_used = p.to;
  }
  // Has to come before the tests below, which look at the marks and the cut flag it fills in.
  showText(result, p.text);
  if (request.whole_text) {
    if (result.marks.isEmpty()) {
      lines << Preview::tr("Every character shown fits in %1.").arg(encodingName(p.to));
    } else {
      lines << Preview::tr("Marked: characters that cannot be written in %1: %2.")
                   .arg(encodingName(p.to))
                   .arg(result.marks.size());
    }
  }
  if (result.cut) {
    lines << Preview::tr("Only the beginning of the file is shown.");
  }
  result.status = lines.join(QLatin1Char('\n'));
  return result;
}
