// The dialogs that edit the lookup lists: TSelectListDlg chooses a list,
// TBrxEditListDlg edits a plain list, TEditNameValueListDlg a name=value
// list. TBrxQuorDbLookupLists runs them (EditLookupLists, EditList).
//
// Thread use: the GUI thread.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "lib/text_compare.h"

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace vl {

class TBrxQuorDbLookupLists;

// Caption "Edit Field Lookups": the lists by their display names, sorted;
// "Edit List..." (also a double click) edits the selected one; "Close".
class TSelectListDlg : public QDialog {
  Q_OBJECT

 public:
  TSelectListDlg(TBrxQuorDbLookupLists& lists, bool include_hidden, QWidget* owner = nullptr);

  QListWidget* lbLookups;  // each item's data holds its ListName
  QPushButton* btnEditList;
  QPushButton* btnClose;
  bool Changed = false;

  void EditSelected();

 private:
  TBrxQuorDbLookupLists& lists_;
};

// Caption "Edit List": the list's lines, with the tool commands Add Item,
// Edit Item, Delete Item, Move Item Up, Move Item Down, Sort List, Clear
// List and Restore Defaults, and a search of the lines by a text compare
// method. OK drops the lines that are blank.
class TBrxEditListDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TBrxEditListDlg(QWidget* owner = nullptr);

  QListWidget* ListBox;
  QAction *actnAddItem, *actnEditItem, *actnDeleteItem, *actnMoveItemUp, *actnMoveItemDown,
      *actnSortList, *actnClearList, *actnRestoreDefaults, *actnFindFirst, *actnFindNext,
      *actnSearchOptions;
  QLineEdit* edFind;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  bool HasDefaultList = false;
  std::vector<std::string> DefaultList;
  TTextCompareMethod CompareMethod = TTextCompareMethod::tcmContainsText;

  // Sorted: lines are kept in order without case, and added at their place.
  void SetSorted(bool sorted);
  void SetLines(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;

  void AddItem();
  void EditItem();
  void MoveItem(int delta);
  void SortList();
  void ClearList();
  void RestoreDefaults();
  void FindInList(const std::string& text, int start);
  void UpdateActions();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int InsertSorted(const QString& text);
  bool sorted_ = false;
  bool first_show_ = true;
};

// Caption "Edit List": name=value lines in two columns ("Name" and
// "Format"); names are unique; "Resore Default List" puts the defaults back.
class TEditNameValueListDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TEditNameValueListDlg(QWidget* owner = nullptr);

  QTableWidget* ValueList;
  QPushButton *btnAdd, *btnDelete, *btnRestore, *btnOK, *btnCancel;
  std::vector<std::string> DefaultList;

  void SetLines(const std::vector<std::string>& lines);
  // The rows as name=value lines; rows without a name, and later rows of a
  // name already given, are left out.
  std::vector<std::string> Lines() const;
};

}  // namespace vl
