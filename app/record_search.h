// Looking for text in the account records: the record search TDBSearchRec
// with its Find dialog, the table filter routines, and the field routines
// the windows share.
//
// Thread use: the GUI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QDialog>

#include "lib/string_list.h"
#include "lib/text_compare.h"

class QButtonGroup;
class QComboBox;
class QPushButton;

namespace vl {

class TAppTable;
class TField;
class TDataSet;
class TFieldTextReader;
class TTextFinder;

// Filtered := false; Filter := the trimmed text; Filtered when it is not
// empty; refreshed.
void SetTableFilter(TAppTable& table, std::string_view text);
void ClearTableFilter(TAppTable& table);
// The first field whose display name equals display_name without case, or
// nullptr; and its name (empty when none).
TField* FieldByDisplayName(const TDataSet& table, std::string_view display_name);
std::string FieldNameByDisplayName(const TDataSet& table, std::string_view display_name);
// The field's text, or mask_char once per character of it when mask.
std::string GetFieldTextMasked(const TField& field, bool mask, char mask_char);
// text in double quotes, its own double quotes doubled.
std::string DoubleQuoted(std::string_view text);

// The first visible position of table at or after start (0-based, in the
// table's order and filter) whose text in reader matches finder; -1 when
// none does. A record whose text cannot be read before the first match
// raises its error, as reading the records one by one in that order would.
// The texts are read in windows of positions that grow as the search goes
// on, each window in the order reader chooses (memos as they are stored):
// a match a few rows down reads few records.
int32_t FindMatchingPosition(TAppTable& table, TFieldTextReader& reader, TTextFinder& finder,
                             int32_t start);

class TDBSearchRec {
 public:
  TDBSearchRec(std::vector<std::string> field_names, QWidget* owner_form, TAppTable& table,
               TAppTable& search_table);

  std::string SearchText;
  std::string FieldName;
  std::vector<std::string> FieldNames;
  TBrxStringList History;
  TTextCompareMethod Method = TTextCompareMethod::tcmContainsText;
  TAppTable& Table;
  TAppTable& SearchTable;
  QWidget* OwnerForm;

  // Runs the Find dialog; true on OK.
  bool ShowFindDialog();
  // Find (first: the dialog, then from the first record) or Find Next
  // (from the record after the current one); never wraps. Moves Table to
  // the match, or says that there was none.
  void Execute(bool first);
};

// Caption "Find": the text (with the search history), the field and the
// compare method. OK and Cancel both store what was chosen; only OK
// searches.
class TFindTextDlg : public QDialog {
  Q_OBJECT

 public:
  TFindTextDlg(TDBSearchRec& search, QWidget* owner = nullptr);

  QComboBox* cbSearchText;
  QComboBox* cbFieldName;
  QButtonGroup* rgMethod;  // ids are the method numbers
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void done(int result) override;

 private:
  TDBSearchRec& search_;
};

}  // namespace vl
