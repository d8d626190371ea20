// Routines on list boxes (QListWidget) and combo boxes (QComboBox) that the
// windows share: deleting items with confirmation and selecting items.
//
// The selected item of a list box is its one selected item; with several
// selected, the current item when it is selected; otherwise there is none.
//
// Thread use: the GUI thread only.
#pragma once

#include <string_view>

class QComboBox;
class QListWidget;

namespace vl {

// Asks, in a warning message with Yes and No, Format("Delete \"%s?\"") of
// the selected item's text and deletes that item on Yes. True when Yes was
// chosen; false without asking when no item is selected.
bool ConfirmDeleteListBoxItem(QListWidget& list_box);

// Deletes the selected items after confirmation. In a list that allows
// several selected items and has a number of them other than 1: with more
// than one, asks "Delete selected items?" (Yes and No) and deletes them all
// on Yes; with none, deletes nothing. Otherwise: ConfirmDeleteListBoxItem.
// When the user said No nothing else happens; else, when items remain, the
// item at the current row of before is selected (the last item when that row
// is now past the end) and the list box takes the focus when it can.
void DeleteSelectedListBoxItems(QListWidget& list_box);

// Makes item index the current and a selected item when 0 <= index < count.
void SelectListBoxItem(QListWidget& list_box, int index);

// Selects the item equal to the trimmed text (case-insensitively); when
// there is none and default_index is below the number of items, selects
// default_index (a negative one selects no item).
void SelectComboItemByText(QComboBox& combo, std::string_view text, int default_index);

// The index of the item equal to the trimmed text (case-insensitively), -1
// when none.
int IndexOfComboItem(const QComboBox& combo, std::string_view text);

}  // namespace vl
