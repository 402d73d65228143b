/*
 * Implements the program's dialogs: messages and questions run through MessageDialog, file and
 * folder choice through QFileDialog, and opening a document through the desktop's service. The
 * three message methods share showDialog, which positions the box and then blocks until it is
 * closed. The choosers return names with native separators, or an empty string when the user
 * cancels.
 */
#include "app/qt_dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QUrl>

#include "app/message_dialog.h"

QtDialogs::QtDialogs() {
  // Done here so that the path is set before this object can open a file dialog; QSettings objects
  // that already exist would keep their old path.
  keepFileDialogStateOut();
}

void keepFileDialogStateOut() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  // A file below /dev/null cannot be created, by root either; the dialogs'
  // saving then fails quietly.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
#endif
}

namespace {

// The position is set before exec, which shows the dialog. On a 1920 by 1080 screen at the origin,
// a box of 300 by 120 goes to (810, 480). With neither a visible parent nor a screen, it is not
// moved.
int showDialog(MessageDialog& dialog, QWidget* parent) {
  if (parent != nullptr && parent->window()->isVisible()) {
    dialog.placeOver(parent->window());
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Before the window is shown (a start-up message): where it will appear.
    dialog.move(centredIn(screen->geometry(), dialog.size()));
  }
  return dialog.exec();
}

}  // namespace

void QtDialogs::showMessage(QWidget* parent, const QString& text) {
  MessageDialog dialog(text, parent);
  showDialog(dialog, parent);
}

void QtDialogs::showError(QWidget* parent, const QString& text) {
  MessageDialog dialog(text, parent, MessageDialog::Kind::Error);
  showDialog(dialog, parent);
}

bool QtDialogs::ask(QWidget* parent, const QString& text, const QString& yes, const QString& no) {
  MessageDialog dialog(text, parent, MessageDialog::Kind::Question, {yes, no});
  // `yes` is the accepting answer; every other way of ending the dialog counts as no.
  return showDialog(dialog, parent) == QDialog::Accepted;
}

QString qtFileFilter(const QString& pairs) {
  const QStringList parts = pairs.split('|');
  QStringList filters;
  // Steps over description and mask pairs; a last part without a partner is dropped. "Web
  // pages|*.htm;*.html" gives "Web pages (*.htm *.html)", as Qt separates masks by spaces.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    QString mask = parts[i + 1];
    mask.replace(';', ' ');
#ifndef Q_OS_WIN
    // The description changes along with the mask, or the endsWith test below would fail and add a
    // second "(*)".
    if (mask == "*.*") {
      description.replace("(*.*)", "(*)");
      mask = "*";
    }
#endif
    filters << (description.endsWith("(" + mask + ")") ? description
                                                       : description + " (" + mask + ")");
  }
  return filters.join(";;");
}

QString QtDialogs::getOpenFileName(QWidget* parent, const QString& filter) {
  return QDir::toNativeSeparators(
      QFileDialog::getOpenFileName(parent, QString(), QString(), qtFileFilter(filter)));
}

QString QtDialogs::getSaveFileName(QWidget* parent, const QString& filter) {
  // The caller names the file exactly; replacing an existing one is not asked.
  return QDir::toNativeSeparators(QFileDialog::getSaveFileName(parent, QString(), QString(),
                                                               qtFileFilter(filter), nullptr,
                                                               QFileDialog::DontConfirmOverwrite));
}

QString QtDialogs::getExistingDirectory(QWidget* parent, const QString& title,
                                        const QString& startDir) {
  return QDir::toNativeSeparators(QFileDialog::getExistingDirectory(parent, title, startDir));
}

QUrl documentUrl(const QString& path) {
  return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

bool QtDialogs::openDocument(const QString& path) {
  // True means the request was handed over, not that the document was opened successfully.
  return QDesktopServices::openUrl(documentUrl(path));
}
