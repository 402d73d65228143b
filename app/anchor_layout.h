// Places child widgets at fixed coordinates designed for one parent size and
// keeps them at their distance to the parent's anchored edges when the parent
// changes size: a control anchored left and right stretches with it, one
// anchored top and bottom grows taller. This keeps the window's geometry
// table readable in one place.
#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

class AnchorLayout : public QLayout {
 public:
  enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
  static constexpr int kTopLeft = Left | Top;
  static constexpr int kTopLeftRight = Left | Top | Right;
  static constexpr int kAll = Left | Top | Right | Bottom;
  static constexpr int kTopRight = Top | Right;  // keeps its size, follows the right edge

  // `design` is the parent's client size the coordinates were laid out for.
  AnchorLayout(QWidget* parent, QSize design);
  ~AnchorLayout() override;

  // Width or height 0 takes the widget's own size hint (labels fit their text).
  void place(QWidget* widget, QRect rect, int anchors = kTopLeft);
  // Gives a placed widget another designed place.
  void move(QWidget* widget, QRect rect);

  void addItem(QLayoutItem* item) override;
  [[nodiscard]] int count() const override { return static_cast<int>(items_.size()); }
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  [[nodiscard]] QSize sizeHint() const override { return design_; }
  [[nodiscard]] QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Item {
    QLayoutItem* item;
    QRect rect;
    int anchors;
  };
  [[nodiscard]] QRect designRect(const Item& item) const;

  QSize design_;
  QList<Item> items_;
};
