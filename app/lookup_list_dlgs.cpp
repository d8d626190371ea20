/*
 * Runs the editing of stored lookup lists, from choosing a list to writing it back.
 * EditLookupLists shows the chooser, whose EditSelected calls EditList, which opens the plain
 * editor or the name=value grid by the definition's IsNameValueList. Both editors work on a copy:
 * the lines are loaded, handed over with SetLines, changed in the widgets, and read back with
 * Lines and saved only when the dialog ends with mrOk. The plain editor keeps its state in ListBox
 * and sorted_, and UpdateActions derives from them which commands are enabled.
 */
#include "app/lookup_list_dlgs.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/dialog_buttons.h"
#include "app/lookup_lists.h"
#include "base/collation.h"
#include "lib/string_manager.h"
#include "lib/ui/app_message_box.h"
#include "lib/ui/edit_text_item_dlg.h"
#include "lib/ui/form_placement.h"
#include "lib/ui/list_controls.h"
#include "lib/ui/modal_result.h"
#include "lib/ui/text_compare_method_dlg.h"
#include "platform/text.h"

namespace vl {
namespace {

// Takes the bytes as UTF-8, the encoding toStdString gives back.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// TSelectListDlg -----------------------------------------------------------------

TSelectListDlg::TSelectListDlg(TBrxQuorDbLookupLists& lists, bool include_hidden, QWidget* owner)
    : QDialog(owner), lists_(lists) {
  setWindowTitle("Edit Field Lookups");
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox("Lookup Lists", this);
  auto* group_layout = new QVBoxLayout(group);
  lbLookups = new QListWidget(group);
  group_layout->addWidget(lbLookups);
  btnEditList = new QPushButton("Edit List...", group);
  group_layout->addWidget(btnEditList);
  layout->addWidget(group);
  btnClose = new QPushButton("Close", this);
  layout->addWidget(btnClose, 0, Qt::AlignRight);
  TBrxLookupListDefs& defs = lists_.LookupListDefs();
  for (size_t i = 0; i < defs.Count(); ++i) {
    if (defs[i].Hidden && !include_hidden) continue;
    auto* item = new QListWidgetItem(Q(defs[i].DisplayName()));
    // The item carries ListName because the visible text may be a different display name and
    // sorting breaks the link between row and definition index.
    item->setData(Qt::UserRole, Q(defs[i].ListName));
    lbLookups->addItem(item);
  }
  // Sort before choosing row 0, so that the first list in display order becomes current.
  lbLookups->sortItems();
  if (lbLookups->count() > 0) lbLookups->setCurrentRow(0);
  connect(btnEditList, &QPushButton::clicked, this, [this] { EditSelected(); });
  connect(lbLookups, &QListWidget::itemDoubleClicked, this, [this] { EditSelected(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { done(mrOk); });
}

// Changed is set and not reset here, so one stored list is remembered even if later editors are
// cancelled. An item can be current without being selected, hence both tests.
void TSelectListDlg::EditSelected() {
  QListWidgetItem* item = lbLookups->currentItem();
  if (item == nullptr || !item->isSelected()) return;
  // The temporary string lives until EditList returns, so the string_view made from it stays valid
  // while the editor is open.
  if (lists_.EditList(item->data(Qt::UserRole).toString().toStdString(), this)) Changed = true;
}

// TBrxEditListDlg ----------------------------------------------------------------

TBrxEditListDlg::TBrxEditListDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Edit List");
  auto* layout = new QVBoxLayout(this);
  auto* tools = new QToolBar(this);
  // The handlers capture this and read ListBox only when triggered, which is why they can be
  // connected before ListBox is created below.
  auto make = [&](const char* caption, auto handler) {
    QAction* action = tools->addAction(caption);
    action->setToolTip(caption);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  actnAddItem = make("Add Item", [this] { AddItem(); });
  actnEditItem = make("Edit Item", [this] { EditItem(); });
  actnDeleteItem = make("Delete Item", [this] {
    DeleteSelectedListBoxItems(*ListBox);
    UpdateActions();
  });
  actnMoveItemUp = make("Move Item Up", [this] { MoveItem(-1); });
  actnMoveItemDown = make("Move Item Down", [this] { MoveItem(1); });
  actnSortList = make("Sort List", [this] { SortList(); });
  actnClearList = make("Clear List", [this] { ClearList(); });
  actnRestoreDefaults = make("Restore Defaults", [this] { RestoreDefaults(); });
  tools->setOrientation(Qt::Vertical);
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ListBox = new QListWidget(this);
  // Several rows can be selected at once. Delete Item takes them all, while editing and moving
  // need exactly one.
  ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* list_row = new QHBoxLayout;
  list_row->addWidget(ListBox, 1);
  list_row->addWidget(tools);
  layout->addLayout(list_row, 1);
  auto* search = new QGroupBox("Search", this);
  auto* search_layout = new QHBoxLayout(search);
  edFind = new QLineEdit(search);
  edFind->setToolTip("Enter text to find here");
  search_layout->addWidget(edFind, 1);
  auto* search_tools = new QToolBar(search);
  actnFindFirst = search_tools->addAction("Find First");
  actnFindNext = search_tools->addAction("Find Next");
  actnSearchOptions = search_tools->addAction("Search Options");
  search_layout->addWidget(search_tools);
  connect(actnFindFirst, &QAction::triggered, this,
          [this] { FindInList(edFind->text().toStdString(), 0); });
  // The search goes on below the current row: with row 4 of 10 current it starts at row 5. On the
  // last row, or with no current row, nothing happens, and it does not wrap to the top.
  connect(actnFindNext, &QAction::triggered, this, [this] {
    const int row = ListBox->currentRow();
    if (row >= 0 && row < ListBox->count() - 1) FindInList(edFind->text().toStdString(), row + 1);
  });
  connect(actnSearchOptions, &QAction::triggered, this,
          [this] { SelectTextCompareMethod(CompareMethod); });
  layout->addWidget(search);
  layout->addWidget(AddOkCancel(*this, btnOK, btnCancel));
  connect(ListBox, &QListWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { EditItem(); });
  resize(420, 420);
  // Comes after all the widgets and actions are built, because it reads ListBox and sets actions
  // of both toolbars.
  UpdateActions();
}

// sorted_ must be set before SetLines, which reads it to choose between inserting in order and
// appending. Turning sorting off leaves the rows in their present order.
void TBrxEditListDlg::SetSorted(bool sorted) {
  sorted_ = sorted;
  if (sorted_) {
    const std::vector<std::string> lines = Lines();
    SetLines(lines);
  }
  UpdateActions();
}

// Replaces all rows. In sorted mode each line goes through InsertSorted, so the input may come in
// any order: "b", "A", "a" become "A", "a", "b".
void TBrxEditListDlg::SetLines(const std::vector<std::string>& lines) {
  ListBox->clear();
  for (const std::string& line : lines) {
    if (sorted_)
      InsertSorted(Q(line));
    else
      ListBox->addItem(Q(line));
  }
  UpdateActions();
}

std::vector<std::string> TBrxEditListDlg::Lines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < ListBox->count(); ++i) lines.push_back(ListBox->item(i)->text().toStdString());
  return lines;
}

// Finds the place by a linear walk, so the rows must already be in order. The "<= 0" also passes
// equal rows, which puts a new line after its equals: inserting "apple" into "Apple", "pear" gives
// row 1. When no row is greater, the line goes to the end. Returns the row used, so that callers
// can select it.
int TBrxEditListDlg::InsertSorted(const QString& text) {
  const std::string value = text.toStdString();
  int row = 0;
  while (row < ListBox->count() &&
         CollateStrIComp(ListBox->item(row)->text().toStdString(), value) <= 0)
    ++row;
  ListBox->insertItem(row, text);
  return row;
}

// Selects the first row here rather than in the constructor, because the lines are filled in
// between construction and showing. first_show_ keeps a later show from resetting the user's
// selection.
void TBrxEditListDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!first_show_) return;
  first_show_ = false;
  SelectListBoxItem(*ListBox, 0);
}

