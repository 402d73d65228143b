// The "Single file" page through the real window: choosing files, converting
// with one click, what the memos and messages then say, and file drops.
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <chrono>
#include <csignal>
#include <filesystem>

#include "app/file_names.h"
#include "app/stop_signals.h"
#include "window_fixture.h"

namespace {

using varnok::CharsetIndex;
using varnok::FileError;

constexpr int kLetters = 10;

// The first ten Lithuanian letters in `charset`, UTF-8 taking both of its rows.
QByteArray tenLetters(CharsetIndex charset) {
  QByteArray bytes;
  for (int column = 0; column < kLetters; ++column) {
    if (varnok::is_utf8(charset)) {
      bytes += char(varnok::table_entry(varnok::kUtf8LeadRow, column));
      bytes += char(varnok::table_entry(varnok::kUtf8TrailRow, column));
    } else {
      bytes += char(varnok::table_entry(varnok::to_int(charset), column));
    }
  }
  return bytes;
}

const QByteArray kBom("\xEF\xBB\xBF");

// Two lines with Windows line breaks around the letters, in `charset`.
QByteArray letterText(CharsetIndex charset) {
  const QByteArray bom = charset == CharsetIndex::Utf8Bom ? kBom : QByteArray();
  return bom + "Raides: " + tenLetters(charset) + "\r\nantra eilute\r\n";
}

class SinglePageTest : public WindowTest {
 protected:
  [[nodiscard]] QString path(const QString& name) const { return temp_.path() + "/" + name; }

  [[nodiscard]] QStringList temporaryFilesLeft() const {
    return QDir(temp_.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden);
  }

  // Sets the page and the lists as the user would, then clicks Convert.
  void convert(const QString& input, const QString& output, CharsetIndex from, CharsetIndex to) {
    auto& w = *window_;
    w.InputFileNameEdit->setText(input);
    w.OutputFileNameEdit->setText(output);
    pick(w.InputFileFormatComboBox, varnok::to_int(from) + 1);
    pick(w.OutputFileFormatComboBox, varnok::to_int(to));
    w.ConvertSingleFileButton->click();
  }

  // The page is idle again: the three buttons usable, the default cursor.
  void expectIdle() const {
    const auto& w = *window_;
    EXPECT_TRUE(w.ConvertSingleFileButton->isEnabled());
    EXPECT_TRUE(w.OpenInputFileButton->isEnabled());
    EXPECT_TRUE(w.OpenOutputFileButton->isEnabled());
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
  }

  static void dropOnto(QWidget* target, const QList<QUrl>& urls, bool expectAccepted) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_EQ(enter.isAccepted(), expectAccepted);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_EQ(drop.isAccepted(), expectAccepted);
  }
};

TEST_F(SinglePageTest, ConversionShowsTheLettersAPersonCounts) {
  const QString win1257Label = "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13";
  struct Case {
    const char* name;
    CharsetIndex inputFile;  // the charset the input is written in
    CharsetIndex from;       // the input list
    CharsetIndex to;
    std::int64_t counter;
    QString results;
  };
  const QString completed10 = "Conversion completed.\nNumber of replaced letters: 10";
  const Case cases[] = {
      {"Win1257 to Utf8", CharsetIndex::Win1257, CharsetIndex::Win1257, CharsetIndex::Utf8, 10,
       completed10},
      // This route counts each letter twice; a person sees ten.
      {"Dos775 to Utf8Bom", CharsetIndex::Dos775, CharsetIndex::Dos775, CharsetIndex::Utf8Bom, 20,
       completed10},
      {"Utf8 to Win1257", CharsetIndex::Utf8, CharsetIndex::Utf8, CharsetIndex::Win1257, 10,
       completed10},
      {"detected Win1257 to Utf8", CharsetIndex::Win1257, CharsetIndex::Autodetect,
       CharsetIndex::Utf8, 10, "Autodetected charset: " + win1257Label + "\n" + completed10},
      // The two UTF-8 forms count no letters, so there is no completion line.
      {"Utf8Bom to Utf8", CharsetIndex::Utf8Bom, CharsetIndex::Utf8Bom, CharsetIndex::Utf8, 0, ""},
      // Equal charsets chosen in the lists still rewrite the file.
      {"Win1257 to Win1257", CharsetIndex::Win1257, CharsetIndex::Win1257, CharsetIndex::Win1257,
       10, "Input and output charsets are the same. Conversion skipped."},
  };
  auto& w = start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString input = path("in.txt");
    const QString output = path("out.txt");
    writeFile(input, letterText(c.inputFile));
    QFile::remove(output);

    convert(input, output, c.from, c.to);

    EXPECT_EQ(readFile(output), letterText(c.to));
    EXPECT_EQ(w.number_of_replaced_letters, c.counter);
    // The line breaks are the memo's own: no carriage return stays as a glyph.
    EXPECT_EQ(w.ResultsMemo->toPlainText(), c.results);
    EXPECT_EQ(w.ResultsMemo->blockCount(), c.results.count('\n') + 1);
    EXPECT_EQ(w.OutputMemo->toPlainText(),
              "Raides: " + QString::fromUtf8(tenLetters(CharsetIndex::Utf8)) + "\nantra eilute\n")
        << "what was written, in any output charset";
    EXPECT_EQ(w.ResultsMemo->textCursor().position(), 0);
    EXPECT_EQ(w.focusWidget(), w.ConvertSingleFileButton) << "where the user was";
    EXPECT_TRUE(dialogs_.messages.isEmpty());
    expectIdle();
  }
}

