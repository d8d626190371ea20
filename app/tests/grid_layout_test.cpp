/*
 * Runs the grid layout functions on a FakeGrid and checks the columns and colours it ends up with.
 * Layouts travel through an ini file in a temporary folder: one test saves and compares the bytes,
 * another saves and loads into a fresh grid, and others load a text written by hand or no file at
 * all. The last two tests need no file and apply column options and default widths directly.
 * Expectations address columns by position, so they depend on the order in AccountColumns and on
 * the moves made since.
 */
#include "app/grid_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/fake_layout_grid.h"
#include "lib/tests/temp_folder.h"
#include "lib/text_file.h"

namespace vl {
namespace {

using testing::FakeGrid;

// Each entry gives the name, whether a field stands behind the column, the field's type, the
// width, and the visible and expanded flags. Notes starts hidden and Gone has no field, and tests
// below rely on both. Unmoved, URL is at 2, Notes at 3, Active at 4, Photo at 5 and Gone at 6.
std::vector<TGridColumn> AccountColumns() {
  return {
      {"Category", true, ftString, 100, true, false},
      {"Account_Name", true, ftString, 150, true, false},
      {"URL", true, ftMemo, 150, true, false},
      {"Notes", true, ftMemo, 80, false, false},
      {"Active", true, ftBoolean, 40, true, false},
      {"Photo", true, ftGraphic, 60, true, false},
      {"Gone", false, ftUnknown, 50, true, false},
  };
}

class GridLayoutTest : public ::testing::Test {
 protected:
  // The file does not exist until a test writes it, so loading from this path without a prior
  // write is the case of no stored layout.
  std::string Path() const { return folder_.File("Grid Settings.ini"); }
  void WriteFile(const std::string& text) { ReplaceFileContents(Path(), text); }

