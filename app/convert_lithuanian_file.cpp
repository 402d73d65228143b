// The window's one conversion operation, used by both pages: it reads the
// charset lists, runs the engine's file conversion and shows the outcome.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/conversion_report.h"
#include "app/dialogs.h"
#include "app/file_names.h"
#include "app/preview.h"
#include "app/qt_text.h"
#include "app/translations.h"
#include "app/varnok_form.h"
#include "batch/batch_run.h"
#include "engine/io/file_convert.h"
#include "engine/text/whole_text.h"

namespace {

using varnok::CharsetIndex;

// More than this much of an output is not loaded into the memo: a huge text
// would freeze the window for a long time and fill its memory.
constexpr qint64 kShownOutputLimit = qint64{1} << 20;

QString reasonText(const std::error_code& reason) {
  return QString::fromLocal8Bit(reason.message());
}

// The text of bytes in `encoding`, UTF-8 or a single-byte code page.
QString decoded(const QByteArray& bytes, varnok::Encoding encoding) {
  if (!varnok::is_single_byte(encoding)) {
    return QString::fromUtf8(bytes);
  }
  varnok::WholeTextTranscoder reader(encoding, varnok::Encoding::Utf8);
  std::string text(varnok::WholeTextTranscoder::max_output(static_cast<std::size_t>(bytes.size())) +
                       varnok::WholeTextTranscoder::max_output(0),
                   '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(text.data());
  std::size_t n = reader.feed(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())},
      out);
  n += reader.finish(out + n);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(n));
}

}  // namespace

void TVarnokForm::restoreSinglePageIdle() {
  ConvertSingleFileButton->setEnabled(true);
  OpenInputFileButton->setEnabled(true);
  OpenOutputFileButton->setEnabled(true);
  unsetCursor();
}

varnok::FileError TVarnokForm::ConvertLithuanianFile(const QString& input_filename_string,
                                                     const QString& output_filename_string) {
  return ConvertLithuanianFile(toPath(input_filename_string), toPath(output_filename_string));
}

TVarnokForm::ConversionChoices TVarnokForm::chosenConversion() const {
  ConversionChoices c;
  c.from = varnok::charset_from_int(InputFileFormatComboBox->currentIndex() - 1)
               .value_or(CharsetIndex::Autodetect);
  c.to = varnok::charset_from_int(OutputFileFormatComboBox->currentIndex())
             .value_or(CharsetIndex::Utf8Bom);
  if (c.to == CharsetIndex::Autodetect) {
    c.to = CharsetIndex::Utf8Bom;
  }
  if (ConvertAllCharactersCheckBox->isChecked()) {
    c.options.mode = varnok::ConversionMode::WholeText;
    c.options.strict = RefuseLossyConversionsCheckBox->isChecked();
  }
  return c;
}

ExactCharsets TVarnokForm::wholeTextCharsets(const std::filesystem::path& input,
                                             const ConversionChoices& chosen, bool single) const {
  PreviewRequest request;
  request.input = input;
  request.from = chosen.from;
  request.to = chosen.to;
  if (single) {
    request.from_member = chosenMember(InputCodePageComboBox, chosen.from);
    request.to_member = chosenMember(OutputCodePageComboBox, chosen.to);
  }
  return chooseExactCharsets(request);
}

varnok::FileConversion TVarnokForm::convertByChoices(const std::filesystem::path& input,
                                                     const std::filesystem::path& output,
                                                     const ConversionChoices& chosen,
                                                     const ExactCharsets* exact) {
  const auto [options, from, to] = chosen;
  // Nothing may escape into the event loop, which would end the program.
  // The engine throws only when it cannot get memory for its buffers.
  varnok::FileConversion r;
  try {
    if (options.mode == varnok::ConversionMode::WholeText) {
      // Whole text converts exact code pages: those given, or those that
      // suit the file's text.
      PreviewRequest request;
      request.input = input;
      request.from = from;
      request.to = to;
      const ExactCharsets pages = exact != nullptr ? *exact : chooseExactCharsets(request);
      r = varnok::convert_file_whole_text(input, output, pages.from, pages.to, options.strict,
                                          options.repair, options.stop);
      r.output_charset = to;
      if (!r.detected) {
        r.input_charset = from;
      }
    } else {
      r = varnok::convert_file(input, output, from, to, options);
    }
  } catch (const std::system_error& e) {
    r.error = varnok::FileError::InputUnreadable;
    r.reason = e.code();
  } catch (const std::exception&) {
    r.error = varnok::FileError::InputUnreadable;
    r.reason = std::make_error_code(std::errc::not_enough_memory);
  }
  r.mode = options.mode;
  return r;
}

