// The window on names that are not UTF-8 and on a full disk: files are still
// found and converted, and messages name them so they can be told apart.
#include <sys/mount.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include "app/file_names.h"
#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;

// The path goes to the stream as it is, so bytes that are not UTF-8 reach the file system
// unchanged. A file that cannot be opened reads as an empty string, so a comparison with expected
// bytes fails instead of throwing.
std::string readBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The parent directories come first because a stream creates only the file. The stream is a
// temporary, so the bytes are flushed and the file closed before the function returns.
void writeBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class HostileWindowTest : public WindowTest {
 protected:
  // QTemporaryDir cannot remove names that are not UTF-8; the file system can.
  void TearDown() override {
    WindowTest::TearDown();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    fs::remove_all(toPath(temp_.path()), ignored);
  }
};

TEST_F(HostileWindowTest, DisplayNamesShowBytesThatAreNotUtf8) {
  // C4 85 is a complete sequence and stays a letter. E0 followed by "x" is not one, and F0 9F
  // breaks off early, so each of those bytes is written as its own escape.
  EXPECT_EQ(displayName(fs::path("/d/\xC4\x85\xE0x\xF0\x9F")), "/d/\u0105\\xE0x\\xF0\\x9F");
  EXPECT_EQ(displayName(fs::path("plain.txt")), "plain.txt");
}

TEST_F(HostileWindowTest, BatchRunOverNamesThatAreNotUtf8) {
  const fs::path base = toPath(temp_.path());
  const fs::path file = base / "in" / "kat\xE0log" / "\xF0ilas\xFF.txt";
  writeBytes(file, "\xE0");
  auto& w = start();
  w.show();
  w.LithuanianCharsetPageControl->setCurrentWidget(w.TabSheetBatchConvert);
  pick(w.InputFileFormatComboBox, 0);   // detect
  pick(w.OutputFileFormatComboBox, 7);  // UTF-8
  w.IncludeSubdirectoriesCheckBox->setChecked(true);
  w.FileExtensionsEdit->setText("txt");
  w.InputDirectoryNameEdit->setText(temp_.path() + "/in");
  w.OutputDirectoryNameEdit->setText(temp_.path() + "/out");
  w.StartBatchConversionButton->click();
  // Both the folder and the file keep their names byte for byte. The single byte E0 is ą in
  // Windows-1257, which is C4 85 in UTF-8.
  EXPECT_EQ(readBytes(base / "out" / "kat\xE0log" / "\xF0ilas\xFF.txt"), "\xC4\x85");

  // A failure names the file by its bytes.
  fs::remove_all(base / "out");
  // A directory standing where the output file belongs makes the write fail, even for root. The
  // first run's output has to be removed before this, since a regular file already has that path.
  fs::create_directories(base / "out" / "kat\xE0log" / "\xF0ilas\xFF.txt");
  dialogs_.messages.clear();
  w.StartBatchConversionButton->click();
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_TRUE(dialogs_.messages[0].startsWith("Error: Unable to write output file.\r\n"));
  EXPECT_TRUE(dialogs_.messages[0].contains("/out/kat\\xE0log/\\xF0ilas\\xFF.txt"))
      << dialogs_.messages[0].toStdString();
}

TEST_F(HostileWindowTest, OutputTextIsShownForANameThatIsNotUtf8) {
  const fs::path base = toPath(temp_.path());
  writeBytes(base / "\xE0.txt", "\xE0\xE8");
  auto& w = start();
  pick(w.InputFileFormatComboBox, 5);   // Windows-1257
  pick(w.OutputFileFormatComboBox, 7);  // UTF-8
  // The paths are handed over as fs::path rather than typed into the edits, because a QString
  // cannot carry the lone byte E0.
  w.ConvertLithuanianFile(base / "\xE0.txt", base / "\xE0_out.txt");
  EXPECT_EQ(w.OutputMemo->toPlainText(), QString::fromUtf8("\xC4\x85\xC4\x8D"));
}

TEST_F(HostileWindowTest, FullDiskKeepsTheExistingOutput) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  const fs::path disk = toPath(temp_.path()) / "disk";
  fs::create_directories(disk);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k"), 0);
  // Being local to the test body, this unmounts before TearDown removes the tree, also when an
  // ASSERT returns early. It is created only after the mount succeeded.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount(at.c_str()); }
  } unmount{disk};

  writeBytes(disk / "out.txt", "old output");
  const QString input = temp_.path() + "/in.txt";
  // Each E0 becomes two bytes in UTF-8, so 96 KiB of input needs 192 KiB of output, more than the
  // 128 KiB disk holds. The input lies outside the mount and takes none of that room.
  writeFile(input, QByteArray(96 * 1024, '\xE0'));
  auto& w = start();
  pick(w.InputFileFormatComboBox, 5);
  pick(w.OutputFileFormatComboBox, 7);
  w.InputFileNameEdit->setText(input);
  w.OutputFileNameEdit->setText(temp_.path() + "/disk/out.txt");
  w.ConvertSingleFileButton->click();
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_TRUE(dialogs_.messages[0].contains("No space left on device"))
      << dialogs_.messages[0].toStdString();
  EXPECT_EQ(readBytes(disk / "out.txt"), "old output");
  EXPECT_EQ(w.OutputMemo->toPlainText(), "old output") << "the memo shows what the file holds";
  // One entry means that only out.txt is left, with no partial or temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1);
  EXPECT_TRUE(w.ConvertSingleFileButton->isEnabled());
}

}  // namespace
