// TGridDelegate: paints the cells of the main window's grid as the styled
// item delegate does (the same pixels: the style draws the cell's panel,
// selection and focus; the text is drawn where the style would, elided at
// the right), but keeps each text's laid-out glyphs: a grid repaints the
// same texts often (scrolling back, the current row moving, the window
// uncovered), and laying a text out costs more than drawing it.
//
// The cache holds cell texts (account names, masked or not as the grid
// shows them); it is bounded and emptied when the font changes.
//
// Thread use: the GUI thread.
#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace vl {

class TGridDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  struct Key {
    QString text;
    int width;
    bool operator==(const Key& other) const = default;
  };
  friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.text, key.width); }

  // The text laid out and elided to width.
  const QStaticText& Laid(const QString& text, int width, const QFont& font) const;

  mutable QHash<Key, QStaticText> laid_;
  mutable QFont font_;
};

}  // namespace vl
