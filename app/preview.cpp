#include "app/preview.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/conversion_report.h"
#include "engine/io/file_convert.h"
#include "engine/io/preview.h"
#include "engine/letters/detect.h"
#include "engine/text/text_detect.h"
#include "engine/text/whole_text.h"

namespace {

using varnok::CharsetIndex;
using varnok::Encoding;

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString nameOf(Encoding e) {
  return fromUtf8(varnok::encoding_name(e));
}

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
  head.bytes.resize(varnok::kPreviewBytes + 1);
  std::size_t filled = 0;
  std::error_code error;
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
  head.bytes.resize(std::min(filled, varnok::kPreviewBytes));
  return head;
}

bool hasChoice(CharsetIndex entry) {
  return varnok::entry_members(entry).size() > 1;
}

// The exact charsets for a head already read; `detection` is the head's
// when the input list detects.
ExactCharsets exactFor(const PreviewRequest& request, const Head& head,
                       const varnok::TextDetection* detection) {
  ExactCharsets exact;
  if (request.from != CharsetIndex::Autodetect) {
    exact.from = request.from_member ? *request.from_member
                                     : varnok::best_reading_member(request.from, head.bytes);
  }
  exact.to = request.to_member.value_or(varnok::whole_text_encoding(request.to));
  if (!request.to_member && hasChoice(request.to)) {
    const Encoding read_as = exact.from                                         ? *exact.from
                             : detection != nullptr && detection->convertible() ? detection->charset
                                                                                : Encoding::Utf8;
    const varnok::DoubleEncoding repair =
        detection != nullptr && !exact.from ? detection->double_encoding : varnok::DoubleEncoding{};
    const auto text =
        varnok::preview_whole_text(head.bytes, read_as, Encoding::Utf8, repair, head.more);
    exact.to = varnok::best_holding_member(request.to, text.utf8);
  }
  return exact;
}

QString unreadableText(const varnok::OpenFailure& failure) {
  if (failure.error == varnok::FileError::InputMissing) {
    return Preview::tr("No preview: the input file does not exist.");
  }
  return Preview::tr("No preview: the input file cannot be read (%1).")
      .arg(QString::fromLocal8Bit(failure.reason.message()));
}

void showText(PreviewResult& result, const varnok::TextPreview& p) {
  result.text = QString::fromUtf8(p.utf8.data(), static_cast<qsizetype>(p.utf8.size()));
  result.marks.reserve(static_cast<qsizetype>(p.marks.size()));
  for (const std::int64_t at : p.marks) {
    result.marks << static_cast<int>(at);
  }
  result.shown = true;
  result.cut = p.cut;
}

PreviewResult lettersPreview(const PreviewRequest& request, const Head& head) {
  PreviewResult result;
  CharsetIndex from = request.from;
  QStringList lines;
  if (from == CharsetIndex::Autodetect) {
    from = varnok::detect(head.bytes).charset;
    lines << Preview::tr("Detected charset: %1 (Lithuanian letters only).")
                 .arg(fromUtf8(varnok::charset_name(from)));
  } else {
    lines << Preview::tr("Read as %1 (Lithuanian letters only).")
                 .arg(fromUtf8(varnok::charset_name(from)));
  }
  showText(result, varnok::preview_letters(head.bytes, from, head.more));
  if (result.cut) {
    lines << Preview::tr("Only the beginning of the file is shown.");
  }
  result.status = lines.join(QLatin1Char('\n'));
  return result;
}

}  // namespace

ExactCharsets chooseExactCharsets(const PreviewRequest& request) {
  const bool choose_from =
      request.from != CharsetIndex::Autodetect && !request.from_member && hasChoice(request.from);
  const bool choose_to = !request.to_member && hasChoice(request.to);
  if (!choose_from && !choose_to) {
    ExactCharsets exact;
    if (request.from != CharsetIndex::Autodetect) {
      exact.from = request.from_member.value_or(varnok::whole_text_encoding(request.from));
    }
    exact.to = request.to_member.value_or(varnok::whole_text_encoding(request.to));
    return exact;
  }
  const Head head = readHead(request.input);
  varnok::TextDetection detection;
  if (request.from == CharsetIndex::Autodetect) {
    detection = varnok::detect_text(head.bytes);
  }
  return exactFor(request, head, &detection);
}

PreviewResult makePreview(const PreviewRequest& request) {
  const Head head = readHead(request.input);
  if (head.failure) {
    PreviewResult result;
    result.status = unreadableText(*head.failure);
    return result;
  }
  if (head.bytes.empty() && !head.more) {
    PreviewResult result;
    result.status = Preview::tr("The file is empty.");
    result.shown = true;
    return result;
  }
  if (!request.whole_text) {
    return lettersPreview(request, head);
  }

  PreviewResult result;
  QStringList lines;
  varnok::TextDetection detection;
  const bool detecting = request.from == CharsetIndex::Autodetect;
  if (detecting) {
    detection = varnok::detect_text(head.bytes);
    if (detection.utf32) {
      result.status = Preview::tr("UTF-32: Varnok does not convert it.");
      return result;
    }
    if (detection.binary) {
      result.status = Preview::tr("Binary data, not text: it would not be converted.");
      return result;
    }
    if (detection.unknown) {
      lines << Preview::tr(
                   "Unknown charset: choose the input charset in the list. Shown as %1, the "
                   "nearest guess.")
                   .arg(nameOf(detection.charset));
    } else {
      lines << Preview::tr("Detected charset: %1, %2.")
                   .arg(detectionText(detection), confidenceText(detection.confidence));
    }
  }
  const ExactCharsets exact = exactFor(request, head, detecting ? &detection : nullptr);
  result.from_used = exact.from;
  result.to_used = exact.to;
  const Encoding read_as = exact.from.value_or(detection.charset);
  if (exact.from) {
    lines << Preview::tr("Read as %1.").arg(nameOf(*exact.from));
  }
  const varnok::DoubleEncoding repair =
      detecting ? detection.double_encoding : varnok::DoubleEncoding{};
  showText(result, varnok::preview_whole_text(head.bytes, read_as, exact.to, repair, head.more));
  if (result.marks.isEmpty()) {
    lines << Preview::tr("Every character shown fits in %1.").arg(nameOf(exact.to));
  } else {
    lines << Preview::tr("Marked: characters that cannot be written in %1: %2.")
                 .arg(nameOf(exact.to))
                 .arg(result.marks.size());
  }
  if (result.cut) {
    lines << Preview::tr("Only the beginning of the file is shown.");
  }
  result.status = lines.join(QLatin1Char('\n'));
  return result;
}
