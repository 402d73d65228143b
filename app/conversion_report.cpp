#include "app/conversion_report.h"

#include <string_view>

namespace {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString place(const varnok::TextPlace& p) {
  return QStringLiteral(" (first at line %1, column %2)").arg(p.line).arg(p.column);
}

}  // namespace

QStringList wholeTextLossLines(const varnok::FileConversion& r) {
  QStringList lines;
  const varnok::WholeTextReport& w = r.whole_text;
  if (w.unrepresentable > 0) {
    lines << QStringLiteral("Characters not representable in ") +
                 fromUtf8(varnok::encoding_name(r.output_encoding)) + QStringLiteral(": ") +
                 QString::number(w.unrepresentable) + place(w.first_unrepresentable);
  }
  if (w.invalid > 0) {
    const QString input = varnok::is_utf8(r.input_encoding)
                              ? QStringLiteral("UTF-8")
                              : fromUtf8(varnok::encoding_name(r.input_encoding));
    lines << QStringLiteral("Invalid ") + input + QStringLiteral(" bytes: ") +
                 QString::number(w.invalid) + place(w.first_invalid);
  }
  return lines;
}

bool refusedToWrite(varnok::FileError error) {
  switch (error) {
    case varnok::FileError::Refused:
    case varnok::FileError::Unsupported:
    case varnok::FileError::NotText:
      return true;
    default:
      return false;
  }
}

QString notTextReason(const varnok::TextDetection& d) {
  if (d.utf32) {
    return QStringLiteral("UTF-32, which Varnok does not convert");
  }
  if (d.binary) {
    return QStringLiteral("binary data, not text");
  }
  return QStringLiteral("in no charset Varnok can tell");
}

QString repairLine(const varnok::FileConversion& r) {
  return r.repaired
             ? QString::fromStdString(varnok::repair_message(r.text_detection.double_encoding))
             : QString();
}