TEST_F(SinglePageTest, OutputNamedLikeTheInputReplacesIt) {
  auto& w = start();
  const QString file = path("letter.txt");
  writeFile(file, letterText(CharsetIndex::Dos775));
  convert(file, file, CharsetIndex::Dos775, CharsetIndex::Win1257);
  EXPECT_EQ(readFile(file), letterText(CharsetIndex::Win1257));
  EXPECT_EQ(w.ResultsMemo->toPlainText(), "Conversion completed.\nNumber of replaced letters: 10");
}

// Written over its own input, a conversion leaves no original: the window asks
// first, with what would be lost, unless nothing would be; the name may be
// spelt another way. Refusing leaves the file as it was.
TEST_F(SinglePageTest, WritingOverTheInputAsksUnlessNothingIsLost) {
  // Letters and the low quotes in Windows-1257.
  const QByteArray cp1257 = "Raides: " + tenLetters(CharsetIndex::Win1257) + " \x84x\x93\r\n";
  struct Case {
    const char* name;
    bool whole_text;
    CharsetIndex from;
    CharsetIndex to;
    QString asked;  // the question's middle line, or empty when not asked
  };
  const QString letters_only =
      "Only the Lithuanian letters are converted: 2 other characters would be changed or dropped.";
  const Case cases[] = {
      {"letters only", false, CharsetIndex::Win1257, CharsetIndex::Utf8, letters_only},
      {"letters only, detected", false, CharsetIndex::Autodetect, CharsetIndex::Dos775,
       letters_only},
      {"letters only, a copy", false, CharsetIndex::Autodetect, CharsetIndex::Win1257, {}},
      {"whole text, lossless", true, CharsetIndex::Win1257, CharsetIndex::Utf8, {}},
      {"whole text, lossy", true, CharsetIndex::Win1257, CharsetIndex::Ascii,
       "Characters the conversion would lose: 2"},
  };
  auto& w = start();
  const QString file = path("letter.txt");
  QDir().mkpath(path("sub"));
  const QString other_spelling = path("sub/../letter.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.ConvertAllCharactersCheckBox->setChecked(c.whole_text);
    for (const bool yes : {false, true}) {
      writeFile(file, cp1257);
      dialogs_.messages.clear();
      dialogs_.questions.clear();
      if (!c.asked.isEmpty()) {
        dialogs_.setNextAnswer(yes);
      }
      convert(file, other_spelling, c.from, c.to);
      if (c.asked.isEmpty()) {
        EXPECT_TRUE(dialogs_.questions.isEmpty()) << dialogs_.questions.join("|").toStdString();
        EXPECT_NE(readFile(file) == cp1257, c.to != CharsetIndex::Win1257);
        break;
      }
      ASSERT_EQ(dialogs_.questions.size(), 1);
      EXPECT_EQ(dialogs_.questions[0], "The output file is the input file itself:\r\n" +
                                           QDir::toNativeSeparators(other_spelling) + "\r\n" +
                                           c.asked +
                                           "\r\nThe original text will be gone. Convert anyway?");
      EXPECT_EQ(readFile(file) == cp1257, !yes) << "converted only when the user says so";
    }
    EXPECT_TRUE(temporaryFilesLeft().isEmpty());
    expectIdle();
  }
}

