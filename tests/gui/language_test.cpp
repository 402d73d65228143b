// The window in English, exactly as it always read, and in Lithuanian with no
// English caption left; Qt's own dialogs follow.
#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTranslator>
#include <string>
#include <string_view>

#include "app/conversion_report.h"
#include "app/message_dialog.h"
#include "app/translations.h"
#include "engine/letters/charsets.h"
#include "engine/text/encodings.h"
#include "window_fixture.h"

namespace {

// Every caption of the window by where it sits: a control's text, a list's
// entries, a page's tab, a tooltip, an About line.
QMap<QString, QString> captions(const TVarnokForm& w) {
  // Keys are built from object names and positions, never from the texts, so the maps of two
  // languages can be compared key by key. List entries read "InputFileFormatComboBox 0", tabs "tab
  // 0".
  QMap<QString, QString> texts;
  texts["window"] = w.windowTitle();
  for (int i = 0; i < w.LithuanianCharsetPageControl->count(); ++i) {
    texts[QString("tab %1").arg(i)] = w.LithuanianCharsetPageControl->tabText(i);
  }
  for (const QWidget* widget : w.findChildren<QWidget*>()) {
    const QString name = widget->objectName();
    // A widget without a name has no stable key, and names starting with "qt_" belong to the parts
    // Qt builds inside its own widgets.
    if (name.isEmpty() || name.startsWith("qt_")) {
      continue;
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      // Check boxes are covered by the QAbstractButton branch below, together with push buttons.
      texts[name] = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      texts[name] = button->text();
    } else if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
      for (int i = 0; i < list->count(); ++i) {
        texts[QString("%1 %2").arg(name).arg(i)] = list->itemText(i);
      }
    }
    // Only a tooltip that is set gets a key, so one that is lost in a language shows up as a
    // missing key.
    if (!widget->toolTip().isEmpty()) {
      texts[name + " tooltip"] = widget->toolTip();
    }
  }
  const QStringList about = w.AboutMemo->toPlainText().split('\n');
  for (int i = 0; i < about.size(); ++i) {
    // About lines count from 1, unlike tabs and list entries, so "AboutMemo 24" is the 24th line.
    texts[QString("AboutMemo %1").arg(i + 1)] = about[i];
  }
  return texts;
}

// The whole text has to equal a name; a caption that merely mentions an encoding does not pass and
// still needs a translation.
bool isEncodingName(const QString& text) {
  for (int i = 0; i < varnok::kEncodingCount; ++i) {
    const auto name = varnok::encoding_name(static_cast<varnok::Encoding>(i));
    // The length is passed along with the pointer, so the conversion does not depend on a
    // terminating zero.
    if (text == QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))) {
      return true;
    }
  }
  return false;
}

// Names read the same in both languages: the program's, the charsets' (the
// entries' and the exact code pages'), and the About page's list of
// charsets, address and settings file.
bool sameInBothLanguages(const QString& text) {
  // The empty string is listed for blank captions and blank About lines, which are equal in both
  // languages and would otherwise count as untranslated.
  static const QStringList names = {
      "",
      "Varnok",
      "Varnok v. 2.0",
      "0 %",
      "ASCII",
      "UTF-8",
      "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13",
      "Latin-4 / ISO-8859-4 ; Latin-6 / ISO-8859-10",
  };
  return names.contains(text) || isEncodingName(text) ||
         text.startsWith(QStringLiteral("\u2022 ")) || text.contains("://") ||
         text.contains("Varnok.ini");
}

// Tests that need a certain language hold a Translations object as a local, made before start() or
// a dialog creates its texts and alive until the checks are done.
class LanguageTest : public WindowTest {
 protected:
  // Call it before start(), so that the setting is on disk when the window is made.
  void eformFillerMode() { writeFile(exeDir() + "/Varnok.ini", "[Varnok]\neFormFiller=1\n"); }
};

