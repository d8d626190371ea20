// TMainGridLayout: the main window's grid (a QTableView over the accounts
// model) as the layout code of app/grid_layout.h sees it. Column i of the
// layout is the i-th column in display order. Widths are in design pixels
// (lib/ui/design_scale.h): the grid shows them scaled to its font, and the
// layout file keeps them unscaled.
//
// Thread use: the GUI thread.
#pragma once

#include "app/grid_layout.h"

class QTableView;

namespace vl {

class TAccountsModel;

class TMainGridLayout : public TLayoutGrid {
 public:
  TMainGridLayout(QTableView& view, TAccountsModel& model) : view_(view), model_(model) {}

  std::string OwnerName() const override;
  std::string GridName() const override { return "Grid"; }
  size_t ColumnCount() const override;
  TGridColumn Column(size_t index) const override;
  void MoveColumn(size_t from, size_t to) override;
  void SetColumnWidth(size_t index, int32_t width) override;
  void SetColumnVisible(size_t index, bool visible) override;
  void SetColumnExpanded(size_t, bool) override {}
  void SetColumnOptions(size_t, const TGridColumnOptions&) override {}
  TColor Color() const override;
  void SetColor(TColor color) override;
  TColor StripeColor() const override;
  void SetStripeColor(TColor color) override;

 private:
  int Logical(size_t index) const;

  QTableView& view_;
  TAccountsModel& model_;
};

}  // namespace vl
