// Handlers of the "Batch convert" page, members of the main window.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/conversion_report.h"
#include "app/dialogs.h"
#include "app/file_names.h"
#include "app/varnok_form.h"
#include "batch/batch_run.h"
#include "batch/extension_list.h"
#include "engine/io/file_io.h"

namespace {

namespace fs = std::filesystem;

// The delimiter the page ends directory names with. Windows takes either
// slash as one; elsewhere a backslash is an ordinary character of a name.
#ifdef Q_OS_WIN
constexpr QChar kDelimiter = u'\\';
bool endsWithDelimiter(const QString& dir) {
  return dir.endsWith(u'\\') || dir.endsWith(u'/');
}
#else
constexpr QChar kDelimiter = u'/';
bool endsWithDelimiter(const QString& dir) {
  return dir.endsWith(u'/');
}
#endif

QString withDelimiter(const QString& dir) {
  return endsWithDelimiter(dir) ? dir : dir + kDelimiter;
}

bool isDirectory(const QString& dir) {
  std::error_code ec;
  return !dir.isEmpty() && fs::is_directory(toPath(dir), ec);
}

QString reasonText(const std::error_code& reason) {
  return QString::fromLocal8Bit(reason.message());
}

}  // namespace

void TVarnokForm::IncludeSubdirectoriesCheckBoxChange() {
  include_subdirectories = IncludeSubdirectoriesCheckBox->isChecked();
}

// The output goes beside the input by default: Texts gives Texts_out, a root
// gives _out inside it. Choosing an input replaces an output chosen before.
void TVarnokForm::OpenInputDirectoryButtonClick() {
  const QString chosen =
      dialogs().getExistingDirectory(this, tr("Select input directory"), old_input_directory);
  if (chosen.isEmpty()) {
    return;
  }
  useInputDirectory(chosen);
}

void TVarnokForm::useInputDirectory(const QString& chosen) {
  output_directory_edited_ = false;
  output_directory = chosen + QStringLiteral("_out") + kDelimiter;
  input_directory = withDelimiter(chosen);
  old_input_directory = input_directory;
  InputDirectoryNameEdit->setText(input_directory);
  old_output_directory = output_directory;
  OutputDirectoryNameEdit->setText(output_directory);
}

// A typed input folder gets its output folder as the chooser gives one,
// unless the user has typed or chosen the output folder since.
void TVarnokForm::InputDirectoryNameEditChange() {
  if (output_directory_edited_) {
    return;
  }
  const QString typed = InputDirectoryNameEdit->text();
  // As the chooser gives a folder: no trailing separator, a root keeps its own.
  output_directory = typed.isEmpty() ? QString()
                                     : QDir::toNativeSeparators(QDir::cleanPath(typed)) +
                                           QStringLiteral("_out") + kDelimiter;
  OutputDirectoryNameEdit->setText(output_directory);
}

void TVarnokForm::OpenOutputDirectoryButtonClick() {
  const QString chosen =
      dialogs().getExistingDirectory(this, tr("Select output directory"), old_output_directory);
  if (chosen.isEmpty()) {
    return;
  }
  output_directory = chosen;  // the run adds the delimiter
  old_output_directory = output_directory;
  output_directory_edited_ = true;
  OutputDirectoryNameEdit->setText(output_directory);
}

// The whole run happens here, letting the window handle its events once per
// file; Stop and closing the window reach the loop through stop_conversion.
void TVarnokForm::StartBatchConversionButtonClick() {
  // Stop enables Start while the stopped run is still winding down below us;
  // that click must not begin a second run inside the first.
  if (batch_running_) {
    return;
  }
  batch_running_ = true;

  stop_conversion = false;
  setCursor(Qt::WaitCursor);
  StartBatchConversionButton->setEnabled(false);
  StopBatchConversionButton->setEnabled(true);
  number_of_converted_files = 0;
  batch_notes_.clear();
  batch_not_converted_ = 0;
  batch_refused_ = 0;
  batch_failed_ = 0;
  batch_binary_ = 0;
  batch_mixed_ = 0;
  batch_stopped_ = false;
  batch_failure_asked_ = false;
  batch_other_characters_ = 0;
  batch_unmatched_.clear();
  batch_last_step_.clear();
  batch_choices_ = chosenConversion();
  OutputMemo->clear();
  ResultsMemo->clear();

  try {
    const QString input_text = InputDirectoryNameEdit->text();
    if (input_text.isEmpty()) {
      MessageDlgEx(tr("Please select input directory."));
    } else if (!isDirectory(input_text)) {
      ErrorDlg(tr("Error: input directory\r\n%1\r\ndoes not exist").arg(input_text));
      showBatchSummary();
    } else if (OutputDirectoryNameEdit->text().isEmpty()) {
      MessageDlgEx(tr("Please select output directory."));
    } else if (!mayOverwriteInputFolder()) {
      // The user kept the originals.
    } else if (prepareBatchDirectories()) {
      convertBatchFiles();
      showBatchSummary();
    }
  } catch (const std::exception& e) {
    // Nothing may escape into the event loop, and the window must come back.
    ErrorDlg(tr("Error: the conversion stopped:\r\n%1").arg(QString::fromLocal8Bit(e.what())));
  }

  unsetCursor();
  StopBatchConversionButton->setEnabled(false);
  StartBatchConversionButton->setEnabled(true);
  batch_running_ = false;
  batch_choices_.reset();

  // A close during the run waited for it to end; now it can go ahead.
  if (std::exchange(close_after_batch_, false)) {
    close();
  }
}

