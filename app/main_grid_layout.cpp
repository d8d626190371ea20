#include "app/main_grid_layout.h"

#include <QHeaderView>
#include <QTableView>

#include "app/accounts_model.h"
#include "app/application_settings.h"

namespace vl {
namespace {

// A layout colour as the palette's: system colours (the window's
// background) stay the palette's own.
bool ToQColor(TColor color, QColor& out) {
  if ((static_cast<uint32_t>(color) & 0xFF000000u) != 0) return false;
  out = QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  return true;
}

TColor FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

}  // namespace

std::string TMainGridLayout::OwnerName() const { return kMainWindowName; }

size_t TMainGridLayout::ColumnCount() const {
  return static_cast<size_t>(model_.columnCount());
}

int TMainGridLayout::Logical(size_t index) const {
  return view_.horizontalHeader()->logicalIndex(static_cast<int>(index));
}

TGridColumn TMainGridLayout::Column(size_t index) const {
  const int logical = Logical(index);
  TGridColumn column;
  column.field_name = model_.FieldNameAt(logical);
  column.has_field = !column.field_name.empty();
  column.visible = !view_.isColumnHidden(logical);
  if (column.visible) {
    column.width = view_.columnWidth(logical);
  } else {
    const auto hidden = model_.HiddenWidths.find(logical);
    column.width = hidden == model_.HiddenWidths.end() ? 0 : hidden->second;
  }
  return column;
}

void TMainGridLayout::MoveColumn(size_t from, size_t to) {
  view_.horizontalHeader()->moveSection(static_cast<int>(from), static_cast<int>(to));
}

void TMainGridLayout::SetColumnWidth(size_t index, int32_t width) {
  const int logical = Logical(index);
  if (view_.isColumnHidden(logical))
    model_.HiddenWidths[logical] = width;
  else
    view_.setColumnWidth(logical, width);
}

void TMainGridLayout::SetColumnVisible(size_t index, bool visible) {
  const int logical = Logical(index);
  if (visible == !view_.isColumnHidden(logical)) return;
  if (visible) {
    view_.setColumnHidden(logical, false);
    const auto hidden = model_.HiddenWidths.find(logical);
    if (hidden != model_.HiddenWidths.end() && hidden->second > 0)
      view_.setColumnWidth(logical, hidden->second);
  } else {
    model_.HiddenWidths[logical] = view_.columnWidth(logical);
    view_.setColumnHidden(logical, true);
  }
}

TColor TMainGridLayout::Color() const {
  const QColor c = view_.palette().color(QPalette::Base);
  return c == view_.style()->standardPalette().color(QPalette::Base) ? clWindow : FromQColor(c);
}

void TMainGridLayout::SetColor(TColor color) {
  QColor c;
  if (!ToQColor(color, c)) return;
  QPalette palette = view_.palette();
  palette.setColor(QPalette::Base, c);
  view_.setPalette(palette);
}

TColor TMainGridLayout::StripeColor() const {
  return FromQColor(view_.palette().color(QPalette::AlternateBase));
}

void TMainGridLayout::SetStripeColor(TColor color) {
  QColor c;
  if (!ToQColor(color, c)) return;
  QPalette palette = view_.palette();
  palette.setColor(QPalette::AlternateBase, c);
  view_.setPalette(palette);
}

}  // namespace vl
