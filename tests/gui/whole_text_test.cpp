// Whole-text conversion through the real window: the box switches both pages
// between the letter rules and the full code pages, the results memo says
// what could not be kept, strict refuses, and a batch run lists the files
// worth a look.
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/file_names.h"
#include "batch/batch_run.h"
#include "engine/io/file_convert.h"
#include "window_fixture.h"

namespace {

using varnok::CharsetIndex;

// Two Lithuanian letters, then a dash, the euro sign, low and high double
// quotes and an e with an acute, in UTF-8. cp775 holds the quotes and the
// letters; the dash and the euro sign become "-" and "EUR", the e itself.
const QByteArray kMixedUtf8(
    "Raides: \xC4\x85\xC4\x8D\r\n"
    "Kaina \xE2\x80\x93 5 \xE2\x82\xAC, \xE2\x80\x9Egerai\xE2\x80\x9C \xC3\xA9\r\n");
// What the letter rules lose of kMixedUtf8 besides the letters, as said.
const QString kOtherCharacters5 =
    "Other characters changed or dropped: 5 (\"Convert all characters\" keeps them)";
const QByteArray kMixedCp775(
    "Raides: \xD0\xD1\r\n"
    "Kaina - 5 EUR, \xF7gerai\xF2 \x82\r\n");
const QString kMixedLossLine =
    "Characters not representable in cp775: 2 (first at line 2, column 7)";

// Two cp1257 lines around a UTF-8 one (issue 26), and the same in UTF-8.
const QByteArray kTwoCharsets(
    "\xD0iandien gra\xFEi diena, \xFEmon\xEBs \xF0ypsosi.\n"
    "\xC5\xBDmon\xC4\x97s eina \xC4\xAF darb\xC4\x85 p\xC4\x97s\xC4\x8Diomis.\n"
    "\xC8ia gyvena m\xFBs\xF8 \xF0"
    "eima nuo seno.\n");
const QByteArray kTwoCharsetsUtf8(
    "\xC5\xA0iandien gra\xC5\xBEi diena, \xC5\xBEmon\xC4\x97s \xC5\xA1ypsosi.\n"
    "\xC5\xBDmon\xC4\x97s eina \xC4\xAF darb\xC4\x85 p\xC4\x97s\xC4\x8Diomis.\n"
    "\xC4\x8Cia gyvena m\xC5\xABs\xC5\xB3 \xC5\xA1"
    "eima nuo seno.\n");
const QString kTwoCharsetsLine = "Read in two charsets: cp1257 (lines 1, 3), utf-8 (line 2)";

// Ten letters, the nine small ones and a capital A-ogonek, in Windows-1257
// and in UTF-8.
// Text no page reads as Lithuanian: Russian in cp1251.
const QByteArray kRussianCp1251(
    "\xD4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED. \xCF\xF0\xEE\xE2\xE5\xF0\xFC\xF2\xE5 "
    "\xE8\xEC\xFF.");
const QByteArray kLettersCp1257("Labas \xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE \xC0\n");
const QByteArray kLettersUtf8(
    "Labas \xC4\x85\xC4\x8D\xC4\x99\xC4\x97\xC4\xAF\xC5\xA1\xC5\xB3\xC5\xAB\xC5\xBE "
    "\xC4\x84\n");
const QString kWin1257Label = "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13";
const QString kDos775Label =
    "772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian characters) ; 774 / "
    "Lithuanian Standard LST 1283:1993 (Lithuanian and English characters) ; 775 (Microsoft)";

// "Vilnius - \u0160iandien" and two Russian words: only 772 of its family
// holds both.
const QByteArray kRussianPhraseUtf8(
    "Vilnius - \xC5\xA0iandien \xD1\x81\xD0\xB5\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xBD\xD1\x8F, "
    "\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9 \xD1\x8F\xD0\xB7\xD1\x8B\xD0\xBA");
// A sentence in Windows-1257 and in UTF-8.
const QByteArray kSentenceCp1257("\xC0\xFEuolas \xF0lama, \xE8iulba \xFEyl\xEB.\n");
const QByteArray kSentenceUtf8(
    "\xC4\x84\xC5\xBEuolas \xC5\xA1lama, \xC4\x8Diulba \xC5\xBEyl\xC4\x97.\n");

// UTF-8 text in a code page, by the engine's own tables.
QByteArray encoded(const QByteArray& utf8, varnok::Encoding to) {
  const auto r =
      varnok::transcode_whole_text({reinterpret_cast<const std::uint8_t*>(utf8.constData()),
                                    static_cast<std::size_t>(utf8.size())},
                                   varnok::Encoding::Utf8, to);
  return {reinterpret_cast<const char*>(r.bytes.data()), static_cast<qsizetype>(r.bytes.size())};
}

class WholeTextTest : public WindowTest {
 protected:
  [[nodiscard]] QString path(const QString& name) const { return temp_.path() + "/" + name; }