void TVarnokForm::StopBatchConversionButtonClick() {
  stop_conversion = true;
  StopBatchConversionButton->setEnabled(false);
  StartBatchConversionButton->setEnabled(true);
}

// An output folder that is the input folder writes each file over itself,
// leaving no original to go back to: asked first, unless whole text refuses
// every lossy conversion anyway.
bool TVarnokForm::mayOverwriteInputFolder() {
  const QString output = OutputDirectoryNameEdit->text();
  if (!varnok::same_file(toPath(InputDirectoryNameEdit->text()), toPath(output))) {
    return true;
  }
  const ConversionChoices chosen = chosenConversion();
  QString loss;
  if (chosen.options.mode == varnok::ConversionMode::WholeText) {
    if (chosen.options.strict) {
      return true;
    }
    loss = tr("Characters the output charset cannot hold would be lost.");
  } else {
    loss =
        tr("Only the Lithuanian letters are converted: the other characters outside ASCII "
           "would be changed or dropped.");
  }
  return dialogs().ask(this,
                       tr("The output directory is the input directory:\r\n%1\r\n"
                          "Each file would be written over itself. %2\r\n"
                          "The original texts will be gone. Convert anyway?")
                           .arg(output, loss),
                       tr("Convert anyway"), tr("Cancel"));
}

// Fixes the run's two directories and makes sure the output one exists;
// false when it could not be created.
bool TVarnokForm::prepareBatchDirectories() {
  input_directory = withDelimiter(InputDirectoryNameEdit->text());
  output_directory = withDelimiter(OutputDirectoryNameEdit->text());
  output_directory_made_ = false;
  if (!isDirectory(output_directory)) {
    if (!dialogs().ask(
            this,
            tr("Output directory\r\n%1\r\ndoes not exist.\r\nThe directory will be created.")
                .arg(output_directory),
            tr("OK"), tr("Cancel"))) {
      return false;
    }
    if (varnok::create_output_directory(toPath(output_directory))) {
      ErrorDlg(tr("Error: failed to create\r\n%1\r\ndirectory.").arg(output_directory));
      return false;
    }
    output_directory_made_ = true;
  }
  return true;
}

