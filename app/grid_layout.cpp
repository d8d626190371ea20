/*
 * Carries a grid's column order, widths, flags and colours to and from a TIniPlus, touching the
 * grid only through TLayoutGrid. SaveGridLayout walks the columns in display order and writes one
 * numbered line for each; LoadGridLayout replays those lines from left to right, moving each named
 * column into the next free place. Matching is by field name, so a stored layout survives a change
 * in the grid's initial column order. Saving ends by writing the file, while loading only changes
 * the grid.
 */
#include "app/grid_layout.h"

#include <optional>
#include <string_view>
#include <vector>

#include "lib/safe_convert.h"
#include "lib/split_text.h"
#include "lib/string_manager.h"
#include "platform/number_text.h"

namespace vl {
namespace {

constexpr std::string_view kColumnsSuffix = "Columns";

std::string OptionsSection(const TLayoutGrid& grid) {
  return grid.OwnerName() + "." + grid.GridName() + ".Options";
}

std::string ColumnKey(size_t number) { return "Column" + IntToStr(static_cast<int64_t>(number)); }

// The comma-separated items of a stored column: the field name, then the
// numbers (nullopt for a missing or non-numeric item).
struct TStoredColumn {
  std::string field_name;
  std::optional<int32_t> width;
  std::optional<int32_t> visible;
  std::optional<int32_t> expanded;
};

// Missing and non-numeric items both become nullopt, which RestoreColumns takes as "leave this
// property alone". "Name,120,x" gives width 120 and neither a visible nor an expanded value.
TStoredColumn ParseStoredColumn(std::string_view text) {
  const std::vector<std::string_view> items = SplitText(text, ',');
  const auto number = [&](size_t i) {
    return i < items.size() ? TryStrToInt32(items[i]) : std::nullopt;
  };
  return {std::string(items[0]), number(1), number(2), number(3)};
}

// The index of the column at or after first that shows field_name.
std::optional<size_t> FindColumn(const TLayoutGrid& grid, size_t first,
                                 std::string_view field_name) {
  for (size_t i = first; i < grid.ColumnCount(); ++i) {
    if (StringManager.SameText(grid.Column(i).field_name, field_name)) return i;
  }
  return std::nullopt;
}

void RestoreColumns(TLayoutGrid& grid, const TIniPlus& ini, const std::string& section) {
  const size_t count = grid.ColumnCount();
  // The fallback of -1 can equal no column count, so a section without a Columns line is passed
  // over too.
  if (ini.ReadInteger(section, "Columns", -1) != static_cast<int64_t>(count)) return;
  size_t placed = 0;  // columns 0..placed-1 have their stored place
  // placed advances only on a match, so unknown names leave no gap. With grid A,B,C and stored
  // C,X,A: C moves to 0 (C,A,B), X is skipped, A is found at 1 and stays there, and B ends up
  // last.
  for (size_t number = 1; number <= count; ++number) {
    const TStoredColumn stored = ParseStoredColumn(ini.ReadString(section, ColumnKey(number), ""));
    const std::optional<size_t> index = FindColumn(grid, placed, stored.field_name);
    if (!index) continue;
    // The move comes first because the setters below address the column by its new index, placed.
    grid.MoveColumn(*index, placed);
    if (stored.width && *stored.width >= 1 && *stored.width <= kMaxColumnWidth) {
      grid.SetColumnWidth(placed, *stored.width);
    }
    // Any stored number other than 1 counts as false, so 2 hides the column.
    if (stored.visible) grid.SetColumnVisible(placed, *stored.visible == 1);
    if (stored.expanded) grid.SetColumnExpanded(placed, *stored.expanded == 1);
    ++placed;
  }
}

}  // namespace

std::string GetGridSection(const TLayoutGrid& grid) {
  return grid.OwnerName() + "." + grid.GridName() + "." + std::string(kColumnsSuffix);
}

void SaveGridLayout(const TLayoutGrid& grid, TIniPlus& ini) {
  const std::string section = GetGridSection(grid);
  // Without the erase, a grid that shrank from five columns to three would keep stale Column4 and
  // Column5 lines.
  ini.EraseSection(section);
  const size_t count = grid.ColumnCount();
  ini.WriteInteger(section, "Columns", static_cast<int32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const TGridColumn column = grid.Column(i);
    ini.WriteString(section, ColumnKey(i + 1),
                    column.field_name + "," + IntToStr(column.width) + "," +
                        (column.visible ? "1" : "0") + "," + (column.expanded ? "1" : "0"));
  }
  const std::string options = OptionsSection(grid);
  ini.WriteColor(options, "Color", grid.Color());
  ini.WriteColor(options, "StripeColor", grid.StripeColor());
  ini.UpdateFile();
}

void LoadGridLayout(TLayoutGrid& grid, const TIniPlus& ini, uint8_t options) {
  const std::string section = GetGridSection(grid);
  // The section's presence alone picks the branch: with a mismatched column count the stored
  // colours still apply and the memo and graphic defaults below do not.
  if (ini.SectionExists(section)) {
    RestoreColumns(grid, ini, section);
    const std::string options_section = OptionsSection(grid);
    grid.SetColor(ini.ReadColor(options_section, "Color", grid.Color()));
    grid.SetStripeColor(ini.ReadColor(options_section, "StripeColor", grid.StripeColor()));
  } else {
    for (size_t i = 0; i < grid.ColumnCount(); ++i) {
      const TGridColumn column = grid.Column(i);
      if (!column.has_field) continue;
      if (column.field_type == ftMemo || column.field_type == ftFmtMemo) {
        grid.SetColumnVisible(i, (options & kGridHideMemoColumns) == 0);
      } else if (column.field_type == ftGraphic) {
        grid.SetColumnVisible(i, (options & kGridHideGraphicColumns) == 0);
      }
    }
  }
  // Needed on both paths, since these options come from the caller and are not in the stored
  // layout.
  ApplyGridColumnOptions(grid, options);
}

void SetGridColumnWidths(TLayoutGrid& grid, const TBrxStringList& widths,
                         int32_t default_width) {
  for (size_t i = 0; i < grid.ColumnCount(); ++i) {
    // The fallback of 0 fails the test below, so an unlisted field and a width of zero or less
    // share default_width.
    const int32_t width = widths.GetNameInteger(grid.Column(i).field_name, 0);
    grid.SetColumnWidth(i, width > 0 ? width : default_width);
  }
}

void ApplyGridColumnOptions(TLayoutGrid& grid, uint8_t options) {
  for (size_t i = 0; i < grid.ColumnCount(); ++i) {
    const TGridColumn column = grid.Column(i);
    if (!column.has_field) continue;
    // The values are positional and must follow the member order of TGridColumnOptions. With
    // options 8 only memo editing is on, plus the check box for a Boolean field.
    grid.SetColumnOptions(i, {column.field_type == ftBoolean,
                              (options & kGridTitleAutoToggle) != 0,
                              (options & kGridMemoEditing) != 0});
  }
}

}  // namespace vl