TEST_F(LanguageTest, EnglishCaptionsAreExact) {
  // English is asked for by name, so the result does not depend on the language of the system
  // running the test.
  const Translations english("en");
  ASSERT_FALSE(english.lithuanian());
  eformFillerMode();  // for the third auto-naming entry
  const QMap<QString, QString> expected = {
      {"window", "Varnok"},
      {"tab 0", "Single file"},
      {"tab 1", "Batch convert"},
      {"tab 2", "About"},
      {"InputFileFormatLabel", "Input file charset"},
      {"OutputFileFormatLabel", "Output file charset"},
      {"ConvertAllCharactersCheckBox", "Convert all characters (full code page)"},
      {"RefuseLossyConversionsCheckBox", "Refuse lossy conversions"},
      {"InputFileNameLabel", "Input filename"},
      {"OutputFileNameLabel", "Output filename"},
      {"OutpuFileAutoNameLabel", "Output file auto-naming"},
      {"OpenOutputFileCheckBox", "Open output file after conversion"},
      {"OpenInputFileButton", "Open input file"},
      {"ConvertSingleFileButton", "Convert"},
      {"OpenOutputFileButton", "Select output file"},
      {"InputDirectoryNameLabel", "Input directory"},
      {"IncludeSubdirectoriesCheckBox", "Include subdirectories"},
      {"OutputDirectoryNameLabel", "Output directory"},
      {"FileExtensionsLabel",
       "File extensions for conversion (as for example: txt;c;h;  * means any extension)"},
      {"ConvertProgressLabel", "0 %"},
      {"OpenInputDirectoryButton", "Select input directory"},
      {"OpenOutputDirectoryButton", "Select output directory"},
      {"StartBatchConversionButton", "Start conversion"},
      {"StopBatchConversionButton", "Stop"},
      {"OutputFileComboBox 0", "filename + _out + original file extention"},
      {"OutputFileComboBox 1", "filename + _out.txt"},
      {"OutputFileComboBox 2", "filename + .ffdata (ABBYY eFormFiller format)"},
      {"InputFileFormatComboBox 0", "Autodetect Lithuanian charset"},
      {"InputCodePageLabel", "Input code page"},
      {"OutputCodePageLabel", "Output code page"},
      {"InputCodePageComboBox 0", "Automatic"},
      {"OutputCodePageComboBox 0", "Automatic"},
      {"CheckBatchButton", "Check files"},
      {"CheckBatchButton tooltip",
       "List what a conversion would do to each file, without writing anything."},
  };
  const QStringList charsets = {
      "ASCII",
      "772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian characters) ; 774 / "
      "Lithuanian Standard LST 1283:1993 (Lithuanian and English characters) ; 775 (Microsoft)",
      "770 / IBM Baltic / Lithuanian Standard RST 1095-89",
      "771 / KBL / Baltic Amadeus (Lithuanian and Russian characters) ; 773 Lithuanian (mix of "
      "771 and 775)",
      "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13",
      "Latin-4 / ISO-8859-4 ; Latin-6 / ISO-8859-10",
      "UTF-8 BOM (byte order mark)",
      "UTF-8",
  };

  const QMap<QString, QString> shown = captions(start());
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    EXPECT_EQ(shown.value(it.key(), "<none>"), it.value()) << it.key().toStdString();
  }
  // The input list begins with the autodetect entry, so its charsets sit one place further down.
  // UTF-8 is number 7 here: entry 8 of the input list, entry 7 of the output list.
  for (int i = 0; i < charsets.size(); ++i) {
    EXPECT_EQ(shown.value(QString("InputFileFormatComboBox %1").arg(i + 1)), charsets[i]) << i;
    EXPECT_EQ(shown.value(QString("OutputFileFormatComboBox %1").arg(i)), charsets[i]) << i;
  }
  MessageDialog dialog("x", nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Information");
  // Qt may put an & into a button's text to mark its keyboard shortcut, so it is taken out before
  // comparing.
  EXPECT_EQ(dialog.findChild<QPushButton*>()->text().remove('&'), "OK");
}

