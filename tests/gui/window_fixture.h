// Starts the real window with a temporary home folder, a folder of its own
// standing in for the executable's, and dialogs that answer from a queue.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "app/varnok_form.h"
#include "test_dialogs.h"

// Lets failing comparisons print Qt strings and geometry.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QPoint& p, std::ostream* os) {
  *os << "(" << p.x() << ", " << p.y() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
  *os << s.width() << " x " << s.height();
}
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    oldHome_ = qgetenv("HOME");
    qputenv("HOME", temp_.path().toLocal8Bit());
    ASSERT_TRUE(QDir().mkpath(exeDir()));
#ifdef _WIN32
    configParent() = temp_.path() + "/AppData/Local";
#endif
  }

  void TearDown() override {
    window_.reset();
    qputenv("HOME", oldHome_);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left behind";
  }

  // Creates the window (which runs its start-up); a second call starts anew.
  TVarnokForm& start() {
    window_.reset();
    StartupPaths paths = StartupPaths::fromPlatform();
    paths.executable_dir = exeDir();
#ifdef _WIN32
    // Windows finds AppData and the profile whatever HOME says.
    paths.config_parent = configParent();
    paths.home_dir = QDir::toNativeSeparators(temp_.path() + "/");
#endif
    window_ = std::make_unique<TVarnokForm>(dialogs_, paths);
    return *window_;
  }

  // Closes the window as the user does, which runs its close handler.
  bool closeWindow() {
    return window_->close();
  }

  [[nodiscard]] QString exeDir() const {
    return temp_.path() + "/bin";
  }
  [[nodiscard]] static QString userFolder() {
#ifdef _WIN32
    return configParent() + "/Dravinel/Varnok";
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Dravinel/Varnok";
#endif
  }
  [[nodiscard]] static QString userIni() {
    return userFolder() + "/Varnok.ini";
  }
#ifdef _WIN32
  // The current test's stand-in for AppData\Local.
  static QString& configParent() {
    static QString folder;
    return folder;
  }
#endif

  static void writeFile(const QString& name, const QByteArray& text) {
    QDir().mkpath(QFileInfo(name).path());
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  static QByteArray readFile(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  // Chooses an entry as the user does; setting the index alone is what the
  // program does and reaches no handler.
  static void pick(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }

  // Replaces the field's text by keystrokes, as the user types it; setting
  // the text is what the program does and reaches no handler.
  static void type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(edit, &erase);
    for (const QChar c : text) {
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(edit, &key);
    }
  }

  static void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

  TestDialogs dialogs_;
  QTemporaryDir temp_;
  QByteArray oldHome_;
  std::unique_ptr<TVarnokForm> window_;
};
