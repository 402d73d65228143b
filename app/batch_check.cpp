// The "Batch convert" page's check: each file that a run would take, with
// its detected charset, the confidence and what the run would do to it,
// and the counts; nothing is written, not even the output directory.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>

#include "app/anchor_layout.h"
#include "app/conversion_report.h"
#include "app/file_names.h"
#include "app/preview.h"
#include "app/qt_text.h"
#include "app/varnok_form.h"
#include "batch/extension_list.h"
#include "batch/file_search.h"
#include "engine/io/file_convert.h"

namespace {

namespace fs = std::filesystem;
using varnok::CharsetIndex;
using varnok::FileError;

// What a run would do to a file, as the command line's dry run sorts it.
enum class Plan : std::uint8_t { Convert, Repair, Lossy, Copy, Refuse, Fail, Binary };
// Must match the number of Plan values: it sizes the array that Plan indexes, and the summary loop
// casts each index below it back to a Plan.
constexpr std::size_t kPlanCount = 7;

// Sorts a planned conversion into one outcome, errors first, since the later fields matter only
// when there is none. The order of the remaining tests decides overlaps: a copied file is Copy
// whatever else is set, and a repaired file that also loses characters is Lossy.
Plan planOf(const varnok::FileConversion& r) {
  switch (r.error) {
    case FileError::None:
      break;
    case FileError::NotText:
      // UTF-32 text can also be flagged as binary, so the utf32 flag wins and the file is refused
      // rather than skipped as binary.
      return r.text_detection.binary && !r.text_detection.utf32 ? Plan::Binary : Plan::Refuse;
    case FileError::Refused:
      return Plan::Refuse;
    default:
      return Plan::Fail;
  }
  if (r.copied) {
    return Plan::Copy;
  }
  if (!r.whole_text.lossless()) {
    return Plan::Lossy;
  }
  return r.repaired ? Plan::Repair : Plan::Convert;
}

// Words the outcome that planOf picks, so a file's line and its place in the counts agree. The
// losses are gathered beforehand because converted, repaired and refused files all append them;
// each part starts with a comma to follow the verb directly.
QString planText(const varnok::FileConversion& r) {
  const varnok::WholeTextReport& w = r.whole_text;
  QString losses;
  if (w.unrepresentable > 0) {
    losses += TVarnokForm::tr(", characters not representable in %1: %2")
                  .arg(encodingName(r.output_encoding))
                  .arg(w.unrepresentable);
  }
  if (w.invalid > 0) {
    losses += TVarnokForm::tr(", invalid bytes: %1").arg(w.invalid);
  }
  switch (planOf(r)) {
    case Plan::Convert:
    case Plan::Lossy:
      return TVarnokForm::tr("convert") + losses;
    case Plan::Repair:
      return TVarnokForm::tr("convert, repairing double-encoded text") + losses;
    case Plan::Copy:
      return TVarnokForm::tr("copy unchanged");
    case Plan::Binary:
      return TVarnokForm::tr("skip binary");
    case Plan::Refuse:
      if (r.error == FileError::Refused) {
        return TVarnokForm::tr("refuse, lossy conversions are refused") + losses;
      }
      return r.text_detection.utf32 ? TVarnokForm::tr("refuse UTF-32")
                                    : TVarnokForm::tr("refuse unknown charset");
    case Plan::Fail:
      return TVarnokForm::tr("fail: %1").arg(QString::fromLocal8Bit(r.reason.message()));
  }
  return {};
}

// Gives the summary line for one outcome. The switch has no default, so a compiler can warn when a
// new Plan value gets no line here.
QString countLine(Plan plan, std::int64_t n) {
  switch (plan) {
    case Plan::Convert:
      return TVarnokForm::tr("To convert: %1").arg(n);
    case Plan::Repair:
      return TVarnokForm::tr("To repair (double-encoded text): %1").arg(n);
    case Plan::Lossy:
      return TVarnokForm::tr("To convert with characters lost: %1").arg(n);
    case Plan::Copy:
      return TVarnokForm::tr("To copy unchanged: %1").arg(n);
    case Plan::Refuse:
      return TVarnokForm::tr("To refuse: %1").arg(n);
    case Plan::Fail:
      return TVarnokForm::tr("Failing: %1").arg(n);
    case Plan::Binary:
      return TVarnokForm::tr("Binary files to skip: %1").arg(n);
  }
  return {};
}

// Letters only: the entry the letter rules would read the file as, and what
// they would change or drop besides the letters.
varnok::FileConversion planLetters(const fs::path& input, CharsetIndex from, CharsetIndex to) {
  varnok::FileConversion r = varnok::plan_file_letters_only(input, from, to);
  if (!r.ok()) {
    return r;
  }
  // The letter rules take any bytes, but a binary file read as text is
  // worth a word: whole text's detection tells.
  varnok::InputFile again;
  // A failed second read is ignored: the detection only adds a remark, and the plan made above
  // stands without it.
  std::error_code read_error;
  if (!varnok::open_input(input, again)) {
    r.text_detection = varnok::detect_text_stream(again, read_error);
  }
  return r;
}

}  // namespace

