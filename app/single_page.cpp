// Handlers of the "Single file" page, members of the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <filesystem>

#include "app/conversion_report.h"
#include "app/dialogs.h"
#include "app/file_names.h"
#include "app/varnok_form.h"
#include "engine/io/file_convert.h"
#include "single/auto_naming.h"

namespace {

// Translated whole: a translator keeps the "|" pairs and the masks.
constexpr const char* kInputFilter = QT_TRANSLATE_NOOP(
    "TVarnokForm", "All files (*.*)|*.*|Text files (*.txt)|*.txt|XML files (*.xml)|*.xml");
constexpr const char* kOutputFilterEformFiller = QT_TRANSLATE_NOOP(
    "TVarnokForm",
    "ffdata files (*.ffdata)|*.ffdata|XML files (*.xml)|*.xml|Text files (*.txt)|*.txt");
constexpr const char* kOutputFilter = QT_TRANSLATE_NOOP("TVarnokForm", "Text files (*.txt)|*.txt");

// A file of that name exists; a folder of that name does not count.
bool fileExists(const QString& name) {
  std::error_code ec;
  const auto status = std::filesystem::status(toPath(name), ec);
  return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// A name typed without a folder is relative to where the conversion wrote it,
// the current folder; the service that opens documents needs it whole.
QString absoluteName(const QString& name) {
  return name.isEmpty() ? name : QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
}

}  // namespace

void TVarnokForm::deriveOutputName() {
  const QString input = InputFileNameEdit->text();
  const int entry = OutputFileComboBox->currentIndex();
  if (input.isEmpty()) {
    OutputFileNameEdit->clear();
  } else if (const auto name = varnok::derive_output_name(input.toStdString(), entry)) {
    OutputFileNameEdit->setText(QString::fromStdString(*name));
  }
  output_name_edited_ = false;
}

// A typed input name gets its output name as Open gives one, unless the user
// has typed or chosen the output name since; else Convert would write the
// new input over the old one's output.
void TVarnokForm::InputFileNameEditChange() {
  if (!output_name_edited_) {
    deriveOutputName();
  }
}

void TVarnokForm::OutputFileComboBoxChange() {
  const int entry = OutputFileComboBox->currentIndex();
  deriveOutputName();
  // Only the eFormFiller mode has the third entry, and only it steers the
  // output charset.
  if (OutputFileComboBox->count() == 3) {
    output_charset_select = varnok::eformfiller_output_charset(entry, output_charset_select);
    OutputFileFormatComboBox->setCurrentIndex(varnok::to_int(output_charset_select));
  }
  autofilenaming_charset_select = entry;
}

void TVarnokForm::OpenOutputFileCheckBoxChange() {
  open_file_after_conversion_select = OpenOutputFileCheckBox->isChecked();
}

void TVarnokForm::OpenInputFileButtonClick() {
  const QString name = dialogs_.getOpenFileName(this, tr(kInputFilter));
  if (name.isEmpty()) {
    return;
  }
  InputFileNameEdit->setText(name);
  OutputFileComboBoxChange();
}

void TVarnokForm::OpenOutputFileButtonClick() {
  const QString name = dialogs_.getSaveFileName(
      this, tr(eformfiller_enabled ? kOutputFilterEformFiller : kOutputFilter));
  if (name.isEmpty()) {
    return;
  }
  OutputFileNameEdit->setText(name);
  output_name_edited_ = true;
}

void TVarnokForm::ConvertSingleFileButtonClick() {
  if (InputFileNameEdit->text().isEmpty()) {
    MessageDlgEx(tr("Please select input file."));
    return;
  }
  if (!fileExists(InputFileNameEdit->text())) {
    ErrorDlg(tr("Input file does not exist.\r\nPlease select another input file."));
    return;
  }

  if (!mayOverwriteInput(toPath(InputFileNameEdit->text()), toPath(OutputFileNameEdit->text()))) {
    return;
  }

  ConvertSingleFileButton->setEnabled(false);
  OpenInputFileButton->setEnabled(false);
  OpenOutputFileButton->setEnabled(false);
  setCursor(Qt::WaitCursor);

  const QString output_name = OutputFileNameEdit->text();
  const QString input_name = InputFileNameEdit->text();
  const varnok::FileError error = ConvertLithuanianFile(input_name, output_name);

  ConvertSingleFileButton->setEnabled(true);
  OpenInputFileButton->setEnabled(true);
  OpenOutputFileButton->setEnabled(true);
  unsetCursor();

  // Without a readable input nothing was converted: the charsets left from an
  // earlier run must not be reported, nor an old output opened as the result.
  const bool input_read =
      error != varnok::FileError::InputMissing && error != varnok::FileError::InputUnreadable;
  const varnok::FileConversion& r = last_conversion;
  const bool whole_text = r.mode == varnok::ConversionMode::WholeText;
  // Whole text names its charsets exactly: an entry's member read as another
  // member of the same entry (cp772 into cp775) is a conversion, not a copy.
  const bool skipped =
      input_read && (whole_text ? r.copied : input_charset_select == output_charset_select);
  const bool tried = input_read && !refusedToWrite(error);
  if (skipped) {
    ResultsMemo->appendPlainText(tr("Input and output charsets are the same. Conversion skipped."));
  } else if (whole_text) {
    // Whole text counts each letter once, and always says how it went.
    if (error == varnok::FileError::None) {
      ResultsMemo->appendPlainText(
          number_of_replaced_letters != 0
              ? tr("Conversion completed.\r\nNumber of replaced letters: %1")
                    .arg(number_of_replaced_letters)
              : tr("Conversion completed."));
    } else if (error == varnok::FileError::Refused) {
      // The loss line alone would read as if the loss had happened.
      ResultsMemo->appendPlainText(
          tr("Not converted: characters would be lost, and lossy conversions are refused. "
             "The output file was not written."));
    }
    for (const QString& line : wholeTextLossLines(r)) {
      ResultsMemo->appendPlainText(line);
    }
  } else if (input_read && number_of_replaced_letters != 0) {
    const auto shown = varnok::shown_letter_count(input_charset_select, output_charset_select,
                                                  number_of_replaced_letters);
    // The memo's text cursor turns the CR LF into one line break of its own.
    ResultsMemo->appendPlainText(
        tr("Conversion completed.\r\nNumber of replaced letters: %1").arg(shown));
  }
  // What the letter rules dropped or changed besides the letters is said,
  // not hidden.
  if (!whole_text && !skipped && error == varnok::FileError::None) {
    if (const QString line = otherCharactersLine(r.other_characters); !line.isEmpty()) {
      ResultsMemo->appendPlainText(line);
    }
  }

  ResultsMemo->moveCursor(QTextCursor::Start);
  // Where the user was: Enter converts again after a change of charset.
  ConvertSingleFileButton->setFocus();

  if (tried && !skipped && OpenOutputFileCheckBox->isChecked()) {
    dialogs_.openDocument(absoluteName(OutputFileNameEdit->text()));
  }
}
