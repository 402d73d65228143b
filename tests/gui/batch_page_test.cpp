// The "Batch convert" page driven through the real window: the directory
// choosers, the run's checks and messages, progress, Stop, closing during a
// run and where the outputs go.
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <algorithm>
#include <filesystem>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/file_names.h"
#include "tests/unprivileged.h"
#include "window_fixture.h"

namespace {

// "Labas \u0105\u010D\u0161 \u017Eod\u017Eiai" in Windows-1257 and in UTF-8.
const QByteArray kCp1257("Labas \xE0\xE8\xF0 \xFEod\xFEiai\n");
const QByteArray kUtf8("Labas \xC4\x85\xC4\x8D\xC5\xA1 \xC5\xBEod\xC5\xBEiai\n");

const QString kSummary0 = "Conversion completed.\nNumber of converted files: 0";

QString summary(int count) {
  return "Conversion completed.\nNumber of converted files: " + QString::number(count);
}

// A stop says so, not "completed", in either mode.
const QString kStopped1Of3 =
    "Conversion stopped after 1 of 3 \"*.txt\" files.\nNumber of converted files: 1";

// The files of the item under way are named by their mask.
QString progressText(int percent, const QString& item) {
  return "Conversion progress: " + QString::number(percent) + " % of \"*." + item + "\" files";
}

class BatchPageTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    base_ = temp_.path() + "/tree";
    ASSERT_TRUE(QDir().mkpath(at("out")));
  }

  [[nodiscard]] QString at(const QString& relative) const { return base_ + "/" + relative; }
  void put(const QString& relative, const QByteArray& bytes = kCp1257) {
    writeFile(at(relative), bytes);
  }

  // The window on the batch page, converting Windows-1257 to UTF-8.
  TVarnokForm& open() {
    auto& w = start();
    w.show();
    w.LithuanianCharsetPageControl->setCurrentWidget(w.TabSheetBatchConvert);
    pick(w.InputFileFormatComboBox, 5);
    pick(w.OutputFileFormatComboBox, 7);
    w.FileExtensionsEdit->setText("txt");
    return w;
  }

  static void run(TVarnokForm& w, const QString& input, const QString& output) {
    w.InputDirectoryNameEdit->setText(input);
    w.OutputDirectoryNameEdit->setText(output);
    w.StartBatchConversionButton->click();
  }

  // Files below dir, as sorted relative paths.
  static QStringList filesBelow(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      files << QDir(dir).relativeFilePath(it.next());
    }
    files.sort();
    return files;
  }

  // What every run leaves behind, refused, stopped or finished.
  static void expectIdle(const TVarnokForm& w) {
    EXPECT_TRUE(w.StartBatchConversionButton->isEnabled());
    EXPECT_FALSE(w.StopBatchConversionButton->isEnabled());
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor) << "the pointer is back";
  }

  QString base_;
};

TEST_F(BatchPageTest, OpensIdleWithOnlyStartEnabled) {
  auto& w = open();
  EXPECT_EQ(w.ConvertProgressLabel->text(), "0 %");
  EXPECT_EQ(w.ConvertProgressBar->value(), 0);
  EXPECT_TRUE(w.StartBatchConversionButton->isEnabled());
  EXPECT_FALSE(w.StopBatchConversionButton->isEnabled()) << "nothing to stop yet";
  EXPECT_EQ(w.InputDirectoryNameEdit->text(), "");
  EXPECT_EQ(w.OutputDirectoryNameEdit->text(), "");

  // A stop left over from an earlier run is cleared by the next Start.
  w.stop_conversion = true;
  expectIdle(w);
  put("in/a.txt");
  run(w, at("in"), at("out"));
  EXPECT_EQ(w.ResultsMemo->toPlainText(), summary(1));
}

