// Opening a file or folder from outside the window: the program's argument
// ("Open with") and drops anywhere on the window.
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <string_view>

#include "window_fixture.h"

namespace {

// Opens a file or folder in the real window in two ways, as a command line argument and as a drop,
// and expects the same outcome from both. A file must bring up the single page and a folder the
// batch page, with the matching input edit filled. The argument test starts the window anew for
// each row and also checks the derived output name and the message shown. The drop test keeps one
// window for its whole table, so it empties the input edits between rows.
class OpenFromOutsideTest : public WindowTest {
 protected:
  // Native separators, because the window's edits and messages are compared with this text
  // exactly.
  [[nodiscard]] QString path(const QString& name) const {
    return QDir::toNativeSeparators(temp_.path() + "/" + name);
  }
};

TEST_F(OpenFromOutsideTest, StartsWithTheFileOrFolderNamedAfterTheProgram) {
  writeFile(path("letter.txt"), "text\n");
  ASSERT_TRUE(QDir().mkpath(path("Texts")));
  // A link to nothing names a file that cannot be read.
  ASSERT_TRUE(QFile::link(path("gone.txt"), path("dangling.txt")));
  const QString missing =
      QStringLiteral("Input file does not exist.\r\nPlease select another input file.");
  struct Case {
    const char* name;
    QString argument;
    // A pointer to member, since the table is built before start() has given a window; `w.*c.page`
    // resolves it for each row.
    QWidget* TVarnokForm::*page;
    QString input;   // the page's input edit afterwards
    QString output;  // its output edit
    QString message;
  };
  const Case cases[] = {
      {"file",
       path("letter.txt"),
       &TVarnokForm::TabSheetSingle,
       path("letter.txt"),
       path("letter_out.txt"),
       {}},
      {"folder",
       path("Texts"),
       &TVarnokForm::TabSheetBatchConvert,
       path("Texts") + QDir::separator(),
       path("Texts_out") + QDir::separator(),
       {}},
      {"missing file", path("nothing.txt"), &TVarnokForm::TabSheetSingle, path("nothing.txt"),
       path("nothing_out.txt"), missing},
      {"unreadable file", path("dangling.txt"), &TVarnokForm::TabSheetSingle, path("dangling.txt"),
       path("dangling_out.txt"),
       "Error: Unable to open input file:\r\n" + path("dangling.txt") + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    // QFile::link makes a shortcut there, which is an ordinary readable file.
    if (std::string_view(c.name) == "unreadable file") {
      continue;
    }
#endif
    // Emptied for each row, so that the size check below counts this row's messages alone.
    dialogs_.messages.clear();
    auto& w = start();
    w.show();
    w.OpenCommandLine({c.argument});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.LithuanianCharsetPageControl->currentWidget(), w.*c.page);
    const bool single = w.*c.page == w.TabSheetSingle;
    EXPECT_EQ((single ? w.InputFileNameEdit : w.InputDirectoryNameEdit)->text(), c.input);
    EXPECT_EQ((single ? w.OutputFileNameEdit : w.OutputDirectoryNameEdit)->text(), c.output);
    if (c.message.isEmpty()) {
      EXPECT_TRUE(dialogs_.messages.isEmpty());
    } else {
      ASSERT_EQ(dialogs_.messages.size(), 1);
      // Only the beginning is compared: for the unreadable file, more text may follow the path.
      EXPECT_TRUE(dialogs_.messages[0].startsWith(c.message)) << dialogs_.messages[0].toStdString();
    }
    w.waitForPreview();
    w.hide();
  }
}

TEST_F(OpenFromOutsideTest, ADropAnywhereOpensAsTheArgumentDoes) {
  writeFile(path("letter.txt"), "text\n");
  ASSERT_TRUE(QDir().mkpath(path("Texts")));
  auto& w = start();
  const QUrl file = QUrl::fromLocalFile(path("letter.txt"));
  const QUrl folder = QUrl::fromLocalFile(path("Texts"));
  struct Case {
    QWidget* target;
    QUrl url;
    QWidget* page;
  };
  // Folder and file alternate, so from the second row on a drop that did nothing would leave the
  // wrong page showing.
  const Case cases[] = {
      {w.AboutMemo, folder, w.TabSheetBatchConvert},
      {w.StartBatchConversionButton, file, w.TabSheetSingle},
      {w.InputFileFormatComboBox, folder, w.TabSheetBatchConvert},
      {w.FileExtensionsEdit, file, w.TabSheetSingle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target->objectName().toStdString());
    w.InputFileNameEdit->clear();
    w.InputDirectoryNameEdit->clear();
    // The events keep only a pointer to this data, so it must outlive both of them.
    QMimeData data;
    data.setUrls({c.url});
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c.target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c.target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(w.LithuanianCharsetPageControl->currentWidget(), c.page);
    if (c.page == w.TabSheetSingle) {
      EXPECT_EQ(w.InputFileNameEdit->text(), path("letter.txt"));
    } else {
      EXPECT_EQ(w.InputDirectoryNameEdit->text(), path("Texts") + QDir::separator());
    }
  }
  // This edit was itself a drop target in the last row; a line edit handling the drop on its own
  // would have inserted the address into this list.
  EXPECT_EQ(w.FileExtensionsEdit->text(), "txt;xml;c;h");
  w.waitForPreview();
}

}  // namespace
