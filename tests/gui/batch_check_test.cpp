// The "Batch convert" page's check: what a run would do to each file, with
// the counts, and nothing written.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "window_fixture.h"

namespace {

using varnok::CharsetIndex;

class BatchCheckTest : public WindowTest {
 protected:
  [[nodiscard]] QString path(const QString& name) const { return temp_.path() + "/" + name; }

  void SetUp() override {
    WindowTest::SetUp();
    // Windows-1257 Lithuanian, the same in UTF-8, UTF-8 with Russian, and
    // binary data; one of them in a subfolder.
    writeFile(path("in/a.txt"), "\xC0\xFEuolas \xF0lama, \xE8iulba \xFEyl\xEB.\n");
    writeFile(path("in/b.txt"), "\xC4\x84\xC5\xBEuolas \xC5\xA1lama.\n");
    writeFile(path("in/c.txt"), "\xC5\xA0iandien \xD1\x81\xD0\xB5\xD0\xB3\xD0\xBE\n");
    writeFile(path("in/sub/d.txt"), QByteArray("\x00\x01\x02\x03\x00\x00\x05\x06", 8).repeated(64));
  }

  void check(TVarnokForm& w, CharsetIndex to) {
    w.LithuanianCharsetPageControl->setCurrentWidget(w.TabSheetBatchConvert);
    pick(w.OutputFileFormatComboBox, varnok::to_int(to));
    w.InputDirectoryNameEdit->setText(path("in"));
    w.OutputDirectoryNameEdit->setText(path("out"));
    w.IncludeSubdirectoriesCheckBox->setChecked(true);
    w.FileExtensionsEdit->setText("txt");
    w.CheckBatchButton->click();
  }

  // Every file of the input tree, with its content: nothing may change.
  [[nodiscard]] QStringList tree() const {
    QStringList files;
    QDirIterator it(temp_.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString name = it.next();
      files << name + ":" + QString::fromLatin1(readFile(name).toHex());
    }
    files.sort();
    return files;
  }
};

TEST_F(BatchCheckTest, WholeTextListsWhatEachFileWouldGetAndWritesNothing) {
  auto& w = start();
  w.ConvertAllCharactersCheckBox->click();
  const QStringList before = tree();
  check(w, CharsetIndex::Win1257);
  EXPECT_EQ(tree(), before);
  EXPECT_FALSE(QFileInfo::exists(path("out")));
  EXPECT_TRUE(dialogs_.messages.isEmpty());

  const QString sub = QStringLiteral("sub") + QDir::separator();
  // In order of name, whatever order the file system keeps.
  const QStringList lines = w.OutputMemo->toPlainText().split('\n');
  EXPECT_EQ(lines, (QStringList{
                       "a.txt: cp1257, sure; copy unchanged",
                       "b.txt: utf-8, sure; convert",
                       "c.txt: utf-8, sure; convert, characters not representable in cp1257: 4",
                       sub + "d.txt: binary; skip binary",
                   }));
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Check completed: nothing was written.\nNumber of files: 4\nTo convert: 1\n"
            "To convert with characters lost: 1\nTo copy unchanged: 1\nBinary files to skip: 1");

  // Refusing lossy conversions refuses the file that would lose characters.
  w.RefuseLossyConversionsCheckBox->click();
  check(w, CharsetIndex::Win1257);
  EXPECT_TRUE(w.OutputMemo->toPlainText().contains(
      "c.txt: utf-8, sure; refuse, lossy conversions are refused, characters not representable "
      "in cp1257: 4"));
  EXPECT_FALSE(QFileInfo::exists(path("out")));
}

// The letter rules convert a binary file too, but it is named as binary, not
// as the charset its bytes happen to win.
TEST_F(BatchCheckTest, LettersOnlyListsTheDetectedEntryAndConvert) {
  // Into UTF-8 the letter rules drop NUL: three in each eight bytes.
  const QString kBinaryLine = "d.txt: binary; convert, other characters changed or dropped: 192";
  auto& w = start();
  writeFile(path("in/0.txt"), "\xC0");
  check(w, CharsetIndex::Utf8);
  const QString sub = QStringLiteral("sub") + QDir::separator();
  EXPECT_EQ(w.OutputMemo->toPlainText().split('\n'), (QStringList{
                                                         "0.txt: cp1257; convert",
                                                         "a.txt: cp1257; convert",
                                                         "b.txt: utf-8; copy unchanged",
                                                         "c.txt: utf-8; copy unchanged",
                                                         sub + kBinaryLine,
                                                     }));
  EXPECT_EQ(w.ResultsMemo->toPlainText(),
            "Check completed: nothing was written.\nNumber of files: 5\nTo convert: 3\n"
            "To copy unchanged: 2\n"
            "Other characters changed or dropped: 192 (\"Convert all characters\" keeps them)");
  EXPECT_FALSE(QFileInfo::exists(path("out")));
}

}  // namespace