TEST_F(BatchPageTest, DirectoryChoosersFillTheFieldsAndStartWhereTheyLeftOff) {
  auto& w = start();
  const QChar sep = QDir::separator();
  auto& requests = dialogs_.requests;

  // Cancelling changes neither field nor start folder.
  w.InputDirectoryNameEdit->setText("typed in");
  w.OutputDirectoryNameEdit->setText("typed out");
  w.OpenInputDirectoryButton->click();
  w.OpenOutputDirectoryButton->click();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].kind, "directory");
  EXPECT_EQ(requests[0].filterOrTitle, "Select input directory");
  EXPECT_EQ(requests[0].startDir, "") << "the platform chooses before the first use";
  EXPECT_EQ(requests[1].filterOrTitle, "Select output directory");
  EXPECT_EQ(requests[1].startDir, "");
  EXPECT_EQ(w.InputDirectoryNameEdit->text(), "typed in");
  EXPECT_EQ(w.OutputDirectoryNameEdit->text(), "typed out");

  // An input gives its sibling with "_out" as the output, both with a delimiter.
  dialogs_.setNextDirectory("/data/Texts");
  w.OpenInputDirectoryButton->click();
  EXPECT_EQ(w.InputDirectoryNameEdit->text(), QString("/data/Texts") + sep);
  EXPECT_EQ(w.OutputDirectoryNameEdit->text(), QString("/data/Texts_out") + sep);

  // The output chooser starts at that sibling and adds no delimiter.
  dialogs_.setNextDirectory("/elsewhere/o");
  w.OpenOutputDirectoryButton->click();
  EXPECT_EQ(requests.last().startDir, QString("/data/Texts_out") + sep);
  EXPECT_EQ(w.OutputDirectoryNameEdit->text(), "/elsewhere/o");
  w.OpenOutputDirectoryButton->click();  // cancelled
  EXPECT_EQ(requests.last().startDir, "/elsewhere/o");

  // A new input replaces the chosen output.
  dialogs_.setNextDirectory("/data/Other");
  w.OpenInputDirectoryButton->click();
  EXPECT_EQ(requests.last().startDir, QString("/data/Texts") + sep);
  EXPECT_EQ(w.OutputDirectoryNameEdit->text(), QString("/data/Other_out") + sep);

  // A root keeps its own delimiter, and its "_out" lies inside it.
  dialogs_.setNextDirectory("/");
  w.OpenInputDirectoryButton->click();
  EXPECT_EQ(w.InputDirectoryNameEdit->text(), "/");
  EXPECT_EQ(w.OutputDirectoryNameEdit->text(), QString("/_out") + sep);
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

TEST_F(BatchPageTest, ChecksComeInOrderWithTheirMessages) {
  put("in/a.txt");
  put("blocker.txt");
  struct Case {
    const char* what;
    QString input;
    QString output;
    QStringList messages;
    QString results;
  };
  const QString missing = at("no such dir");
  const QString blocked = at("blocker.txt/out") + QDir::separator();
  const QString fresh = at("new/deeper") + QDir::separator();
  const Case cases[] = {
      {"no input", "", "", {"Please select input directory."}, ""},
      {"no input, output given", "", at("out"), {"Please select input directory."}, ""},
      {"missing input, no output",
       missing,
       "",
       {"Error: input directory\r\n" + missing + "\r\ndoes not exist"},
       kSummary0},
      {"no output", at("in"), "", {"Please select output directory."}, ""},
      {"output cannot be created",
       at("in"),
       at("blocker.txt/out"),
       {"Output directory\r\n" + blocked + "\r\ndoes not exist.\r\nThe directory will be created.",
        "Error: failed to create\r\n" + blocked + "\r\ndirectory."},
       ""},
      {"missing output, not created after all",
       at("in/"),
       at("new/deeper"),
       {"Output directory\r\n" + fresh + "\r\ndoes not exist.\r\nThe directory will be created."},
       ""},
      {"missing output is created",
       at("in/"),
       at("new/deeper"),
       {"Output directory\r\n" + fresh + "\r\ndoes not exist.\r\nThe directory will be created."},
       summary(1)},
  };
  auto& w = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_.messages.clear();
    if (QString(c.what).endsWith("after all")) {
      dialogs_.setNextAnswer(false);  // Cancel
    }
    w.ResultsMemo->setPlainText("earlier results");
    w.OutputMemo->setPlainText("earlier output");
    run(w, c.input, c.output);
    EXPECT_EQ(dialogs_.messages, c.messages);
    EXPECT_EQ(w.ResultsMemo->toPlainText(), c.results);
    EXPECT_EQ(w.OutputMemo->toPlainText(), "") << "emptied before the checks";
    expectIdle(w);
  }
  EXPECT_EQ(readFile(at("new/deeper/a.txt")), kUtf8);
  EXPECT_TRUE(QFileInfo(at("blocker.txt")).isFile());
  EXPECT_EQ(dialogs_.questions.size(), 3) << "the creation is asked, with Cancel";
}

