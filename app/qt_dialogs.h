// The dialogs as the user sees them, on Qt's choosers and our message dialog.
#pragma once

#include "app/dialogs.h"

class QtDialogs : public Dialogs {
 public:
  void showMessage(QWidget* parent, const QString& text) override;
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