// Letters only says what it changed or dropped besides the letters, and that
// whole text keeps it.
TEST_F(SinglePageTest, LettersOnlySaysWhatElseItDropped) {
  auto& w = start();
  const QString input = path("quotes.txt");
  writeFile(input, "Raides: " + tenLetters(CharsetIndex::Win1257) + " \x84x\x93\r\n");
  convert(input, path("out.txt"), CharsetIndex::Win1257, CharsetIndex::Utf8);
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Conversion completed.\nNumber of replaced letters: 10\n"
            "Other characters changed or dropped: 2 (\"Convert all characters\" keeps them)");
  // Nothing else in the text: no line.
  writeFile(input, letterText(CharsetIndex::Win1257));
  convert(input, path("out.txt"), CharsetIndex::Win1257, CharsetIndex::Utf8);
  EXPECT_EQ(w.ResultsMemo->toPlainText(), "Conversion completed.\nNumber of replaced letters: 10");
}

TEST_F(SinglePageTest, DetectedOutputCharsetCopiesTheFileAndOpensNothing) {
  auto& w = start();
  const QString input = path("in.txt");
  const QString output = path("new/folder/out.txt");
  writeFile(input, letterText(CharsetIndex::Utf8));
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::filesystem::last_write_time(toPath(input), old);
  // As the file system stored it: Windows' C library keeps whole seconds.
  const auto stored = std::filesystem::last_write_time(toPath(input));
  w.ResultsMemo->setPlainText("earlier");
  w.OpenOutputFileCheckBox->setChecked(true);

  convert(input, output, CharsetIndex::Autodetect, CharsetIndex::Utf8);

  EXPECT_EQ(readFile(output), letterText(CharsetIndex::Utf8));
  EXPECT_EQ(std::filesystem::last_write_time(toPath(output)), stored);
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Input and output charsets are the same. Conversion skipped.");
  EXPECT_EQ(w.OutputMemo->toPlainText(),
            QString::fromUtf8(letterText(CharsetIndex::Utf8)).replace("\r\n", "\n"))
      << "the copy is shown as any output is";
  EXPECT_EQ(w.number_of_replaced_letters, 0);
  EXPECT_TRUE(dialogs_.openedDocuments.isEmpty());
  expectIdle();
}

TEST_F(SinglePageTest, InputChecksStopBeforeAnythingChanges) {
  const QString notExist = "Input file does not exist.\r\nPlease select another input file.";
  struct Case {
    QString input;
    QString message;
  };
  ASSERT_TRUE(QDir().mkpath(path("folder.txt")));
  const Case cases[] = {
      {"", "Please select input file."},
      {"   ", notExist},
      {path("missing.txt"), notExist},
      {path("folder.txt"), notExist},
  };
  auto& w = start();
  w.OpenOutputFileCheckBox->setChecked(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.toStdString());
    dialogs_.messages.clear();
    w.ResultsMemo->setPlainText("results before");
    w.OutputMemo->setPlainText("output before");

    convert(c.input, path("out.txt"), CharsetIndex::Win1257, CharsetIndex::Utf8);

    EXPECT_EQ(dialogs_.messages, QStringList{c.message});
    EXPECT_EQ(w.ResultsMemo->toPlainText(), "results before");
    EXPECT_EQ(w.OutputMemo->toPlainText(), "output before");
    EXPECT_FALSE(QFile::exists(path("out.txt")));
    EXPECT_TRUE(dialogs_.openedDocuments.isEmpty());
    expectIdle();
  }
}

