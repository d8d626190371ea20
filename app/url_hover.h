// TUrlHover: the pointer over the details inspector. Over the URL item's
// value, when that value is a URL, the pointer becomes the hand that says a
// click opens it; anywhere else, and when the pointer or the focus leaves
// the inspector, it is the default pointer again. Leaving the inspector
// also clears its selection.
//
// Ownership: a child of the inspector, which it watches.
// Thread use: the GUI thread.
#pragma once

#include <functional>

#include <QObject>

class QPoint;
class QTableWidget;

namespace vl {

class TUrlHover : public QObject {
  Q_OBJECT

 public:
  // is_url: whether a value (trimmed) is a URL.
  TUrlHover(QTableWidget& inspector, int url_row, std::function<bool(const QString&)> is_url);

  // The pointer's shape for a position in the inspector's viewport.
  void PointerAt(const QPoint& pos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTableWidget& inspector_;
  int url_row_;
  std::function<bool(const QString&)> is_url_;
};

}  // namespace vl
