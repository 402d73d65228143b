// The window's layout, its own handlers, and where it and its messages appear.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <algorithm>

#include "app/message_dialog.h"
#include "app/qt_dialogs.h"
#include "window_fixture.h"

namespace {

using varnok::CharsetIndex;

TEST(Placement, CentresByHalvingTowardZero) {
  struct Case {
    QRect outer;
    QSize inner;
    QPoint expected;
  };
  const Case cases[] = {
      // Odd differences lose their half pixel.
      {{100, 50, 948, 608}, {301, 121}, {423, 293}},
      // Larger than the parent: left of and above its edges, halved toward zero.
      {{0, 0, 300, 200}, {401, 301}, {-50, -50}},
      // A parent partly off the screen takes the dialog with it.
      {{-500, -100, 948, 608}, {301, 121}, {-177, 143}},
      // The window on whole screens, and on screens smaller than the window.
      {{0, 0, 1920, 1080}, {948, 608}, {486, 236}},
      {{0, 0, 800, 600}, {948, 608}, {-74, -4}},
      {{0, 0, 640, 480}, {947, 609}, {-153, -64}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(centredIn(c.outer, c.inner), c.expected)
        << c.outer.x() << "," << c.outer.y() << " " << c.outer.width() << "x" << c.outer.height()
        << " / " << c.inner.width() << "x" << c.inner.height();
  }
}

TEST_F(WindowTest, FormShowCentresOnThePrimaryScreen) {
  auto& w = start();
  w.show();
  // Read at once: the offscreen platform later adds frame margins of its own.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(w.pos(), centredIn(screen, w.size()));
  EXPECT_EQ(w.windowTitle(), "Varnok");
  EXPECT_FALSE(w.windowIcon().isNull());
  w.hide();
}

TEST(MessageDialogTest, InformationWithOneOkCentredOverItsParent) {
  QWidget parent;
  parent.move(100, 50);
  parent.resize(948, 608);
  MessageDialog dialog("Input file does not exist.\r\nPlease select another input file.", &parent);
  EXPECT_EQ(dialog.windowTitle(), "Information");
  EXPECT_EQ(dialog.text(), "Input file does not exist.\nPlease select another input file.");
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
  const auto buttons = dialog.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text().remove('&'), "OK");
  EXPECT_FALSE(dialog.findChild<QLabel*>("icon")->pixmap().isNull());

  dialog.placeOver(&parent);
  EXPECT_EQ(dialog.pos(), centredIn(QRect(100, 50, 948, 608), dialog.size()));
}

// Errors and questions read as such: their own title and icon, and a
// question's two answers with the first the default; closing it says no.
TEST(MessageDialogTest, ErrorsAndQuestionsHaveTheirOwnTitleIconAndButtons) {
  const QPixmap information = MessageDialog("x", nullptr).findChild<QLabel*>("icon")->pixmap();
  MessageDialog error("Error: Unable to write output file.", nullptr, MessageDialog::Kind::Error);
  EXPECT_EQ(error.windowTitle(), "Error");
  EXPECT_NE(error.findChild<QLabel*>("icon")->pixmap().toImage(), information.toImage());
  EXPECT_EQ(error.findChildren<QPushButton*>().size(), 1);

  MessageDialog question("Go on?", nullptr, MessageDialog::Kind::Question, {"Go on", "Stop"});
  EXPECT_EQ(question.windowTitle(), "Question");
  const auto buttons = question.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 2);
  QStringList texts;
  for (auto* b : buttons) {
    texts << b->text();
    if (b->text() == "Go on") {
      EXPECT_TRUE(b->isDefault());
    }
  }
  texts.sort();
  EXPECT_EQ(texts, (QStringList{"Go on", "Stop"}));
  question.show();
  question.close();
  EXPECT_EQ(question.result(), QDialog::Rejected);
}

TEST_F(WindowTest, MessagesGoThroughTheDialogs) {
  auto& w = start();
  w.MessageDlgEx("Please select input file.");
  EXPECT_EQ(dialogs_.messages, QStringList{"Please select input file."});
  // A failure is shown as an error, a request as information.
  w.InputFileNameEdit->setText(temp_.path() + "/missing.txt");
  w.ConvertSingleFileButton->click();
  EXPECT_EQ(dialogs_.errors,
            QStringList{"Input file does not exist.\r\nPlease select another input file."});
  EXPECT_EQ(dialogs_.messages.size(), 2);
}

