/*
 * Keeps a list of items with their designed rectangles and works out the actual geometry from it
 * afresh on each pass, so repeated resizing builds up no drift. place and addItem fill the list,
 * move rewrites an entry and lays out at once, and designRect settles open sizes for both
 * minimumSize and setGeometry. The list owns its layout items; takeAt hands that ownership to the
 * caller.
 */
#include "app/anchor_layout.h"

#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

AnchorLayout::AnchorLayout(QWidget* parent, QSize design) : QLayout(parent), design_(design) {
  setContentsMargins(0, 0, 0, 0);
  setSizeConstraint(QLayout::SetNoConstraint);
}

AnchorLayout::~AnchorLayout() {
  // Deleting a QWidgetItem leaves its widget alone; the widget belongs to its parent.
  while (QLayoutItem* item = takeAt(0)) {
    delete item;
  }
}

void AnchorLayout::place(QWidget* widget, QRect rect, int anchors) {
  addChildWidget(widget);
  items_.append({new QWidgetItem(widget), rect, anchors});
  invalidate();
}

void AnchorLayout::move(QWidget* widget, QRect rect) {
  for (auto& item : items_) {
    if (item.item->widget() == widget) {
      item.rect = rect;
    }
  }
  invalidate();
  if (QWidget* parent = parentWidget()) {
    setGeometry(parent->contentsRect());
  }
}

void AnchorLayout::addItem(QLayoutItem* item) {
  items_.append({item, QRect(QPoint(0, 0), item->sizeHint()), kTopLeft});
}

QLayoutItem* AnchorLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index].item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) {
    return nullptr;
  }
  return items_.takeAt(index).item;
}

QRect AnchorLayout::designRect(const Item& item) const {
  QRect r = item.rect;
  const QSize hint = item.item->sizeHint();
  // The hint is read again at each layout, so an open size follows a changed text; left and top
  // stay put.
  if (r.width() <= 0) {
    r.setWidth(hint.width());
  }
  if (r.height() <= 0) {
    r.setHeight(hint.height());
  }
  return r;
}

// Small enough to allow shrinking, large enough that controls which do not
// stretch stay whole and stretching ones keep their own minimum.
QSize AnchorLayout::minimumSize() const {
  QSize minimum(0, 0);
  for (const auto& item : items_) {
    const QRect r = designRect(item);
    const QSize own = item.item->minimumSize();
    // A stretching control needs its left offset, its own minimum and its right margin. With a
    // design width of 800, left 10, width 700 and a minimum of 50, right() is 709, the margin 90
    // and the result 150.
    const int right = (item.anchors & Right) && (item.anchors & Left)
                          ? r.left() + own.width() + design_.width() - r.right() - 1
                          : r.right() + 1;
    const int bottom = item.anchors & Bottom
                           ? r.top() + own.height() + design_.height() - r.bottom() - 1
                           : r.bottom() + 1;
    minimum = minimum.expandedTo(QSize(right, bottom));
  }
  return minimum;
}

void AnchorLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const int grow_x = rect.width() - design_.width();
  const int grow_y = rect.height() - design_.height();
  for (const auto& item : items_) {
    QRect r = designRect(item);
    if ((item.anchors & Right) && (item.anchors & Left)) {
      r.setWidth(std::max(0, r.width() + grow_x));
    } else if (item.anchors & Right) {
      r.translate(grow_x, 0);
    }
    // Bottom alone stretches the height, whether or not Top is set.
    if (item.anchors & Bottom) {
      r.setHeight(std::max(0, r.height() + grow_y));
    }
    r.translate(rect.topLeft());
    // Straight to the widget: its size policy would otherwise cap a button or
    // an edit at its hint's height instead of the designed one.
    if (QWidget* widget = item.item->widget()) {
      widget->setGeometry(r);
    } else {
      item.item->setGeometry(r);
    }
  }
}