TEST_F(BatchPageTest, ProgressAfterEachFileThenTheSummary) {
  for (const char* name : {"in/a.txt", "in/b.TXT", "in/c.txt", "in/sub/d.txt", "in/e.xml"}) {
    put(name);
  }
  struct Case {
    const char* extensions;
    bool subdirectories;
    std::vector<int> bar;
    QStringList labels;  // the text after the last file of each item
    int count;
  };
  const Case cases[] = {
      {"txt", false, {33, 66, 100}, {progressText(100, "txt")}, 3},
      {"txt", true, {25, 50, 75, 100}, {progressText(100, "txt")}, 4},
      // Both spellings select every .txt name, so each file goes twice.
      {"txt;TXT",
       false,
       {33, 66, 100, 33, 66, 100},
       {progressText(100, "txt"), progressText(100, "TXT")},
       6},
      // An item finding nothing leaves the display as it was.
      {"txt;md", false, {33, 66, 100}, {progressText(100, "txt")}, 3},
      {"*", false, {25, 50, 75, 100}, {progressText(100, "*")}, 4},
      {"", false, {}, {}, 0},
      {"   ", true, {}, {}, 0},
  };

  auto& w = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extensions);
    w.FileExtensionsEdit->setText(c.extensions);
    w.IncludeSubdirectoriesCheckBox->setChecked(c.subdirectories);
    std::vector<int> bar;
    QStringList labels;
    w.after_batch_file = [&] {
      bar.push_back(w.ConvertProgressBar->value());
      if (w.ConvertProgressBar->value() == 100) {
        labels << w.ConvertProgressLabel->text();
      }
      // Running: busy pointer, Start off, every other control usable (but the
      // strict box and the exact code pages, which whole text alone enables).
      EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
      for (QWidget* area :
           {w.centralWidget(), w.TabSheetSingle, w.TabSheetBatchConvert, w.TabSheetAbout}) {
        for (const QWidget* control : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
          EXPECT_EQ(control->isEnabled(), control != w.StartBatchConversionButton &&
                                              control != w.RefuseLossyConversionsCheckBox &&
                                              control != w.InputCodePageComboBox &&
                                              control != w.OutputCodePageComboBox)
              << control->objectName().toStdString();
        }
      }
    };
    run(w, at("in"), at("out"));
    EXPECT_EQ(bar, c.bar);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(w.ConvertProgressLabel->text(), c.labels.isEmpty() ? "0 %" : c.labels.last());
    EXPECT_EQ(w.ResultsMemo->toPlainText(), summary(c.count));
    EXPECT_EQ(w.ResultsMemo->blockCount(), 2) << "one entry, shown as two lines";
    EXPECT_EQ(w.ResultsMemo->textCursor().position(), 0);
    EXPECT_EQ(w.focusWidget(), w.OpenInputDirectoryButton);
    EXPECT_EQ(w.number_of_converted_files, c.count);
    expectIdle(w);
    // Keep the focus away from the button for the next case.
    w.FileExtensionsEdit->setFocus();
  }
  EXPECT_TRUE(dialogs_.messages.isEmpty()) << dialogs_.messages.join(" | ").toStdString();
  EXPECT_EQ(readFile(at("out/a.txt")), kUtf8);
  EXPECT_EQ(readFile(at("out/sub/d.txt")), kUtf8);
}

TEST_F(BatchPageTest, StopFinishesTheFileInHandAndEndsWithTheSummary) {
  for (const char* name : {"in/a.txt", "in/b.txt", "in/c.txt"}) {
    put(name);
  }
  auto& w = open();
  w.FileExtensionsEdit->setText("txt;xml");
  int files = 0;
  w.after_batch_file = [&] {
    ++files;
    // A click waiting in the queue: the run must let it through itself.
    QMetaObject::invokeMethod(w.StopBatchConversionButton, "click", Qt::QueuedConnection);
  };
  run(w, at("in"), at("out"));
  EXPECT_EQ(files, 1);
  EXPECT_EQ(filesBelow(at("out")).size(), 1);
  EXPECT_EQ(w.ResultsMemo->toPlainText(), kStopped1Of3);
  EXPECT_EQ(w.ConvertProgressBar->value(), 33) << "the display keeps its last values";
  EXPECT_EQ(w.ConvertProgressLabel->text(), progressText(33, "txt"));
  EXPECT_TRUE(dialogs_.messages.isEmpty());
  expectIdle(w);

  // The next Start runs in full.
  w.after_batch_file = nullptr;
  run(w, at("in"), at("out"));
  EXPECT_EQ(w.ResultsMemo->toPlainText(), summary(3));
}