TEST_F(LanguageTest, LithuanianLeavesNoEnglishCaption) {
  eformFillerMode();
  QMap<QString, QString> english;
  {
    // The English translations end with this block, before the Lithuanian ones are made. The
    // captions are copied strings and outlive both the block and the first window.
    const Translations none("en");
    english = captions(start());
  }
  const Translations lithuanian("lt");
  ASSERT_TRUE(lithuanian.lithuanian());
  auto& w = start();
  const QMap<QString, QString> shown = captions(w);
  // The English map leads: each of its keys must exist in Lithuanian too, while a key found only
  // in the Lithuanian map goes unnoticed.
  for (auto it = english.begin(); it != english.end(); ++it) {
    SCOPED_TRACE(it.key().toStdString() + ": " + it.value().toStdString());
    ASSERT_TRUE(shown.contains(it.key()));
    if (!sameInBothLanguages(it.value())) {
      // This proves only that the text differs from the English one. The two exact comparisons
      // after the loop also pin down wording and letters.
      EXPECT_NE(shown[it.key()], it.value());
    }
  }
  EXPECT_EQ(shown["InputFileFormatComboBox 0"], "Automatiškai nustatyti lietuvišką koduotę");
  EXPECT_EQ(shown["AboutMemo 24"], "INI failo vieta:");

  // Longer words still fit: buttons hold their captions, and labels and check
  // boxes keep clear of their neighbours.
#ifdef _WIN32
  // Qt's offscreen platform on Windows measures text without the desktop's
  // fonts, so widths say nothing there.
  return;
#endif
  // The window has to be shown, since isVisible() is false for children of a hidden window and all
  // of them would be skipped below.
  w.show();
  for (int page = 0; page < 3; ++page) {
    // Widgets on the pages behind the current one are not visible, so each page is brought to the
    // front before it is measured.
    w.LithuanianCharsetPageControl->setCurrentIndex(page);
    settle();
    for (const QWidget* widget : w.findChildren<QWidget*>()) {
      if (!widget->isVisible() || widget->objectName().isEmpty() ||
          widget->objectName().startsWith("qt_")) {
        continue;
      }
      SCOPED_TRACE(widget->objectName().toStdString());
      if (qobject_cast<const QPushButton*>(widget) != nullptr) {
        // sizeHint() is the width the button would like for its caption; a narrower button would
        // cut the text.
        EXPECT_LE(widget->sizeHint().width(), widget->width());
      }
      if (qobject_cast<const QLabel*>(widget) == nullptr &&
          qobject_cast<const QCheckBox*>(widget) == nullptr) {
        continue;
      }
      // geometry() is in the parent's coordinates and right() is the last column inside, x + width
      // - 1. A label at x 10 with width 90 ends at 99 and fits a parent 100 wide.
      EXPECT_LE(widget->geometry().right(), widget->parentWidget()->width());
      // Only siblings share a coordinate system, so only direct children of the same parent can be
      // compared by geometry(). Hidden ones are left out, as they may occupy the same place
      // without being seen.
      for (const QWidget* other :
           widget->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other != widget && other->isVisible()) {
          EXPECT_FALSE(widget->geometry().intersects(other->geometry()))
              << "overlaps " << other->objectName().toStdString();
        }
      }
    }
  }
  w.hide();
}

// Messages, the results memo and the program's own dialog speak Lithuanian too.
TEST_F(LanguageTest, LithuanianMessagesAndResults) {
  const Translations lithuanian("lt");
  auto& w = start();
  w.ConvertSingleFileButton->click();
  w.LithuanianCharsetPageControl->setCurrentWidget(w.TabSheetBatchConvert);
  w.StartBatchConversionButton->click();
  // Comparing the whole list checks the order and the number of messages as well: one for each
  // click, with nothing chosen on either page.
  EXPECT_EQ(dialogs_.messages,
            QStringList({"Pasirinkite įvesties failą.", "Pasirinkite įvesties aplanką."}));

  w.LithuanianCharsetPageControl->setCurrentWidget(w.TabSheetSingle);
  const QString input = temp_.path() + "/in.txt";
  writeFile(input, "\xE0\xE8");  // "ąč" in Windows-1257
  w.InputFileNameEdit->setText(input);
  // No output name is typed in this test. The auto-naming builds on the input filename, so the
  // call comes after that is set.
  w.OutputFileComboBoxChange();
  // The added 1 skips the autodetect entry, which the output list does not have. The input's two
  // bytes are the two changed letters reported below.
  pick(w.InputFileFormatComboBox, varnok::to_int(varnok::CharsetIndex::Win1257) + 1);
  pick(w.OutputFileFormatComboBox, varnok::to_int(varnok::CharsetIndex::Utf8));
  w.ConvertSingleFileButton->click();
  EXPECT_EQ(w.ResultsMemo->toPlainText(), "Konvertavimas baigtas.\nPakeistų raidžių skaičius: 2");

  MessageDialog dialog("x", nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Informacija");
  EXPECT_EQ(dialog.findChild<QPushButton*>()->text().remove('&'), "Gerai");
}

// The preview's status and the batch check speak Lithuanian, and the status
// fits its label.
TEST_F(LanguageTest, LithuanianPreviewAndBatchCheck) {
  const Translations lithuanian("lt");
  // Russian in UTF-8 long enough to be cut: cp1257 cannot hold it.
  const QByteArray russian = QByteArray("\xD1\x80\xD1\x83\xD1\x81 ").repeated(20000);
  const QString input = temp_.path() + "/in/ru.txt";
  // One repeat is three two-byte letters and a space, 7 bytes, so the file holds 140000 bytes.
  writeFile(input, russian);
  auto& w = start();
  w.show();
  // click() also sends the clicked signal, as a user would; setChecked() would send only toggled.
  w.ConvertAllCharactersCheckBox->click();
  pick(w.OutputFileFormatComboBox, varnok::to_int(varnok::CharsetIndex::Win1257));
  w.InputFileNameEdit->setText(input);
  // The preview is not ready as soon as the name is set, so the label may be read only after this
  // wait succeeds.
  ASSERT_TRUE(w.waitForPreview());
  const QLabel* status = w.PreviewLabel;
  // The comparison stops before the count of marked characters, so that number is not checked
  // here.
  EXPECT_TRUE(status->text().startsWith(
      "Nustatyta koduotė: utf-8, patikimai.\nPažymėti simboliai, kurių nėra koduotėje cp1257: "))
      << status->text().toStdString();
  EXPECT_TRUE(status->text().endsWith("\nRodoma tik failo pradžia."));
  // heightForWidth() is the height the wrapped text needs at the label's present width. If it were
  // more than the label's height, the last line would be cut off.
  EXPECT_LE(status->heightForWidth(status->width()), status->height());
  // The automatic entry names the code page it stands for, here the one of the Windows-1257
  // charset picked above.
  EXPECT_EQ(w.OutputCodePageComboBox->itemText(0), "Automatiškai (cp1257)");

  w.LithuanianCharsetPageControl->setCurrentWidget(w.TabSheetBatchConvert);
  w.InputDirectoryNameEdit->setText(temp_.path() + "/in");
  w.FileExtensionsEdit->setText("txt");
  w.CheckBatchButton->click();
  // The check counts over the whole file, not just the part the preview shows: 3 Cyrillic letters
  // times 20000 repeats is 60000. The spaces exist in cp1257 and do not count.
  EXPECT_EQ(w.OutputMemo->toPlainText(),
            "ru.txt: utf-8, patikimai; bus konvertuotas, simbolių, kurių nėra koduotėje cp1257: "
            "60000");
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Patikrinimas baigtas: nieko neįrašyta.\nFailų skaičius: 1\n"
            "Bus konvertuota failų prarandant simbolius: 1");
  w.hide();
}

