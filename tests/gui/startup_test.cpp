// Start-up, the settings file and closing, through the real window.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <functional>

#include "app/varnok_version.h"
#include "window_fixture.h"

namespace {

using varnok::CharsetIndex;

// Starts the real window on settings files prepared in a temporary folder, then compares the
// controls, the window's own fields and the file left after closing. Order matters: the window
// reads the file while it is being made, so a test writes it before start() and reads it back only
// after closeWindow(), which is when changes are saved. What the window would tell the user
// collects in dialogs_, so an empty list there means it stayed silent. Paths pass through
// native(), because the window keeps and shows them with the platform's own separators.
QString native(const QString& name) {
  return QDir::toNativeSeparators(name);
}

// Splitting keeps empty parts, so blank lines of the page stay as entries. The last entry is the
// path of the settings file in use, which several tests check through last().
QStringList aboutLines(const TVarnokForm& w) {
  return w.AboutMemo->toPlainText().split('\n');
}

// There is no settings file here, so each value comes from the built-in defaults. Nothing is
// touched before closing, and the save must notice that and create no file.
TEST_F(WindowTest, FirstStartShowsDefaultsAndWritesNothing) {
  auto& w = start();
  EXPECT_EQ(w.LithuanianCharsetPageControl->currentWidget(), w.TabSheetSingle);
  EXPECT_EQ(w.InputFileFormatComboBox->currentText(), "Autodetect Lithuanian charset");
  EXPECT_EQ(w.OutputFileFormatComboBox->currentText(), "UTF-8 BOM (byte order mark)");
  EXPECT_EQ(w.OutputFileComboBox->currentText(), "filename + _out + original file extention");
  // Two namings by default; the eFormFiller mode adds a third.
  EXPECT_EQ(w.OutputFileComboBox->count(), 2);
  EXPECT_FALSE(w.OpenOutputFileCheckBox->isChecked());
  EXPECT_FALSE(w.IncludeSubdirectoriesCheckBox->isChecked());
  EXPECT_EQ(w.FileExtensionsEdit->text(), "txt;xml;c;h");
  // Letters only, as the window always started; strict means nothing there.
  EXPECT_FALSE(w.ConvertAllCharactersCheckBox->isChecked());
  EXPECT_FALSE(w.RefuseLossyConversionsCheckBox->isChecked());
  EXPECT_FALSE(w.RefuseLossyConversionsCheckBox->isEnabled());
  EXPECT_EQ(w.OutputFileNameEdit->text(), "");
  EXPECT_EQ(w.ResultsMemo->toPlainText(), "");
  EXPECT_EQ(w.OutputMemo->toPlainText(), "");
  EXPECT_EQ(w.input_directory, native(temp_.path() + "/Documents/"));
  EXPECT_EQ(w.ini_filename, native(userIni()));
  EXPECT_TRUE(QDir(userFolder()).exists()) << "the per-user folder is made at start-up";

  EXPECT_TRUE(closeWindow());
  EXPECT_FALSE(QFile::exists(userIni())) << "nothing changed, so nothing is written";
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

// Moving from the default entry 6 to 7 is the only difference, so the new file holds that one key
// and not the full set of settings.
TEST_F(WindowTest, ChangedOutputListIsSavedAsTheOneKey) {
  auto& w = start();
  pick(w.OutputFileFormatComboBox, 7);
  // The output list has no autodetect entry, so its entry numbers equal the charset values.
  EXPECT_EQ(w.output_charset_select, CharsetIndex::Utf8);
  EXPECT_TRUE(closeWindow());
  EXPECT_EQ(readFile(userIni()), "[Varnok]\noutput_charset_select=7\n");
}

// The whole-text boxes are written only once they differ from what the file
// holds (or from off, their default), and read back at the next start.
TEST_F(WindowTest, WholeTextBoxesAreKeptWhenChanged) {
  {
    // Each block opens its own window, and what passes from one to the next is the settings file.
    auto& w = start();
    w.ConvertAllCharactersCheckBox->click();
    EXPECT_TRUE(w.whole_text_select);
    EXPECT_TRUE(w.RefuseLossyConversionsCheckBox->isEnabled());
    EXPECT_TRUE(closeWindow());
    // strict_select is absent because it still equals its default, off.
    EXPECT_EQ(readFile(userIni()), "[Varnok]\nwhole_text_select=1\n");
  }
  {
    auto& w = start();
    EXPECT_TRUE(w.ConvertAllCharactersCheckBox->isChecked());
    EXPECT_TRUE(w.RefuseLossyConversionsCheckBox->isEnabled());
    EXPECT_FALSE(w.RefuseLossyConversionsCheckBox->isChecked());
    w.RefuseLossyConversionsCheckBox->click();
    EXPECT_TRUE(w.strict_select);
    EXPECT_TRUE(closeWindow());
    // The key already in the file stays where it is and the new one follows it.
    EXPECT_EQ(readFile(userIni()), "[Varnok]\nwhole_text_select=1\nstrict_select=1\n");
  }
  {
    // Unchanged: the file is not rewritten (a hand-made comment survives).
    writeFile(userIni(), "; mine\n[Varnok]\nwhole_text_select=1\nstrict_select=1\n");
    auto& w = start();
    EXPECT_TRUE(w.RefuseLossyConversionsCheckBox->isChecked());
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(readFile(userIni()), "; mine\n[Varnok]\nwhole_text_select=1\nstrict_select=1\n");
  }
  {
    // Whole text off again: strict keeps its value but cannot be changed.
    auto& w = start();
    // The file from the block before has both boxes on, so this click turns whole text off.
    w.ConvertAllCharactersCheckBox->click();
    EXPECT_FALSE(w.whole_text_select);
    EXPECT_FALSE(w.RefuseLossyConversionsCheckBox->isEnabled());
    EXPECT_TRUE(w.RefuseLossyConversionsCheckBox->isChecked());
    EXPECT_TRUE(closeWindow());
    // Off is written as 0 because the file held 1. The value is replaced in place, so the
    // hand-made first line and the order of the keys survive.
    EXPECT_EQ(readFile(userIni()), "; mine\n[Varnok]\nwhole_text_select=0\nstrict_select=1\n");
  }
}

// Pins down how the file is read: section and key names match in any letter case, 1 turns a switch
// on while "true" or nothing leaves it off, quotes stay part of the text, and an empty extension
// list is kept as empty instead of becoming the default.
TEST_F(WindowTest, StoredValuesDriveTheControls) {
  // The initial values are the window's defaults, so a case names just the fields its file
  // changes, and {} means the file has no visible effect.
  struct Expect {
    int input = 0;
    int output = 6;
    int naming = 0;
    int namingEntries = 2;
    bool open = false;
    bool include = false;
    QString extensions = "txt;xml;c;h";
  };
  struct Case {
    const char* file;
    Expect expect;
  };
  // The range cases sit at the edges: for input 7 is taken and 8 is not, and -1, which means
  // autodetect for input, is out of range for output.
  const Case cases[] = {
      {"[Varnok]\nopen_file_after_conversion_select=true\n", {}},
      {"[Varnok]\nopen_file_after_conversion_select=1\n", {.open = true}},
      {"[Varnok]\nopen_file_after_conversion_select=\n", {}},
      {"[VARNOK]\nInclude_Subdirectories=1\n", {.include = true}},
      {"[Varnok]\neFormFiller=true\n", {}},
      {"[Varnok]\neFormFiller=1\n", {.input = 4, .output = 7, .naming = 2, .namingEntries = 3}},
      {"[Varnok]\ninput_charset_select=7\noutput_charset_select=0\n", {.input = 8, .output = 0}},
      // Out of range or not a number: the defaults, so conversions get a charset.
      {"[Varnok]\ninput_charset_select=8\noutput_charset_select=-1\n", {}},
      {"[Varnok]\ninput_charset_select=-2\noutput_charset_select=\n", {}},
      {"[Varnok]\ninput_charset_select=x\noutput_charset_select=99\n", {}},
      {"[Varnok]\nfile_extensions=\"txt;c\"\n", {.extensions = "\"txt;c\""}},
      {"[Varnok]\nfile_extensions=\n", {.extensions = ""}},
      {"[Varnok]\nautofilenaming_charset_select=1\n", {.naming = 1}},
      // Entry 2 exists only in the eFormFiller mode: no entry is selected.
      {"[Varnok]\nautofilenaming_charset_select=2\n", {.naming = -1}},
      {"[Other]\ninput_charset_select=3\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile(userIni(), c.file);
    auto& w = start();
    EXPECT_EQ(w.InputFileFormatComboBox->currentIndex(), c.expect.input);
    // Entry 0 is autodetect, so the charset value is one less than the entry: a stored 7 selects
    // entry 8, and entry 0 gives -1.
    EXPECT_EQ(varnok::to_int(w.input_charset_select), c.expect.input - 1);
    EXPECT_EQ(w.OutputFileFormatComboBox->currentIndex(), c.expect.output);
    EXPECT_EQ(varnok::to_int(w.output_charset_select), c.expect.output);
    EXPECT_EQ(w.OutputFileComboBox->currentIndex(), c.expect.naming);
    // The field follows the list even without a selection: a stored 2 outside the eFormFiller mode
    // ends as -1 in both.
    EXPECT_EQ(w.autofilenaming_charset_select, c.expect.naming);
    EXPECT_EQ(w.OutputFileComboBox->count(), c.expect.namingEntries);
    EXPECT_EQ(w.OpenOutputFileCheckBox->isChecked(), c.expect.open);
    EXPECT_EQ(w.open_file_after_conversion_select, c.expect.open);
    EXPECT_EQ(w.IncludeSubdirectoriesCheckBox->isChecked(), c.expect.include);
    EXPECT_EQ(w.FileExtensionsEdit->text(), c.expect.extensions);
  }
}

// The mode overrides the stored charsets and naming at start-up, and closing then saves the forced
// values as if the user had picked them.
TEST_F(WindowTest, EformFillerModeAndWhatItLeavesBehind) {
  writeFile(userIni(),
            "[Other]\nkeep=1\n\n[Varnok]\neFormFiller=1\ninput_charset_select=0\n"
            "output_charset_select=2\nautofilenaming_charset_select=1\n");
  auto& w = start();
  // The file asked for 0, 2 and 1; the mode replaces them with 3, 7 and 2.
  EXPECT_EQ(w.input_charset_select, CharsetIndex::Dos771);
  EXPECT_EQ(w.InputFileFormatComboBox->currentText(),
            "771 / KBL / Baltic Amadeus (Lithuanian and Russian characters) ; 773 Lithuanian "
            "(mix of 771 and 775)");
  EXPECT_EQ(w.output_charset_select, CharsetIndex::Utf8);
  EXPECT_EQ(w.OutputFileFormatComboBox->currentText(), "UTF-8");
  EXPECT_EQ(w.OutputFileComboBox->currentText(), "filename + .ffdata (ABBYY eFormFiller format)");
  EXPECT_EQ(w.autofilenaming_charset_select, 2);
  EXPECT_EQ(w.OutputFileNameEdit->text(), "");
  EXPECT_TRUE(closeWindow());
  // Three values change in place, while the other section, the blank line and the mode's own key
  // stay as they were.
  EXPECT_EQ(readFile(userIni()),
            "[Other]\nkeep=1\n\n[Varnok]\neFormFiller=1\ninput_charset_select=3\n"
            "output_charset_select=7\nautofilenaming_charset_select=2\n");

  // Without the mode the forced values stay, and the third entry is gone.
  writeFile(userIni(),
            "[Varnok]\neFormFiller=0\ninput_charset_select=3\noutput_charset_select=7\n"
            "autofilenaming_charset_select=2\n");
  auto& off = start();
  EXPECT_EQ(off.InputFileFormatComboBox->currentIndex(), 4);
  EXPECT_EQ(off.OutputFileFormatComboBox->currentText(), "UTF-8");
  EXPECT_EQ(off.OutputFileComboBox->currentIndex(), -1);
  EXPECT_TRUE(closeWindow());
  // The file is rewritten although nobody touched a control: the naming list has no selection, and
  // its -1 differs from the stored 2.
  EXPECT_EQ(readFile(userIni()),
            "[Varnok]\neFormFiller=0\ninput_charset_select=3\noutput_charset_select=7\n"
            "autofilenaming_charset_select=-1\n");
}

// The file beside the program is used for saving as well as reading, and the per-user one must
// come through unchanged.
TEST_F(WindowTest, FileBesideTheExecutableWins) {
  const QString beside = exeDir() + "/Varnok.ini";
  // The two files hold different values, 0 and 7, so the selected entry tells which one was read.
  writeFile(beside, "[Varnok]\noutput_charset_select=0\n");
  writeFile(userIni(), "[Varnok]\noutput_charset_select=7\n");
  auto& w = start();
  EXPECT_EQ(w.OutputFileFormatComboBox->currentIndex(), 0);
  EXPECT_EQ(w.ini_filename, native(beside));
  EXPECT_EQ(aboutLines(w).last(), native(beside));

  // Entry 5 is in neither file, so finding it shows where the save went.
  pick(w.OutputFileFormatComboBox, 5);
  EXPECT_TRUE(closeWindow());
  EXPECT_EQ(readFile(beside), "[Varnok]\noutput_charset_select=5\n");
  EXPECT_EQ(readFile(userIni()), "[Varnok]\noutput_charset_select=7\n");
}

// Names with Lithuanian letters reach the file system unchanged, on Windows
// too: the program's folder, the per-user folder, the settings file and what
// it holds, and both files of a conversion.
TEST_F(WindowTest, LithuanianLettersInEveryName) {
  // The letters are spelled as UTF-8 bytes, so the names do not depend on the encoding the
  // compiler assumes for this source.
  const QString root = temp_.path() + QString::fromUtf8("/\xC5\xA0iaur\xC4\x97");
  // The window is built by hand instead of through start(), because the test needs its own program
  // and settings folders.
  StartupPaths paths = StartupPaths::fromPlatform();
  paths.executable_dir = root + QString::fromUtf8("/programa \xC4\x85\xC4\x8D\xC4\x99");
  paths.config_parent = root + QString::fromUtf8("/vietiniai duomenys");
  // This creates root too, where the input file goes. The folder under config_parent is left for
  // the window to make.
  ASSERT_TRUE(QDir().mkpath(paths.executable_dir));
  window_ = std::make_unique<TVarnokForm>(dialogs_, paths);
  auto& w = *window_;
  // Hides the fixture's userIni() for the rest of the test, since the settings now live under the
  // replaced config_parent.
  const QString userIni = paths.config_parent + "/Dravinel/Varnok/Varnok.ini";
  EXPECT_EQ(w.ini_filename, native(userIni));
  EXPECT_EQ(aboutLines(w).last(), native(userIni));

  const QString input = root + QString::fromUtf8("/\xC5\xBEodynas.txt");
  const QString output = root + QString::fromUtf8("/\xC5\xBEodynas i\xC5\xA1vestis.txt");
  // In Windows-1257 the byte E0 is U+0105 and D8 is U+0172, so the UTF-8 output must begin with C4
  // 85 C5 B2.
  writeFile(input, "\xE0\xD8uolas\r\n");
  w.InputFileNameEdit->setText(native(input));
  w.OutputFileNameEdit->setText(native(output));
  // The added 1 steps over the autodetect entry: Win1257 has the value 4 and stands at entry 5,
  // and 4 is what the file later holds.
  pick(w.InputFileFormatComboBox, 1 + varnok::to_int(CharsetIndex::Win1257));
  pick(w.OutputFileFormatComboBox, varnok::to_int(CharsetIndex::Utf8));
  w.FileExtensionsEdit->setText(QString::fromUtf8("txt;\xC4\x85\xC5\xBEuolas"));
  w.ConvertSingleFileButton->click();
  EXPECT_EQ(readFile(output), "\xC4\x85\xC5\xB2uolas\r\n");
  EXPECT_TRUE(dialogs_.messages.isEmpty()) << dialogs_.messages.join('\n').toStdString();
  EXPECT_TRUE(closeWindow());
  // The three changed settings are saved and the file names of the conversion are not. The
  // extensions are stored as UTF-8.
  EXPECT_EQ(readFile(userIni),
            "[Varnok]\ninput_charset_select=4\noutput_charset_select=7\n"
            "file_extensions=txt;\xC4\x85\xC5\xBEuolas\n");

  // A copy that carries its settings beside it, in a folder with letters.
  const QString beside = paths.executable_dir + "/Varnok.ini";
  // The second window gets the same paths, so the presence of this copy is all that makes it
  // choose the program's folder.
  ASSERT_TRUE(QFile::copy(userIni, beside));
  // The assignment destroys the first window, so w is dangling from here on and the checks go
  // through window_.
  window_ = std::make_unique<TVarnokForm>(dialogs_, paths);
  EXPECT_EQ(window_->ini_filename, native(beside));
  EXPECT_EQ(window_->FileExtensionsEdit->text(), QString::fromUtf8("txt;\xC4\x85\xC5\xBEuolas"));
}

// A plain file takes the name of the per-user folder's parent, so the folder below it cannot be
// made. The window must switch to the other path at start-up, before there is anything to save.
TEST_F(WindowTest, UnusablePerUserFolderFallsBackBesideTheExecutable) {
  // A file where the folder should be.
  writeFile(QFileInfo(userFolder()).path(), "");
  auto& w = start();
  const QString beside = native(exeDir() + "/Varnok.ini");
  EXPECT_EQ(w.ini_filename, beside);
  EXPECT_EQ(aboutLines(w).last(), beside);

  // Without a change there would be no save to check. Entry 5 is stored as 4 because of the
  // autodetect entry in front.
  pick(w.InputFileFormatComboBox, 5);
  EXPECT_TRUE(closeWindow());
  EXPECT_EQ(readFile(beside), "[Varnok]\ninput_charset_select=4\n");
}

TEST_F(WindowTest, FailedSaveIsReportedOnceAndTheWindowStillCloses) {
  auto& w = start();
  pick(w.OutputFileFormatComboBox, 7);
  // This has to come after start(), which would make the folder again. By now the window has
  // settled on its file, and the save has nowhere to write.
  ASSERT_TRUE(QDir(userFolder()).removeRecursively());
  // Shown first, or the check that it is hidden after closing would prove nothing.
  w.show();
  EXPECT_TRUE(closeWindow());
  EXPECT_FALSE(w.isVisible());
  ASSERT_EQ(dialogs_.messages.size(), 1);
  // What failed, the file, and the system's reason.
  const QStringList lines = dialogs_.messages[0].split("\r\n");
  // The checks below index into the list, so a wrong count must end the test here.
  ASSERT_EQ(lines.size(), 3) << dialogs_.messages[0].toStdString();
  EXPECT_EQ(lines[1], w.ini_filename);
  EXPECT_FALSE(lines[2].isEmpty());
}

// A settings file that cannot be read is said once, when the program starts,
// with its name and the reason; the program runs on the defaults and leaves
// the file alone. Closing says something only when a change of the user's
// could not be saved.
TEST_F(WindowTest, UnreadableSettingsFileIsSaidOnceAtStartUp) {
  struct Case {
    const char* what;
    // Called inside the loop once the folder is cleared. ASSERT_TRUE needs a function returning
    // void, and its failure leaves the lambda, not the test.
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a folder of that name", [] { ASSERT_TRUE(QDir().mkpath(userIni())); }},
      {"a file too large for settings",
       [] {
         // The file starts with a valid setting, so seeing entry 6 later instead of 3 shows that
         // none of it was used.
         writeFile(userIni(), "[Varnok]\noutput_charset_select=3\n");
         QFile file(userIni());
         // Makes the file 16777217 bytes long, one over 16 MiB. Growing it keeps the first bytes,
         // so the setting still stands at the start.
         ASSERT_TRUE(file.resize(qint64{16} * 1024 * 1024 + 1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before make(): the first case leaves a folder under the very name the second needs
    // for a file.
    QDir(userFolder()).removeRecursively();
    c.make();
    const QFileInfo before(userIni());
    // The counts below are exact, so messages from the case before must not be among them.
    dialogs_.messages.clear();

    auto& w = start();
    ASSERT_EQ(dialogs_.messages.size(), 1);
    const QStringList lines = dialogs_.messages[0].split("\r\n");
    ASSERT_EQ(lines.size(), 4) << dialogs_.messages[0].toStdString();
    EXPECT_EQ(lines[0], "The settings could not be read from");
    EXPECT_EQ(lines[1], w.ini_filename);
    EXPECT_FALSE(lines[2].isEmpty()) << "the reason";
    EXPECT_EQ(w.OutputFileFormatComboBox->currentIndex(), 6) << "the default";
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(dialogs_.messages.size(), 1) << "nothing changed, nothing more to say";

    auto& again = start();
    // Gives the second window something to save; the first closed silently because it had no
    // change.
    pick(again.OutputFileFormatComboBox, 7);
    EXPECT_TRUE(closeWindow());
    // Each of the two windows reported the unreadable file at its start, and the failed save adds
    // the third message, at index 2.
    ASSERT_EQ(dialogs_.messages.size(), 3);
    EXPECT_TRUE(dialogs_.messages[2].startsWith("The settings could not be saved to\r\n"));

    const QFileInfo after(userIni());
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_EQ(after.size(), before.size());
  }
}

TEST_F(WindowTest, AboutPageLines) {
  auto& w = start();
  // The two addresses come from the version header and the path from the fixture. The rest is
  // spelled out, blank lines included, so a change to the page's wording, version or date has to
  // be made here too.
  const QStringList expected = {
      "Varnok v. 2.0",
      "",
      "",
      QString::fromUtf8(varnok::kMakerUrl),
      "",
      "Before UTF-8 character encoding adoption, Lithuanians had used different character "
      "encodings which were incompatible between each other.",
      QStringLiteral("\u201CVarnok\u201D converts between legacy character encodings and modern "
                     "UTF-8."),
      "",
      QStringLiteral("\u201CVarnok\u201D converts between:"),
      QStringLiteral("\u2022 ASCII;"),
      QStringLiteral("\u2022 772/774/775;"),
      QStringLiteral("\u2022 770 (IBM Baltic);"),
      QStringLiteral("\u2022 771/773/KBL;"),
      QStringLiteral("\u2022 Windows-1257/Baltic-RIM/Latin-7/ISO-8859-13;"),
      QStringLiteral("\u2022 Latin-4/ISO-8859-4/Latin-6/ISO-8859-10;"),
      QStringLiteral("\u2022 UTF-8;"),
      QStringLiteral("\u2022 UTF-8 BOM."),
      "",
      "Online version of \"Varnok\" (HTML5 + JavaScript) is available at the address:",
      QString::fromUtf8(varnok::kOnlineUrl),
      "",
      "Last updated: 2021-07-04",
      "",
      "INI file location:",
      native(userIni()),
  };
  EXPECT_EQ(aboutLines(w), expected);
  EXPECT_TRUE(w.AboutMemo->isReadOnly());
}

}  // namespace