TEST_F(BatchPageTest, StartWhileAStoppedRunWindsDownDoesNothing) {
  for (const char* name : {"in/a.txt", "in/b.txt", "in/c.txt"}) {
    put(name);
  }
  auto& w = open();
  int files = 0;
  w.after_batch_file = [&] {
    if (++files > 1) {
      return;
    }
    w.StopBatchConversionButton->click();
    ASSERT_TRUE(w.StartBatchConversionButton->isEnabled()) << "Stop enables Start at once";
    EXPECT_FALSE(w.StopBatchConversionButton->isEnabled());
    w.StartBatchConversionButton->click();
    EXPECT_TRUE(w.stop_conversion) << "a second run would have cleared the flag";
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor) << "busy until the run meets the flag";
  };
  run(w, at("in"), at("out"));
  EXPECT_EQ(files, 1);
  EXPECT_EQ(w.ResultsMemo->toPlainText(), kStopped1Of3) << "one summary, of the one run";
  expectIdle(w);
}

TEST_F(BatchPageTest, ClosingDuringARunStopsItThenSavesAndCloses) {
  for (const char* name : {"in/a.txt", "in/b.txt", "in/c.txt"}) {
    put(name);
  }
  auto& w = open();
  w.FileExtensionsEdit->setText("txt;md");
  int files = 0;
  // Closing asks first: "Go on" keeps the run going, "Stop and close" ends it.
  dialogs_.setNextAnswer(false);
  dialogs_.setNextAnswer(true);
  w.after_batch_file = [&] {
    ++files;
    EXPECT_FALSE(w.close()) << "the run's handler is still on the stack";
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(QFile::exists(userIni())) << "saved only once the run is over";
  };
  run(w, at("in"), at("out"));
  EXPECT_EQ(files, 2);
  EXPECT_EQ(filesBelow(at("out")).size(), 2);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(readFile(userIni()).contains("=txt;md\n"));
  EXPECT_EQ(dialogs_.questions.size(), 2);
  EXPECT_EQ(dialogs_.messages, dialogs_.questions);
}

TEST_F(BatchPageTest, TypedDirectoriesInAnyFormMirrorTheSamePaths) {
  put("in/b.txt");
  put("in/sub/a.txt");
  ASSERT_TRUE(QDir().mkpath(at("x")));
  const QString oldCurrent = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(base_));

  struct Case {
    QString input;
    QString output;
  };
  const Case cases[] = {
      {at("in"), at("out")},
      {at("in/"), at("out")},
      {at("in"), at("out/")},
      {base_ + "//in//", base_ + "//out/./"},
      {at("./in/."), at("x/../out")},
      {at("x/../in/"), at("out//")},
      {"in", "out"},
      {"./in/", "x/../out/"},
  };
  auto& w = open();
  w.IncludeSubdirectoriesCheckBox->setChecked(true);
  for (const Case& c : cases) {
    SCOPED_TRACE((c.input + " -> " + c.output).toStdString());
    QDir(at("out")).removeRecursively();
    dialogs_.messages.clear();
    run(w, c.input, c.output);
    EXPECT_EQ(filesBelow(at("out")), (QStringList{"b.txt", "sub/a.txt"}));
    EXPECT_EQ(readFile(at("out/sub/a.txt")), kUtf8);
    EXPECT_EQ(dialogs_.messages.size(), 1) << "only that the output will be created";
    EXPECT_EQ(w.ResultsMemo->toPlainText(), summary(2));
  }
  EXPECT_EQ(filesBelow(at("x")), QStringList{});
  QDir::setCurrent(oldCurrent);
}