// The input disappears or cannot be read after the page's own check; the
// conversion reports it and gives the buttons back, whichever page is shown.
TEST_F(SinglePageTest, InputFailuresInsideTheConversionBringTheButtonsBack) {
  ASSERT_TRUE(QDir().mkpath(path("folder.txt")));
  struct Case {
    QString input;
    FileError error;
    bool singlePage;
  };
  const Case cases[] = {
      {path("gone.txt"), FileError::InputMissing, true},
      {path("gone.txt"), FileError::InputMissing, false},
      {path("folder.txt"), FileError::InputUnreadable, true},
  };
  auto& w = start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.toStdString() + (c.singlePage ? " single" : " batch"));
    dialogs_.messages.clear();
    w.LithuanianCharsetPageControl->setCurrentWidget(c.singlePage ? w.TabSheetSingle
                                                                  : w.TabSheetBatchConvert);
    w.input_charset_select = CharsetIndex::Dos770;
    w.output_charset_select = CharsetIndex::Latin4;
    w.number_of_replaced_letters = 5;
    w.ConvertSingleFileButton->setEnabled(false);
    w.OpenInputFileButton->setEnabled(false);
    w.OpenOutputFileButton->setEnabled(false);
    w.setCursor(Qt::WaitCursor);

    EXPECT_EQ(w.ConvertLithuanianFile(c.input, path("out.txt")), c.error);

    ASSERT_EQ(dialogs_.messages.size(), 1);
    const QStringList lines = dialogs_.messages[0].split("\r\n");
    EXPECT_EQ(lines.value(0), "Error: Unable to open input file:");
    EXPECT_EQ(lines.value(1), QDir::toNativeSeparators(c.input));
    // A file that is there but unreadable also gets the system's reason.
    EXPECT_EQ(lines.size(), c.error == FileError::InputUnreadable ? 3 : 2);
    EXPECT_EQ(w.number_of_replaced_letters, 0);
    EXPECT_EQ(w.input_charset_select, CharsetIndex::Dos770);
    EXPECT_EQ(w.output_charset_select, CharsetIndex::Latin4);
    EXPECT_FALSE(QFile::exists(path("out.txt")));
    expectIdle();
  }
}

#ifdef __linux__
// A file that exists and fails on reading, for any user, root included: the
// page reports it once and neither counts, compares old charsets nor opens.
TEST_F(SinglePageTest, UnreadableInputThroughTheButtonReportsOnlyTheFailure) {
  auto& w = start();
  w.OpenOutputFileCheckBox->setChecked(true);
  // Left equal by an earlier run; they must not turn into "skipped".
  w.input_charset_select = CharsetIndex::Win1257;
  w.output_charset_select = CharsetIndex::Win1257;

  convert("/proc/self/mem", path("out.txt"), CharsetIndex::Win1257, CharsetIndex::Utf8);

  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_TRUE(
      dialogs_.messages[0].startsWith("Error: Unable to open input file:\r\n/proc/self/mem"
                                      "\r\n"));
  EXPECT_EQ(w.ResultsMemo->toPlainText(), "");
  EXPECT_TRUE(dialogs_.openedDocuments.isEmpty());
  EXPECT_FALSE(QFile::exists(path("out.txt")));
  EXPECT_TRUE(temporaryFilesLeft().isEmpty());
  expectIdle();
}
#endif

TEST_F(SinglePageTest, WriteFailureIsReportedAndTheOpenerStillRuns) {
  ASSERT_TRUE(QDir().mkpath(path("folder")));
  struct Case {
    QString output;
    QString shown;  // the message's second line
  };
  const Case cases[] = {
      {path("no/such/folder/out.txt"), path("no/such/folder/out.txt")},
      {"", "(no output file name)"},
      {path("folder"), path("folder")},
  };
  auto& w = start();
  const QString input = path("in.txt");
  writeFile(input, letterText(CharsetIndex::Win1257));
  w.OpenOutputFileCheckBox->setChecked(true);
  for (const auto& [output, shown] : cases) {
    SCOPED_TRACE(output.toStdString());
    dialogs_.messages.clear();
    dialogs_.openedDocuments.clear();
    bool busyWhileReporting = false;
    dialogs_.onMessage = [&](const QString&) {
      busyWhileReporting =
          !w.ConvertSingleFileButton->isEnabled() && !w.OpenInputFileButton->isEnabled() &&
          !w.OpenOutputFileButton->isEnabled() && w.cursor().shape() == Qt::WaitCursor;
    };

    convert(input, output, CharsetIndex::Win1257, CharsetIndex::Utf8);
    dialogs_.onMessage = nullptr;

    ASSERT_EQ(dialogs_.messages.size(), 1);
    const QStringList lines = dialogs_.messages[0].split("\r\n");
    EXPECT_EQ(lines.value(0), "Error: Unable to write output file.");
    EXPECT_EQ(lines.value(1), QDir::toNativeSeparators(shown));
    EXPECT_FALSE(lines.value(2).isEmpty()) << "the system's reason";
    EXPECT_TRUE(busyWhileReporting);
    // Nothing was written and nothing counted: no completion line, no output text.
    EXPECT_EQ(w.ResultsMemo->toPlainText(), "");
    EXPECT_EQ(w.OutputMemo->toPlainText(), "");
    EXPECT_EQ(dialogs_.openedDocuments, QStringList{QDir::toNativeSeparators(output)});
    EXPECT_EQ(readFile(input), letterText(CharsetIndex::Win1257));
    expectIdle();
  }
  EXPECT_TRUE(QDir(path("folder")).isEmpty());
  EXPECT_TRUE(temporaryFilesLeft().isEmpty());
}