// Must run after each change of rows, selection, sorted_ or HasDefaultList, since the enabled
// flags are not derived anywhere else and MoveItem relies on them. The current row can differ from
// the selected one, so moving also asks that the current row be selected. With row 0 of 3 selected
// in an unsorted list, moving up is disabled and moving down enabled (0 < 2).
void TBrxEditListDlg::UpdateActions() {
  const int count = ListBox->count();
  const int selected = static_cast<int>(ListBox->selectedItems().size());
  const int row = ListBox->currentRow();
  actnEditItem->setEnabled(selected == 1);
  actnDeleteItem->setEnabled(selected >= 1);
  // Exactly one selected item: with none, the move used to move item -1.
  const bool can_move = !sorted_ && selected == 1 && count >= 2 && row >= 0 &&
                        ListBox->item(row)->isSelected();
  actnMoveItemUp->setEnabled(can_move && row > 0);
  actnMoveItemDown->setEnabled(can_move && row < count - 1);
  actnSortList->setEnabled(!sorted_ && count > 1);
  actnClearList->setEnabled(count > 0);
  // HasDefaultList is a plain field, so setting it has no effect on the action until the next
  // UpdateActions.
  actnRestoreDefaults->setEnabled(HasDefaultList);
  actnFindFirst->setEnabled(selected == 1);
  actnFindNext->setEnabled(selected == 1);
}

