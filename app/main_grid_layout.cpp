/*
 * Lets the layout code read and change the main window's table view by display position, colour
 * and unscaled width. A column call first turns the display position into the model's column
 * number through the header, since the user can drag columns about. The width of a hidden column
 * lives in the model's HiddenWidths, which Column, SetColumnWidth and SetColumnVisible share; a
 * visible column's width is the view's own. Colours travel between TColor numbers and the view's
 * palette.
 */
#include "app/main_grid_layout.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include "app/accounts_model.h"
#include "app/application_settings.h"
#include "lib/ui/design_scale.h"

namespace vl {
namespace {

// A layout colour as the palette's: a system colour (the window's
// background, clWindow) is the view's default colour for the role.
QColor ToQColor(const QTableView& view, TColor color, QPalette::ColorRole role) {
  if ((static_cast<uint32_t>(color) & 0xFF000000u) != 0)
    return QApplication::palette(&view).color(role);
  // Red is the lowest byte: 0x0000FF gives red 255, and 0xFF0000 gives blue 255.
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Changes a copy of the palette and sets it back, so the view's other roles keep their colours.
void SetPaletteColor(QTableView& view, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = view.palette();
  palette.setColor(role, color);
  view.setPalette(palette);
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
    column.width = Unscaled(view_.columnWidth(logical), view_.font());
  } else {
    // Looked up with find, as operator[] would add an entry for a column that was merely read.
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
    view_.setColumnWidth(logical, Scaled(width, view_.font()));
}

void TMainGridLayout::SetColumnVisible(size_t index, bool visible) {
  const int logical = Logical(index);
  // Hiding a hidden column again would store its reported width of 0 over the remembered one.
  if (visible == !view_.isColumnHidden(logical)) return;
  if (visible) {
    view_.setColumnHidden(logical, false);
    const auto hidden = model_.HiddenWidths.find(logical);
    if (hidden != model_.HiddenWidths.end() && hidden->second > 0)
      view_.setColumnWidth(logical, Scaled(hidden->second, view_.font()));
  } else {
    // The width is read before the column is hidden, because a hidden section reports 0.
    model_.HiddenWidths[logical] = Unscaled(view_.columnWidth(logical), view_.font());
    view_.setColumnHidden(logical, true);
  }
}

TColor TMainGridLayout::Color() const {
  const QColor c = view_.palette().color(QPalette::Base);
  return c == QApplication::palette(&view_).color(QPalette::Base) ? clWindow : FromQColor(c);
}

void TMainGridLayout::SetColor(TColor color) {
  SetPaletteColor(view_, QPalette::Base, ToQColor(view_, color, QPalette::Base));
}

TColor TMainGridLayout::StripeColor() const {
  return FromQColor(view_.palette().color(QPalette::AlternateBase));
}

void TMainGridLayout::SetStripeColor(TColor color) {
  SetPaletteColor(view_, QPalette::AlternateBase, ToQColor(view_, color, QPalette::AlternateBase));
}

}  // namespace vl