// Qt's file dialog takes its texts from Debian's catalogue and the one
// button that catalogue lacks from ours.
TEST_F(LanguageTest, QtFileDialogInLithuanian) {
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qt_lt.qm")) {
    GTEST_SKIP() << "Qt's Lithuanian catalogue is not installed (qt6-translations-l10n)";
  }
  const Translations lithuanian("lt");
  QFileDialog dialog(nullptr, QString(), temp_.path());
  // A native dialog has no child widgets to search, so findChild() below needs Qt's own.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const auto* box = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->button(QDialogButtonBox::Open)->text().remove('&'), "Atverti");
  EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), "Atsisakyti");
  // The type column of a folder, whose context Qt 6 renamed.
  ASSERT_TRUE(QDir(temp_.path()).mkpath("folder"));
#ifdef Q_OS_WIN
  const QString folder = "Failų aplankas";
#else
  const QString folder = "Aplankas";
#endif
  // The type comes from looking at the disk, so the folder has to be created before it is asked
  // for.
  EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(temp_.path() + "/folder")), folder);
}

// The engine knows no Qt; its labels are translated by their English text,
// which must have an entry in the catalogue.
TEST(LanguageLabels, EveryEngineLabelHasATranslation) {
  QTranslator catalogue;
  // The catalogue is loaded from the program's resources and asked directly, without being
  // installed for the application.
  ASSERT_TRUE(catalogue.load(":/i18n/varnok_lt.qm"));
  const auto check = [&](std::string_view label) {
    const std::string text(label);
    // translate() gives an empty string when the context and source text have no entry, so a label
    // reworded in the engine without its catalogue entry fails here. The std::string copy supplies
    // the terminating zero that a string_view does not promise.
    EXPECT_FALSE(catalogue.translate("Charsets", text.c_str()).isEmpty()) << text;
  };
  // It starts at -1 because entries of the input list are the charset index plus 1, which puts -1
  // at entry 0, the autodetect line.
  for (int i = -1; i < varnok::kCharsetCount; ++i) {
    check(varnok::charset_label(varnok::CharsetIndex{i}));
  }
  for (int i = 0; i < varnok::kEncodingCount; ++i) {
    check(varnok::encoding_label(static_cast<varnok::Encoding>(i)));
  }
}

