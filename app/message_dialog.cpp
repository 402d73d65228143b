/*
 * Builds the application's message box for information, errors and questions. The constructor
 * picks title, icon and buttons from the kind and settles the final size at once, because
 * placeOver needs that size to centre the dialog before it is shown. The answer comes back as the
 * usual QDialog accept or reject.
 */
#include "app/message_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

MessageDialog::MessageDialog(const QString& text, QWidget* parent, Kind kind,
                             const QStringList& answers)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("MessageDialog");
  // The class has no Q_OBJECT of its own: QDialog's tr() would look the text
  // up under QDialog.
  const char* title = kind == Kind::Error      ? QT_TRANSLATE_NOOP("MessageDialog", "Error")
                      : kind == Kind::Question ? QT_TRANSLATE_NOOP("MessageDialog", "Question")
                                               : QT_TRANSLATE_NOOP("MessageDialog", "Information");
  // QT_TRANSLATE_NOOP only marks the literals for the translation tools; the lookup happens here,
  // at run time.
  setWindowTitle(QCoreApplication::translate("MessageDialog", title));
  setWindowModality(Qt::ApplicationModal);

  auto* icon = new QLabel(this);
  icon->setObjectName("icon");
  const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  const QStyle::StandardPixmap pixmap = kind == Kind::Error      ? QStyle::SP_MessageBoxCritical
                                        : kind == Kind::Question ? QStyle::SP_MessageBoxQuestion
                                                                 : QStyle::SP_MessageBoxInformation;
  icon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(icon_size));
  icon->setAlignment(Qt::AlignTop);

  text_ = new QLabel(this);
  text_->setObjectName("text");
  // Plain text keeps file names with < or & from being read as markup.
  text_->setTextFormat(Qt::PlainText);
  // Works on a copy, as replace() changes the string in place. text() therefore returns "\n" where
  // the caller passed "\r\n".
  text_->setText(QString(text).replace("\r\n", "\n"));
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QDialogButtonBox(this);
  // Own buttons need a question with exactly two answers, the accepting one first. Any other
  // combination gets a single OK, which accepts.
  if (kind == Kind::Question && answers.size() == 2) {
    auto* yes = buttons->addButton(answers[0], QDialogButtonBox::AcceptRole);
    buttons->addButton(answers[1], QDialogButtonBox::RejectRole);
    yes->setDefault(true);
  } else {
    buttons->setStandardButtons(QDialogButtonBox::Ok);
  }
  buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QGridLayout(this);
  layout->setHorizontalSpacing(16);
  layout->setVerticalSpacing(16);
  layout->addWidget(icon, 0, 0, Qt::AlignTop);
  layout->addWidget(text_, 0, 1);
  layout->addWidget(buttons, 1, 0, 1, 2);
  // Sized to the text now, so that the size is known before it is shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The style and fonts must be applied before the layout measures the text, and activate() then
  // sets the fixed size without waiting for the event loop.
  ensurePolished();
  layout->activate();
}

void MessageDialog::placeOver(const QWidget* window) {
  // pos() is in screen coordinates only for a window; for a child widget it is relative to the
  // parent, so its corner is mapped instead.
  const QPoint at = window->isWindow() ? window->pos() : window->mapToGlobal(QPoint(0, 0));
  move(centredIn(QRect(at, window->size()), size()));
}

QString MessageDialog::text() const {
  return text_->text();
}
