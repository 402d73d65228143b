// The dialogs as the user sees them, on Qt's choosers and our message dialog.
#pragma once

#include <QUrl>

#include "app/dialogs.h"

class QtDialogs : public Dialogs {
 public:
  // Keeps Qt's file dialogs from saving their own state (see
  // keepFileDialogStateOut); a QApplication must exist.
  QtDialogs();

  void showMessage(QWidget* parent, const QString& text) override;
  void showError(QWidget* parent, const QString& text) override;
  bool ask(QWidget* parent, const QString& text, const QString& yes, const QString& no) override;
  QString getOpenFileName(QWidget* parent, const QString& filter) override;
  QString getSaveFileName(QWidget* parent, const QString& filter) override;
  QString getExistingDirectory(QWidget* parent, const QString& title,
                               const QString& startDir) override;
  bool openDocument(const QString& path) override;
};

// "Text files (*.txt)|*.txt|All files (*.*)|*.*" in Qt's notation,
// "Text files (*.txt);;All files (*)": on systems where names need no dot,
// "*.*" would hide files without an extension, so it becomes "*" there.
[[nodiscard]] QString qtFileFilter(const QString& pairs);

// Qt's file dialogs save their history and last folder in a settings file of
// Qt's own ("QtProject.conf" in the user's configuration folder) whenever one
// is destroyed, and offer no switch to stop it. Where that store is a file,
// this points it at a place where no file can ever be made, so Varnok.ini
// stays the program's only settings file. Windows keeps that store in the
// registry, which cannot be redirected. Affects the whole process.
void keepFileDialogStateOut();

// What the opening service is given for a file name: a file URL of the
// absolute name, so that a name relative to the current folder still works.
[[nodiscard]] QUrl documentUrl(const QString& path);