  TVarnokForm& startWholeText(bool strict = false) {
    auto& w = start();
    w.ConvertAllCharactersCheckBox->click();
    if (strict) {
      w.RefuseLossyConversionsCheckBox->click();
    }
    return w;
  }

  void convert(const QString& input, const QString& output, CharsetIndex from, CharsetIndex to) {
    auto& w = *window_;
    w.InputFileNameEdit->setText(input);
    w.OutputFileNameEdit->setText(output);
    pick(w.InputFileFormatComboBox, varnok::to_int(from) + 1);
    pick(w.OutputFileFormatComboBox, varnok::to_int(to));
    w.ConvertSingleFileButton->click();
  }
};

// The box decides the mode: off, the letter rules exactly as the engine's
// letters-only conversion gives them; on, every character that cp775 holds.
TEST_F(WholeTextTest, TheBoxSwitchesTheSinglePageBetweenTheModes) {
  const QString input = path("mixed.txt");
  const QString output = path("mixed_out.txt");
  writeFile(input, kMixedUtf8);
  const QString letters = path("letters_only.txt");
  ASSERT_EQ(
      varnok::convert_file(toPath(input), toPath(letters), CharsetIndex::Utf8, CharsetIndex::Dos775)
          .error,
      varnok::FileError::None);

  auto& w = start();
  convert(input, output, CharsetIndex::Utf8, CharsetIndex::Dos775);
  EXPECT_EQ(readFile(output), readFile(letters));
  EXPECT_NE(readFile(output), kMixedCp775);
  // The dash made "-", and the euro sign, the quotes and the e acute dropped.
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Conversion completed.\nNumber of replaced letters: 2\n" + kOtherCharacters5);

  w.ConvertAllCharactersCheckBox->click();
  convert(input, output, CharsetIndex::Utf8, CharsetIndex::Dos775);
  EXPECT_EQ(readFile(output), kMixedCp775);
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Conversion completed.\nNumber of replaced letters: 2\n" + kMixedLossLine);

  w.ConvertAllCharactersCheckBox->click();
  convert(input, output, CharsetIndex::Utf8, CharsetIndex::Dos775);
  EXPECT_EQ(readFile(output), readFile(letters));
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

TEST_F(WholeTextTest, ResultsMemoSaysWhatWasReplacedAndLost) {
  struct Case {
    const char* name;
    QByteArray input;
    CharsetIndex from;
    CharsetIndex to;
    QByteArray output;
    QString results;
  };
  const Case cases[] = {
      // Whole text counts each letter once on every route: ten, not twenty halved.
      {"cp1257 to UTF-8 BOM", kLettersCp1257, CharsetIndex::Win1257, CharsetIndex::Utf8Bom,
       "\xEF\xBB\xBF" + kLettersUtf8, "Conversion completed.\nNumber of replaced letters: 10"},
      {"UTF-8 to cp1257", kLettersUtf8, CharsetIndex::Utf8, CharsetIndex::Win1257, kLettersCp1257,
       "Conversion completed.\nNumber of replaced letters: 10"},
      // No letters and nothing lost still says how it went.
      {"plain ASCII to UTF-8", "plain\n", CharsetIndex::Ascii, CharsetIndex::Utf8, "plain\n",
       "Conversion completed."},
      {"invalid UTF-8",
       "ab\xFF"
       "c\n",
       CharsetIndex::Utf8, CharsetIndex::Utf8Bom,
       "\xEF\xBB\xBF"
       "ab\xEF\xBF\xBD"
       "c\n",
       "Conversion completed.\nInvalid UTF-8 bytes: 1 (first at line 1, column 3)"},
      // The same entry on both sides still converts, and says what it met.
      {"cp1257 to itself",
       "a\x81"
       "b\n",
       CharsetIndex::Win1257, CharsetIndex::Win1257, "a?b\n",
       "Conversion completed.\nInvalid cp1257 bytes: 1 (first at line 1, column 2)"},
      {"into ASCII", kMixedUtf8, CharsetIndex::Utf8, CharsetIndex::Ascii,
       "Raides: ac\r\nKaina - 5 EUR, \"gerai\" e\r\n",
       "Conversion completed.\nNumber of replaced letters: 2\n"
       "Characters not representable in ascii: 5 (first at line 2, column 7)"},
  };
  auto& w = startWholeText();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString input = path("in.txt");
    const QString output = path("out.txt");
    writeFile(input, c.input);
    QFile::remove(output);
    convert(input, output, c.from, c.to);
    EXPECT_EQ(readFile(output), c.output);
    EXPECT_EQ(w.ResultsMemo->toPlainText(), c.results);
    // What was written, read in its own charset (the other outputs are ASCII).
    const QString written = varnok::is_utf8(c.to)
                                ? QString::fromUtf8(c.output).remove(QChar(0xFEFF))
                            : c.output == kLettersCp1257 ? QString::fromUtf8(kLettersUtf8)
                                                         : QString::fromLatin1(c.output);
    EXPECT_EQ(w.OutputMemo->toPlainText(), QString(written).replace("\r\n", "\n"));
  }
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

// Whole text's detection: the exact code page after the entry's label, other
// encodings by their own names, double-encoded UTF-8 repaired.
TEST_F(WholeTextTest, DetectionNamesTheExactCharsetAndRepairs) {
  struct Case {
    const char* name;
    QByteArray input;
    QByteArray output;
    QString results;
  };
  const Case cases[] = {
      {"cp772", encoded(kRussianPhraseUtf8, varnok::Encoding::Cp772), kRussianPhraseUtf8,
       "Autodetected charset: " + kDos775Label +
           " (cp772)\nConversion completed.\nNumber of replaced letters: 1"},
      {"cp1257", kSentenceCp1257, kSentenceUtf8,
       "Autodetected charset: " + kWin1257Label +
           " (cp1257)\nConversion completed.\nNumber of replaced letters: 6"},
      {"double-encoded via cp1252", "\xC3\x85\xC2\xA1iandien", "\xC5\xA1iandien",
       "Autodetected charset: UTF-8\n"
       "Repaired double-encoded text (read as cp1252 once too often)\n"
       "Conversion completed."},
      {"UTF-16 with a mark", QByteArray("\xFF\xFE\x61\x01i\0a\0", 8), "\xC5\xA1ia",
       "Autodetected charset: UTF-16 little-endian\nConversion completed."},
  };
  auto& w = startWholeText();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString output = path("out.txt");
    writeFile(path("in.txt"), c.input);
    QFile::remove(output);
    convert(path("in.txt"), output, CharsetIndex::Autodetect, CharsetIndex::Utf8);
    EXPECT_EQ(readFile(output), c.output);
    EXPECT_EQ(w.ResultsMemo->toPlainText(), c.results);
  }
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

// What is not text, or is text in no charset the detection can tell, is
// refused with a message; nothing is written and nothing opened.
TEST_F(WholeTextTest, DetectionRefusesWhatIsNotText) {
  struct Case {
    const char* name;
    QByteArray input;
    QString reason;
  };
  const Case cases[] = {
      {"binary", QByteArray("MZ\x90\0\x03\0\0\0", 8), "binary data, not text:\r\n%1"},
      {"UTF-32", QByteArray("\xFF\xFE\0\0a\0\0\0", 8),
       "UTF-32, which Varnok does not convert:\r\n%1"},
      // Russian in cp1251
      {"unknown", kRussianCp1251,
       "in no charset Varnok can tell:\r\n%1\r\nChoose its charset in the input charset list."},
  };
  auto& w = startWholeText();
  w.OpenOutputFileCheckBox->setChecked(true);
  const QString input = path("in.txt");
  const QString output = path("out.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.messages.clear();
    writeFile(input, c.input);
    writeFile(output, "old\n");
    convert(input, output, CharsetIndex::Autodetect, CharsetIndex::Utf8);
    EXPECT_EQ(dialogs_.messages, QStringList{"Not converted: the input file is " +
                                             c.reason.arg(QDir::toNativeSeparators(input))});
    EXPECT_EQ(readFile(output), "old\n");
    EXPECT_EQ(w.ResultsMemo->toPlainText(), "");
    EXPECT_EQ(w.OutputMemo->toPlainText(), "");
  }
  EXPECT_TRUE(dialogs_.openedDocuments.isEmpty());

  // Named in the list, the unknown text is converted as told.
  writeFile(input, cases[2].input);
  convert(input, output, CharsetIndex::Win1257, CharsetIndex::Utf8);
  // "Ōąéė ķå ķąéäåķ. Ļšīāåšüņå čģ˙."
  EXPECT_EQ(readFile(output),
            "\xC5\x8C\xC4\x85\xC3\xA9\xC4\x97 \xC4\xB7\xC3\xA5 "
            "\xC4\xB7\xC4\x85\xC3\xA9\xC3\xA4\xC3\xA5\xC4\xB7. "
            "\xC4\xBB\xC5\xA1\xC4\xAB\xC4\x81\xC3\xA5\xC5\xA1\xC3\xBC\xC5\x86\xC3\xA5 "
            "\xC4\x8D\xC4\xA3\xCB\x99.");
}

// The detected charset is already the output's: copied untouched, as the
// letter rules do.
TEST_F(WholeTextTest, DetectedOutputCharsetIsCopied) {
  auto& w = startWholeText();
  const QString input = path("in.txt");
  writeFile(input, kLettersUtf8);
  convert(input, path("out.txt"), CharsetIndex::Autodetect, CharsetIndex::Utf8);
  EXPECT_EQ(readFile(path("out.txt")), kLettersUtf8);
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Input and output charsets are the same. Conversion skipped.");
}

// Strict refuses a lossy conversion: a message, the loss in the memo, the old
// output untouched and nothing opened.
TEST_F(WholeTextTest, StrictRefusesALossyConversionAndKeepsTheOldOutput) {
  auto& w = startWholeText(true);
  w.OpenOutputFileCheckBox->setChecked(true);
  const QString input = path("mixed.txt");
  const QString output = path("mixed_out.txt");
  writeFile(input, kMixedUtf8);
  writeFile(output, "old content\n");

  convert(input, output, CharsetIndex::Utf8, CharsetIndex::Dos775);

  EXPECT_EQ(readFile(output), "old content\n");
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_EQ(dialogs_.messages[0],
            "Not converted: characters would be lost, and lossy conversions are refused.\r\n" +
                kMixedLossLine + "\r\nThe output file was not written:\r\n" +
                QDir::toNativeSeparators(output));
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Not converted: characters would be lost, and lossy conversions are refused. The "
            "output file was not written.\n" +
                kMixedLossLine);
  EXPECT_TRUE(dialogs_.openedDocuments.isEmpty());
  EXPECT_TRUE(QDir(temp_.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden).isEmpty());

  // A conversion that loses nothing goes through under strict.
  dialogs_.messages.clear();
  writeFile(input, kLettersUtf8);
  convert(input, output, CharsetIndex::Utf8, CharsetIndex::Win1257);
  EXPECT_EQ(readFile(output), kLettersCp1257);
  EXPECT_TRUE(dialogs_.messages.isEmpty());
  EXPECT_EQ(dialogs_.openedDocuments.size(), 1);
}

// Whole text's report shows whole, without scrolling: its results memo takes
// room from the output memo, which the letter rules keep as they were.
TEST_F(WholeTextTest, TheWholeReportShowsWithoutScrolling) {
  const QString input = path("russian.txt");
  writeFile(input, encoded(kRussianPhraseUtf8, varnok::Encoding::Cp772));
  auto& w = start();
  w.show();
  const QRect results = w.ResultsMemo->geometry();
  const QRect output = w.OutputMemo->geometry();
  w.ConvertAllCharactersCheckBox->click();
  settle();
  convert(input, path("out.txt"), CharsetIndex::Autodetect, CharsetIndex::Win1257);
  settle();
  EXPECT_EQ(w.ResultsMemo->toPlainText().count('\n'), 3);  // four entries, one of them wrapped
  EXPECT_EQ(w.ResultsMemo->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(w.ResultsMemo->geometry().top(), results.top());
  EXPECT_EQ(w.OutputMemo->geometry().bottom(), output.bottom());

  w.ConvertAllCharactersCheckBox->click();
  settle();
  EXPECT_EQ(w.ResultsMemo->geometry(), results);
  EXPECT_EQ(w.OutputMemo->geometry(), output);
  w.hide();
}

class WholeTextBatchTest : public WholeTextTest {
 protected:
  // Runs the batch page over in/ into out/, with the lists as given.
  void runBatch(CharsetIndex from, CharsetIndex to) {
    auto& w = *window_;
    w.show();
    w.LithuanianCharsetPageControl->setCurrentWidget(w.TabSheetBatchConvert);
    pick(w.InputFileFormatComboBox, varnok::to_int(from) + 1);
    pick(w.OutputFileFormatComboBox, varnok::to_int(to));
    w.FileExtensionsEdit->setText("txt");
    w.InputDirectoryNameEdit->setText(path("in"));
    w.OutputDirectoryNameEdit->setText(path("out"));
    w.StartBatchConversionButton->click();
    w.hide();
  }
};

// Only the files worth a look are listed, after the summary; under strict a
// lossy file is refused, listed, left unwritten and not counted.
TEST_F(WholeTextBatchTest, RunListsTheLossyAndRefusedFiles) {
  const QString sub = QStringLiteral("sub") + QDir::separator();
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict" : "lossy allowed");
    QDir(path("out")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(path("out")));
    writeFile(path("in/plain.txt"), kLettersUtf8);
    writeFile(path("in/sub/mixed.txt"), kMixedUtf8);
    auto& w = startWholeText(strict);
    w.IncludeSubdirectoriesCheckBox->setChecked(true);

    runBatch(CharsetIndex::Utf8, CharsetIndex::Dos775);

    const QStringList expected =
        strict ? QStringList{"Conversion ended with failures.", "Number of converted files: 1",
                             "Refused: 1", sub + "mixed.txt: refused, characters would be lost",
                             sub + "mixed.txt: " + kMixedLossLine}
               : QStringList{"Conversion completed.", "Number of converted files: 2",
                             sub + "mixed.txt: " + kMixedLossLine};
    EXPECT_EQ(w.ResultsMemo->toPlainText().split('\n'), expected);
    EXPECT_TRUE(dialogs_.messages.isEmpty()) << "listed, not asked about file by file";
    EXPECT_TRUE(QFile::exists(path("out/plain.txt")));
    EXPECT_EQ(QFile::exists(path("out/sub/mixed.txt")), !strict);
  }
}

// Detected in the run: binary data skipped, UTF-32 and unknown text refused,
// double-encoded text repaired; only written files count, a plain one is not
// listed.
TEST_F(WholeTextBatchTest, RunListsSkippedRefusedAndRepairedFiles) {
  writeFile(path("in/plain.txt"), kSentenceCp1257);
  writeFile(path("in/prog.txt"), QByteArray("MZ\x90\0\x03\0\0\0", 8));
  writeFile(path("in/wide.txt"), QByteArray("\xFF\xFE\0\0a\0\0\0", 8));
  writeFile(path("in/what.txt"), kRussianCp1251);
  writeFile(path("in/once.txt"), "\xC3\x85\xC2\xA1iandien");
  ASSERT_TRUE(QDir().mkpath(path("out")));
  auto& w = startWholeText();

  runBatch(CharsetIndex::Autodetect, CharsetIndex::Utf8);

  QStringList lines = w.ResultsMemo->toPlainText().split('\n');
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines.mid(0, 4),
            (QStringList{"Conversion ended with failures.", "Number of converted files: 2",
                         "Refused: 2", "Skipped binary files: 1"}));
  QStringList listed = lines.mid(4);
  listed.sort();
  EXPECT_EQ(listed, (QStringList{
                        "once.txt: Repaired double-encoded text (read as cp1252 once too often)",
                        "prog.txt: skipped, binary data",
                        "what.txt: refused, in no charset Varnok can tell",
                        "wide.txt: refused, UTF-32, which Varnok does not convert",
                    }));
  EXPECT_TRUE(dialogs_.messages.isEmpty());
  QStringList written = QDir(path("out")).entryList(QDir::Files);
  written.sort();
  EXPECT_EQ(written, (QStringList{"once.txt", "plain.txt"}));
  EXPECT_EQ(readFile(path("out/once.txt")), "\xC5\xA1iandien");
}

