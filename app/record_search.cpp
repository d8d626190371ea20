/*
 * Carries out Find and Find Next over a table and holds the filter and field helpers that go with
 * them. TFindTextDlg writes the user's choices into a TDBSearchRec, and Execute searches with them
 * on a second cursor, so the main table moves only when a match is found. FindMatchingPosition
 * does the searching: it hands record numbers to a TFieldTextReader in growing windows and gets
 * the texts back through a visitor. The search text, field and method stay in the TDBSearchRec
 * between calls, and Find Next works from them.
 */
#include "app/record_search.h"

#include <algorithm>
#include <exception>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/app_table.h"
#include "app/field_text_reader.h"
#include "app/text_finder.h"
#include "base/collation.h"
#include "lib/string_manager.h"
#include "lib/ui/app_message_box.h"
#include "lib/ui/form_placement.h"
#include "lib/ui/modal_result.h"
#include "lib/ui/modal_run.h"
#include "platform/text.h"

namespace vl {

// Filtering is off while the text changes and comes back on only if something is left after
// trimming: a text of blanks ends as an empty filter with Filtered false.
void SetTableFilter(TAppTable& table, std::string_view text) {
  table.SetFiltered(false);
  table.SetFilter(Trim(text));
  table.SetFiltered(!table.Filter().empty());
  if (table.Active()) table.Refresh();
}

void ClearTableFilter(TAppTable& table) {
  table.SetFiltered(false);
  table.SetFilter("");
  if (table.Active()) table.Refresh();
}

// Fields are numbered from 1. When two fields share a display name the lower number wins, and null
// means that none has it.
TField* FieldByDisplayName(const TDataSet& table, std::string_view display_name) {
  for (int i = 1; i <= table.FieldCount(); ++i) {
    TField* field = table.FieldByNumber(i);
    if (field != nullptr && StringManager.SameText(field->DisplayName(), display_name)) return field;
  }
  return nullptr;
}

std::string FieldNameByDisplayName(const TDataSet& table, std::string_view display_name) {
  const TField* field = FieldByDisplayName(table, display_name);
  return field == nullptr ? std::string() : field->FieldName();
}

// The mask repeats mask_char as often as CharCount says, so it hides the content but still shows
// the length.
std::string GetFieldTextMasked(const TField& field, bool mask, char mask_char) {
  const std::string text = field.AsString();
  return mask ? std::string(CharCount(text), mask_char) : text;
}

// Quotes inside the text are doubled, so a"b becomes "a""b".
std::string DoubleQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// Returns the lowest position from start on whose text matches, or -1. A record that cannot be
// read stops the search at its own position, and its error is thrown only when no earlier record
// matches.
int32_t FindMatchingPosition(TAppTable& table, TFieldTextReader& reader, TTextFinder& finder,
                             int32_t start) {
  // A record at a position costs a walk down the index: the first few are
  // taken so (Find Next often matches soon), the rest from the whole list,
  // taken once.
  constexpr int32_t kByPosition = 64;
  // Each window reads the store pages of its notes once, so the windows
  // grow fast (16, 256, 4096 positions), and the last one takes all that
  // is left rather than leave a smaller one after it: a search that finds
  // nothing reads few pages more than once, while one that matches within
  // the next 16 records reads no more than those.
  constexpr int64_t kFirstWindow = 16;
  constexpr int64_t kWindowGrowth = 16;
  struct Window final : TFieldTextReader::TVisitor {
    TTextFinder& finder;
    size_t best = 0;  // the first match or failure so far; size when none
    std::exception_ptr error;
    explicit Window(TTextFinder& f) : finder(f) {}
    // Nothing here relies on indexes arriving in order. Once best is 40, index 57 is no longer
    // wanted, while 12 still is and would replace it.
    bool Wanted(size_t index) override { return index < best; }
    bool Text(size_t index, std::string_view text) override {
      if (index < best && finder.Matches(text)) {
        best = index;
        // A match at 12 may replace a failure noted at 40. The stored error has to go with it, or
        // it would be thrown in place of the match.
        error = nullptr;
      }
      // True as long as a lower index could still win; at 0 none can.
      return best > 0;
    }
    bool Failed(size_t index, std::exception_ptr e) override {
      if (index < best) {
        best = index;
        error = std::move(e);
      }
      return best > 0;
    }
  } window(finder);
  const int32_t count = table.VisibleCount();
  std::vector<int32_t> records;
  std::vector<int32_t> rec_nos;
  int64_t size = kFirstWindow;
  for (int32_t from = std::max(start, 0); from < count;) {
    const int64_t rest = count - from;
    // With 200 records left and size 16, 200 is below 256 and all are taken at once. With 1000
    // left, 16 are taken, then size is 256 and the remaining 984, below 4096, go in one window.
    const auto to = static_cast<int32_t>(rest < size * kWindowGrowth ? count : from + size);
    rec_nos.clear();
    for (int32_t pos = from; pos < to; ++pos) {
      // The whole list is fetched once, on reaching the 64th position past start. A position
      // beyond the end of that list falls back to the single lookup instead of reading outside it.
      if (pos - start == kByPosition) records = table.VisibleRecords();
      rec_nos.push_back(pos - start < kByPosition || static_cast<size_t>(pos) >= records.size()
                            ? table.VisibleRecordAt(pos)
                            : records[static_cast<size_t>(pos)]);
    }
    // Indexes count from the window's first record, so both results start afresh for each window,
    // and best equal to the size means nothing found. Index 5 in a window that begins at 16 is
    // returned as position 21.
    window.best = rec_nos.size();
    window.error = nullptr;
    reader.Texts(rec_nos, window);
    if (window.best < rec_nos.size()) {
      if (window.error) std::rethrow_exception(window.error);
      return from + static_cast<int32_t>(window.best);
    }
    from = to;
    size *= kWindowGrowth;
  }
  return -1;
}

TDBSearchRec::TDBSearchRec(std::vector<std::string> field_names, QWidget* owner_form,
                           TAppTable& table, TAppTable& search_table)
    : FieldNames(std::move(field_names)), Table(table), SearchTable(search_table),
      OwnerForm(owner_form) {}

// The dialog stores the choices in this object as it closes, so only the button pressed has to
// come back.
bool TDBSearchRec::ShowFindDialog() {
  TFindTextDlg dialog(*this, OwnerForm);
  const int result = OwnerForm != nullptr ? ShowFormCentred(OwnerForm, dialog, true) : RunModal(dialog);
  return result == mrOk;
}

void TDBSearchRec::Execute(bool first) {
  if (!Table.Active()) return;
  SearchTable.Close();
  SearchTable.SetIndexName(Table.IndexName());
  SearchTable.SetFilter(Table.Filter());
  SearchTable.Open();
  SearchTable.SetFiltered(Table.Filtered());
  struct Finally {
    TAppTable& table;
    // Runs on each way out after this point, a cancelled dialog included, so the second cursor
    // does not stay open. An exception must not leave a destructor, hence the catch.
    ~Finally() {
      try {
        table.SetFiltered(false);
        table.SetFilter("");
        table.Close();
      } catch (...) {
      }
    }
  } finally{SearchTable};
  std::string message;
  if (first) {
    message = "No matches for %s found.";
    if (!ShowFindDialog()) return;
    // Added only after OK, so a cancelled text does not enter the history.
    History.Add(SearchText);
    SearchTable.First();
  } else {
    message = "No more matches for %s found.";
    // The cursors are matched by record id. Stepping one record on keeps Find Next from finding
    // the current record again.
    if (!SearchTable.GotoRecordId(Table.GetCurrentRecordId())) return;
    SearchTable.Next();
  }
  TField* field = SearchTable.FindField(FieldName);
  if (field == nullptr) return;
  const TFieldType type = field->DataType();
  const bool text_field = type == ftString || type == ftWideString || type == ftMemo ||
                          type == ftFmtMemo;
  if (text_field) {
    TFieldTextReader reader(SearchTable, FieldName);
    TTextFinder finder(SearchText, Method);
    // When Next has run past the last of 50 records, start is 50, which equals the count, so the
    // search loop does not run and the message below is shown.
    const int32_t start = SearchTable.Eof() ? SearchTable.VisibleCount() : SearchTable.RecNo() - 1;
    const int32_t found = FindMatchingPosition(SearchTable, reader, finder, start);
    if (found >= 0) {
      // The position belongs to the search cursor's list; the record id carries the match over to
      // Table.
      Table.GotoRecordId(SearchTable.RecordIdAt(found));
      return;
    }
  }
  // Both messages hold one %s. It is replaced directly and not by a format call, so a percent sign
  // in the search text stays as typed.
  const size_t at = message.find("%s");
  message.replace(at, 2, DoubleQuoted(SearchText));
  MessageDlg(OwnerForm, message, TMessageIcon::Information, {mrOk});
}

TFindTextDlg::TFindTextDlg(TDBSearchRec& search, QWidget* owner) : QDialog(owner), search_(search) {
  setWindowTitle("Find");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  cbSearchText = new QComboBox(this);
  cbSearchText->setEditable(true);
  cbSearchText->setMinimumWidth(240);
  for (const std::string& line : search_.History.Lines())
    cbSearchText->addItem(QString::fromStdString(line));
  // Set after the history lines, because the first item added to an empty combo box becomes
  // current and puts its own text in the edit field.
  cbSearchText->setEditText(QString::fromStdString(search_.SearchText));
  form->addRow("Text to Find:", cbSearchText);
  cbFieldName = new QComboBox(this);
  // One item per entry of FieldNames, in the same order: done uses the chosen index to get back
  // the field name, which the display name shown here may differ from.
  for (const std::string& name : search_.FieldNames) {
    const TField* field = search_.Table.Active() ? search_.Table.FindField(name) : nullptr;
    cbFieldName->addItem(QString::fromStdString(field != nullptr ? field->DisplayName() : name));
  }
  if (cbFieldName->count() > 0) cbFieldName->setCurrentIndex(0);
  form->addRow("Field to Search:", cbFieldName);
  layout->addLayout(form);
  auto* group = new QGroupBox("Text Compare Method", this);
  auto* group_layout = new QVBoxLayout(group);
  rgMethod = new QButtonGroup(this);
  const struct {
    const char* caption;
    TTextCompareMethod method;
  } items[] = {{"Contains Text", TTextCompareMethod::tcmContainsText},
               {"Contains Word", TTextCompareMethod::tcmContainsWord},
               {"Starts with Text", TTextCompareMethod::tcmStartsWith},
               {"Ends with Text", TTextCompareMethod::tcmEndsWith},
               {"Exact Match", TTextCompareMethod::tcmExactMatch}};
  for (const auto& item : items) {
    auto* radio = new QRadioButton(item.caption, group);
    // The button's id is the method's enum value, which done casts back, so the order of the
    // buttons can change freely.
    rgMethod->addButton(radio, static_cast<int>(item.method));
    group_layout->addWidget(radio);
    if (item.method == search_.Method) radio->setChecked(true);
  }
  layout->addWidget(group);
  auto* box = new QDialogButtonBox(this);
  btnOK = box->addButton("OK", QDialogButtonBox::AcceptRole);
  btnCancel = box->addButton("Cancel", QDialogButtonBox::RejectRole);
  btnOK->setDefault(true);
  // Passes mrOk itself, since ShowFindDialog compares the dialog's result with it.
  connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  layout->addWidget(box);
}

// Both buttons end here, and so does Escape, because QDialog's reject calls done. The text and
// method are therefore kept after a Cancel too and offered again the next time.
void TFindTextDlg::done(int result) {
  search_.SearchText = std::string(Trim(cbSearchText->currentText().toStdString()));
  const int index = cbFieldName->currentIndex();
  // The index is -1 when the list has no fields; FieldName then keeps its value, as Method does
  // when no button is checked.
  if (index >= 0 && index < static_cast<int>(search_.FieldNames.size()))
    search_.FieldName = search_.FieldNames[static_cast<size_t>(index)];
  if (rgMethod->checkedId() >= 0)
    search_.Method = static_cast<TTextCompareMethod>(rgMethod->checkedId());
  QDialog::done(result);
}

}  // namespace vl