// An output folder that is the input folder, by any spelling, writes each file
// over itself: asked first, and nothing happens when the user says no.
// A typed input folder gets its output folder as the chooser gives one, until
// the user types or chooses the output folder.
TEST_F(BatchPageTest, TypedInputFolderNamesTheOutputUntilTheOutputIsEdited) {
  auto& w = open();
  const QString sep = QDir::separator();
  dialogs_.setNextDirectory(QDir::toNativeSeparators(at("a")));
  w.OpenInputDirectoryButton->click();
  type(w.InputDirectoryNameEdit, QDir::toNativeSeparators(at("b/")));
  EXPECT_EQ(w.OutputDirectoryNameEdit->text(), QDir::toNativeSeparators(at("b_out")) + sep);
  type(w.InputDirectoryNameEdit, "");
  EXPECT_EQ(w.OutputDirectoryNameEdit->text(), "");

  type(w.InputDirectoryNameEdit, QDir::toNativeSeparators(at("c")));
  type(w.OutputDirectoryNameEdit, "mine");
  type(w.InputDirectoryNameEdit, QDir::toNativeSeparators(at("d")));
  EXPECT_EQ(w.OutputDirectoryNameEdit->text(), "mine");

  dialogs_.setNextDirectory(QDir::toNativeSeparators(at("e")));
  w.OpenInputDirectoryButton->click();
  type(w.InputDirectoryNameEdit, QDir::toNativeSeparators(at("f")));
  EXPECT_EQ(w.OutputDirectoryNameEdit->text(), QDir::toNativeSeparators(at("f_out")) + sep);

  dialogs_.setNextDirectory(QDir::toNativeSeparators(at("chosen")));
  w.OpenOutputDirectoryButton->click();
  type(w.InputDirectoryNameEdit, QDir::toNativeSeparators(at("g")));
  EXPECT_EQ(w.OutputDirectoryNameEdit->text(), QDir::toNativeSeparators(at("chosen")));
}

// Whole text reads the extensions as the command line does and names typed
// ones that matched nothing; a run that wrote nothing leaves no folder it made.
TEST_F(BatchPageTest, ExtensionsAsTheCommandLineReadsThemAndNoEmptyFolderLeft) {
  put("in/a.txt");
  auto& w = open();
  w.ConvertAllCharactersCheckBox->setChecked(true);
  w.FileExtensionsEdit->setText("*.txt;.TXT;txt;text");
  run(w, at("in"), at("out"));
  EXPECT_EQ(w.ResultsMemo->toPlainText(), summary(1) + "\nNo file matched: *.text");
  EXPECT_EQ(readFile(at("out/a.txt")), kUtf8);

  struct Case {
    bool whole_text;
    QString shown;
  };
  const Case cases[] = {
      {true, summary(0) + "\nNo file matched: *.zzz, *.yyy"},
      {false, summary(0)},
  };
  for (const Case& c : cases) {
    w.ConvertAllCharactersCheckBox->setChecked(c.whole_text);
    w.FileExtensionsEdit->setText("zzz;yyy");
    run(w, at("in"), at("new"));
    EXPECT_EQ(w.ResultsMemo->toPlainText(), c.shown);
    EXPECT_FALSE(QFileInfo::exists(at("new"))) << "made for the run, and left empty";
  }
  // A folder that was there before stays, empty or not.
  run(w, at("in"), at("out"));
  EXPECT_TRUE(QFileInfo::exists(at("out/a.txt")));
}

// A letters-only run says how many other characters the files written lost.
TEST_F(BatchPageTest, LettersOnlySaysWhatElseItDropped) {
  put("in/a.txt");
  put("in/q.txt", "Labas \x84x\x93\n");  // the low quotes of Windows-1257
  auto& w = open();
  run(w, at("in"), at("out"));
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            summary(2) +
                "\nOther characters changed or dropped: 2 (\"Convert all characters\" keeps them)");
}