// The mode, strict and the charsets are the run's from Start on: changing
// them meanwhile prepares the next run. A file that fails is counted as
// failed, not converted; Stop says how far the run got.
TEST_F(WholeTextBatchTest, RunKeepsItsChoicesCountsFailuresAndSaysWhereItStopped) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
    writeFile(path("in/") + name, kSentenceCp1257);
  }
  writeFile(path("in/prog.txt"), QByteArray("MZ\x90\0\x03\0\0\0", 8));
  ASSERT_TRUE(QDir().mkpath(path("out/b.txt")));  // a folder where an output goes
  auto& w = startWholeText();
  int files = 0;
  w.after_batch_file = [&] {
    ++files;
    w.ConvertAllCharactersCheckBox->setChecked(false);
    w.RefuseLossyConversionsCheckBox->setChecked(true);
    pick(w.OutputFileFormatComboBox, varnok::to_int(CharsetIndex::Dos775));
  };
  runBatch(CharsetIndex::Autodetect, CharsetIndex::Utf8);

  EXPECT_EQ(files, 5);
  QStringList lines = w.ResultsMemo->toPlainText().split('\n');
  EXPECT_EQ(lines.mid(0, 4),
            (QStringList{"Conversion ended with failures.", "Number of converted files: 3",
                         "Failed: 1", "Skipped binary files: 1"}));
  for (const char* name : {"a.txt", "c.txt", "d.txt"}) {
    EXPECT_EQ(readFile(path("out/") + name), kSentenceUtf8) << name;
  }
  EXPECT_FALSE(QFile::exists(path("out/prog.txt"))) << "binary data written as letters";
  EXPECT_EQ(dialogs_.messages.size(), 1);  // the failed write

  // Stopped after the second file: the summary says so and how far. One
  // worker, so that no file beyond the second is under way.
  QDir(path("out")).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(path("out")));
  ASSERT_TRUE(QFile::remove(path("in/prog.txt")));
  dialogs_.messages.clear();
  w.ConvertAllCharactersCheckBox->setChecked(true);
  w.RefuseLossyConversionsCheckBox->setChecked(false);
  w.batch_jobs = 1;
  files = 0;
  w.after_batch_file = [&] {
    if (++files == 2) {
      w.StopBatchConversionButton->click();
    }
  };
  runBatch(CharsetIndex::Autodetect, CharsetIndex::Utf8);
  EXPECT_EQ(w.ResultsMemo->toPlainText().split('\n').mid(0, 2),
            (QStringList{"Conversion stopped after 2 of 4 \"*.txt\" files.",
                         "Number of converted files: 2"}));
  w.after_batch_file = nullptr;
}

