#include "app/message_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QStyle>

MessageDialog::MessageDialog(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("MessageDialog");
  // The class has no Q_OBJECT of its own: QDialog's tr() would look the text
  // up under QDialog.
  setWindowTitle(QCoreApplication::translate("MessageDialog", "Information"));
  setWindowModality(Qt::ApplicationModal);

  auto* icon = new QLabel(this);
  icon->setObjectName("icon");
  const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(
      style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(icon_size));
  icon->setAlignment(Qt::AlignTop);

  text_ = new QLabel(this);
  text_->setObjectName("text");
  text_->setTextFormat(Qt::PlainText);
  text_->setText(QString(text).replace("\r\n", "\n"));
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QGridLayout(this);
  layout->setHorizontalSpacing(16);
  layout->setVerticalSpacing(16);
  layout->addWidget(icon, 0, 0, Qt::AlignTop);
  layout->addWidget(text_, 0, 1);
  layout->addWidget(buttons, 1, 0, 1, 2);
  // Sized to the text now, so that the size is known before it is shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  ensurePolished();
  layout->activate();
}

void MessageDialog::placeOver(const QWidget* window) {
  const QPoint at = window->isWindow() ? window->pos() : window->mapToGlobal(QPoint(0, 0));
  move(centredIn(QRect(at, window->size()), size()));
}

QString MessageDialog::text() const {
  return text_->text();
}