void TVarnokForm::convertBatchFiles() {
  ConvertProgressLabel->setText(tr("0 %"));
  ConvertProgressBar->setValue(0);

  file_extensions_string = FileExtensionsEdit->text();
  const bool whole_text =
      batch_choices_ && batch_choices_->options.mode == varnok::ConversionMode::WholeText;
  std::vector<std::string> items =
      varnok::split_extension_list(file_extensions_string.toStdString());
  if (whole_text) {
    // As the command line reads them: "*.txt", ".txt" and "txt" alike, once.
    items = varnok::whole_text_extension_items(items);
  }

  // The run keeps its own copies: choosing directories while it goes on
  // prepares the next run and does not move this one.
  const fs::path input = toPath(input_directory);
  const fs::path output = toPath(output_directory);
  std::set<fs::path> unsearchable;  // each reported once, not once per item

  varnok::BatchHooks hooks;
  hooks.each_file_once = whole_text;
  // No folder is left empty by a file that gave no output.
  hooks.remove_unused_folders = true;
  hooks.convert = [this](const varnok::FoundFile& file, const fs::path& output_filename) {
    converting_batch_file_ = true;
    batch_file_name_ = displayName(file.relative);
    ConvertLithuanianFile(file.path, output_filename);
    converting_batch_file_ = false;
    noteBatchFile(displayName(file.relative), last_conversion);
    keepBatchBusy();
  };
  // Whole text converts on the command line's workers, by the choices of
  // Start; each file's result is then reported here, in the serial order,
  // as the conversion above reports its own. This thread only reports and
  // handles the window's events, so a long file does not freeze it.
  std::size_t jobs = 1;
  if (whole_text) {
    jobs = batch_jobs;
    hooks.convert_on_worker = [this, choices = *batch_choices_, convert = hooks.convert](
                                  const varnok::FoundFile& file,
                                  const fs::path& output_filename) -> std::function<void()> {
      auto r = std::make_shared<varnok::FileConversion>(
          convertByChoices(file.path, output_filename, choices));
      return [this, r, convert, file, output_filename] {
        batch_result_ = std::move(*r);
        convert(file, output_filename);
      };
    };
    hooks.convert = [&hooks](const varnok::FoundFile& file, const fs::path& output_filename) {
      hooks.convert_on_worker(file, output_filename)();
    };
    hooks.while_waiting = [] { QCoreApplication::processEvents(); };
  }
  // Workers report thousands of small files a second: the window handles
  // its events, and so repaints, some forty times a second, not after each.
  std::chrono::steady_clock::time_point pumped{};
  const auto pumpEvents = [whole_text, &pumped] {
    const auto now = std::chrono::steady_clock::now();
    if (!whole_text || now - pumped >= std::chrono::milliseconds(25)) {
      pumped = now;
      QCoreApplication::processEvents();
    }
  };
  hooks.stop_requested = [this] { return stop_conversion; };
  hooks.include_subdirectories = [this] { return IncludeSubdirectoriesCheckBox->isChecked(); };
  hooks.file_done = [this, whole_text, &pumpEvents](const varnok::BatchStep& step) {
    number_of_converted_files = step.converted_files - batch_not_converted_;
    if (whole_text && step.percent != ConvertProgressBar->value()) {
      // A bar paints itself at once when its value changes; this one is
      // painted with the rest of the window when that handles its events.
      ConvertProgressBar->setUpdatesEnabled(false);
      ConvertProgressBar->setValue(step.percent);
      ConvertProgressBar->setUpdatesEnabled(true);
    }
    ConvertProgressBar->setValue(step.percent);
    // The files of the item under way, by the mask that selects them.
    const QString files =
        step.item.empty()
            ? tr("files without an extension")
            : tr("\"%1\" files").arg(QString::fromStdString(varnok::extension_mask(step.item)));
    ConvertProgressLabel->setText(
        tr("Conversion progress: %1 % of %2").arg(QString::number(step.percent), files));
    batch_last_step_ = tr("Conversion stopped after %1 of %2 %3.")
                           .arg(QString::number(step.position), QString::number(step.count), files);
    if (after_batch_file) {
      after_batch_file();
    }
    pumpEvents();
    keepBatchBusy();
  };
  hooks.search_error = [this, &unsearchable](const varnok::SearchError& error) {
    if (unsearchable.insert(error.path).second) {
      ErrorDlg(tr("Error: Unable to search:\r\n%1\r\n%2")
                   .arg(displayName(error.path), reasonText(error.error)));
    }
  };

  const varnok::BatchResult result = varnok::run_batch(input, output, items, hooks, jobs);
  number_of_converted_files = result.converted_files - batch_not_converted_;
  batch_stopped_ = result.stopped;
  // Typed extensions that selected nothing are most likely mistyped; those
  // of the default list are not worth a line (whole text, as the command
  // line says it).
  batch_unmatched_.clear();
  if (whole_text && file_extensions_string != file_extensions_string_default) {
    for (const std::string& item : result.unmatched_items) {
      batch_unmatched_ << QString::fromStdString(varnok::extension_mask(item));
    }
  }
  // A folder made for this run that got nothing is not left behind.
  if (output_directory_made_) {
    std::error_code ignored;
    fs::remove(output, ignored);  // only an empty folder goes
  }
}

