/*
 * Deletes and selects items in list boxes and finds and selects items in combo boxes.
 * DeleteSelectedListBoxItems handles the several-items case itself and leaves the single one to
 * ConfirmDeleteListBoxItem; both ask through MessageDlg before removing anything. Afterwards it
 * restores a selection through SelectListBoxItem. Text lookups in combo boxes go through
 * IndexOfComboItem, so they share one rule of equality.
 */
#include "lib/ui/list_controls.h"

#include <memory>
#include <string>

#include <QComboBox>
#include <QListWidget>

#include "lib/string_manager.h"
#include "lib/ui/app_message_box.h"
#include "platform/text.h"

namespace vl {
namespace {

// Returns -1 when nothing is selected, and also when several items are selected but the current
// one is not among them.
int SelectedRow(const QListWidget& list_box) {
  const QList<QListWidgetItem*> selected = list_box.selectedItems();
  if (selected.size() == 1) return list_box.row(selected.front());
  const QListWidgetItem* current = list_box.currentItem();
  if (current != nullptr && current->isSelected()) return list_box.currentRow();
  return -1;
}

// takeItem hands the item to the caller, who frees it.
void DeleteItem(QListWidget& list_box, int row) {
  std::unique_ptr<QListWidgetItem> item(list_box.takeItem(row));
}

bool AllowsSeveral(const QListWidget& list_box) {
  const auto mode = list_box.selectionMode();
  return mode == QAbstractItemView::MultiSelection ||
         mode == QAbstractItemView::ExtendedSelection ||
         mode == QAbstractItemView::ContiguousSelection;
}

}  // namespace

bool ConfirmDeleteListBoxItem(QListWidget& list_box) {
  const int row = SelectedRow(list_box);
  if (row < 0) return false;
  const std::string text = list_box.item(row)->text().toStdString();
  if (MessageDlg(&list_box, "Delete \"" + text + "?\"", TMessageIcon::Warning, {mrYes, mrNo}) !=
      mrYes) {
    return false;
  }
  DeleteItem(list_box, row);
  return true;
}

void DeleteSelectedListBoxItems(QListWidget& list_box) {
  // Read before any deletion, because removing items moves the current row.
  const int remembered = list_box.currentRow();
  const int selected = static_cast<int>(list_box.selectedItems().size());
  // With no item selected in such a list, control skips both deletions and goes on to select the
  // remembered row.
  if (AllowsSeveral(list_box) && selected != 1) {
    if (selected > 1) {
      if (MessageDlg(&list_box, "Delete selected items?", TMessageIcon::Question,
                     {mrYes, mrNo}) != mrYes) {
        return;
      }
      // Runs from the end so that removing a row does not shift the rows still to be checked: with
      // 1 and 3 selected, 3 goes first and 1 keeps its number.
      for (int row = list_box.count() - 1; row >= 0; --row) {
        if (list_box.item(row)->isSelected()) DeleteItem(list_box, row);
      }
    }
  } else if (!ConfirmDeleteListBoxItem(list_box)) {
    return;
  }
  if (list_box.count() == 0) return;
  // If row 4 of five items was current and is deleted, four remain and row 3 is selected. A
  // remembered row of -1 is ignored by SelectListBoxItem.
  SelectListBoxItem(list_box, remembered < list_box.count() ? remembered : list_box.count() - 1);
  if (list_box.isEnabled() && list_box.isVisible() && list_box.focusPolicy() != Qt::NoFocus) {
    list_box.setFocus();
  }
}

void SelectListBoxItem(QListWidget& list_box, int index) {
  if (index < 0 || index >= list_box.count()) return;
  list_box.setCurrentRow(index);
  // Making a row current does not select it in every selection mode, so the selection is set
  // explicitly.
  list_box.item(index)->setSelected(true);
}

// Only the wanted text is trimmed, not the items; of several equal items the first wins.
int IndexOfComboItem(const QComboBox& combo, std::string_view text) {
  const std::string_view wanted = Trim(text);
  for (int i = 0; i < combo.count(); ++i) {
    if (StringManager.SameText(combo.itemText(i).toStdString(), wanted)) return i;
  }
  return -1;
}

void SelectComboItemByText(QComboBox& combo, std::string_view text, int default_index) {
  const int index = IndexOfComboItem(combo, text);
  if (index >= 0) {
    combo.setCurrentIndex(index);
  } else if (default_index < combo.count()) {
    // Any negative default becomes -1, which clears the selection. A default at or past the item
    // count never gets here and leaves the combo as it was.
    combo.setCurrentIndex(default_index < 0 ? -1 : default_index);
  }
}

}  // namespace vl
