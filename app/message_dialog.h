// The message: icon, text, one OK button (a question's two), modal and above every
// other window, placed by the window rather than by the platform.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

class QLabel;

// Centre of `outer` for a box of `inner` size: the offsets are halved with
// integer division, so an odd difference loses its half pixel and a box larger
// than `outer` lands left of or above its edge. Not clamped to any screen.
//   centredIn(QRect(100, 50, 948, 608), QSize(301, 121)) == QPoint(423, 293)
[[nodiscard]] constexpr QPoint centredIn(const QRect& outer, const QSize& inner) {
  return {outer.x() + (outer.width() - inner.width()) / 2,
          outer.y() + (outer.height() - inner.height()) / 2};
}

class MessageDialog : public QDialog {
 public:
  enum class Kind { Information, Error, Question };

  // A question has two buttons, `answers` (accept, reject); the others one OK.
  MessageDialog(const QString& text, QWidget* parent, Kind kind = Kind::Information,
                const QStringList& answers = {});

  // Centres the dialog, at the size it has before it is shown, over `window`
  // (position of its frame, size of its client area, as both are held).
  void placeOver(const QWidget* window);

  [[nodiscard]] QString text() const;

 private:
  QLabel* text_;
};