// Written over its own input, a conversion leaves no original to go back to:
// unless it keeps everything, the user is asked first.
bool TVarnokForm::mayOverwriteInput(const std::filesystem::path& input,
                                    const std::filesystem::path& output) {
  if (!varnok::same_file(input, output)) {
    return true;
  }
  const ConversionChoices chosen = chosenConversion();
  QString loss;
  if (chosen.options.mode == varnok::ConversionMode::WholeText) {
    if (chosen.options.strict) {
      return true;  // it refuses a lossy conversion by itself
    }
    const ExactCharsets exact = wholeTextCharsets(input, chosen, true);
    const varnok::FileConversion plan =
        varnok::plan_file_whole_text(input, exact.from, exact.to, false, chosen.options.repair);
    if (!plan.ok() || plan.copied || plan.whole_text.lossless()) {
      return true;  // a failure to read is the conversion's to report
    }
    loss = tr("Characters the conversion would lose: %1")
               .arg(plan.whole_text.unrepresentable + plan.whole_text.invalid);
  } else {
    const varnok::FileConversion plan =
        varnok::plan_file_letters_only(input, chosen.from, chosen.to);
    if (!plan.ok() || plan.copied || plan.other_characters == 0) {
      return true;  // nothing but the letters would change
    }
    loss = tr("Only the Lithuanian letters are converted: %1 other characters would be changed or "
              "dropped.")
               .arg(plan.other_characters);
  }
  return dialogs_.ask(this,
                      tr("The output file is the input file itself:\r\n%1\r\n%2\r\n"
                         "The original text will be gone. Convert anyway?")
                          .arg(displayName(output), loss),
                      tr("Convert anyway"), tr("Cancel"));
}

varnok::FileError TVarnokForm::ConvertLithuanianFile(const std::filesystem::path& input,
                                                     const std::filesystem::path& output) {
  number_of_replaced_letters = 0;
  const bool single = LithuanianCharsetPageControl->currentWidget() == TabSheetSingle;
  if (single) {
    // The memos now tell of this conversion; a preview on its way is late.
    ++preview_generation_;
    preview_pending_ = false;
    OutputMemo->setExtraSelections({});
    OutputMemo->clear();
    ResultsMemo->clear();
    // The preview's verdict is not this conversion's, which may detect
    // another charset (the file changed since); the results say that one.
    PreviewLabel->clear();
  }

  ConversionChoices chosen = chosenConversion();
  if (converting_batch_file_ && batch_choices_) {
    // The run's own choices; only the letter rules read the lists per file.
    chosen.options = batch_choices_->options;
    if (chosen.options.mode == varnok::ConversionMode::WholeText) {
      chosen = *batch_choices_;
    }
  }
  chosen.options.stop = conversion_stop;
  const auto [options, from, to] = chosen;

  varnok::FileConversion r;
  if (batch_result_) {
    // A batch worker converted it already; what is left is its report.
    r = *std::exchange(batch_result_, std::nullopt);
  } else if (single && options.mode == varnok::ConversionMode::WholeText) {
    // The members chosen on the "Single file" page, where they are.
    const ExactCharsets exact = wholeTextCharsets(input, chosen, true);
    r = convertByChoices(input, output, chosen, &exact);
  } else {
    r = convertByChoices(input, output, chosen);
  }
  last_conversion = r;

  if (r.error == varnok::FileError::InputMissing || r.error == varnok::FileError::InputUnreadable) {
    const QString message =
        r.error == varnok::FileError::InputUnreadable
            ? tr("Error: Unable to open input file:\r\n%1\r\n%2")
                  .arg(displayName(input), reasonText(r.reason))
            : tr("Error: Unable to open input file:\r\n%1").arg(displayName(input));
    if (converting_batch_file_) {
      batchFailure(message, r.error == varnok::FileError::InputUnreadable
                                ? reasonText(r.reason)
                                : tr("the input file does not exist"));
    } else {
      ErrorDlg(message);
    }
    restoreSinglePageIdle();
    return r.error;
  }

  input_charset_select = r.input_charset;
  output_charset_select = r.output_charset;
  number_of_replaced_letters = r.replaced_letters;

  if (r.detected && !r.copied && single && r.error != varnok::FileError::NotText) {
    ResultsMemo->appendPlainText(tr("Autodetected charset: %1").arg(detectedCharsetText(r)));
    if (r.text_detection.mixed()) {
      ResultsMemo->appendPlainText(mixtureLine(r.text_detection.mixture));
    }
    if (r.repaired) {
      ResultsMemo->appendPlainText(repairLine(r));
    }
  }
  if (r.error == varnok::FileError::OutputUnwritable) {
    // An empty name would leave a blank line where the file belongs.
    const QString name = output.empty() ? tr("(no output file name)") : displayName(output);
    QString reason = reasonText(r.reason);
    // A folder that could not be made leaves the file "not found"; its own
    // failure is the cause worth naming.
    std::error_code ec;
    const std::filesystem::path folder = output.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
      if (const std::error_code made = varnok::create_output_directory(folder)) {
        reason =
            tr("Unable to create the folder %1: %2").arg(displayName(folder), reasonText(made));
      }
    }
    const QString message = tr("Error: Unable to write output file.\r\n%1\r\n%2").arg(name, reason);
    if (converting_batch_file_) {
      batchFailure(message, reason);
    } else {
      ErrorDlg(message);
    }
  }
  if (!converting_batch_file_) {
    reportNotConverted(r, input, output);
  }
  // What the output holds, in its charset, single-byte ones too.
  if (single && !refusedToWrite(r.error)) {
    const bool whole_text = options.mode == varnok::ConversionMode::WholeText;
    showOutputText(output, whole_text ? r.output_encoding : varnok::whole_text_encoding(to));
  }
  return r.error;
}

