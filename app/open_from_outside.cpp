// Opening a file or folder from outside the window: the program's argument
// ("Open with" in a file manager) or a drop anywhere on the window.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QUrl>

#include "app/file_names.h"
#include "app/varnok_form.h"
#include "engine/io/file_convert.h"

namespace {

// The local files and folders among dropped items; other addresses (a file
// elsewhere on the network) are left out.
QStringList droppedNames(const QMimeData* data) {
  QStringList names;
  if (data == nullptr || !data->hasUrls()) {
    return names;
  }
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) {
      names << QDir::toNativeSeparators(url.toLocalFile());
    }
  }
  return names;
}

// Takes file and folder drops for the window and for its edits, which would
// otherwise paste the address into themselves. Other drops (plain text onto
// an edit) pass through.
class FileDropFilter : public QObject {
 public:
  FileDropFilter(TVarnokForm* form, QObject* parent) : QObject(parent), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (droppedNames(drag->mimeData()).isEmpty()) {
          return false;
        }
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList names = droppedNames(drop->mimeData());
        if (names.isEmpty()) {
          return false;
        }
        drop->acceptProposedAction();
        form_->FormDropFiles(names);
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  TVarnokForm* form_;
};

bool isFolder(const QString& name) {
  return QFileInfo(name).isDir();
}

}  // namespace

void TVarnokForm::installDrops() {
  auto* filter = new FileDropFilter(this, this);
  setAcceptDrops(true);
  installEventFilter(filter);
  // A drop goes to the widget under the pointer, and edits would take it
  // as text: every widget hands it on.
  for (QWidget* w : findChildren<QWidget*>()) {
    w->setAcceptDrops(true);
    w->installEventFilter(filter);
  }
}

void TVarnokForm::FormDropFiles(const QStringList& AFileNames) {
  QString chosen;
  for (const QString& name : AFileNames) {
    if (!isFolder(name)) {
      chosen = name;
      break;
    }
  }
  if (chosen.isEmpty() && !AFileNames.isEmpty()) {
    chosen = AFileNames.first();
  }
  if (chosen.isEmpty()) {
    return;
  }

  if (isFolder(chosen)) {
    LithuanianCharsetPageControl->setCurrentWidget(TabSheetBatchConvert);
    // As the directory chooser gives a folder: no trailing separator.
    useInputDirectory(QDir::toNativeSeparators(QDir::cleanPath(chosen)));
    return;
  }

  LithuanianCharsetPageControl->setCurrentWidget(TabSheetSingle);
  InputFileNameEdit->setText(chosen);
  OutputFileComboBoxChange();
  // What typing the name and pressing "Convert" would say about it.
  varnok::InputFile file;
  if (const auto failure = varnok::open_input(toPath(chosen), file)) {
    if (failure->error == varnok::FileError::InputMissing) {
      ErrorDlg(tr("Input file does not exist.\r\nPlease select another input file."));
    } else {
      ErrorDlg(tr("Error: Unable to open input file:\r\n%1\r\n%2")
                   .arg(chosen, QString::fromLocal8Bit(failure->reason.message())));
    }
  }
}

void TVarnokForm::OpenCommandLine(const QStringList& AArguments) {
  if (!AArguments.isEmpty() && !AArguments.first().isEmpty()) {
    FormDropFiles({QDir::toNativeSeparators(AArguments.first())});
  }
}
