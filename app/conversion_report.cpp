/*
 * Words an engine conversion result as translated sentences and short labels for the window. The
 * functions keep no state and do not depend on an order of calls: each reads the engine values it
 * is given and returns finished text. Charset names and mixture runs come from the engine and go
 * into the translated sentences as they are.
 */
#include "app/conversion_report.h"

#include <QCoreApplication>
#include <string>
#include <string_view>

#include "app/qt_text.h"
#include "engine/text/mixture.h"
#include "engine/text/repair.h"

QStringList wholeTextLossLines(const varnok::FileConversion& r) {
  QStringList lines;
  const varnok::WholeTextReport& w = r.whole_text;
  if (w.unrepresentable > 0) {
    // The four values go in through one arg() call, which fills the placeholders in a single pass;
    // that overload takes strings, hence QString::number.
    lines << QCoreApplication::translate(
                 "ConversionReport",
                 "Characters not representable in %1: %2 (first at line %3, column %4)")
                 .arg(encodingName(r.output_encoding), QString::number(w.unrepresentable),
                      QString::number(w.first_unrepresentable.line),
                      QString::number(w.first_unrepresentable.column));
  }
  if (w.invalid > 0) {
    // Whatever is_utf8 accepts is named plainly UTF-8; other encodings keep their own name.
    const QString input = varnok::is_utf8(r.input_encoding) ? QStringLiteral("UTF-8")
                                                            : encodingName(r.input_encoding);
    lines << QCoreApplication::translate("ConversionReport",
                                         "Invalid %1 bytes: %2 (first at line %3, column %4)")
                 .arg(input, QString::number(w.invalid), QString::number(w.first_invalid.line),
                      QString::number(w.first_invalid.column));
  }
  return lines;
}

// Success and errors such as OutputUnwritable fall to the default. ConvertLithuanianFile loads the
// output into the memo on false, so a new error that leaves the output untouched must be listed
// here.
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

// UTF-32 is tested before binary, so it wins when both flags are set. The last message is the
// fallback for everything else and does not look at d.unknown.
QString notTextMessage(const varnok::TextDetection& d, const QString& input) {
  if (d.utf32) {
    return QCoreApplication::translate(
               "ConversionReport",
               "Not converted: the input file is UTF-32, which Varnok does not convert:\r\n%1")
        .arg(input);
  }
  if (d.binary) {
    return QCoreApplication::translate(
               "ConversionReport", "Not converted: the input file is binary data, not text:\r\n%1")
        .arg(input);
  }
  return QCoreApplication::translate("ConversionReport",
                                     "Not converted: the input file is in no charset Varnok can "
                                     "tell:\r\n%1\r\nChoose its charset in the input charset list.")
      .arg(input);
}

// The engine's wording (the command line's), one whole sentence per shape.
QString repairLine(const varnok::FileConversion& r) {
  if (!r.repaired) {
    return {};
  }
  // via[0] is the misreading that happened last, via[1] the one before it. With a single layer
  // via[1] is not read.
  const varnok::DoubleEncoding& e = r.text_detection.double_encoding;
  const QString last = fromUtf8(varnok::misreading_name(e.via[0]));
  if (e.layers < 2) {
    return QCoreApplication::translate("ConversionReport",
                                       "Repaired double-encoded text (read as %1 once too often)")
        .arg(last);
  }
  if (e.via[0] == e.via[1]) {
    return QCoreApplication::translate("ConversionReport",
                                       "Repaired double-encoded text (read as %1 twice too often)")
        .arg(last);
  }
  // The earlier misreading is named first: via {cp1257, cp1252} reads "as cp1252 and then as
  // cp1257". More than two layers would be worded as two.
  return QCoreApplication::translate(
             "ConversionReport",
             "Repaired double-encoded text (read as %1 and then as %2 too often)")
      .arg(fromUtf8(varnok::misreading_name(e.via[1])), last);
}

QString detectionText(const varnok::TextDetection& d) {
  // The order of the tests matters: a mixture has a label of its own, and d.charset is read only
  // once mixed, UTF-32, binary and unknown are ruled out.
  if (d.mixed()) {
    return fromUtf8(varnok::mixture_label(d.mixture));
  }
  if (d.utf32) {
    return QCoreApplication::translate("ConversionReport", "utf-32 (not supported)");
  }
  if (d.binary) {
    return QCoreApplication::translate("ConversionReport", "binary");
  }
  if (d.unknown) {
    return QCoreApplication::translate("ConversionReport", "unknown");
  }
  const QString charset = encodingName(d.charset);
  const varnok::DoubleEncoding& e = d.double_encoding;
  if (e.layers == 0) {
    return charset;
  }
  const QString last = fromUtf8(varnok::misreading_name(e.via[0]));
  if (e.layers < 2) {
    return QCoreApplication::translate("ConversionReport", "%1, double-encoded via %2")
        .arg(charset, last);
  }
  if (e.via[0] == e.via[1]) {
    return QCoreApplication::translate("ConversionReport", "%1, double-encoded twice via %2")
        .arg(charset, last);
  }
  // Same order as in repairLine, oldest misreading first: utf-8 with via {cp1257, cp1252} gives
  // "utf-8, double-encoded via cp1252 then cp1257".
  return QCoreApplication::translate("ConversionReport", "%1, double-encoded via %2 then %3")
      .arg(charset, fromUtf8(varnok::misreading_name(e.via[1])), last);
}

QString mixtureLine(const varnok::Mixture& m) {
  // The engine words the runs; only the sentence around them is translated.
  constexpr std::string_view kLead = "Read in two charsets: ";
  const std::string message = varnok::mixture_message(m);
  // A view into message, which must stay alive until fromUtf8 has copied the runs.
  std::string_view runs = message;
  // The lead must match the engine's English letter for letter. If it does not, nothing is cut and
  // the engine's whole message follows the translated lead.
  if (runs.starts_with(kLead)) {
    runs.remove_prefix(kLead.size());
  }
  return QCoreApplication::translate("ConversionReport", "Read in two charsets: %1")
      .arg(fromUtf8(runs));
}

QString otherCharactersLine(std::int64_t count) {
  if (count <= 0) {
    return {};
  }
  return QCoreApplication::translate(
             "ConversionReport",
             "Other characters changed or dropped: %1 (\"Convert all characters\" keeps them)")
      .arg(count);
}

QString confidenceText(varnok::Confidence c) {
  switch (c) {
    case varnok::Confidence::Sure:
      return QCoreApplication::translate("ConversionReport", "sure");
    case varnok::Confidence::Likely:
      return QCoreApplication::translate("ConversionReport", "likely");
    // Guess leaves the switch for the shared return, which also covers a value outside the
    // enumeration. Without a default, compilers can warn when an enumerator is added.
    case varnok::Confidence::Guess:
      break;
  }
  return QCoreApplication::translate("ConversionReport", "guess");
}