TEST(QtFileFilter, PairsBecomeQtFilters) {
  EXPECT_EQ(qtFileFilter("Text files (*.txt)|*.txt"), "Text files (*.txt)");
  EXPECT_EQ(qtFileFilter("ffdata files (*.ffdata)|*.ffdata|XML files (*.xml)|*.xml"),
            "ffdata files (*.ffdata);;XML files (*.xml)");
  EXPECT_EQ(qtFileFilter("Pictures|*.png;*.jpg"), "Pictures (*.png *.jpg)");
#ifndef Q_OS_WIN
  EXPECT_EQ(qtFileFilter("All files (*.*)|*.*|Text files (*.txt)|*.txt"),
            "All files (*);;Text files (*.txt)");
#endif
}

TEST(QtDocumentUrl, NamesWithoutAFolderAreMadeWhole) {
  const QUrl url = documentUrl("letter_out.txt");
  EXPECT_TRUE(url.isLocalFile());
  EXPECT_EQ(url.toLocalFile(), QDir::current().absoluteFilePath("letter_out.txt"));
  EXPECT_EQ(documentUrl(QDir::tempPath() + "/a b.txt").toLocalFile(),
            QDir::tempPath() + "/a b.txt");
}

// Qt's file dialogs save their state into a settings file of Qt's own when
// they go; the program keeps its settings in Varnok.ini alone.
TEST_F(WindowTest, FileDialogsLeaveNoSettingsFileBehind) {
  QtDialogs dialogs;
  for (const auto mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
    QFileDialog dialog(nullptr, QString(), temp_.path());
    dialog.setAcceptMode(mode);
  }
  {
    QFileDialog dialog(nullptr, QString(), temp_.path());
    dialog.setFileMode(QFileDialog::Directory);
  }
  QStringList left;
  QDirIterator it(temp_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    left << it.next();
  }
  EXPECT_EQ(left, QStringList{});
}

// Enter presses a focused button as Space does.
TEST_F(WindowTest, EnterPressesTheFocusedButton) {
  auto& w = start();
  for (const auto* button : w.findChildren<QPushButton*>()) {
    EXPECT_TRUE(button->autoDefault()) << button->objectName().toStdString();
  }
  w.show();
  settle();
  for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
    dialogs_.messages.clear();
    w.ConvertSingleFileButton->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w.focusWidget(), &press);
    EXPECT_EQ(dialogs_.messages, QStringList{"Please select input file."}) << key;
  }
  w.hide();
}

TEST_F(WindowTest, CharsetListsSetTheSelectedCharsets) {
  auto& w = start();
  struct Case {
    QComboBox* list;
    int index;
    const CharsetIndex* variable;
    CharsetIndex expected;
  };
  const Case cases[] = {
      {w.InputFileFormatComboBox, 0, &w.input_charset_select, CharsetIndex::Autodetect},
      {w.InputFileFormatComboBox, 8, &w.input_charset_select, CharsetIndex::Utf8},
      {w.InputFileFormatComboBox, 1, &w.input_charset_select, CharsetIndex::Ascii},
      {w.OutputFileFormatComboBox, 0, &w.output_charset_select, CharsetIndex::Ascii},
      {w.OutputFileFormatComboBox, 7, &w.output_charset_select, CharsetIndex::Utf8},
  };
  for (const auto& c : cases) {
    pick(c.list, c.index);
    EXPECT_EQ(*c.variable, c.expected) << c.list->objectName().toStdString() << " " << c.index;
  }
  // Pick-only lists whose entries are the catalogue's labels.
  EXPECT_FALSE(w.InputFileFormatComboBox->isEditable());
  EXPECT_EQ(w.InputFileFormatComboBox->count(), 9);
  EXPECT_EQ(w.InputFileFormatComboBox->itemText(8), "UTF-8");
  EXPECT_EQ(w.OutputFileFormatComboBox->count(), 8);
  EXPECT_EQ(w.OutputFileFormatComboBox->itemText(0), "ASCII");
}

TEST_F(WindowTest, AutoNamingFollowsTheEntryAndSteersInEformFillerMode) {
  writeFile(userIni(), "[Varnok]\neFormFiller=1\n");
  auto& w = start();
  w.InputFileNameEdit->setText("D:\\texts\\letter.txt");
  struct Step {
    QComboBox* list;
    int index;
    QString outputName;
    int outputCharset;
  };
  const Step steps[] = {
      {w.OutputFileComboBox, 0, "D:\\texts\\letter_out.txt", 6},
      {w.OutputFileComboBox, 2, "D:\\texts\\letter.ffdata", 7},
      {w.OutputFileFormatComboBox, 4, "D:\\texts\\letter.ffdata", 4},
      {w.OutputFileComboBox, 1, "D:\\texts\\letter_out.txt", 4},
  };
  for (const auto& s : steps) {
    pick(s.list, s.index);
    EXPECT_EQ(w.OutputFileNameEdit->text(), s.outputName) << s.index;
    EXPECT_EQ(w.OutputFileFormatComboBox->currentIndex(), s.outputCharset) << s.index;
    EXPECT_EQ(varnok::to_int(w.output_charset_select), s.outputCharset) << s.index;
  }
  EXPECT_EQ(w.autofilenaming_charset_select, 1);
  w.InputFileNameEdit->clear();
  pick(w.OutputFileComboBox, 0);
  EXPECT_EQ(w.OutputFileNameEdit->text(), "");
}

