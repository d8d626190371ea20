// FakeGrid: a TLayoutGrid over plain column records, for the layout tests
// and the layout files' fuzz target.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/grid_layout.h"

namespace vl::testing {

// A grid of plain column records, as the main window's grid would report
// them.
class FakeGrid : public TLayoutGrid {
 public:
  // Copies the records, so the caller's vector may change or go afterwards. Each entry starts with
  // value-initialized options and options_set false.
  explicit FakeGrid(const std::vector<TGridColumn>& columns) {
    for (const TGridColumn& column : columns) columns_.push_back({column, {}, false});
  }

  std::string OwnerName() const override { return "Main"; }
  std::string GridName() const override { return "Grid"; }
  size_t ColumnCount() const override { return columns_.size(); }
  TGridColumn Column(size_t index) const override { return columns_.at(index).column; }
  // `to` counts positions after the column has been taken out, so it may be at most ColumnCount()
  // - 1. With A B C D, MoveColumn(0, 2) first leaves B C D, then gives B C A D.
  void MoveColumn(size_t from, size_t to) override {
    // A copy, not a reference: the erase below shifts later entries into this slot.
    const Entry moved = columns_.at(from);
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(from));
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(to), moved);
  }
  // The width is kept exactly as given, without clamping; a bad index throws std::out_of_range
  // from at().
  void SetColumnWidth(size_t index, int32_t width) override {
    columns_.at(index).column.width = width;
  }
  void SetColumnVisible(size_t index, bool visible) override {
    columns_.at(index).column.visible = visible;
  }
  void SetColumnExpanded(size_t index, bool expanded) override {
    columns_.at(index).column.expanded = expanded;
  }
  void SetColumnOptions(size_t index, const TGridColumnOptions& options) override {
    columns_.at(index).options = options;
    // Tells options that were handed over apart from untouched ones, even when both hold equal
    // values.
    columns_.at(index).options_set = true;
  }
  TColor Color() const override { return color_; }
  void SetColor(TColor color) override { color_ = color; }
  TColor StripeColor() const override { return stripe_color_; }
  void SetStripeColor(TColor color) override { stripe_color_ = color; }

  // Follows the current order, so it shows the effect of MoveColumn.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Entry& e : columns_) names.push_back(e.column.field_name);
    return names;
  }
  // The reference is to a position's entry, so don't hold it across MoveColumn.
  const TGridColumn& At(size_t i) const { return columns_.at(i).column; }
  const TGridColumnOptions& OptionsAt(size_t i) const { return columns_.at(i).options; }
  bool OptionsSetAt(size_t i) const { return columns_.at(i).options_set; }

 private:
  struct Entry {
    TGridColumn column;
    TGridColumnOptions options;
    bool options_set;
  };
  std::vector<Entry> columns_;
  TColor color_ = clWindow;
  TColor stripe_color_ = clWindow;
};

}  // namespace vl::testing