void TBrxEditListDlg::AddItem() {
  std::string text;
  // Cancelling the prompt leaves the rows and the selection as they were.
  if (!EditTextItem(this, text, 0, "Item Text:", "Add Item")) return;
  int row;
  if (sorted_) {
    row = InsertSorted(Q(text));
  } else {
    ListBox->addItem(Q(text));
    row = ListBox->count() - 1;
  }
  // Drops the old selection, which may span several rows, before the new row is selected.
  ListBox->clearSelection();
  SelectListBoxItem(*ListBox, row);
  UpdateActions();
}

void TBrxEditListDlg::EditItem() {
  // A double click comes here directly, without the enabled state of actnEditItem, so the count is
  // checked again.
  if (ListBox->selectedItems().size() != 1) return;
  QListWidgetItem* item = ListBox->selectedItems().front();
  std::string text = item->text().toStdString();
  if (!EditTextItem(this, text, 0, "Item Text:", "Edit Item")) return;
  if (sorted_) {
    // New text may belong elsewhere in the order, so the row is removed and inserted afresh:
    // "apple" changed to "zebra" moves down. takeItem hands over ownership, hence the delete, and
    // item must not be used afterwards.
    delete ListBox->takeItem(ListBox->row(item));
    const int row = InsertSorted(Q(text));
    ListBox->clearSelection();
    SelectListBoxItem(*ListBox, row);
  } else {
    // Without sorting the row keeps its place and its selection.
    item->setText(Q(text));
  }
  UpdateActions();
}

// Refreshes the actions and uses their enabled flags as the precondition, so a direct call obeys
// the same limits as the buttons. Past the check, the current row is the only selected one and row
// + delta is a valid row. delta is -1 or 1.
void TBrxEditListDlg::MoveItem(int delta) {
  UpdateActions();
  if (!(delta < 0 ? actnMoveItemUp : actnMoveItemDown)->isEnabled()) return;
  const int row = ListBox->currentRow();
  QListWidgetItem* item = ListBox->takeItem(row);
  // row + delta counts in the list without the taken item. Moving "c" down in a, b, c, d takes row
  // 2, leaving a, b, d, and inserts at 3 for a, b, d, c; moving it up inserts at 1 for a, c, b, d.
  ListBox->insertItem(row + delta, item);
  ListBox->clearSelection();
  SelectListBoxItem(*ListBox, row + delta);
  UpdateActions();
}

// Sorts once and leaves sorted_ alone, so later additions still go to the end and rows can still
// be moved. Lines that compare equal keep their relative order.
void TBrxEditListDlg::SortList() {
  std::vector<std::string> lines = Lines();
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return CollateStrIComp(a, b) < 0;
  });
  SetLines(lines);
}

void TBrxEditListDlg::ClearList() {
  // Only the dialog's rows are cleared; the stored list changes when the dialog is accepted.
  if (MessageDlg(this, "Do you want to clear the list?", TMessageIcon::Question, {mrYes, mrNo}) ==
      mrYes)
    ListBox->clear();
  UpdateActions();
}