TEST_F(BatchPageTest, OutputFolderThatIsTheInputFolderAsksFirst) {
  put("in/a.txt");
  QDir().mkpath(at("in/sub"));
  auto& w = open();
  for (const bool yes : {false, true}) {
    dialogs_.setNextAnswer(yes);
    run(w, at("in"), at("in/sub/.."));
    ASSERT_EQ(dialogs_.questions.size(), 1);
    EXPECT_EQ(dialogs_.questions[0],
              "The output directory is the input directory:\r\n" + at("in/sub/..") +
                  "\r\nEach file would be written over itself. Only the Lithuanian letters are "
                  "converted: the other characters outside ASCII would be changed or dropped.\r\n"
                  "The original texts will be gone. Convert anyway?");
    EXPECT_EQ(readFile(at("in/a.txt")), yes ? kUtf8 : kCp1257);
    EXPECT_EQ(w.ResultsMemo->toPlainText(), yes ? summary(1) : "");
    expectIdle(w);
    dialogs_.questions.clear();
  }
  // Strict whole text refuses whatever would lose a character by itself.
  w.ConvertAllCharactersCheckBox->setChecked(true);
  w.RefuseLossyConversionsCheckBox->setChecked(true);
  pick(w.OutputFileFormatComboBox, 5);
  run(w, at("in"), at("in"));
  EXPECT_TRUE(dialogs_.questions.isEmpty());
  EXPECT_EQ(readFile(at("in/a.txt")), kUtf8);
}

TEST_F(BatchPageTest, OutputFolderInsideTheInputTreeIsNotConvertedAgain) {
  put("in/a.txt");
  put("in/sub/b.txt");
  auto& w = open();
  w.IncludeSubdirectoriesCheckBox->setChecked(true);
  w.FileExtensionsEdit->setText("txt;TXT");
  for (int turn = 0; turn < 2; ++turn) {
    run(w, at("in"), at("in/out"));
    EXPECT_EQ(w.ResultsMemo->toPlainText(), summary(4)) << "turn " << turn;
  }
  EXPECT_EQ(filesBelow(at("in")),
            (QStringList{"a.txt", "out/a.txt", "out/sub/b.txt", "sub/b.txt"}));
  EXPECT_EQ(readFile(at("in/out/a.txt")), kUtf8);
}

TEST_F(BatchPageTest, ConversionsReportInTheMemosOnlyWhileTheSinglePageIsShown) {
  for (const char* name : {"in/a.txt", "in/b.txt", "in/c.txt"}) {
    put(name);
  }
  auto& w = open();
  pick(w.InputFileFormatComboBox, 0);  // detect each file's charset

  run(w, at("in"), at("out"));
  EXPECT_EQ(w.ResultsMemo->toPlainText(), summary(3));
  EXPECT_EQ(w.OutputMemo->toPlainText(), "");

  // Turning to the single page between files: the files after that report
  // as single-file conversions do, each clearing the memos first.
  int files = 0;
  w.after_batch_file = [&] {
    if (++files == 1) {
      w.LithuanianCharsetPageControl->setCurrentWidget(w.TabSheetSingle);
    }
  };
  run(w, at("in"), at("out"));
  const QStringList results = w.ResultsMemo->toPlainText().split('\n');
  ASSERT_EQ(results.size(), 3) << w.ResultsMemo->toPlainText().toStdString();
  EXPECT_TRUE(results[0].startsWith("Autodetected charset: "));
  EXPECT_EQ(results.mid(1).join('\n'), summary(3));
  EXPECT_EQ(w.OutputMemo->toPlainText(), QString::fromUtf8(kUtf8));
}

TEST_F(BatchPageTest, FilesThatVanishOrCannotBeReadAreReportedAndTheRunGoesOn) {
  for (const char* name : {"in/a.txt", "in/b.txt", "in/c.txt"}) {
    put(name);
  }
  auto& w = open();
  w.IncludeSubdirectoriesCheckBox->setChecked(true);
  w.FileExtensionsEdit->setText("txt;TXT");
  QStringList vanished;
  QString kept;
  int files = 0;
  w.after_batch_file = [&] {
    // After the first file, the other two disappear before their turn.
    if (++files == 1) {
      for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        if (QFile::exists(at(QString("out/") + name))) {
          kept = name;
        } else {
          vanished << at(QString("in/") + name);
          QFile::remove(vanished.last());
        }
      }
    } else {
      EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor) << "still busy after a missing input";
    }
  };
  run(w, at("in"), at("out"));
  ASSERT_EQ(vanished.size(), 2);
  // The first failure asks whether to go on; the rest are listed.
  ASSERT_EQ(dialogs_.questions.size(), 1);
  EXPECT_EQ(dialogs_.messages, dialogs_.questions);
  const QString first = dialogs_.questions[0].section("\r\n", 1, 1);
  EXPECT_TRUE(dialogs_.questions[0].startsWith("Error: Unable to open input file:\r\n"));
  EXPECT_TRUE(vanished.contains(QDir::fromNativeSeparators(first))) << first.toStdString();
  QStringList lines = w.ResultsMemo->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 5) << w.ResultsMemo->toPlainText().toStdString();
  EXPECT_EQ(lines.mid(0, 3), (QStringList{"Conversion ended with failures.",
                                          "Number of converted files: 2", "Failed: 2"}))
      << "only the files written count";
  for (const QString& line : lines.mid(3)) {
    EXPECT_TRUE(line.endsWith(".txt: failed, the input file does not exist")) << line.toStdString();
  }
  expectIdle(w);

