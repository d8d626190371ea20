/*
 * Checks the list box and combo helpers: deleting items after a question, selecting by index, and
 * selecting a combo item by its text. The list tests share a fixture with four items and an
 * installed NextMessageAnswers, so no real box opens and the recorded requests show whether and
 * how the user was asked. What gets deleted depends on the selection mode and the selected items,
 * not on the current row alone.
 */
#include "lib/ui/list_controls.h"

#include <string>
#include <vector>

#include <QComboBox>
#include <QListWidget>
#include <gtest/gtest.h>

#include "lib/ui/message_dialogs.h"

namespace vl {
namespace {

class ListBoxTest : public ::testing::Test {
 protected:
  ListBoxTest() {
    for (const char* item : {"alpha", "beta", "gamma", "delta"}) list.addItem(item);
  }
  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (int i = 0; i < list.count(); ++i) items.push_back(list.item(i)->text().toStdString());
    return items;
  }
  // Adds the rows to the selection without moving the current row; it needs a mode that allows
  // several selected items.
  void Select(std::initializer_list<int> rows) {
    for (int row : rows) list.item(row)->setSelected(true);
  }
  QListWidget list;
  NextMessageAnswers answers;
};

TEST_F(ListBoxTest, ConfirmDeleteAsksAboutTheSelectedItemAndDeletesOnYes) {
  // In the default single-selection mode, making a row current selects it too.
  list.setCurrentRow(1);
  answers.Add(mrNo);
  EXPECT_FALSE(ConfirmDeleteListBoxItem(list));
  EXPECT_EQ(list.count(), 4);
  answers.Add(mrYes);
  EXPECT_TRUE(ConfirmDeleteListBoxItem(list));
  // Only beta is gone, and the others keep their order; the earlier No left all four in place.
  EXPECT_EQ(Items(), (std::vector<std::string>{"alpha", "gamma", "delta"}));
  ASSERT_EQ(answers.Requests().size(), 2u);
  EXPECT_EQ(answers.Requests()[1].text, "Delete \"beta?\"");
  EXPECT_EQ(answers.Requests()[1].icon, TMessageIcon::Warning);
  ASSERT_EQ(answers.Requests()[1].buttons.size(), 2u);
  EXPECT_EQ(answers.Requests()[1].buttons[0].id, mrYes);
  EXPECT_EQ(answers.Requests()[1].buttons[1].id, mrNo);
}

TEST_F(ListBoxTest, ConfirmDeleteWithoutASelectedItemAsksNothing) {
  EXPECT_FALSE(ConfirmDeleteListBoxItem(list));
  list.setCurrentRow(2);
  list.clearSelection();  // a current item that is not selected
  EXPECT_FALSE(ConfirmDeleteListBoxItem(list));
  EXPECT_TRUE(answers.Requests().empty());
  EXPECT_EQ(list.count(), 4);
}

TEST_F(ListBoxTest, SingleSelectionDeletesTheItemAndSelectsTheOneInItsPlace) {
  // With beta deleted, gamma moves up into row 1 and becomes the selected item, so the user can go
  // on deleting from the same place.
  list.setCurrentRow(1);
  answers.Add(mrYes);
  DeleteSelectedListBoxItems(list);
  EXPECT_EQ(Items(), (std::vector<std::string>{"alpha", "gamma", "delta"}));
  EXPECT_EQ(list.currentRow(), 1);
  EXPECT_TRUE(list.item(1)->isSelected());

  // Three items are left, so row 2 is the last one. After its deletion the selection falls back to
  // the new last row, 1.
  list.setCurrentRow(2);  // the last: its successor is past the end
  answers.Add(mrYes);
  DeleteSelectedListBoxItems(list);
  EXPECT_EQ(Items(), (std::vector<std::string>{"alpha", "gamma"}));
  EXPECT_EQ(list.currentRow(), 1);

  list.setCurrentRow(0);
  answers.Add(mrNo);
  DeleteSelectedListBoxItems(list);
  EXPECT_EQ(list.count(), 2);
}

TEST_F(ListBoxTest, SeveralSelectedAreDeletedTogetherAfterOneQuestion) {
  list.setSelectionMode(QAbstractItemView::ExtendedSelection);
  list.setCurrentRow(3);
  // Row 3 is already selected by becoming current, so rows 0, 2 and 3 are deleted and only beta
  // remains. Deleting several rows has to allow for the shift of those behind each removed one.
  Select({0, 2});
  answers.Add(mrNo);
  DeleteSelectedListBoxItems(list);
  EXPECT_EQ(list.count(), 4);
  answers.Add(mrYes);
  DeleteSelectedListBoxItems(list);
  EXPECT_EQ(Items(), (std::vector<std::string>{"beta"}));
  ASSERT_EQ(answers.Requests().size(), 2u);
  EXPECT_EQ(answers.Requests()[1].text, "Delete selected items?");
  EXPECT_EQ(answers.Requests()[1].icon, TMessageIcon::Question);
  EXPECT_EQ(list.currentRow(), 0);  // row 3 is past the end now
}

TEST_F(ListBoxTest, SeveralAllowedButNoneSelectedDeletesNothing) {
  list.setSelectionMode(QAbstractItemView::MultiSelection);
  list.setCurrentRow(1);
  // Row 1 stays current but unselected, which must not be enough to have it deleted or even asked
  // about.
  list.clearSelection();
  DeleteSelectedListBoxItems(list);
  EXPECT_EQ(list.count(), 4);
  EXPECT_TRUE(answers.Requests().empty());
}

// With several allowed and one item selected, that item is the one asked
// about and deleted, wherever the current row stands.
TEST_F(ListBoxTest, SeveralAllowedAndOneSelectedDeletesThatOneNotTheCurrentRow) {
  list.setSelectionMode(QAbstractItemView::ExtendedSelection);
  list.setCurrentRow(0);
  // Removes the selection that setCurrentRow made, so that row 2 is the only selected item while
  // row 0 stays current.
  list.clearSelection();
  Select({2});
  answers.Add(mrYes);
  DeleteSelectedListBoxItems(list);
  EXPECT_EQ(Items(), (std::vector<std::string>{"alpha", "beta", "delta"}));
  ASSERT_EQ(answers.Requests().size(), 1u);
  EXPECT_EQ(answers.Requests()[0].text, "Delete \"gamma?\"");
}

TEST_F(ListBoxTest, SelectListBoxItemIgnoresIndexesOutsideTheList) {
  list.setSelectionMode(QAbstractItemView::MultiSelection);
  SelectListBoxItem(list, 2);
  EXPECT_EQ(list.currentRow(), 2);
  EXPECT_TRUE(list.item(2)->isSelected());
  // One below the list, the first index past its four items, and one far beyond; none of them may
  // move the current row or alter the selection.
  for (int index : {-1, 4, 100}) SelectListBoxItem(list, index);
  EXPECT_EQ(list.currentRow(), 2);
  EXPECT_EQ(list.selectedItems().size(), 1);
}

TEST(SelectComboItemByTextTest, FindsTheTrimmedTextOrFallsBack) {
  struct Case {
    const char* text;
    int default_index;
    int start;
    int expected;
  };
  // The combo holds three items, 0 to 2, so 3 is the first default past the end and leaves the
  // index where it started. A default of -1 is honoured and clears the selection. Empty text
  // matches no item and so takes the default.
  const Case cases[] = {
      {"Games", 0, 2, 1},      {"  games \t", 0, 2, 1},  // trimmed, without case
      {"Sports", 0, 2, 0},     {"Sports", 2, 0, 2},      // not there: the default
      {"Sports", 3, 1, 1},     {"Sports", 99, 1, 1},     // a default past the end: unchanged
      {"Sports", -1, 1, -1},   {"", 0, 2, 0},
  };
  for (const Case& c : cases) {
    // A new combo for each case, so that the start index is not affected by the case before.
    QComboBox combo;
    combo.addItems({"Default", "Games", "News"});
    combo.setCurrentIndex(c.start);
    SelectComboItemByText(combo, c.text, c.default_index);
    EXPECT_EQ(combo.currentIndex(), c.expected) << '"' << c.text << "\" " << c.default_index;
  }
}

}  // namespace
}  // namespace vl
