// Everything the window asks of the user outside itself: messages, file and
// folder choosers, opening a document with its application. One seam, so that
// tests answer these without a real modal loop.
#pragma once

#include <QString>

class QWidget;

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A modal information message with one OK button, centred over `parent`.
  // "\r\n" in the text breaks the line.
  virtual void showMessage(QWidget* parent, const QString& text) = 0;
  // The same for a failure: an error's title and icon.
  virtual void showError(QWidget* parent, const QString& text) = 0;

  // A modal question with two buttons, `yes` the default; true when the user
  // chose it. Closing the dialog answers `no`, so that must be the safe one.
  virtual bool ask(QWidget* parent, const QString& text, const QString& yes, const QString& no) = 0;

  // `filter` in description|mask pairs, e.g. "Text files (*.txt)|*.txt".
  // The chosen name, or an empty text when the user cancels.
  virtual QString getOpenFileName(QWidget* parent, const QString& filter) = 0;
  virtual QString getSaveFileName(QWidget* parent, const QString& filter) = 0;

  // The chosen folder without a trailing separator (a drive root keeps its
  // own), or an empty text when the user cancels. An empty `startDir` lets the
  // platform choose where to start.
  virtual QString getExistingDirectory(QWidget* parent, const QString& title,
                                       const QString& startDir) = 0;

  // Opens the file with the application associated with it; false when that
  // failed.
  virtual bool openDocument(const QString& path) = 0;
};
