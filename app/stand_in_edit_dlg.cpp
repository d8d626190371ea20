/*
 * Builds an entry form over one row of the table it is given and writes the form back on Save. The
 * constructor makes the controls, fills the drop-downs and only then puts in the defaults or the
 * current row. Both buttons end in done, which runs SaveRecord for mrOk and closes the dialog only
 * when that raised no std::exception. Table and lists are borrowed, so they must outlive the
 * dialog; the lists may be null, which leaves the drop-downs as plain text entry.
 */
#include "app/stand_in_edit_dlg.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_table.h"
#include "app/lookup_lists.h"
#include "lib/ui/app_message_box.h"
#include "lib/ui/combo_box.h"
#include "lib/ui/control_values.h"
#include "lib/ui/date_edit.h"
#include "lib/ui/edit.h"
#include "lib/ui/modal_result.h"
#include "platform/date_time.h"

namespace vl {

double NowDateTime() {
  // The clock is read once, so the date and the time belong to the same moment even across
  // midnight. Milliseconds are dropped.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return EncodeDate(d.year(), d.month(), d.day()) +
         EncodeTime(t.hour(), t.minute(), t.second(), 0);
}

namespace {

// The field name ties a control to its column for the load and save over panDetails. The constexpr
// branch lets controls without list methods compile; for them list is ignored.
template <class Control>
Control* Bound(QWidget* parent, const char* field, const char* list = nullptr) {
  auto* control = new Control(parent);
  control->SetFieldName(field);
  if constexpr (std::is_same_v<Control, TBrxComboBox>) {
    control->setEditable(true);
    control->SetLookupListName(list);
  }
  return control;
}

// Appends without clearing, so it runs once per combo. On an early return the combo stays empty
// but can still be typed into.
void FillCombo(TBrxComboBox& combo, TBrxQuorDbLookupLists* lists) {
  if (lists == nullptr || !lists->Active() || !lists->HasLookupList(combo.LookupListName().toStdString()))
    return;
  TBrxStringList items;
  try {
    lists->GetLookupList(combo.LookupListName().toStdString(), items, true, "");
  } catch (const std::exception&) {
    return;  // a list without a record offers nothing
  }
  for (const std::string& item : items.Lines()) combo.addItem(QString::fromStdString(item));
}

}  // namespace

TStandInEditDlg::TStandInEditDlg(TAppTable& table, TBrxQuorDbLookupLists* lists,
                                 bool is_new_record, QWidget* owner)
    : QDialog(owner), table_(table), lists_(lists), is_new_record_(is_new_record) {
  setWindowTitle("Edit Record");
  auto* layout = new QVBoxLayout(this);
  panDetails = new QWidget(this);
  auto* form = new QFormLayout(panDetails);
  edAccount_Name = Bound<TBrxEdit>(panDetails, "Account_Name");
  edLogin_ID = Bound<TBrxComboBox>(panDetails, "Login_ID", "Login_ID");
  edAccount_Type = Bound<TBrxComboBox>(panDetails, "Account_Type", "Account_Type");
  edPassword = Bound<TBrxEdit>(panDetails, "Password");
  edCategory = Bound<TBrxComboBox>(panDetails, "Category", "Category");
  edURL = Bound<TBrxEdit>(panDetails, "URL");
  edDate_Joined = Bound<TBrxDateEdit>(panDetails, "Date_Joined");
  for (TBrxEdit* edit : {edAccount_Name, edPassword}) edit->setMaxLength(30);
  form->addRow("Account Name", edAccount_Name);
  form->addRow("Login I.D.", edLogin_ID);
  form->addRow("Account Type", edAccount_Type);
  form->addRow("Password", edPassword);
  form->addRow("Category", edCategory);
  form->addRow("URL", edURL);
  form->addRow("Date Joined", edDate_Joined);
  layout->addWidget(panDetails);
  layout->addWidget(new QLabel("Notes", this));
  reNotes = new QPlainTextEdit(this);
  layout->addWidget(reNotes);
  auto* buttons = new QDialogButtonBox(this);
  btnSave = buttons->addButton("Save", QDialogButtonBox::AcceptRole);
  btnCancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  btnSave->setDefault(true);
  connect(btnSave, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  layout->addWidget(buttons);
  resize(440, 480);

  // Filling comes before any text is set: Qt selects the first item added to an empty combo, which
  // would replace that text.
  for (TBrxComboBox* combo : {edLogin_ID, edAccount_Type, edCategory}) FillCombo(*combo, lists_);
  if (is_new_record_) {
    if (lists_ != nullptr && lists_->Active()) {
      for (TBrxComboBox* combo : {edLogin_ID, edAccount_Type, edCategory}) {
        // Declared inside the loop, so one field's default cannot carry over to the next combo.
        std::string value;
        lists_->GetListValue("New_Record_Defaults", combo->FieldName().toStdString(), value, "");
        combo->setEditText(QString::fromStdString(value));
      }
    }
    edDate_Joined->SetDate(NowDateTime());
  } else {
    LoadControlsFromDataSet(*panDetails, table_);
    // The notes editor lies outside panDetails and has no field name, so it is loaded, and later
    // saved, by hand.
    reNotes->setPlainText(QString::fromStdString(table_.FieldByName("Notes").AsString()));
  }
}

void TStandInEditDlg::SaveRecord() {
  if (is_new_record_)
    table_.Append();
  else
    table_.Edit();
  try {
    SaveControlsToDataSet(*panDetails, table_);
    table_.FieldByName("Notes").SetAsString(reNotes->toPlainText().toStdString());
    table_.FieldByName("Last_Edit_Date").SetAsDateTime(NowDateTime());
    table_.Post();
  } catch (...) {
    // Takes the table out of its append or edit, so a second Save starts afresh; a failed new
    // record is appended again, not edited.
    table_.Cancel();
    throw;
  }
  // Runs after Post, so values of a record that failed to post do not reach the lists.
  if (lists_ != nullptr && lists_->Active()) UpdateLookupListsFromControls(*panDetails, *lists_);
}

void TStandInEditDlg::done(int result) {
  if (result == mrOk) {
    try {
      SaveRecord();
    } catch (const std::exception& e) {
      ShowAppMessage(this, e.what(), aikError);
      // Skipping QDialog::done keeps the dialog open with everything typed still in it.
      return;
    }
  }
  QDialog::done(result);
}

}  // namespace vl
