/*
 * Replaces one value of a chosen field by another across a table, working through a second table
 * object opened on the same data. FieldNameChanged fills both value combos from the field's lookup
 * list, and edits reach UpdateEnabled, which decides whether Update can be pressed. Replace copies
 * the main table's names and filter to QuorTable1, collects the matching records and then edits
 * them one by one. It closes the dialog with OK only after the whole change has gone through.
 */
#include "app/replace_dlg.h"

#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data_module.h"
#include "app/field_text_reader.h"
#include "app/lookup_lists.h"
#include "app/record_search.h"
#include "app/text_finder.h"
#include "engine/data_manager.h"
#include "engine/record_layout.h"
#include "lib/ui/modal_result.h"
#include "platform/text.h"

namespace vl {
namespace {

// These are field names; the combo shows display names, which FieldNameByDisplayName turns back
// into field names. A field that the table lacks is not offered.
constexpr const char* kAllowedFields[] = {"Category", "Account_Type", "Login_ID"};

std::string TrimmedText(const QComboBox& combo) {
  return std::string(Trim(combo.currentText().toStdString()));
}

}  // namespace

TReplaceDlg::TReplaceDlg(TAppTable* table, TBrxQuorDbLookupLists* lists, QWidget* owner)
    : QDialog(owner), table_(table), lists_(lists) {
  setWindowTitle("Update Field");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  cbFieldName = new QComboBox(this);
  cbCurrentValue = new QComboBox(this);
  cbNewValue = new QComboBox(this);
  for (QComboBox* combo : {cbCurrentValue, cbNewValue}) {
    combo->setEditable(true);
    combo->setEnabled(false);
    combo->setMinimumWidth(220);
  }
  cbFieldName->setEnabled(false);
  form->addRow("Field Name", cbFieldName);
  form->addRow("Current Value", cbCurrentValue);
  form->addRow("New Value", cbNewValue);
  layout->addLayout(form);
  chkRespectFilter = new QCheckBox("Respect current filter", this);
  chkRespectFilter->setToolTip(
      "If checked, only records matching current filter condition will be updated.");
  layout->addWidget(chkRespectFilter);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnUpdate = new QPushButton("Update", this);
  btnClose = new QPushButton("Close", this);
  buttons->addWidget(btnUpdate);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(btnUpdate, &QPushButton::clicked, this, [this] { Replace(); });
  connect(cbCurrentValue, &QComboBox::editTextChanged, this, [this] { UpdateEnabled(); });
  connect(cbNewValue, &QComboBox::editTextChanged, this, [this] { UpdateEnabled(); });

  if (table_ != nullptr && table_->Active()) {
    const QSignalBlocker block(cbFieldName);
    for (const char* name : kAllowedFields)
      if (TField* field = table_->FindField(name))
        cbFieldName->addItem(QString::fromStdString(field->DisplayName()));
    // Qt selects the first item added to an empty combo. Going back to -1 means that no field is
    // chosen until the user picks one, so Update starts disabled.
    cbFieldName->setCurrentIndex(-1);
    cbFieldName->setEnabled(true);
  }
  if (lists_ != nullptr) {
    cbCurrentValue->setEnabled(true);
    cbNewValue->setEnabled(true);
  }
  connect(cbFieldName, &QComboBox::currentIndexChanged, this, [this] { FieldNameChanged(); });
  UpdateEnabled();
}

TReplaceDlg::~TReplaceDlg() {
  try {
    QuorTable1.Close();
  } catch (...) {
  }
}

void TReplaceDlg::FieldNameChanged() {
  if (table_ == nullptr) return;
  const std::string field = FieldNameByDisplayName(*table_, cbFieldName->currentText().toStdString());
  cbCurrentValue->clear();
  cbNewValue->clear();
  if (lists_ != nullptr && lists_->Active() && lists_->HasLookupList(field)) {
    TBrxStringList items;
    try {
      lists_->GetLookupList(field, items, true, "");
    } catch (const std::exception&) {
      // A list that fails to load offers nothing, not even the entries read before the failure; a
      // value can still be typed.
      items.Clear();
    }
    for (const std::string& item : items.Lines()) {
      cbCurrentValue->addItem(QString::fromStdString(item));
      cbNewValue->addItem(QString::fromStdString(item));
    }
  }
  UpdateEnabled();
}

// One blank value is allowed, two are not: blank to "Work" fills empty records, "Work" to blank
// clears them, and blank to blank would have nothing to change.
void TReplaceDlg::UpdateEnabled() {
  btnUpdate->setEnabled(!TrimmedText(*cbFieldName).empty() &&
                        (!TrimmedText(*cbCurrentValue).empty() || !TrimmedText(*cbNewValue).empty()));
}

void TReplaceDlg::Replace() {
  // Replace is public, so the button's condition is worked out again here instead of relying on a
  // click.
  UpdateEnabled();
  if (!btnUpdate->isEnabled() || table_ == nullptr) return;
  QuorTable1.Close();
  QuorTable1.SetDatabaseName(table_->DatabaseName());
  QuorTable1.SetTableName(table_->TableName());
  QuorTable1.SetFilterOptions(table_->FilterOptions());
  QuorTable1.SetFiltered(false);
  QuorTable1.SetFilter("");
  if (chkRespectFilter->isChecked()) QuorTable1.SetFilter(table_->Filter());
  QuorTable1.Open();
  // The filter is switched on only when the main table's is on: text in Filter with Filtered false
  // still updates every record. With the box unchecked the filter stays empty and off.
  if (chkRespectFilter->isChecked()) QuorTable1.SetFiltered(table_->Filtered());
  // Runs on each way out from here, a failed command or an exception included, so that table_
  // shows what QuorTable1 wrote. Nothing may escape it, since it may run while another exception
  // is on its way.
  struct Finally {
    TReplaceDlg& dialog;
    TAppTable& table;
    ~Finally() {
      try {
        table.Refresh();
        dialog.QuorTable1.Close();
      } catch (...) {
      }
    }
  } finally{*this, *table_};
  const std::string field_name =
      FieldNameByDisplayName(*table_, cbFieldName->currentText().toStdString());
  TField& field = QuorTable1.FieldByName(field_name);
  const std::string old_value = TrimmedText(*cbCurrentValue);
  const std::string new_value = TrimmedText(*cbNewValue);
  // The new list value and every record, then one commit: the update
  // reaches the file whole. A failure to write is said once, the file put
  // back to its last commit, and the dialog stays for another try.
  const auto change = [&] {
    if (lists_ != nullptr) lists_->AddListItem(field_name, new_value, "");
    // The matches first: a changed record may leave the filter, and the
    // positions of the others with it.
    // Each record is read where it is stored, without moving the cursor. A
    // null value reads as empty, which only an empty current value matches,
    // as a blank one does.
    // Each match is kept with its physical record number, which finds it
    // again without a search of the ids (updates move no record).
    struct Match {
      uint32_t id;
      int32_t rec_no;
    };
    std::vector<Match> matches;
    {
      TFieldTextReader reader(QuorTable1, field_name);
      TTextFinder same(old_value, TTextCompareMethod::tcmExactMatch);
      const TRecordLayout& layout = QuorTable1.DataManager()->Layout();
      for (const int32_t rec_no : QuorTable1.VisibleRecords()) {
        // Both sides are trimmed, so a stored " Work " matches a typed "Work".
        if (same.Matches(Trim(reader.Text(rec_no))))
          matches.push_back({layout.RecordId(QuorTable1.DataManager()->GetRecord(rec_no)), rec_no});
      }
    }
    for (const Match& match : matches) {
      if (!QuorTable1.GotoRecordId(match.id, match.rec_no)) continue;
      QuorTable1.Edit();
      try {
        field.SetAsString(new_value);
        QuorTable1.Post();
      } catch (...) {
        // Ends the edit before the error goes on, so the table is not left in the middle of a
        // changed record.
        QuorTable1.Cancel();
        throw;
      }
    }
  };
  // Without a database the change runs directly, and an error leaves Replace as an exception. With
  // one, false from RunUserFileCommand keeps the dialog open with its values.
  if (QuorTable1.Database() == nullptr) {
    change();
  } else if (!RunUserFileCommand(this, *QuorTable1.Database(), change, kSaveAgain)) {
    return;
  }
  done(mrOk);
}

}  // namespace vl