TEST_F(WindowTest, CheckBoxesKeepTheirVariables) {
  auto& w = start();
  w.OpenOutputFileCheckBox->click();
  w.IncludeSubdirectoriesCheckBox->click();
  EXPECT_TRUE(w.open_file_after_conversion_select);
  EXPECT_TRUE(w.include_subdirectories);
  w.OpenOutputFileCheckBox->click();
  EXPECT_FALSE(w.open_file_after_conversion_select);
}

// The layout at 96 dpi, one row per control: its place in its parent's client
// area, its size, and the parent's edges it keeps its distance to. Labels
// size themselves to their text, so only their place is pinned; a check box
// is wider than designed only where its caption needs it in the platform's
// font. Anchored edges keep their designed distance also where the platform's
// notebook frame leaves a page a few pixels more or less than designed. Then
// the window is made wider and taller: a control anchored right stretches
// with its parent, one anchored to the bottom grows with it, the rest keep
// their size.
TEST_F(WindowTest, EveryControlHasItsDesignedPlaceSizeAndAnchors) {
#ifdef _WIN32
  // Check boxes widen to their captions, and Qt's offscreen platform on
  // Windows measures text without the desktop's fonts.
  GTEST_SKIP() << "caption widths need the real windows platform";
#endif
  enum Parent { Band, Single, Batch, About };
  enum Anchors { Fixed, Stretch, Grow };  // top left; top left right; all four
  struct Row {
    const char* name;
    Parent parent;
    QRect rect;  // width and height 0 for labels
    Anchors anchors = Fixed;
  };
  const Row rows[] = {
      {"LithuanianCharsetPageControl", Band, {0, 0, 944, 288}, Stretch},
      {"InputFileFormatLabel", Band, {12, 296, 0, 0}},
      {"InputFileFormatComboBox", Band, {10, 312, 931, 23}, Stretch},
      {"OutputFileFormatLabel", Band, {12, 346, 0, 0}},
      {"OutputFileFormatComboBox", Band, {9, 362, 931, 23}, Stretch},
      {"ResultsMemo", Band, {9, 397, 931, 59}, Stretch},
      {"OutputMemo", Band, {9, 464, 931, 137}, Grow},
      // Whole text's two boxes, on the output label's line between the lists.
      {"ConvertAllCharactersCheckBox", Band, {160, 343, 270, 19}},
      {"RefuseLossyConversionsCheckBox", Band, {450, 343, 160, 19}},

      {"InputFileNameLabel", Single, {9, 8, 0, 0}},
      {"InputFileNameEdit", Single, {7, 29, 922, 23}, Stretch},
      {"OutputFileNameLabel", Single, {11, 62, 0, 0}},
      {"OutputFileNameEdit", Single, {6, 84, 922, 23}, Stretch},
      {"OutpuFileAutoNameLabel", Single, {9, 118, 0, 0}},
      {"OutputFileComboBox", Single, {7, 141, 655, 23}},
      {"OpenOutputFileCheckBox", Single, {8, 190, 195, 19}},
      {"OpenInputFileButton", Single, {6, 224, 136, 33}},
      {"ConvertSingleFileButton", Single, {167, 224, 136, 33}},
      {"OpenOutputFileButton", Single, {328, 224, 136, 33}},

      {"InputDirectoryNameLabel", Batch, {2, 8, 0, 0}},
      {"IncludeSubdirectoriesCheckBox", Batch, {160, 4, 136, 19}},
      {"InputDirectoryNameEdit", Batch, {1, 24, 930, 23}, Stretch},
      {"OutputDirectoryNameLabel", Batch, {3, 56, 0, 0}},
      {"OutputDirectoryNameEdit", Batch, {2, 72, 930, 23}, Stretch},
      {"FileExtensionsLabel", Batch, {3, 112, 0, 0}},
      {"FileExtensionsEdit", Batch, {3, 128, 127, 23}},
      {"ConvertProgressLabel", Batch, {16, 160, 0, 0}},
      {"ConvertProgressBar", Batch, {3, 184, 927, 28}, Stretch},
      {"OpenInputDirectoryButton", Batch, {3, 224, 170, 33}},
      {"OpenOutputDirectoryButton", Batch, {192, 224, 170, 33}},
      {"StartBatchConversionButton", Batch, {384, 224, 170, 33}},
      {"StopBatchConversionButton", Batch, {576, 224, 170, 33}},

      {"AboutMemo", About, {0, 0, 936, 260}, Grow},
  };

  auto& w = start();
  w.show();
  settle();
  const QWidget* parents[] = {w.centralWidget(), w.TabSheetSingle, w.TabSheetBatchConvert,
                              w.TabSheetAbout};
  const QSize designs[] = {{948, 608}, {936, 260}, {936, 260}, {936, 260}};
  const auto check = [&](const Row& row) {
    SCOPED_TRACE(row.name);
    const auto* widget = w.findChild<QWidget*>(row.name);
    ASSERT_NE(widget, nullptr);
    const QWidget* parent = parents[row.parent];
    ASSERT_EQ(widget->parentWidget(), parent);
    const QSize growth = parent->size() - designs[row.parent];
    QRect expected = row.rect;
    if (row.anchors != Fixed) {
      expected.setWidth(expected.width() + growth.width());
    }
    if (row.anchors == Grow) {
      expected.setHeight(expected.height() + growth.height());
    }
    if (qobject_cast<const QCheckBox*>(widget) != nullptr) {
      expected.setWidth(std::max(expected.width(), widget->sizeHint().width()));
    }
    if (row.rect.width() == 0) {
      EXPECT_EQ(widget->pos(), expected.topLeft());
    } else {
      EXPECT_EQ(widget->geometry(), expected);
    }
  };
  const auto checkAll = [&](const char* when) {
    SCOPED_TRACE(when);
    // A page lays its controls out only while it is shown.
    for (int page = 0; page < 3; ++page) {
      w.LithuanianCharsetPageControl->setCurrentIndex(page);
      settle();
      for (const Row& row : rows) {
        if (row.parent == page + 1 || (row.parent == Band && page == 0)) {
          check(row);
        }
      }
    }
  };

  EXPECT_EQ(w.centralWidget()->size(), designs[Band]);
  checkAll("as designed");
  // The controls added to the Parts' ones found room of their own: whole
  // text's boxes in the band, the exact code pages, the preview's account
  // and the batch check on their pages.
  for (const QWidget* added :
       {static_cast<QWidget*>(w.ConvertAllCharactersCheckBox),
        static_cast<QWidget*>(w.RefuseLossyConversionsCheckBox),
        static_cast<QWidget*>(w.InputCodePageLabel), static_cast<QWidget*>(w.InputCodePageComboBox),
        static_cast<QWidget*>(w.OutputCodePageLabel),
        static_cast<QWidget*>(w.OutputCodePageComboBox), static_cast<QWidget*>(w.PreviewLabel),
        static_cast<QWidget*>(w.CheckBatchButton)}) {
    for (const QWidget* other :
         added->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (other != added && !other->isHidden()) {
        EXPECT_FALSE(added->geometry().intersects(other->geometry()))
            << added->objectName().toStdString() << " overlaps "
            << other->objectName().toStdString();
      }
    }
  }
  w.resize(w.size() + QSize(100, 50));
  settle();
  EXPECT_EQ(w.centralWidget()->size(), designs[Band] + QSize(100, 50));
  checkAll("made wider and taller");
  w.hide();
}

