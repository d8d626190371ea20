#include "app/record_search.h"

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

std::string GetFieldTextMasked(const TField& field, bool mask, char mask_char) {
  const std::string text = field.AsString();
  return mask ? std::string(CharCount(text), mask_char) : text;
}

std::string DoubleQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

TDBSearchRec::TDBSearchRec(std::vector<std::string> field_names, QWidget* owner_form,
                           TAppTable& table, TAppTable& search_table)
    : FieldNames(std::move(field_names)), Table(table), SearchTable(search_table),
      OwnerForm(owner_form) {}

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
    History.Add(SearchText);
    SearchTable.First();
  } else {
    message = "No more matches for %s found.";
    if (!SearchTable.GotoRecordId(Table.GetCurrentRecordId())) return;
    SearchTable.Next();
  }
  TField* field = SearchTable.FindField(FieldName);
  if (field == nullptr) return;
  const TFieldType type = field->DataType();
  const bool text_field = type == ftString || type == ftWideString || type == ftMemo ||
                          type == ftFmtMemo;
  if (text_field) {
    // Record by record in the list's order, each read where it is stored
    // (the cursor stays where the search starts).
    // A record at a position costs a walk down the index: the first few
    // are taken so (Find Next often matches soon), the rest from the whole
    // list, taken once.
    constexpr int32_t kByPosition = 64;
    TFieldTextReader reader(SearchTable, FieldName);
    TTextFinder finder(SearchText, Method);
    const int32_t count = SearchTable.VisibleCount();
    const int32_t start = SearchTable.Eof() ? count : SearchTable.RecNo() - 1;
    std::vector<int32_t> records;
    for (int32_t pos = start; pos < count; ++pos) {
      if (pos - start == kByPosition) records = SearchTable.VisibleRecords();
      const int32_t rec_no = pos - start < kByPosition || static_cast<size_t>(pos) >= records.size()
                                 ? SearchTable.VisibleRecordAt(pos)
                                 : records[static_cast<size_t>(pos)];
      if (finder.Matches(reader.Text(rec_no))) {
        Table.GotoRecordId(SearchTable.RecordIdAt(pos));
        return;
      }
    }
  }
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
  cbSearchText->setEditText(QString::fromStdString(search_.SearchText));
  form->addRow("Text to Find:", cbSearchText);
  cbFieldName = new QComboBox(this);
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
    rgMethod->addButton(radio, static_cast<int>(item.method));
    group_layout->addWidget(radio);
    if (item.method == search_.Method) radio->setChecked(true);
  }
  layout->addWidget(group);
  auto* box = new QDialogButtonBox(this);
  btnOK = box->addButton("OK", QDialogButtonBox::AcceptRole);
  btnCancel = box->addButton("Cancel", QDialogButtonBox::RejectRole);
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  layout->addWidget(box);
}

void TFindTextDlg::done(int result) {
  search_.SearchText = std::string(Trim(cbSearchText->currentText().toStdString()));
  const int index = cbFieldName->currentIndex();
  if (index >= 0 && index < static_cast<int>(search_.FieldNames.size()))
    search_.FieldName = search_.FieldNames[static_cast<size_t>(index)];
  if (rgMethod->checkedId() >= 0)
    search_.Method = static_cast<TTextCompareMethod>(rgMethod->checkedId());
  QDialog::done(result);
}

}  // namespace vl