// Whole text converts on workers while the window's thread reports: a later
// file is written while the window is still busy with the first one's
// report. Progress and the listed files come in the order of a serial run.
// Stop and closing start no further file; the files already under way
// finish and count, so the outputs are always the first files in that order.
TEST_F(WholeTextBatchTest, RunsOnWorkersAndReportsInTheSerialOrder) {
  namespace fs = std::filesystem;
  constexpr int kFiles = 200;
  for (int i = 0; i < kFiles; ++i) {
    writeFile(path(QString("in/f%1.txt").arg(i, 3, 10, QChar('0'))),
              i % 10 == 3 ? QByteArray("MZ\x90\0\x03\0\0\0", 8) : kSentenceCp1257);
  }
  // A serial run takes the files as the folder lists them.
  QStringList order;
  for (const fs::directory_entry& entry : fs::directory_iterator(toPath(path("in")))) {
    order << displayName(entry.path().filename());
  }
  const auto isBinary = [](const QString& name) { return name.mid(1, 3).toInt() % 10 == 3; };
  // What the first `count` files of the run leave: their outputs, and the
  // binary ones listed in their turn.
  const auto outputsOf = [&](int count) {
    QStringList written;
    for (const QString& name : order.mid(0, count)) {
      if (!isBinary(name)) {
        written << name;
      }
    }
    written.sort();
    return written;
  };
  const auto listedOf = [&](int count) {
    QStringList listed;
    for (const QString& name : order.mid(0, count)) {
      if (isBinary(name)) {
        listed << name + ": skipped, binary data";
      }
    }
    return listed;
  };
  const auto clearOutput = [&] {
    QDir(path("out")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(path("out")));
  };
  clearOutput();
  auto& w = startWholeText();
  w.batch_jobs = 2;

  // The whole run.
  std::vector<int> bar;
  bool later_file_written = false;
  w.after_batch_file = [&] {
    bar.push_back(w.ConvertProgressBar->value());
    if (bar.size() == 1) {
      // A later text file's output appears meanwhile (10 s at most).
      QString later;
      for (const QString& name : order.mid(1)) {
        if (!isBinary(name)) {
          later = path("out/") + name;
          break;
        }
      }
      for (int i = 0; i < 1000 && !later_file_written; ++i) {
        later_file_written = QFile::exists(later);
        QThread::msleep(10);
      }
    }
  };
  runBatch(CharsetIndex::Autodetect, CharsetIndex::Utf8);
  EXPECT_TRUE(later_file_written) << "the window's thread converted the files itself";
  std::vector<int> serial_bar;
  for (int i = 1; i <= kFiles; ++i) {
    serial_bar.push_back(varnok::progress_percent(i, kFiles));
  }
  EXPECT_EQ(bar, serial_bar);
  EXPECT_EQ(w.ResultsMemo->toPlainText().split('\n'),
            QStringList({"Conversion completed.", "Number of converted files: 180",
                         "Skipped binary files: 20"}) +
                listedOf(kFiles));
  EXPECT_EQ(QDir(path("out")).entryList(QDir::Files, QDir::Name), outputsOf(kFiles));
  EXPECT_EQ(readFile(path("out/f000.txt")), kSentenceUtf8);
  EXPECT_TRUE(dialogs_.messages.isEmpty());

  // Stop after the first file, and closing after the first file.
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "closing" : "Stop");
    clearOutput();
    bool first = true;
    w.after_batch_file = [&] {
      if (std::exchange(first, false)) {
        if (closing) {
          EXPECT_FALSE(w.close()) << "the run's handler is still on the stack";
        } else {
          w.StopBatchConversionButton->click();
        }
      }
    };
    runBatch(CharsetIndex::Autodetect, CharsetIndex::Utf8);
    const QStringList lines = w.ResultsMemo->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 2);
    const int reached = lines[0].section(' ', 3, 3).toInt();
    // Files finished ahead of the reports (32 for each worker at most) and
    // those under way still count.
    EXPECT_GE(reached, 1);
    EXPECT_LE(reached, 1 + 2 * 32 + 2);
    const QStringList written = outputsOf(reached);
    QStringList expected{
        QString("Conversion stopped after %1 of %2 \"*.txt\" files.").arg(reached).arg(kFiles),
        "Number of converted files: " + QString::number(written.size())};
    if (written.size() < reached) {
      expected << "Skipped binary files: " + QString::number(reached - written.size());
    }
    EXPECT_EQ(lines, expected + listedOf(reached));
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files, QDir::Name), written);
    EXPECT_EQ(w.ConvertProgressBar->value(), varnok::progress_percent(reached, kFiles));
    EXPECT_EQ(QFile::exists(userIni()), closing) << "saved on closing, once the run is over";
  }
  w.after_batch_file = nullptr;
  EXPECT_EQ(dialogs_.questions,
            QStringList{"A conversion is running. Stop it after the file under way and close?"});
}