// Whole text: a file skipped, refused, repaired or lossy is listed after the run,
// so that a folder of hundreds of files does not hide the few that need a
// look; a file written with nothing to say is not listed.
void TVarnokForm::noteBatchFile(const QString& name, const varnok::FileConversion& r) {
  if (r.mode != varnok::ConversionMode::WholeText) {
    // Only files written are converted ones; a failure has its line already.
    if (!r.ok()) {
      ++batch_not_converted_;
      ++batch_failed_;
    } else {
      batch_other_characters_ += r.other_characters;
    }
    return;
  }
  const QString prefix = name + QStringLiteral(": ");
  switch (r.error) {
    case varnok::FileError::Refused:
      ++batch_not_converted_;
      ++batch_refused_;
      batch_notes_ << tr("%1: refused, characters would be lost").arg(name);
      for (const QString& line : wholeTextLossLines(r)) {
        batch_notes_ << prefix + line;
      }
      return;
    case varnok::FileError::NotText:
      ++batch_not_converted_;
      ++(r.text_detection.binary && !r.text_detection.utf32 ? batch_binary_ : batch_refused_);
      if (r.text_detection.utf32) {
        batch_notes_ << tr("%1: refused, UTF-32, which Varnok does not convert").arg(name);
      } else if (r.text_detection.binary) {
        batch_notes_ << tr("%1: skipped, binary data").arg(name);
      } else {
        batch_notes_ << tr("%1: refused, in no charset Varnok can tell").arg(name);
      }
      return;
    case varnok::FileError::Unsupported:
      ++batch_not_converted_;
      ++batch_refused_;
      batch_notes_ << tr("%1: refused, conversion not supported").arg(name);
      return;
    case varnok::FileError::None:
      break;
    default:
      // Listed with its reason as the file went by; nothing was written.
      ++batch_not_converted_;
      ++batch_failed_;
      return;
  }
  if (r.text_detection.mixed()) {
    ++batch_mixed_;
    batch_notes_ << prefix + mixtureLine(r.text_detection.mixture);
  }
  if (r.repaired) {
    batch_notes_ << prefix + repairLine(r);
  }
  for (const QString& line : wholeTextLossLines(r)) {
    batch_notes_ << prefix + line;
  }
}

// A failing file asks once whether to go on, with Stop as the safe answer;
// the later ones are only listed with the results, so that a folder that
// cannot be written does not bring up a dialog per file.
void TVarnokForm::batchFailure(const QString& message, const QString& reason) {
  batch_notes_ << tr("%1: failed, %2").arg(batch_file_name_, reason);
  if (std::exchange(batch_failure_asked_, true)) {
    return;
  }
  if (!dialogs().ask(this,
                     message + QStringLiteral("\r\n\r\n") +
                         tr("Go on with the other files? Further failures are listed with the "
                            "results without asking."),
                     tr("Go on"), tr("Stop"))) {
    StopBatchConversionButtonClick();
  }
}

// A single-file conversion restores the default pointer when its input is
// missing, and may run nested between two files; the run is still busy.
void TVarnokForm::keepBatchBusy() {
  if (!testAttribute(Qt::WA_SetCursor) || cursor().shape() != Qt::WaitCursor) {
    setCursor(Qt::WaitCursor);
  }
}

// One entry of two lines; the memo breaks lines at "\n" and would show a
// carriage return as a stray glyph.
void TVarnokForm::showBatchSummary() {
  // Only the files written count as converted; the others have lines of
  // their own, and the files worth a look are listed below them.
  QString summary = tr("Conversion completed.\nNumber of converted files: %1");
  if (batch_stopped_) {
    summary = batch_last_step_.isEmpty()
                  ? tr("Conversion stopped before the first file.\nNumber of converted files: %1")
                  : batch_last_step_ + QStringLiteral("\n") + tr("Number of converted files: %1");
  } else if (batch_refused_ + batch_failed_ > 0) {
    summary = tr("Conversion ended with failures.\nNumber of converted files: %1");
  }
  ResultsMemo->appendPlainText(summary.arg(number_of_converted_files));
  const std::pair<std::int64_t, QString> outcomes[] = {
      {batch_refused_, tr("Refused: %1")},
      {batch_failed_, tr("Failed: %1")},
      {batch_binary_, tr("Skipped binary files: %1")},
      {batch_mixed_, tr("Read in two charsets: %1")},
  };
  for (const auto& [count, text] : outcomes) {
    if (count > 0) {
      ResultsMemo->appendPlainText(text.arg(count));
    }
  }
  if (const QString line = otherCharactersLine(batch_other_characters_); !line.isEmpty()) {
    ResultsMemo->appendPlainText(line);
  }
  if (!batch_unmatched_.isEmpty()) {
    ResultsMemo->appendPlainText(tr("No file matched: %1").arg(batch_unmatched_.join(", ")));
  }
  for (const QString& line : std::as_const(batch_notes_)) {
    ResultsMemo->appendPlainText(line);
  }
  ResultsMemo->moveCursor(QTextCursor::Start);
  OpenInputDirectoryButton->setFocus();
}
