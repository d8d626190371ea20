// The printed password list, laid out without a printer: a title band on
// the first page, the column header band on every page, one detail band per
// record and the page footer with the page number on every page, each band
// a row of positioned text items.
//
// Units are report pixels (1/96 inch) measured from the top left corner of
// the printable area (inside the margins). The bands are designed for a
// printable width of kDesignWidth (Letter, 0.25 inch margins); a narrower
// printable width scales every horizontal position and width by the same
// factor, a wider one keeps them.
//
// TPrintLayout keeps a reference to the rows and makes each page's items
// when asked, so a long list is never held as items all at once.
//
// Thread use: any thread; a layout is not shared between threads.
#pragma once

#include <string>
#include <vector>

namespace vl {

// One printed record: the display text of its five printed fields.
struct TPrintRow {
  std::string AccountName, LoginID, Password, AccountType, Category;
};

enum class TPrintFont {
  Title,    // sans-serif, 16 pixels
  Header,   // sans-serif bold, 11 pixels
  Text,     // sans-serif, 9 pixels
  Fixed,    // fixed pitch, 11 pixels
  Footer,   // sans-serif, 9 pixels
};

// The font's height in report pixels.
int PrintFontPixels(TPrintFont font);

struct TPrintItem {
  double X = 0, Y = 0, Width = 0, Height = 0;  // the item's box; text is clipped to it
  std::string Text;
  TPrintFont Font = TPrintFont::Text;
  bool Centred = false;
};

struct TPrintPage {
  std::vector<TPrintItem> Items;
};

class TPrintLayout {
 public:
  static constexpr double kDesignWidth = 768;  // 8 inches
  static constexpr double kTitleHeight = 32;
  static constexpr double kHeaderHeight = 20;
  static constexpr double kDetailHeight = 16;
  static constexpr double kFooterHeight = 20;

  // rows must outlive the layout. printable_width and printable_height are
  // the printable area in report pixels; an area too small for one detail
  // band still gets one per page.
  TPrintLayout(std::string title, const std::vector<TPrintRow>& rows, double printable_width,
               double printable_height);

  // At least 1: an empty list prints its title and header.
  int PageCount() const { return page_count_; }
  // The records on page (0-based), and the first of them.
  int RowsOnPage(int page) const;
  int FirstRowOfPage(int page) const;
  double Scale() const { return scale_; }

  // The items of page (0-based, below PageCount).
  TPrintPage Page(int page) const;

 private:
  void Band(TPrintPage& out, double y, double height, double x, double width,
            std::string text, TPrintFont font, bool centred = false) const;

  std::string title_;
  const std::vector<TPrintRow>& rows_;
  double width_, height_;
  double scale_;
  int first_page_rows_, other_page_rows_;
  int page_count_;
};

}  // namespace vl
