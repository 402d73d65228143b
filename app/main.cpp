// Varnok: the window that converts Lithuanian text files between charsets.
#include <QApplication>

#include "app/qt_dialogs.h"
#include "app/stop_signals.h"
#include "app/translations.h"
#include "app/varnok_form.h"
#include "app/varnok_version.h"

int main(int argc, char* argv[]) {
  // Layouts are designed at 96 dpi and scaled by the exact factor of the
  // screen, not one rounded to whole numbers.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Varnok");
  QApplication::setApplicationVersion(varnok::kFileVersion);
  QGuiApplication::setDesktopFileName("varnok");

  const StartupPaths paths = StartupPaths::fromPlatform();
  const Translations translations(storedLanguage(paths));
  QtDialogs dialogs;
  TVarnokForm VarnokForm(dialogs, paths);
  QApplication::setWindowIcon(VarnokForm.windowIcon());
  // Ended from outside, the window closes as the user would close it, and
  // a conversion under way leaves nothing half-written.
  const StopSignals stop_signals([&VarnokForm] { VarnokForm.close(); });
  VarnokForm.conversion_stop = &StopSignals::flag();
  VarnokForm.show();
  // "Open with" in a file manager: the file or folder named after the program.
  VarnokForm.OpenCommandLine(QApplication::arguments().mid(1));
  return QApplication::exec();
}