#ifdef Q_OS_LINUX
  // Exists but cannot be read, for any user: the process's own memory file
  // fails at offset 0. A link loop cannot be searched; it is named once for
  // both items.
  w.after_batch_file = nullptr;
  dialogs_.messages.clear();
  dialogs_.questions.clear();
  namespace fs = std::filesystem;
  fs::create_symlink("/proc/self/mem", toPath(at("in/mem.txt")));
  fs::create_symlink("loop", toPath(at("in/loop")));
  run(w, at("in"), at("out"));
  ASSERT_EQ(dialogs_.messages.size(), 2) << dialogs_.messages.join(" | ").toStdString();
  EXPECT_TRUE(
      dialogs_.messages[0].startsWith("Error: Unable to search:\r\n" + at("in/loop") + "\r\n"));
  EXPECT_EQ(dialogs_.questions, dialogs_.messages.mid(1));
  EXPECT_TRUE(dialogs_.messages[1].startsWith("Error: Unable to open input file:\r\n" +
                                              at("in/mem.txt") + "\r\n"))
      << dialogs_.messages[1].toStdString();
  lines = w.ResultsMemo->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 5) << w.ResultsMemo->toPlainText().toStdString();
  EXPECT_EQ(lines.mid(0, 3), (QStringList{"Conversion ended with failures.",
                                          "Number of converted files: 2", "Failed: 2"}));
  EXPECT_EQ(lines[3], lines[4]) << "found by both items";
  EXPECT_TRUE(lines[3].startsWith("mem.txt: failed, ")) << lines[3].toStdString();
  EXPECT_EQ(readFile(at("out/" + kept)), kUtf8);
  EXPECT_FALSE(QFile::exists(at("out/mem.txt")));
  expectIdle(w);
#endif
}

// A link to a folder of the tree gives outputs under both names; matching
// entries that are no files are handed to the conversion, which names them,
// and count; the mask takes letters in either case.
TEST_F(BatchPageTest, LinkedFoldersEntriesThatAreNotFilesAndLetterCase) {
  namespace fs = std::filesystem;
  put("in/sub/s.txt");
  put("in/X.\u017D");
  std::error_code ec;
  fs::create_directory_symlink("sub", toPath(at("in/alias")), ec);
  if (ec) {
    GTEST_SKIP() << "no directory links on this system";
  }
  fs::create_symlink("nowhere", toPath(at("in/gone.txt")));
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(toPath(at("in/sub/pipe.txt")).c_str(), 0600), 0);
#endif
  auto& w = open();
  w.IncludeSubdirectoriesCheckBox->setChecked(true);
  w.FileExtensionsEdit->setText("txt;\u017E");
  run(w, at("in"), at("out"));

  // Only the first failure asks; each is listed with its cause.
  QStringList expected{"gone.txt: failed, Broken link: the file it points to does not exist"};
#ifndef _WIN32
  // The pipe is found twice, under sub and under alias.
  expected << "alias/pipe.txt: failed, Not a regular file"
           << "sub/pipe.txt: failed, Not a regular file";
#endif
  ASSERT_EQ(dialogs_.questions.size(), 1);
  EXPECT_EQ(dialogs_.messages, dialogs_.questions);
  EXPECT_TRUE(dialogs_.questions[0].startsWith("Error: Unable to open input file:\r\n"));
  EXPECT_EQ(filesBelow(at("out")), (QStringList{"X.\u017D", "alias/s.txt", "sub/s.txt"}));
  EXPECT_EQ(readFile(at("out/alias/s.txt")), kUtf8);
  EXPECT_EQ(readFile(at("out/X.\u017D")), kUtf8);
  QStringList lines = w.ResultsMemo->toPlainText().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.mid(0, 3),
            (QStringList{"Conversion ended with failures.", "Number of converted files: 3",
                         "Failed: " + QString::number(expected.size())}));
  lines = lines.mid(3);
  lines.sort();
  expected.sort();
  EXPECT_EQ(lines, expected);
  expectIdle(w);
}