TEST_F(SinglePageTest, OpenerFollowsTheCheckBox) {
  struct Case {
    bool ticked;
    QByteArray text;
    QStringList opened;
  };
  const QString output = path("out.txt");
  const Case cases[] = {
      {true, letterText(CharsetIndex::Win1257), {QDir::toNativeSeparators(output)}},
      // No letters, so no completion line, but the output is still opened.
      {true, "plain ascii\r\n", {QDir::toNativeSeparators(output)}},
      {false, letterText(CharsetIndex::Win1257), {}},
  };
  auto& w = start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    dialogs_.openedDocuments.clear();
    writeFile(path("in.txt"), c.text);
    w.OpenOutputFileCheckBox->setChecked(c.ticked);
    convert(path("in.txt"), output, CharsetIndex::Win1257, CharsetIndex::Dos775);
    EXPECT_EQ(dialogs_.openedDocuments, c.opened);
  }

  // A name typed without a folder is written to the current folder, and the
  // opener gets it whole: a relative file URL opens nothing.
  const QString oldCurrent = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(temp_.path()));
  dialogs_.openedDocuments.clear();
  w.OpenOutputFileCheckBox->setChecked(true);
  convert("in.txt", "letter_out.txt", CharsetIndex::Win1257, CharsetIndex::Dos775);
  QDir::setCurrent(oldCurrent);
  EXPECT_TRUE(QFile::exists(path("letter_out.txt")));
  EXPECT_EQ(dialogs_.openedDocuments,
            QStringList{QDir::toNativeSeparators(path("letter_out.txt"))});
}

TEST_F(SinglePageTest, BatchPageActiveLeavesTheMemosAloneButNotTheMessages) {
  auto& w = start();
  const QString input = path("in.txt");
  writeFile(input, letterText(CharsetIndex::Win1257));
  pick(w.InputFileFormatComboBox, 0);  // autodetect, which would add its line
  pick(w.OutputFileFormatComboBox, varnok::to_int(CharsetIndex::Utf8));
  w.ResultsMemo->setPlainText("results before");
  w.OutputMemo->setPlainText("output before");
  w.LithuanianCharsetPageControl->setCurrentWidget(w.TabSheetBatchConvert);

  EXPECT_EQ(w.ConvertLithuanianFile(input, path("out.txt")), FileError::None);
  EXPECT_EQ(readFile(path("out.txt")), letterText(CharsetIndex::Utf8));
  EXPECT_EQ(w.input_charset_select, CharsetIndex::Win1257);
  EXPECT_EQ(w.number_of_replaced_letters, 10);

  EXPECT_EQ(w.ConvertLithuanianFile(input, path("missing/out.txt")), FileError::OutputUnwritable);
  EXPECT_EQ(dialogs_.messages.size(), 1);

  EXPECT_EQ(w.ResultsMemo->toPlainText(), "results before");
  EXPECT_EQ(w.OutputMemo->toPlainText(), "output before");
}

