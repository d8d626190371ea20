/*
 * Changes the viewport's cursor by filtering events of the table. Mouse moves and leaves are taken
 * from the viewport and focus loss from the table itself, which is why the filter is installed on
 * both; each move goes to PointerAt, which looks up the cell under it.
 */
#include "app/url_hover.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTableWidget>

namespace vl {

TUrlHover::TUrlHover(QTableWidget& inspector, int url_row,
                     std::function<bool(const QString&)> is_url)
    : QObject(&inspector), inspector_(inspector), url_row_(url_row), is_url_(std::move(is_url)) {
  // Without tracking, Qt reports moves only while a button is held, so hovering would go
  // unnoticed.
  inspector_.viewport()->setMouseTracking(true);
  inspector_.viewport()->installEventFilter(this);
  inspector_.installEventFilter(this);
}

void TUrlHover::PointerAt(const QPoint& pos) {
  const QTableWidgetItem* item = inspector_.itemAt(pos);
  // itemAt gives null where there is no item, so that test must come first.
  const bool over_url = item != nullptr && item->row() == url_row_ && item->column() == 1 &&
                        is_url_(item->text().trimmed());
  if (over_url)
    inspector_.viewport()->setCursor(Qt::PointingHandCursor);
  else
    inspector_.viewport()->unsetCursor();
}

bool TUrlHover::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      if (watched == inspector_.viewport())
        PointerAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      break;
    case QEvent::Leave:
      if (watched == inspector_.viewport()) inspector_.viewport()->unsetCursor();
      break;
    case QEvent::FocusOut:
      if (watched == &inspector_) {
        inspector_.clearSelection();
        inspector_.viewport()->unsetCursor();
      }
      break;
    default:
      break;
  }
  // Returning false lets the watched widget still handle the event.
  return false;
}

}  // namespace vl
