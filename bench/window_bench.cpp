// Times the window's whole-text batch run: the real window, offscreen,
// converting a tree with the charset autodetected, as a user's click on
// Start would. Prints the milliseconds from the click to the summary, then
// the summary; bench/window-batch-compare.sh sets it beside varnok-cli.
//   varnok-window-bench INPUT_DIR OUTPUT_DIR [JOBS]   (JOBS 0: one per core)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "app/dialogs.h"
#include "app/varnok_form.h"
#include "engine/letters/charsets.h"

namespace {

// Every question answered yes; whatever the window says goes to stderr.
class BenchDialogs : public Dialogs {
 public:
  void showMessage(QWidget*, const QString& text) override {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
  }
  void showError(QWidget* parent, const QString& text) override { showMessage(parent, text); }
  bool ask(QWidget* parent, const QString& text, const QString&, const QString&) override {
    showMessage(parent, text);
    return true;
  }
  QString getOpenFileName(QWidget*, const QString&) override { return {}; }
  QString getSaveFileName(QWidget*, const QString&) override { return {}; }
  QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
  bool openDocument(const QString&) override { return false; }
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: varnok-window-bench INPUT_DIR OUTPUT_DIR [JOBS]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings of a folder of their own, never the user's.
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
  QApplication app(argc, argv);

  StartupPaths paths = StartupPaths::fromPlatform();
  paths.executable_dir = home.path();
  paths.config_parent = home.path();
  paths.home_dir = home.path() + "/";
  BenchDialogs dialogs;
  TVarnokForm w(dialogs, paths);
  if (argc == 4) {
    w.batch_jobs = static_cast<std::size_t>(std::strtoul(argv[3], nullptr, 10));
  }
  w.show();
  w.LithuanianCharsetPageControl->setCurrentWidget(w.TabSheetBatchConvert);
  if (!w.ConvertAllCharactersCheckBox->isChecked()) {
    w.ConvertAllCharactersCheckBox->click();
  }
  // Detect each file's charset, write UTF-8, as a user picks the entries.
  w.InputFileFormatComboBox->setCurrentIndex(0);
  emit w.InputFileFormatComboBox->activated(0);
  const int utf8 = varnok::to_int(varnok::CharsetIndex::Utf8);
  w.OutputFileFormatComboBox->setCurrentIndex(utf8);
  emit w.OutputFileFormatComboBox->activated(utf8);
  w.FileExtensionsEdit->setText("txt");
  w.IncludeSubdirectoriesCheckBox->setChecked(true);
  w.InputDirectoryNameEdit->setText(QString::fromLocal8Bit(argv[1]));
  w.OutputDirectoryNameEdit->setText(QString::fromLocal8Bit(argv[2]));
  QApplication::processEvents();

  QElapsedTimer timer;
  timer.start();
  w.StartBatchConversionButton->click();
  const qint64 us = timer.nsecsElapsed() / 1000;
  std::printf("%lld\n%s\n", static_cast<long long>(us),
              qPrintable(w.ResultsMemo->toPlainText().section('\n', 0, 2)));
  w.hide();
  return 0;
}