// A huge output must not freeze the window: its beginning is shown, cut
// between two characters, and a last line tells how much is left out.
TEST_F(SinglePageTest, HugeOutputShowsItsBeginningAndWhatIsLeftOut) {
  auto& w = start();
  // Each line becomes 81 bytes of UTF-8, so the 1 MiB mark falls inside a
  // two-byte letter.
  const QByteArray line = QByteArray(40, char(varnok::table_entry(4, 9))) + "\n";
  QByteArray text;
  while (text.size() / line.size() * 81 < 3 * 1024 * 1024) {
    text += line;
  }
  writeFile(path("huge.txt"), text);

  convert(path("huge.txt"), path("huge_out.txt"), CharsetIndex::Win1257, CharsetIndex::Utf8);

  const QByteArray output = readFile(path("huge_out.txt"));
  ASSERT_GT(output.size(), 3 * 1024 * 1024);
  const QString memo = w.OutputMemo->toPlainText();
  const qsizetype lastBreak = memo.lastIndexOf('\n');
  const QString shown = memo.left(lastBreak);
  const qsizetype shownBytes = shown.toUtf8().size();
  EXPECT_LE(shownBytes, 1024 * 1024);
  EXPECT_GT(shownBytes, 1024 * 1024 - 4);
  EXPECT_TRUE(QString::fromUtf8(output).startsWith(shown)) << "a character was cut in half";
  EXPECT_EQ(
      memo.mid(lastBreak + 1),
      QString("[%1 more bytes not shown]").arg(QLocale().toString(output.size() - shownBytes)));
}

TEST_F(SinglePageTest, ChoosersUseTheirFiltersAndFillTheEdits) {
  auto& w = start();
  // Cancelling changes nothing.
  w.OpenInputFileButton->click();
  w.OpenOutputFileButton->click();
  EXPECT_EQ(w.InputFileNameEdit->text(), "");
  EXPECT_EQ(w.OutputFileNameEdit->text(), "");

  dialogs_.setNextFileName("/texts/letter.xml");
  w.OpenInputFileButton->click();
  EXPECT_EQ(w.InputFileNameEdit->text(), "/texts/letter.xml");
  EXPECT_EQ(w.OutputFileNameEdit->text(), "/texts/letter_out.xml");

  dialogs_.setNextFileName("/elsewhere/chosen.txt");
  w.OpenOutputFileButton->click();
  EXPECT_EQ(w.OutputFileNameEdit->text(), "/elsewhere/chosen.txt");
  EXPECT_EQ(w.OutputFileComboBox->currentIndex(), 0) << "the naming entry stays";

  // A new input file is named by the rule again.
  dialogs_.setNextFileName("/texts/README");
  w.OpenInputFileButton->click();
  EXPECT_EQ(w.OutputFileNameEdit->text(), "/texts/README_out");

  ASSERT_EQ(dialogs_.requests.size(), 5);
  const QString inputFilter =
      "All files (*.*)|*.*|Text files (*.txt)|*.txt|XML files (*.xml)|*.xml";
  const QString outputFilter = "Text files (*.txt)|*.txt";
  const QString kinds[] = {"open", "save", "open", "save", "open"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(dialogs_.requests[i].kind, kinds[i]) << i;
    EXPECT_EQ(dialogs_.requests[i].filterOrTitle, kinds[i] == "open" ? inputFilter : outputFilter)
        << i;
  }
}

// A typed input name gets its output name by the rule, as Open gives one,
// until the user types or chooses the output name; Open starts over.
TEST_F(SinglePageTest, TypedInputNamesTheOutputUntilTheOutputIsEdited) {
  auto& w = start();
  dialogs_.setNextFileName("/texts/a.txt");
  w.OpenInputFileButton->click();
  type(w.InputFileNameEdit, "/texts/b.txt");
  EXPECT_EQ(w.OutputFileNameEdit->text(), "/texts/b_out.txt");
  type(w.InputFileNameEdit, "");
  EXPECT_EQ(w.OutputFileNameEdit->text(), "");

  type(w.InputFileNameEdit, "/texts/c.xml");
  type(w.OutputFileNameEdit, "/mine.txt");
  type(w.InputFileNameEdit, "/texts/d.xml");
  EXPECT_EQ(w.OutputFileNameEdit->text(), "/mine.txt") << "typed by the user";

  dialogs_.setNextFileName("/texts/e.txt");
  w.OpenInputFileButton->click();
  type(w.InputFileNameEdit, "/texts/f.txt");
  EXPECT_EQ(w.OutputFileNameEdit->text(), "/texts/f_out.txt") << "Open names it again";

  dialogs_.setNextFileName("/chosen.txt");
  w.OpenOutputFileButton->click();
  type(w.InputFileNameEdit, "/texts/g.txt");
  EXPECT_EQ(w.OutputFileNameEdit->text(), "/chosen.txt") << "chosen by the user";
}