void TBrxEditListDlg::RestoreDefaults() {
  const int answer = MessageDlg(
      this,
      "Do you want to keep items in this list that are not in the default list?\r\n\r\n"
      "(Selecting 'No' will delete any items not in the default list.)",
      TMessageIcon::Question, {mrYes, mrNo, mrCancel});
  // Yes merges: the present lines stay and the missing defaults are appended, so a, x with
  // defaults A, b gives a, x, b. In sorted mode SetLines then puts them in order. No leaves
  // exactly the defaults, and any other answer changes nothing.
  if (answer == mrYes) {
    std::vector<std::string> lines = Lines();
    for (const std::string& d : DefaultList) {
      // Looks in the growing vector, so a default that occurs twice in DefaultList is added only
      // once.
      const bool present = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return StringManager.SameText(l, d);
      });
      if (!present) lines.push_back(d);
    }
    SetLines(lines);
  } else if (answer == mrNo) {
    SetLines(DefaultList);
  } else {
    return;
  }
  ListBox->clearSelection();
  SelectListBoxItem(*ListBox, 0);
  UpdateActions();
}

// The search text is trimmed, and blank text finds nothing. Rows are tested from start to the end
// by CompareMethod, and the first match becomes the selection. Without a match the selection stays
// as it was.
void TBrxEditListDlg::FindInList(const std::string& text, int start) {
  const std::string find(Trim(text));
  if (find.empty()) return;
  for (int row = std::max(start, 0); row < ListBox->count(); ++row) {
    if (CompareTextByMethod(find, ListBox->item(row)->text().toStdString(), CompareMethod)) {
      ListBox->clearSelection();
      SelectListBoxItem(*ListBox, row);
      return;
    }
  }
}

// Drops blank rows before the dialog closes, so the caller's Lines no longer sees them. Any other
// result leaves the rows alone, as the caller then discards them.
void TBrxEditListDlg::done(int result) {
  if (result == mrOk) {
    // Goes from the bottom up, because removing a row shifts those below it and a downward loop
    // would skip the next one.
    for (int row = ListBox->count() - 1; row >= 0; --row)
      if (Trim(ListBox->item(row)->text().toStdString()).empty()) delete ListBox->takeItem(row);
  }
  QDialog::done(result);
}

// TEditNameValueListDlg ---------------------------------------------------------

TEditNameValueListDlg::TEditNameValueListDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Edit List");
  auto* layout = new QVBoxLayout(this);
  ValueList = new QTableWidget(0, 2, this);
  ValueList->setHorizontalHeaderLabels({"Name", "Format"});
  ValueList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ValueList->verticalHeader()->hide();
  layout->addWidget(ValueList, 1);
  auto* row = new QHBoxLayout;
  btnAdd = new QPushButton("Add", this);
  btnDelete = new QPushButton("Delete", this);
  btnRestore = new QPushButton("Resore Default List", this);
  row->addWidget(btnAdd);
  row->addWidget(btnDelete);
  row->addStretch();
  row->addWidget(btnRestore);
  layout->addLayout(row);
  layout->addWidget(AddOkCancel(*this, btnOK, btnCancel));
  connect(btnAdd, &QPushButton::clicked, this, [this] {
    const int r = ValueList->rowCount();
    ValueList->insertRow(r);
    // Cells of a new row have no item until one is set, and item() would return null for them.
    ValueList->setItem(r, 0, new QTableWidgetItem);
    ValueList->setItem(r, 1, new QTableWidgetItem);
    ValueList->setCurrentCell(r, 0);
  });
  connect(btnDelete, &QPushButton::clicked, this, [this] {
    // currentRow is -1 when no cell is current.
    if (ValueList->currentRow() >= 0) ValueList->removeRow(ValueList->currentRow());
  });
  // DefaultList is read at the click, so it may be assigned after construction. All rows are
  // replaced without a question.
  connect(btnRestore, &QPushButton::clicked, this, [this] { SetLines(DefaultList); });
  resize(420, 360);
}

// Splits at the first "=", so "Rate=a=b" gives the name "Rate" and the value "a=b". A line without
// "=" becomes a name with an empty value, since substr up to npos takes the whole line.
void TEditNameValueListDlg::SetLines(const std::vector<std::string>& lines) {
  ValueList->setRowCount(0);
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    const int r = ValueList->rowCount();
    ValueList->insertRow(r);
    ValueList->setItem(r, 0, new QTableWidgetItem(Q(line.substr(0, eq))));
    ValueList->setItem(r, 1,
                       new QTableWidgetItem(Q(eq == std::string::npos ? "" : line.substr(eq + 1))));
  }
}

