/*
 * Computes where each text of the printed list goes, as boxes in report pixels. The constructor
 * settles the horizontal scale, the row capacities of the first and the later pages, and the page
 * count. Page then works out one page's bands from these numbers and the referenced rows. No page
 * is stored, so pages can be asked for in any order, but the number of rows must stay as it was at
 * construction.
 */
#include "app/print_layout.h"

#include <algorithm>
#include <cmath>

namespace vl {
namespace {

// The detail band's columns: left edge and width in designed report pixels.
struct Column {
  const char* caption;
  double x, width;
  TPrintFont font;
  std::string TPrintRow::*field;
};
// Page pairs this table with kHeaderWidth by index, so a column added, removed or moved here needs
// the same change there.
constexpr Column kColumns[] = {
    {"Account Name", 0, 137, TPrintFont::Text, &TPrintRow::AccountName},
    {"Login ID", 144, 233, TPrintFont::Fixed, &TPrintRow::LoginID},
    {"Password", 384, 161, TPrintFont::Fixed, &TPrintRow::Password},
    {"Account Type", 552, 105, TPrintFont::Text, &TPrintRow::AccountType},
    {"Category", 664, 105, TPrintFont::Text, &TPrintRow::Category},
};
// Header labels run to the next column's left edge.
constexpr double kHeaderWidth[] = {144, 240, 168, 112, 104};
constexpr double kPageNumberX = 720;
constexpr double kPageNumberWidth = 48;

int RowsThatFit(double height) {
  // The negated test also catches NaN. A capacity of at least 1 keeps the page count from dividing
  // by zero.
  if (!(height > 0)) return 1;
  return std::max(1, static_cast<int>(std::floor(height / TPrintLayout::kDetailHeight)));
}

}  // namespace

int PrintFontPixels(TPrintFont font) {
  switch (font) {
    case TPrintFont::Title:
      return 16;
    case TPrintFont::Header:
    case TPrintFont::Fixed:
      return 11;
    case TPrintFont::Text:
    case TPrintFont::Footer:
      return 9;
  }
  return 9;
}

// The initializer of scale_ reads width_, so width_ must stay declared before it in the class. The
// scale never exceeds 1: a width of 576 gives 0.75, a width of 1000 gives 1.
TPrintLayout::TPrintLayout(std::string title, const std::vector<TPrintRow>& rows,
                           double printable_width, double printable_height)
    : title_(std::move(title)),
      rows_(rows),
      width_(printable_width > 0 ? printable_width : kDesignWidth),
      height_(printable_height),
      scale_(std::min(1.0, width_ / kDesignWidth)) {
  // A printable height of 1008 leaves 936 for rows here, which holds 58, and 968 on a later page,
  // which holds 60.
  first_page_rows_ = RowsThatFit(height_ - kTitleHeight - kHeaderHeight - kFooterHeight);
  other_page_rows_ = RowsThatFit(height_ - kHeaderHeight - kFooterHeight);
  const int count = static_cast<int>(rows_.size());
  if (count <= first_page_rows_) {
    page_count_ = 1;
  } else {
    const int rest = count - first_page_rows_;
    // Rounds up: with capacities of 58 and 60, 118 rows leave a rest of 60 and make 2 pages, while
    // 119 rows make 3.
    page_count_ = 1 + (rest + other_page_rows_ - 1) / other_page_rows_;
  }
}

int TPrintLayout::FirstRowOfPage(int page) const {
  if (page <= 0) return 0;
  return first_page_rows_ + (page - 1) * other_page_rows_;
}

int TPrintLayout::RowsOnPage(int page) const {
  if (page < 0 || page >= page_count_) return 0;
  const int count = static_cast<int>(rows_.size());
  const int first = FirstRowOfPage(page);
  const int capacity = page == 0 ? first_page_rows_ : other_page_rows_;
  return std::clamp(count - first, 0, capacity);
}

// Only x and width are scaled. Vertical measures are used as given, so narrow paper squeezes the
// columns without changing how many rows fit.
void TPrintLayout::Band(TPrintPage& out, double y, double height, double x, double width,
                        std::string text, TPrintFont font, bool centred) const {
  TPrintItem item;
  item.X = x * scale_;
  item.Y = y;
  // Nothing reaches past the printable area (the last column's designed
  // box ends a pixel beyond it).
  item.Width = std::max(0.0, std::min(width * scale_, width_ - item.X));
  item.Height = height;
  item.Text = std::move(text);
  item.Font = font;
  item.Centred = centred;
  out.Items.push_back(std::move(item));
}

TPrintPage TPrintLayout::Page(int page) const {
  TPrintPage out;
  if (page < 0 || page >= page_count_) return out;
  const int rows = RowsOnPage(page);
  // The 8 extra places cover the title, the five header labels and the footer.
  out.Items.reserve(static_cast<size_t>(rows) * std::size(kColumns) + 8);
  double y = 0;
  if (page == 0) {
    Band(out, y, kTitleHeight, 0, kDesignWidth, title_, TPrintFont::Title, true);
    y += kTitleHeight;
  }
  for (size_t c = 0; c < std::size(kColumns); ++c)
    Band(out, y, kHeaderHeight, kColumns[c].x, kHeaderWidth[c], kColumns[c].caption,
         TPrintFont::Header);
  y += kHeaderHeight;
  const int first = FirstRowOfPage(page);
  for (int r = 0; r < rows; ++r) {
    const TPrintRow& row = rows_[static_cast<size_t>(first + r)];
    for (const Column& column : kColumns)
      Band(out, y, kDetailHeight, column.x, column.width, row.*column.field, column.font);
    y += kDetailHeight;
  }
  // The footer sits at the foot of the printable area.
  const double footer_y = std::max(y, height_ - kFooterHeight);
  // On an area too short for its bands, y already lies beyond the foot position, so the footer
  // follows the last row instead of covering it.
  Band(out, footer_y, kFooterHeight, kPageNumberX, kPageNumberWidth, std::to_string(page + 1),
       TPrintFont::Footer);
  return out;
}

}  // namespace vl