  TempFolder folder_;
};

TEST_F(GridLayoutTest, SaveWritesTheStoredFormat) {
  FakeGrid grid({{"Category", true, ftString, 100, true, false},
                 {"Notes", true, ftMemo, 80, false, true}});
  grid.SetStripeColor(0x00F0F0F0);
  TIniPlus ini(Path());
  // A leftover entry beyond the two columns: the exact comparison below fails if saving does not
  // remove it.
  ini.WriteString("Main.Grid.Columns", "Column9", "stale");
  SaveGridLayout(grid, ini);
  // Read while ini is still alive and without a call to UpdateFile, so SaveGridLayout itself must
  // bring the text to disk. The window colour is stored by name, the stripe colour as eight
  // hexadecimal digits.
  EXPECT_EQ(ReadSmallFile(Path(), 1000),
            "[Main.Grid.Columns]\r\nColumns=2\r\nColumn1=Category,100,1,0\r\n"
            "Column2=Notes,80,0,1\r\n\r\n"
            "[Main.Grid.Options]\r\nColor=clWindow\r\nStripeColor=$00F0F0F0\r\n");
}

TEST_F(GridLayoutTest, ReorderedColumnsComeBackAtTheNextOpening) {
  FakeGrid before(AccountColumns());
  before.MoveColumn(4, 0);  // Active first
  before.MoveColumn(2, 5);  // URL after Photo
  // The positions from here on count in the order after both moves, not in that of AccountColumns.
  before.SetColumnWidth(1, 123);
  before.SetColumnVisible(3, true);
  before.SetColumnExpanded(2, true);
  before.SetColor(0x0000FF);
  {
    TIniPlus ini(Path());
    SaveGridLayout(before, ini);
  }
  // Starts from the default order and widths, so whatever matches the changed grid below must have
  // come from the file.
  FakeGrid after(AccountColumns());
  LoadGridLayout(after, TIniPlus(Path()), kMainGridOptions);
  EXPECT_EQ(after.Names(), before.Names());
  for (size_t i = 0; i < after.ColumnCount(); ++i) {
    EXPECT_EQ(after.At(i).width, before.At(i).width) << i;
    EXPECT_EQ(after.At(i).visible, before.At(i).visible) << i;
    EXPECT_EQ(after.At(i).expanded, before.At(i).expanded) << i;
  }
  EXPECT_EQ(after.Color(), 0x0000FF);
  // The stripe colour was never set before saving, so the default must survive the round trip too.
  EXPECT_EQ(after.StripeColor(), clWindow);
}

TEST_F(GridLayoutTest, DamagedLinesChangeOnlyWhatTheyValidlySay) {
  WriteFile(
      "[Main.Grid.Columns]\r\n"
      "Columns=7\r\n"
      "Column1=Notes,90\r\n"              // missing items keep their values
      "Column2=Category,x,0,1\r\n"        // a bad width keeps the width
      "Column3=Category,10,1,1\r\n"       // already placed: passed over
      "Column4=NoSuchField,10,1,1\r\n"
      "Column5=URL,-5,2,0\r\n"            // visible only for 1
      "Column6=Photo,99999\r\n"
      "Column7=\r\n"
      "[Main.Grid.Options]\r\n"
      "Color=purple-ish\r\n"
      "StripeColor=clSilver\r\n");
  FakeGrid grid(AccountColumns());
  LoadGridLayout(grid, TIniPlus(Path()), 0);
  // The columns named by valid lines come first, in line order: Notes, Category, URL, Photo. Those
  // not named follow in their former order: Account_Name, Active, Gone.
  EXPECT_EQ(grid.Names(), (std::vector<std::string>{"Notes", "Category", "URL", "Photo",
                                                    "Account_Name", "Active", "Gone"}));
  EXPECT_EQ(grid.At(0).width, 90);
  EXPECT_FALSE(grid.At(0).visible);
  // The width "x" is refused, but the 0 and 1 after it still apply, so Category ends hidden and
  // expanded. Column3 names Category again and must not replace any of this.
  EXPECT_EQ(grid.At(1).width, 100);
  EXPECT_FALSE(grid.At(1).visible);
  EXPECT_TRUE(grid.At(1).expanded);
  // The width -5 is refused and 150 stays, while the 2 in the visible item hides the column.
  EXPECT_EQ(grid.At(2).width, 150);
  EXPECT_FALSE(grid.At(2).visible);
  // 99999 is refused as a width, so Photo keeps its 60.
  EXPECT_EQ(grid.At(3).width, 60);
  // The two colours are read independently: the unknown name leaves this one at its default, and
  // clSilver still sets the other.
  EXPECT_EQ(grid.Color(), clWindow);
  EXPECT_EQ(grid.StripeColor(), 0xC0C0C0);
}

// The stored count of 2 does not match the grid's 7 columns, so both column lines are passed over
// whole, though they are valid. The colour is in another section and is still applied.
TEST_F(GridLayoutTest, ADifferentColumnCountIsIgnored) {
  WriteFile(
      "[Main.Grid.Columns]\r\nColumns=2\r\nColumn1=Notes,90,1,1\r\nColumn2=Category,90,1,1\r\n"
      "[Main.Grid.Options]\r\nColor=clRed\r\n");
  FakeGrid grid(AccountColumns());
  LoadGridLayout(grid, TIniPlus(Path()), kGridHideMemoColumns);
  FakeGrid untouched(AccountColumns());
  EXPECT_EQ(grid.Names(), untouched.Names());
  EXPECT_EQ(grid.At(2).visible, true);  // no defaults either: the section exists
  EXPECT_EQ(grid.Color(), 0x0000FF);
}

TEST_F(GridLayoutTest, WithoutAStoredLayoutTheOptionsDecide) {
  struct Case {
    uint8_t options;
    bool memo_visible;
    bool graphic_visible;
  };
  const Case cases[] = {
      {0, true, true},
      {kGridHideMemoColumns, false, true},
      {kGridHideGraphicColumns, true, false},
      {kGridHideMemoColumns | kGridHideGraphicColumns | kGridMemoEditing, false, false},
  };
  for (const Case& c : cases) {
    FakeGrid grid(AccountColumns());
    LoadGridLayout(grid, TIniPlus(Path()), c.options);
    EXPECT_EQ(grid.At(2).visible, c.memo_visible) << int(c.options);  // URL
    // Notes starts hidden, yet options of 0 must show it: the options set the visibility of memo
    // columns both ways instead of only hiding them.
    EXPECT_EQ(grid.At(3).visible, c.memo_visible) << int(c.options);  // Notes
    EXPECT_EQ(grid.At(5).visible, c.graphic_visible) << int(c.options);
    EXPECT_TRUE(grid.At(0).visible);
    EXPECT_TRUE(grid.At(6).visible);  // no field: left alone
  }
}

TEST_F(GridLayoutTest, ColumnOptionsFollowFieldTypesAndBits) {
  FakeGrid grid(AccountColumns());
  ApplyGridColumnOptions(grid, kGridTitleAutoToggle | kGridMemoEditing);
  EXPECT_FALSE(grid.OptionsAt(0).check_box);
  EXPECT_TRUE(grid.OptionsAt(4).check_box);  // Boolean field
  EXPECT_TRUE(grid.OptionsAt(0).title_auto_toggle);
  EXPECT_TRUE(grid.OptionsAt(2).memo_editing);
  EXPECT_FALSE(grid.OptionsSetAt(6));  // a column without a field is not touched

  // A second, fresh grid, so that bits set by the first call cannot affect the result for options
  // of 0.
  FakeGrid plain(AccountColumns());
  ApplyGridColumnOptions(plain, 0);
  EXPECT_FALSE(plain.OptionsAt(0).title_auto_toggle);
  EXPECT_FALSE(plain.OptionsAt(2).memo_editing);
}

TEST_F(GridLayoutTest, DefaultWidthsFromNameWidthLines) {
  TBrxStringList widths;
  widths.SetText("Category=120\r\naccount_name=0\r\nURL=x\r\nNotes=-4\r\nActive=30\r\n");
  FakeGrid grid(AccountColumns());
  SetGridColumnWidths(grid, widths, 80);
  // Category and Active take their listed 120 and 30. Account_Name is matched in any case, but its
  // 0 is refused like "x" and -4, so the fallback of 80 applies. Photo and Gone are not listed and
  // get 80 as well, in place of their own 60 and 50.
  const int32_t expected[] = {120, 80, 80, 80, 30, 80, 80};
  for (size_t i = 0; i < grid.ColumnCount(); ++i) EXPECT_EQ(grid.At(i).width, expected[i]) << i;
}

}  // namespace
}  // namespace vl