#ifndef _WIN32
// An output folder that may not be written: letters only as whole text counts
// no file as converted and says the run failed. The first failure asks
// whether to go on, Stop being the safe answer; after "Go on" the rest are
// listed with the results, each with its real cause (a subfolder that could
// not be made is named, not "No such file or directory").
TEST_F(BatchPageTest, AFolderThatIsNotWritableAsksOnceAndCountsNothingConverted) {
  namespace fs = std::filesystem;
  put("in/a.txt");
  put("in/sub/b.txt");
  put("in/sub/c.txt");
  writeFile(at("out/a.txt"), "old");
  fs::permissions(toPath(at("out/a.txt")), fs::perms::others_write, fs::perm_options::add);
  fs::permissions(toPath(at("out")),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  for (QString dir = at("in/sub"); dir.startsWith(temp_.path()); dir = QFileInfo(dir).path()) {
    fs::permissions(toPath(dir), fs::perms::others_exec | fs::perms::others_read,
                    fs::perm_options::add);
  }
  const QString top = "a.txt: failed, The folder \"" + at("out") + "\" is not writable";
  const QString below =
      ": failed, Unable to create the folder " + at("out/sub") + ": Permission denied";
  for (const bool go_on : {true, false}) {
    for (const bool whole_text : {false, true}) {
      SCOPED_TRACE(QString("%1, %2")
                       .arg(go_on ? "go on" : "stop", whole_text ? "whole text" : "letters only")
                       .toStdString());
      dialogs_.messages.clear();
      dialogs_.questions.clear();
      dialogs_.setNextAnswer(go_on);
      auto& w = open();
      w.IncludeSubdirectoriesCheckBox->setChecked(true);
      w.ConvertAllCharactersCheckBox->setChecked(whole_text);
      {
        const varnok::test::Unprivileged nobody;
        run(w, at("in"), at("out"));
      }
      SCOPED_TRACE(w.ResultsMemo->toPlainText().toStdString());
      ASSERT_EQ(dialogs_.questions.size(), 1) << "one question per run";
      EXPECT_EQ(dialogs_.messages, dialogs_.questions) << "no other dialog";
      EXPECT_TRUE(dialogs_.questions.last().startsWith("Error: Unable to write output file.\r\n"));
      EXPECT_TRUE(dialogs_.questions.last().endsWith(
          "Go on with the other files? Further failures are listed with the results without "
          "asking."));
      const QStringList results = w.ResultsMemo->toPlainText().split('\n');
      if (go_on) {
        QStringList files = results.mid(3);
        files.sort();
        EXPECT_EQ(results.mid(0, 3), (QStringList{"Conversion ended with failures.",
                                                  "Number of converted files: 0", "Failed: 3"}));
        EXPECT_EQ(files, (QStringList{top, "sub/b.txt" + below, "sub/c.txt" + below}));
      } else {
        // Whole text's workers may have finished more files by the time the
        // answer came; each of those is counted and listed too.
        const int reached = results[0].section(' ', 3, 3).toInt();
        EXPECT_EQ(reached, whole_text ? std::clamp(reached, 1, 3) : 1);
        ASSERT_EQ(results.size(), 3 + reached);
        EXPECT_TRUE(
            results[0].startsWith(QString("Conversion stopped after %1 of 3 ").arg(reached)));
        EXPECT_EQ(results.mid(1, 2), (QStringList{"Number of converted files: 0",
                                                  "Failed: " + QString::number(reached)}));
        for (const QString& line : results.mid(3)) {
          EXPECT_TRUE(line == top || line.endsWith(below)) << line.toStdString();
        }
      }
      expectIdle(w);
    }
  }
  fs::permissions(toPath(at("out")), fs::perms::owner_all);
  EXPECT_EQ(readFile(at("out/a.txt")), "old");
  EXPECT_EQ(filesBelow(at("out")), QStringList{"a.txt"});
}
#endif

}  // namespace
