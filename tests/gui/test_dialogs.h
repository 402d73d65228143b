// Dialogs that answer from a queue instead of asking anyone: tests set the
// next answers, then read what the window showed or opened.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/dialogs.h"

class TestDialogs : public Dialogs {
 public:
  struct Request {
    QString kind;  // "open", "save" or "directory"
    QString filterOrTitle;
    QString startDir;
  };

  // One-shot answers, used in the order given; with none queued the user
  // cancels.
  void setNextFileName(const QString& name) { fileNames_ << name; }
  void setNextDirectory(const QString& dir) { directories_ << dir; }
  // The next question's answer; with none queued the user takes the default.
  void setNextAnswer(bool yes) { answers_ << yes; }

  void showMessage(QWidget*, const QString& text) override {
    messages << text;
    if (onMessage) {
      onMessage(text);
    }
  }
  void showError(QWidget* parent, const QString& text) override {
    errors << text;
    showMessage(parent, text);
  }
  bool ask(QWidget* parent, const QString& text, const QString&, const QString&) override {
    questions << text;
    showMessage(parent, text);
    return answers_.isEmpty() ? true : answers_.takeFirst();
  }
  QString getOpenFileName(QWidget*, const QString& filter) override {
    requests << Request{"open", filter, {}};
    return take(fileNames_);
  }
  QString getSaveFileName(QWidget*, const QString& filter) override {
    requests << Request{"save", filter, {}};
    return take(fileNames_);
  }
  QString getExistingDirectory(QWidget*, const QString& title, const QString& startDir) override {
    requests << Request{"directory", title, startDir};
    return take(directories_);
  }
  bool openDocument(const QString& path) override {
    openedDocuments << path;
    return true;
  }

  // Runs while a message is up, as if the test looked at the window then.
  std::function<void(const QString&)> onMessage;
  QStringList messages;   // every message shown, errors and questions too
  QStringList errors;     // those shown as errors
  QStringList questions;  // those that asked
  QStringList openedDocuments;
  QList<Request> requests;

 private:
  static QString take(QStringList& queue) {
    return queue.isEmpty() ? QString() : queue.takeFirst();
  }

  QStringList fileNames_;
  QStringList directories_;
  QList<bool> answers_;
};