void TVarnokForm::createBatchCheckButton() {
  auto* page = TabSheetBatchConvert;
  CheckBatchButton = new QPushButton(tr("Check files"), page);
  CheckBatchButton->setObjectName("CheckBatchButton");
  CheckBatchButton->setAutoDefault(true);
  CheckBatchButton->setToolTip(
      tr("List what a conversion would do to each file, without writing anything."));
  // The cast is unchecked, so the page must already have its AnchorLayout when this runs. With no
  // anchors given, the button keeps its size and its distance to the top left corner.
  static_cast<AnchorLayout*>(page->layout())->place(CheckBatchButton, {760, 224, 169, 33});
  connect(CheckBatchButton, &QPushButton::clicked, this, [this] { CheckBatchButtonClick(); });
}

// Lists the planned outcome of each file found, then the totals. It shares batch_running_,
// stop_conversion and the Start and Stop buttons with the real run, so that neither can begin
// inside the other and Stop works for both.
void TVarnokForm::CheckBatchButtonClick() {
  // The loops of both the check and the run handle events, so a click can arrive here while one of
  // them is still on the stack.
  if (batch_running_) {
    return;
  }
  OutputMemo->setExtraSelections({});
  OutputMemo->clear();
  ResultsMemo->clear();
  const QString input_text = InputDirectoryNameEdit->text();
  if (input_text.isEmpty()) {
    MessageDlgEx(tr("Please select input directory."));
    return;
  }
  std::error_code ec;
  // With an error code the test answers false instead of throwing, so a folder that cannot be
  // examined gets the same message as a missing one.
  if (!fs::is_directory(toPath(input_text), ec)) {
    ErrorDlg(tr("Error: input directory\r\n%1\r\ndoes not exist").arg(input_text));
    return;
  }

  // The returns above come before any of this state changes, so they have nothing to restore; from
  // here on the end of the function must be reached to put it back.
  batch_running_ = true;
  // A Stop left over from an earlier run would otherwise end the loop before its first file.
  stop_conversion = false;
  setCursor(Qt::WaitCursor);
  CheckBatchButton->setEnabled(false);
  StartBatchConversionButton->setEnabled(false);
  StopBatchConversionButton->setEnabled(true);

  const bool whole_text = ConvertAllCharactersCheckBox->isChecked();
  // Refusing lossy conversions applies to whole text only; the letters branch does not use it.
  const bool strict = whole_text && RefuseLossyConversionsCheckBox->isChecked();
  // The input list is shifted by one against the charset numbers: entry 3 asks for charset 2, and
  // entry 0 for -1. A number that gives no charset means Autodetect.
  const auto from = varnok::charset_from_int(InputFileFormatComboBox->currentIndex() - 1)
                        .value_or(CharsetIndex::Autodetect);
  auto to = varnok::charset_from_int(OutputFileFormatComboBox->currentIndex())
                .value_or(CharsetIndex::Utf8Bom);
  // Autodetect can only describe an input, so as an output it is replaced by the same default as
  // an unusable index.
  if (to == CharsetIndex::Autodetect) {
    to = CharsetIndex::Utf8Bom;
  }
  const fs::path input = toPath(input_text);
  std::vector<fs::path> excluded;
  if (!OutputDirectoryNameEdit->text().isEmpty()) {
    // The search is told to leave out the output folder, which may lie below the input and hold
    // the results of an earlier run.
    excluded.push_back(toPath(OutputDirectoryNameEdit->text()));
  }

  std::array<std::int64_t, kPlanCount> counts{};
  std::int64_t other_characters = 0;  // letters only
  std::int64_t mixed = 0;             // read in two charsets
  std::int64_t files = 0;
  // Each extension item searches the folders again, so a folder that cannot be read would come up
  // once per item; the set lets only its first error through.
  std::set<fs::path> unsearchable;
  const auto items = varnok::split_extension_list(FileExtensionsEdit->text().toStdString());
  for (const std::string& item : items) {
    if (stop_conversion) {
      break;
    }
    const varnok::FileList found = varnok::find_all_files(
        input, varnok::extension_mask(item), IncludeSubdirectoriesCheckBox->isChecked(), excluded);
    for (const varnok::SearchError& e : found.errors) {
      if (unsearchable.insert(e.path).second) {
        OutputMemo->appendPlainText(
            tr("Unable to search %1: %2")
                .arg(displayName(e.path), QString::fromLocal8Bit(e.error.message())));
      }
    }
    // By name, as a run's results list them; the file system's order is
    // none a reader can follow.
    std::vector<const varnok::FoundFile*> sorted;
    // The pointers refer into found.files, which stays unchanged until this item is done.
    for (const varnok::FoundFile& file : found.files) {
      sorted.push_back(&file);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->relative < b->relative; });
    for (const varnok::FoundFile* found_file : sorted) {
      const varnok::FoundFile& file = *found_file;
      // This break leaves only the current item's files; the test at the top of the outer loop
      // then ends the whole check.
      if (stop_conversion) {
        break;
      }
      const QString name = displayName(file.relative);
      QString line;
      if (whole_text) {
        PreviewRequest request;
        request.input = file.path;
        request.from = from;
        request.to = to;
        const ExactCharsets exact = chooseExactCharsets(request);
        const varnok::FileConversion r =
            varnok::plan_file_whole_text(file.path, exact.from, exact.to, strict);
        const QString charset =
            r.detected ? detectionText(r.text_detection) : encodingName(r.input_encoding);
        // A confidence is shown only for a charset that was detected and can be converted; a
        // charset the user chose has none to report.
        line =
            r.detected && r.text_detection.convertible()
                ? tr("%1: %2, %3; %4")
                      .arg(name, charset, confidenceText(r.text_detection.confidence), planText(r))
                : tr("%1: %2; %3").arg(name, charset, planText(r));
        // Mixed files are counted on top of their outcome, so this number overlaps the others and
        // does not add to the total.
        if (r.detected && r.text_detection.mixed()) {
          ++mixed;
          line += QStringLiteral("\n%1: %2").arg(name, mixtureLine(r.text_detection.mixture));
        }
        ++counts[static_cast<std::size_t>(planOf(r))];
      } else {
        const varnok::FileConversion r = planLetters(file.path, from, to);
        // The letters plan knows just three outcomes, and any error counts as failing, so planOf
        // is not used for the counts here.
        const Plan plan = r.error != FileError::None ? Plan::Fail
                          : r.copied                 ? Plan::Copy
                                                     : Plan::Convert;
        // Being binary changes only the charset text shown; the file still counts under the plan
        // chosen above, since the letter rules take any bytes.
        const bool binary = r.text_detection.binary && !r.text_detection.utf32;
        line = tr("%1: %2; %3")
                   .arg(name,
                        binary ? detectionText(r.text_detection)
                               : fromUtf8(varnok::charset_name(r.input_charset)),
                        plan == Plan::Fail   ? planText(r)
                        : plan == Plan::Copy ? TVarnokForm::tr("copy unchanged")
                        : r.other_characters > 0
                            ? tr("convert, other characters changed or dropped: %1")
                                  .arg(r.other_characters)
                            : TVarnokForm::tr("convert"));
        ++counts[static_cast<std::size_t>(plan)];
        // A file copied unchanged or failing loses nothing, so only converted files add to the
        // total.
        if (plan == Plan::Convert) {
          other_characters += r.other_characters;
        }
      }
      ++files;
      OutputMemo->appendPlainText(line);
      // Shows the new line and lets a click on Stop or a request to close come in. This happens
      // between files only, so a long file holds up the window until its plan is ready.
      QCoreApplication::processEvents();
    }
  }

  ResultsMemo->appendPlainText(
      tr("Check completed: nothing was written.\nNumber of files: %1").arg(files));
  // The lines appear in the order of the Plan values, and outcomes without a file are left out.
  for (std::size_t p = 0; p < kPlanCount; ++p) {
    if (counts[p] > 0) {
      ResultsMemo->appendPlainText(countLine(static_cast<Plan>(p), counts[p]));
    }
  }
  if (mixed > 0) {
    ResultsMemo->appendPlainText(tr("To read in two charsets: %1").arg(mixed));
  }
  if (const QString line = otherCharactersLine(other_characters); !line.isEmpty()) {
    ResultsMemo->appendPlainText(line);
  }
  // Appending leaves the view at the end, so both memos go back to their first line.
  ResultsMemo->moveCursor(QTextCursor::Start);
  OutputMemo->moveCursor(QTextCursor::Start);

  unsetCursor();
  CheckBatchButton->setEnabled(true);
  StopBatchConversionButton->setEnabled(false);
  StartBatchConversionButton->setEnabled(true);
  batch_running_ = false;
  // A close asked for during the check goes ahead now that batch_running_ is false. The exchange
  // also resets the request, so that it is acted on once.
  if (std::exchange(close_after_batch_, false)) {
    close();
  }
}
