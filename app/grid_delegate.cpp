#include "app/grid_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace vl {
namespace {

// Texts kept; a grid shows a few hundred at a time.
constexpr qsizetype kMaxLaidTexts = 4096;

}  // namespace

const QStaticText& TGridDelegate::Laid(const QString& text, int width, const QFont& font) const {
  if (font != font_ || laid_.size() >= kMaxLaidTexts) {
    laid_.clear();
    font_ = font;
  }
  const Key key{text, width};
  auto it = laid_.find(key);
  if (it == laid_.end()) {
    const QFontMetrics metrics(font);
    QStaticText laid(metrics.elidedText(text, Qt::ElideRight, width));
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), font);
    it = laid_.insert(key, laid);
  }
  return *it;
}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // Anything but a plain left-aligned line of text on one line is the
  // styled delegate's own.
  if (opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator |
                      QStyleOptionViewItem::WrapText) ||
      opt.textElideMode != Qt::ElideRight || opt.direction != Qt::LeftToRight ||
      opt.displayAlignment != (Qt::AlignLeft | Qt::AlignVCenter) ||
      (opt.state & QStyle::State_Editing)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const QString text = opt.text;
  opt.text.clear();
  opt.features &= ~QStyleOptionViewItem::HasDisplay;
  const QWidget* widget = opt.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // The panel, the selection and the focus frame.
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  if (text.isEmpty()) return;
  // The text where the style puts it: the cell less the focus frame's
  // margin on each side, centred vertically.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect rect = opt.rect.adjusted(margin, 0, -margin, 0);
  if (rect.width() <= 0) return;
  const QStaticText& laid = Laid(text, rect.width(), opt.font);
  QPalette::ColorGroup group =
      (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
  if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
  painter->save();
  painter->setClipRect(rect, Qt::IntersectClip);
  painter->setFont(opt.font);
  painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected)
                                               ? QPalette::HighlightedText
                                               : QPalette::Text));
  const int line_height = QFontMetrics(opt.font).height();
  const QPointF at(rect.left(), rect.top() + (rect.height() - line_height) / 2);
  painter->drawStaticText(at, laid);
  painter->restore();
}

}  // namespace vl
