// The record grid's column layout and colours in "Grid Settings.ini".
//
// Layout of the file (a TIniPlus; <grid> is the owner form's name, ".", the
// grid's name, so "Main.Grid" for the main window):
//   [<grid>.Columns]      written afresh each time
//   Columns=<n>           the number of grid columns
//   Column<i>=<field name>,<base width>,<visible 1|0>,<expanded 1|0>
//                         for i = 1..n, in display order
//   [<grid>.Options]
//   Color=<colour>        the grid's background (app/color_text.h)
//   StripeColor=<colour>  the background of alternate rows
//
// The grid itself is reached through TLayoutGrid, which the main window's
// grid implements; this code knows nothing of widgets or datasets.
//
// Thread use: none; the GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/color_text.h"
#include "app/ini_plus.h"
#include "lib/string_list.h"
#include "platform/field_type.h"

namespace vl {

// One grid column as the layout code sees it.
struct TGridColumn {
  std::string field_name;
  bool has_field = false;  // the dataset has the column's field
  TFieldType field_type = ftUnknown;  // meaningful when has_field
  int32_t width = 0;       // base width in pixels
  bool visible = true;
  bool expanded = false;
};

// What ApplyGridColumnOptions sets on a column; the grid also aligns the
// column's title like its field.
struct TGridColumnOptions {
  bool check_box = false;          // show Boolean values as a check box
  bool title_auto_toggle = false;  // a click on the title toggles its state
  bool memo_editing = false;       // memo fields are edited in the cell
};

// Bits of the Options argument of LoadGridLayout and ApplyGridColumnOptions.
inline constexpr uint8_t kGridHideMemoColumns = 1;     // when no layout is stored
inline constexpr uint8_t kGridHideGraphicColumns = 2;  // when no layout is stored
inline constexpr uint8_t kGridTitleAutoToggle = 4;
inline constexpr uint8_t kGridMemoEditing = 8;

// The options the main window passes.
inline constexpr uint8_t kMainGridOptions = kGridMemoEditing;

// Widths outside 1..kMaxColumnWidth read from a file are ignored.
inline constexpr int32_t kMaxColumnWidth = 32767;

class TLayoutGrid {
 public:
  virtual ~TLayoutGrid() = default;

  virtual std::string OwnerName() const = 0;  // "Main"
  virtual std::string GridName() const = 0;   // "Grid"

  virtual size_t ColumnCount() const = 0;
  virtual TGridColumn Column(size_t index) const = 0;
  // Moves the column at from to place to; the columns between shift by one.
  virtual void MoveColumn(size_t from, size_t to) = 0;
  virtual void SetColumnWidth(size_t index, int32_t width) = 0;
  virtual void SetColumnVisible(size_t index, bool visible) = 0;
  virtual void SetColumnExpanded(size_t index, bool expanded) = 0;
  virtual void SetColumnOptions(size_t index, const TGridColumnOptions& options) = 0;

  virtual TColor Color() const = 0;
  virtual void SetColor(TColor color) = 0;
  virtual TColor StripeColor() const = 0;
  virtual void SetStripeColor(TColor color) = 0;
};

// "<owner>.<grid>.Columns".
std::string GetGridSection(const TLayoutGrid& grid);

// Rewrites the grid's columns section and its colours, and writes the file.
// Raises EFileError when the file cannot be written.
void SaveGridLayout(const TLayoutGrid& grid, TIniPlus& ini);

// When ini has the columns section and its column count equals the grid's,
// puts every stored column in its stored place with its stored width,
// visibility and expanded state (an item that is missing or not a number
// keeps the current value; a field that the grid does not show, or that an
// earlier line placed already, is passed over); then reads the colours
// (current colour when missing or not a colour). A different count leaves
// the columns alone. Without the section, memo and formatted-memo columns
// are shown unless kGridHideMemoColumns, graphic columns unless
// kGridHideGraphicColumns. Finally ApplyGridColumnOptions.
void LoadGridLayout(TLayoutGrid& grid, const TIniPlus& ini, uint8_t options);

// Every column's width := the positive width on the "<field name>=<width>"
// line of its field in widths, else default_width.
void SetGridColumnWidths(TLayoutGrid& grid, const TBrxStringList& widths, int32_t default_width);

// For every column whose field exists: a check box for Boolean fields; title
// auto-toggle from kGridTitleAutoToggle; memo editing from kGridMemoEditing.
void ApplyGridColumnOptions(TLayoutGrid& grid, uint8_t options);

}  // namespace vl