TEST_F(WindowTest, TabOrderWalksTheShownPageThenTheSharedBand) {
  auto& w = start();
  const QStringList expected = {
      "LithuanianCharsetPageControl",
      "InputFileNameEdit",
      "OutputFileNameEdit",
      "OutputFileComboBox",
      "OpenOutputFileCheckBox",
      "OpenInputFileButton",
      "ConvertSingleFileButton",
      "OpenOutputFileButton",
      "InputDirectoryNameEdit",
      "OutputDirectoryNameEdit",
      "IncludeSubdirectoriesCheckBox",
      "FileExtensionsEdit",
      "StopBatchConversionButton",
      "StartBatchConversionButton",
      "OpenInputDirectoryButton",
      "OpenOutputDirectoryButton",
      "AboutMemo",
      "InputFileFormatComboBox",
      "OutputFileFormatComboBox",
      "OutputMemo",
      "ResultsMemo",
      "ConvertAllCharactersCheckBox",
      "RefuseLossyConversionsCheckBox",
  };
  QStringList chain;
  QWidget* start_at = w.LithuanianCharsetPageControl;
  QWidget* at = start_at;
  do {
    if (expected.contains(at->objectName()) && !chain.contains(at->objectName())) {
      chain << at->objectName();
    }
    at = at->nextInFocusChain();
  } while (at != start_at);
  EXPECT_EQ(chain, expected);
}

}  // namespace