// The window words a repair in whole sentences of its own; in English they
// read as the engine's (the command line's) line.
TEST(LanguageLabels, RepairLineReadsAsTheEngines) {
  using varnok::Misreading;
  const varnok::DoubleEncoding shapes[] = {
      {1, {Misreading::Cp1257, Misreading::Cp1257}},
      {2, {Misreading::Cp1252, Misreading::Cp1252}},
      {2, {Misreading::Cp1252, Misreading::Latin1}},
  };
  for (const auto& shape : shapes) {
    varnok::FileConversion r;
    // repairLine() takes a whole conversion result, so the flag and the shape are filled in by
    // hand; the engine's function takes the shape alone.
    r.repaired = true;
    r.text_detection.double_encoding = shape;
    // No Translations object exists in this test, so the window's texts stay in their English
    // source form.
    EXPECT_EQ(repairLine(r).toStdString(), varnok::repair_message(shape));
  }
}

// The detection's words in the window read as the engine's in English.
TEST(LanguageLabels, DetectionWordsReadAsTheEngines) {
  using varnok::Misreading;
  // Every shape starts as a plain UTF-8 detection and changes one thing, so a mismatch points to
  // the wording of that one case. The first shape changes nothing and covers the ordinary label.
  const auto detection = [](auto change) {
    varnok::TextDetection d;
    d.charset = varnok::Encoding::Utf8;
    change(d);
    return d;
  };
  const varnok::TextDetection shapes[] = {
      detection([](auto&) {}),
      detection([](auto& d) { d.utf32 = true; }),
      detection([](auto& d) { d.binary = true; }),
      detection([](auto& d) { d.unknown = true; }),
      detection([](auto& d) {
        d.double_encoding = {1, {Misreading::Cp1257, Misreading::Cp1257}};
      }),
      detection([](auto& d) {
        d.double_encoding = {2, {Misreading::Cp1252, Misreading::Cp1252}};
      }),
      detection([](auto& d) {
        // The two misreadings differ here, unlike in the shapes above, so wording that looked only
        // at the first would be caught.
        d.double_encoding = {2, {Misreading::Cp1252, Misreading::Latin1}};
      }),
  };
  for (const auto& d : shapes) {
    EXPECT_EQ(detectionText(d).toStdString(), varnok::detection_label(d));
  }
  for (const auto c :
       {varnok::Confidence::Sure, varnok::Confidence::Likely, varnok::Confidence::Guess}) {
    EXPECT_EQ(confidenceText(c).toStdString(), varnok::confidence_name(c));
  }
}

TEST(LanguageChoice, KeyFirstThenTheSystem) {
  struct Case {
    const char* key;
    const char* system;
    bool lithuanian;
  };
  // An empty key leaves the choice to the system, where "lt" and "lt-LT" both count. Any other key
  // decides alone: "de" on an lt-LT system gives false, not the system's Lithuanian. Blanks around
  // the key and a country part are accepted, as in " lt " and "lt_LT".
  const Case cases[] = {
      {"", "lt-LT", true},    {"", "lt", true},         {"", "en-US", false},
      {"", "de-DE", false},   {"", "C", false},         {"lt", "en-US", true},
      {"lt_LT", "C", true},   {" lt ", "C", true},      {"en", "lt-LT", false},
      {"de", "lt-LT", false}, {"nonsense", "C", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLithuanian(c.key, c.system), c.lithuanian) << c.key << " / " << c.system;
  }
}

// The key is read before the window makes its texts, and kept as it is.
TEST_F(LanguageTest, LanguageKeyIsReadAndNotRewritten) {
  writeFile(userIni(), "[Varnok]\nlanguage=lt\n");
  StartupPaths paths = StartupPaths::fromPlatform();
  // The test's own directory replaces the one found from the platform, so the lookup does not
  // depend on where the test program lies.
  paths.executable_dir = exeDir();
#ifdef _WIN32
  paths.config_parent = configParent();
#endif
  // The key is read from the paths alone, with no window yet, because the language has to be known
  // before the first caption is made.
  EXPECT_EQ(storedLanguage(paths), "lt");
  auto& w = start();
  EXPECT_EQ(w.language, "lt");
  // The window is closed before the file is compared, so that anything written on closing is
  // included.
  EXPECT_TRUE(closeWindow());
  // The whole file is compared, so a changed value, an added key or different spacing would all
  // fail.
  EXPECT_EQ(readFile(userIni()), "[Varnok]\nlanguage=lt\n");
}

}  // namespace