std::vector<std::string> TEditNameValueListDlg::Lines() const {
  std::vector<std::string> lines;
  std::vector<std::string> names;
  for (int r = 0; r < ValueList->rowCount(); ++r) {
    const QTableWidgetItem* name_item = ValueList->item(r, 0);
    const QTableWidgetItem* value_item = ValueList->item(r, 1);
    const std::string name(Trim(name_item ? name_item->text().toStdString() : ""));
    // A name containing "=" could not be read back: "a=b" with value "c" would be stored as
    // "a=b=c" and split into "a" and "b=c".
    if (name.empty() || name.find('=') != std::string::npos) continue;
    // Names are compared without case and the upper row wins: Rate/1 followed by rate/2 yields
    // only "Rate=1".
    if (std::any_of(names.begin(), names.end(),
                    [&](const std::string& n) { return StringManager.SameText(n, name); }))
      continue;
    names.push_back(name);
    // Only the name was trimmed; the value keeps its blanks here.
    lines.push_back(name + "=" + (value_item ? value_item->text().toStdString() : ""));
  }
  return lines;
}

// The lookup lists' editing operations ----------------------------------------------

bool TBrxQuorDbLookupLists::EditLookupLists(bool include_hidden, QWidget* owner) {
  TSelectListDlg dialog(*this, include_hidden, owner);
  // The form's result is not needed: each list is stored as its own editor closes, and Changed
  // records that.
  ShowFormCentred(owner, dialog, true);
  return dialog.Changed;
}

bool TBrxQuorDbLookupLists::EditList(std::string_view name, QWidget* control) {
  const TBrxLookupListDef* def = defs_.FindDef(name);
  if (def == nullptr) return false;
  // The choice rests on IsNameValueList, whereas AddListItem goes by LookupListType. A name=value
  // definition needs both set for the two to agree.
  return def->IsNameValueList ? EditNameValueList(name, control) : EditPlainList(name, control);
}

bool TBrxQuorDbLookupLists::EditPlainList(std::string_view name, QWidget* control) {
  const TBrxLookupListDef* def = defs_.FindDef(name);
  if (def == nullptr) return false;
  TBrxEditListDlg dialog(control);
  TBrxStringList lines;
  // Without a record the lines stay empty and the editor opens with no rows.
  LoadList(lines, name);
  // Set before SetSorted and SetLines, whose UpdateActions call then enables Restore Defaults.
  dialog.HasDefaultList = def->HasDefaultList;
  dialog.DefaultList = def->DefaultList;
  // Comes before SetLines, so that the lines are put in order as they are inserted.
  dialog.SetSorted(def->Sorted);
  dialog.SetLines(lines.Lines());
  if (ShowFormCentred(control != nullptr ? control->window() : QApplication::activeWindow(),
                      dialog, true) != mrOk)
    return false;
  TBrxStringList result;
  for (const std::string& line : dialog.Lines()) result.Add(line);
  // SaveList looks up the record again, so it does not matter where the table's cursor moved while
  // the dialog was open.
  SaveList(result, name, true);
  return true;
}

bool TBrxQuorDbLookupLists::EditNameValueList(std::string_view name, QWidget* owner) {
  const TBrxLookupListDef* def = defs_.FindDef(name);
  if (def == nullptr) return false;
  TEditNameValueListDlg dialog(owner);
  dialog.DefaultList = def->DefaultList;
  TBrxStringList lines;
  LoadList(lines, name);
  // Lines without a name are dropped before they reach the grid, so accepting the dialog also
  // removes them from the stored list. The rows keep the stored order, even for a definition
  // marked Sorted.
  CleanNameValueList(lines);
  dialog.SetLines(lines.Lines());
  if (ShowFormCentred(owner != nullptr ? owner->window() : nullptr, dialog, true) != mrOk)
    return false;
  TBrxStringList result;
  for (const std::string& line : dialog.Lines()) result.Add(line);
  SaveList(result, name, true);
  return true;
}

}  // namespace vl