QString TVarnokForm::detectedCharsetText(const varnok::FileConversion& r) const {
  const int entry = varnok::to_int(r.input_charset) + 1;
  if (r.mode != varnok::ConversionMode::WholeText) {
    return InputFileFormatComboBox->itemText(entry);
  }
  if (r.text_detection.mixed()) {
    return detectionText(r.text_detection);  // "cp1257+utf-8": no one entry
  }
  if (entry < 1 || entry >= InputFileFormatComboBox->count()) {
    return encodingLabel(r.input_encoding);  // no entry of its own
  }
  // An entry may stand for several code pages; the one whole text read the
  // file as is named after the entry's label.
  QString text = InputFileFormatComboBox->itemText(entry);
  if (varnok::is_code_page(r.input_encoding)) {
    text += QStringLiteral(" (") + encodingName(r.input_encoding) + QLatin1Char(')');
  }
  return text;
}

// Why whole text wrote nothing, in a message: an output left as it was must
// not pass for a converted one. A batch run lists these after the run.
void TVarnokForm::reportNotConverted(const varnok::FileConversion& r,
                                     const std::filesystem::path& input,
                                     const std::filesystem::path& output) {
  const QString output_name = output.empty() ? tr("(no output file name)") : displayName(output);
  switch (r.error) {
    case varnok::FileError::Refused:
      ErrorDlg(tr("Not converted: characters would be lost, and lossy conversions are "
                  "refused.\r\n%1\r\nThe output file was not written:\r\n%2")
                   .arg(wholeTextLossLines(r).join(QStringLiteral("\r\n")), output_name));
      break;
    case varnok::FileError::NotText:
      ErrorDlg(notTextMessage(r.text_detection, displayName(input)));
      break;
    case varnok::FileError::Unsupported:
      ErrorDlg(tr("Error: Conversion from %1 to %2 is not supported.\r\n%3")
                   .arg(encodingName(r.input_encoding), encodingName(r.output_encoding),
                        displayName(input)));
      break;
    default:
      break;
  }
}

void TVarnokForm::showOutputText(const std::filesystem::path& output, varnok::Encoding encoding) {
  if (!varnok::is_utf8(encoding) && !varnok::is_single_byte(encoding)) {
    return;  // UTF-16 is not shown
  }
  // Read through the path itself: a name that is not UTF-8 would not survive
  // a detour through QString.
  varnok::InputFile file;
  if (output.empty() || file.open(output)) {
    return;  // no output file, e.g. after a failed first write
  }
  const auto size = static_cast<qint64>(file.size());
  QByteArray bytes(static_cast<qsizetype>(std::min(size, kShownOutputLimit)), Qt::Uninitialized);
  std::error_code read_error;
  bytes.truncate(static_cast<qsizetype>(file.read(
      {reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())},
      read_error)));
  if (size > bytes.size()) {
    // Cut before a character that the limit splits, then say how much is
    // left out.
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    qsizetype lead = bytes.size();
    while (lead > 0 && (byte(lead - 1) & 0xC0) == 0x80) {
      --lead;
    }
    qsizetype end = bytes.size();
    if (lead > 0 && byte(lead - 1) >= 0xC0) {
      const unsigned char first = byte(lead - 1);
      const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
      if (bytes.size() - (lead - 1) < length) {
        end = lead - 1;
      }
    }
    bytes.truncate(end);
    OutputMemo->setPlainText(decoded(bytes, encoding));
    OutputMemo->appendPlainText(
        tr("[%1 more bytes not shown]").arg(QLocale().toString(size - end)));
    return;
  }
  OutputMemo->setPlainText(decoded(bytes, encoding));
}