TEST_F(SinglePageTest, EformFillerModeOffersFfdataFirstInTheSaveDialog) {
  writeFile(userIni(), "[Varnok]\neFormFiller=1\n");
  auto& w = start();
  w.OpenOutputFileButton->click();
  ASSERT_EQ(dialogs_.requests.size(), 1);
  EXPECT_EQ(dialogs_.requests[0].filterOrTitle,
            "ffdata files (*.ffdata)|*.ffdata|XML files (*.xml)|*.xml|Text files (*.txt)|*.txt");
}

TEST_F(SinglePageTest, DroppedFileBecomesTheInputLikeAChosenOne) {
  const QString file = path("dropped.txt");
  writeFile(file, "text");
  ASSERT_TRUE(QDir().mkpath(path("folder")));
  auto& w = start();
  const QUrl fileUrl = QUrl::fromLocalFile(file);
  const QUrl folderUrl = QUrl::fromLocalFile(path("folder"));
  struct Case {
    QWidget* target;
    QList<QUrl> urls;
    bool accepted;
    bool takenAsInput;
  };
  const Case cases[] = {
      {w.TabSheetSingle, {fileUrl}, true, true},
      // The edits would paste the address as text; the window takes it instead.
      {w.InputFileNameEdit, {fileUrl}, true, true},
      {w.OutputFileNameEdit, {folderUrl, fileUrl}, true, true},
      {w.ResultsMemo, {fileUrl}, true, true},
      {w.InputDirectoryNameEdit, {fileUrl}, true, true},
      // A folder goes to the batch page; a file elsewhere on the network nowhere.
      {w.TabSheetSingle, {folderUrl}, true, false},
      {w.TabSheetSingle, {QUrl("https://example.org/a.txt")}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target->objectName().toStdString() + " " + c.urls[0].toString().toStdString());
    w.InputFileNameEdit->setText("before.txt");
    w.OutputFileNameEdit->setText("kept");
    dropOnto(c.target, c.urls, c.accepted);
    const QString expected = c.takenAsInput ? QDir::toNativeSeparators(file) : "before.txt";
    EXPECT_EQ(w.InputFileNameEdit->text(), expected);
    EXPECT_EQ(w.OutputFileNameEdit->text(),
              c.takenAsInput ? QDir::toNativeSeparators(path("dropped_out.txt")) : "kept");
  }
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

#ifndef Q_OS_WIN
// Ended by the system (SIGTERM): the conversion under way gives up with its
// output left as it was and no temporary file, then the window closes as the
// user would close it.
// In either mode.
TEST_F(SinglePageTest, ASignalRollsTheConversionBackAndClosesTheWindow) {
  for (const bool whole_text : {false, true}) {
    SCOPED_TRACE(whole_text ? "whole text" : "letters only");
    auto& w = start();
    bool closed = false;
    const StopSignals stop_signals([&closed] { closed = true; });
    w.conversion_stop = &StopSignals::flag();
    w.ConvertAllCharactersCheckBox->setChecked(whole_text);
    const QString input = path("in.txt");
    const QString output = path("out.txt");
    writeFile(input, letterText(CharsetIndex::Win1257));
    writeFile(output, "old");

    ASSERT_EQ(std::raise(SIGTERM), 0);
    convert(input, output, CharsetIndex::Win1257, CharsetIndex::Utf8);
    EXPECT_EQ(readFile(output), "old");
    EXPECT_TRUE(temporaryFilesLeft().isEmpty());
    EXPECT_FALSE(w.ResultsMemo->toPlainText().contains("Conversion completed"));
    for (int i = 0; i < 100 && !closed; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(closed);
    w.conversion_stop = nullptr;
  }
}
#endif

}  // namespace
