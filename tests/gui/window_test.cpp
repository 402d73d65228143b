// The window's layout, its own handlers, and where it and its messages appear.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <map>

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

TEST_F(WindowTest, MessagesGoThroughTheDialogs) {
  auto& w = start();
  w.MessageDlgEx("Please select input file.");
  EXPECT_EQ(dialogs_.messages, QStringList{"Please select input file."});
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

TEST_F(WindowTest, WideningStretchesOnlyTheAnchoredControlsAndOnlyOutputMemoGrowsTaller) {
  auto& w = start();
  w.show();
  settle();
  struct Growth {
    int page;  // the page that must be shown for the control to be laid out, -1 for none
    bool wider;
    bool taller;
  };
  const std::map<QString, Growth> controls = {
      {"LithuanianCharsetPageControl", {-1, true, false}},
      {"InputFileFormatLabel", {-1, false, false}},
      {"InputFileFormatComboBox", {-1, true, false}},
      {"OutputFileFormatLabel", {-1, false, false}},
      {"OutputFileFormatComboBox", {-1, true, false}},
      {"ResultsMemo", {-1, true, false}},
      {"OutputMemo", {-1, true, true}},
      {"InputFileNameLabel", {0, false, false}},
      {"InputFileNameEdit", {0, true, false}},
      {"OutputFileNameLabel", {0, false, false}},
      {"OutputFileNameEdit", {0, true, false}},
      {"OutpuFileAutoNameLabel", {0, false, false}},
      {"OutputFileComboBox", {0, false, false}},
      {"OpenOutputFileCheckBox", {0, false, false}},
      {"OpenInputFileButton", {0, false, false}},
      {"ConvertSingleFileButton", {0, false, false}},
      {"OpenOutputFileButton", {0, false, false}},
      {"InputDirectoryNameLabel", {1, false, false}},
      {"IncludeSubdirectoriesCheckBox", {1, false, false}},
      {"InputDirectoryNameEdit", {1, true, false}},
      {"OutputDirectoryNameLabel", {1, false, false}},
      {"OutputDirectoryNameEdit", {1, true, false}},
      {"FileExtensionsLabel", {1, false, false}},
      {"FileExtensionsEdit", {1, false, false}},
      {"ConvertProgressLabel", {1, false, false}},
      {"ConvertProgressBar", {1, true, false}},
      {"OpenInputDirectoryButton", {1, false, false}},
      {"OpenOutputDirectoryButton", {1, false, false}},
      {"StartBatchConversionButton", {1, false, false}},
      {"StopBatchConversionButton", {1, false, false}},
      {"AboutMemo", {2, true, false}},
  };
  // Geometry in window coordinates, each page laid out while it is shown.
  const auto measure = [&] {
    std::map<QString, QRect> rects;
    for (int page = 0; page < 3; ++page) {
      w.LithuanianCharsetPageControl->setCurrentIndex(page);
      settle();
      for (const auto& [name, growth] : controls) {
        if (growth.page == page || (growth.page == -1 && page == 0)) {
          const auto* widget = w.findChild<QWidget*>(name);
          EXPECT_NE(widget, nullptr) << name.toStdString();
          if (widget != nullptr) {
            rects[name] = QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size());
          }
        }
      }
    }
    return rects;
  };
  const auto before = measure();
  w.resize(w.width() + 100, w.height() + 50);
  settle();
  const auto after = measure();
  for (const auto& [name, growth] : controls) {
    SCOPED_TRACE(name.toStdString());
    const QRect& b = before.at(name);
    const QRect& a = after.at(name);
    EXPECT_EQ(a.topLeft(), b.topLeft());
    EXPECT_EQ(a.width() - b.width(), growth.wider ? 100 : 0);
    EXPECT_EQ(a.height() - b.height(), growth.taller ? 50 : 0);
  }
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