// With the box off, the same run is the letter rules' run: no list.
TEST_F(WholeTextBatchTest, LettersOnlyRunListsNothing) {
  writeFile(path("in/mixed.txt"), kMixedUtf8);
  ASSERT_TRUE(QDir().mkpath(path("out")));
  auto& w = start();
  runBatch(CharsetIndex::Utf8, CharsetIndex::Dos775);
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Conversion completed.\nNumber of converted files: 1\n" + kOtherCharacters5);
}

// A file in two charsets is said to be one wherever the window shows it:
// the preview, the results of a conversion, a batch run and its check.
TEST_F(WholeTextBatchTest, TwoCharsetsAreSaidEverywhere) {
  writeFile(path("in/two.txt"), kTwoCharsets);
  ASSERT_TRUE(QDir().mkpath(path("out")));
  auto& w = start();
  w.ConvertAllCharactersCheckBox->click();
  pick(w.OutputFileFormatComboBox, varnok::to_int(CharsetIndex::Utf8));

  w.InputFileNameEdit->setText(path("in/two.txt"));
  ASSERT_TRUE(w.waitForPreview());
  EXPECT_EQ(w.OutputMemo->toPlainText(), QString::fromUtf8(kTwoCharsetsUtf8));
  const QStringList status = w.PreviewLabel->text().split('\n');
  ASSERT_GE(status.size(), 2);
  EXPECT_TRUE(status[0].startsWith("Detected charset: cp1257+utf-8, ")) << status[0].toStdString();
  EXPECT_EQ(status[1], kTwoCharsetsLine + ".");

  w.OutputFileNameEdit->setText(path("single.txt"));
  w.ConvertSingleFileButton->click();
  EXPECT_EQ(readFile(path("single.txt")), kTwoCharsetsUtf8);
  EXPECT_TRUE(w.ResultsMemo->toPlainText().startsWith("Autodetected charset: cp1257+utf-8\n" +
                                                      kTwoCharsetsLine + "\nConversion completed."))
      << w.ResultsMemo->toPlainText().toStdString();

  w.LithuanianCharsetPageControl->setCurrentWidget(w.TabSheetBatchConvert);
  pick(w.InputFileFormatComboBox, 0);
  pick(w.OutputFileFormatComboBox, varnok::to_int(CharsetIndex::Utf8));
  w.FileExtensionsEdit->setText("txt");
  w.InputDirectoryNameEdit->setText(path("in"));
  w.OutputDirectoryNameEdit->setText(path("out"));
  w.CheckBatchButton->click();
  const QStringList check = w.OutputMemo->toPlainText().split('\n');
  ASSERT_EQ(check.size(), 2) << w.OutputMemo->toPlainText().toStdString();
  EXPECT_TRUE(check[0].startsWith("two.txt: cp1257+utf-8, ")) << check[0].toStdString();
  EXPECT_TRUE(check[0].endsWith("; convert")) << check[0].toStdString();
  EXPECT_EQ(check[1], "two.txt: " + kTwoCharsetsLine);
  EXPECT_TRUE(w.ResultsMemo->toPlainText().endsWith("To read in two charsets: 1"))
      << w.ResultsMemo->toPlainText().toStdString();

  runBatch(CharsetIndex::Autodetect, CharsetIndex::Utf8);
  EXPECT_EQ(readFile(path("out/two.txt")), kTwoCharsetsUtf8);
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Conversion completed.\nNumber of converted files: 1\nRead in two charsets: 1\n"
            "two.txt: " +
                kTwoCharsetsLine);
}

}  // namespace
