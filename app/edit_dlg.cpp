/*
 * Carries one account record from the table into on-screen controls and back. The first showing
 * fills the drop-down lists, sets the limits, loads the values and then clears Modified, because
 * loading fires the same change signals as typing. Save, Cancel, Escape and the window's close
 * button all run through done(), where CanClose weighs Modified and SaveClicked and may call
 * TrySaveRecord, which checks the date and hands over to SaveRecord. The password settings are
 * read at the first showing and written back once closing is agreed.
 */
#include "app/edit_dlg.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolBar>
#include <QToolBox>
#include <QVBoxLayout>

#include "app/app_table.h"
#include "app/data_module.h"
#include "app/lookup_lists.h"
#include "app/password_generator.h"
#include "app/settings.h"
#include "lib/paragraphs.h"
#include "lib/safe_convert.h"
#include "lib/ui/app_message_box.h"
#include "lib/ui/combo_box.h"
#include "lib/ui/control_values.h"
#include "lib/ui/date_edit.h"
#include "lib/ui/edit.h"
#include "lib/ui/form_fonts.h"
#include "lib/ui/message_dialogs.h"
#include "lib/ui/modal_result.h"
#include "platform/field.h"

namespace vl {

// The clock is read once, so date and time cannot come from either side of midnight. Milliseconds
// are dropped: 14:05:09.730 gives 14:05:09.
TDateTime NowDateTime() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return EncodeDate(d.year(), d.month(), d.day()) +
         EncodeTime(t.hour(), t.minute(), t.second(), 0);
}

namespace {

constexpr int kPasswordFieldSize = 30;
const char kNewRecordDefaults[] = "New_Record_Defaults";

// Creates a control tied to a field by its FieldName, the key by which values are later loaded and
// saved; "URL" gives an object named edURL. The list name is used for combo boxes only.
template <class Control>
Control* Bound(QWidget* parent, const char* field, const char* list = nullptr) {
  auto* control = new Control(parent);
  control->setObjectName(QString("ed") + field);
  control->SetFieldName(field);
  if constexpr (std::is_same_v<Control, TBrxComboBox>) {
    control->setEditable(true);
    control->SetLookupListName(list);
  }
  return control;
}

bool ListsOpen(TBrxQuorDbLookupLists* lists) { return lists != nullptr && lists->Active(); }

// The notes as the field stores them: lines ended by CR LF.
std::string StoredNotes(const QString& text) {
  std::string out;
  // toPlainText ends lines with LF alone, so each LF gains a CR: a, LF, b is stored as a, CR, LF,
  // b.
  for (const char c : text.toStdString()) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The stored notes as lines of the editor: CR LF, a lone CR and a lone LF
// each end one line.
QString EditorNotes(const std::string& stored) {
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\r') {
      out += '\n';
      // Skipping the LF of a pair keeps it one line end: CR LF CR gives two line ends, not three.
      if (i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
    } else {
      out += stored[i];
    }
  }
  return QString::fromStdString(out);
}

int IntegerSetting(TBrxAppSettings& settings, const char* name) {
  std::string value;
  try {
    settings.GetString(name, value);
  } catch (const Exception&) {
    return 0;
  }
  return TryStrToInt32(value).value_or(0);
}

}  // namespace

TEditDlg::TEditDlg(QWidget* owner) : QDialog(owner) {
  setObjectName("EditDlg");
  setWindowTitle("Edit Record");
  auto* layout = new QVBoxLayout(this);

  lblEditStatus = new QLabel(this);
  lblEditStatus->setObjectName("lblEditStatus");
  QFont status_font = lblEditStatus->font();
  status_font.setBold(true);
  lblEditStatus->setFont(status_font);
  layout->addWidget(lblEditStatus);

  ibEdit = new QToolBox(this);
  ibEdit->setObjectName("ibEdit");
  layout->addWidget(ibEdit, 1);

  panDetails = new QWidget(ibEdit);
  panDetails->setObjectName("panDetails");
  auto* details = new QGridLayout(panDetails);
  edAccount_Name = Bound<TBrxEdit>(panDetails, "Account_Name");
  edLogin_ID = Bound<TBrxComboBox>(panDetails, "Login_ID", "Login_ID");
  edAccount_Type = Bound<TBrxComboBox>(panDetails, "Account_Type", "Account_Type");
  edPassword = Bound<TBrxEdit>(panDetails, "Password");
  edCategory = Bound<TBrxComboBox>(panDetails, "Category", "Category");
  edURL = Bound<TBrxEdit>(panDetails, "URL");
  edDate_Joined = Bound<TBrxDateEdit>(panDetails, "Date_Joined");
  const std::pair<const char*, QWidget*> rows[] = {
      {"Account Name", edAccount_Name}, {"Login I.D.", edLogin_ID},
      {"Account Type", edAccount_Type}, {"Password", edPassword},
      {"Category", edCategory},         {"URL", edURL},
      {"Date Joined", edDate_Joined},
  };
  int row = 0;
  for (const auto& [caption, control] : rows) {
    auto* label = new QLabel(caption, panDetails);
    label->setBuddy(control);
    details->addWidget(label, row, 0);
    details->addWidget(control, row, 1);
    ++row;
  }
  details->setColumnStretch(1, 1);
  // After the seven rows, row is 7: an empty row that takes the spare height and keeps the fields
  // together at the top.
  details->setRowStretch(row, 1);
  ibEdit->addItem(panDetails, "Details");

  panNotes = new QWidget(ibEdit);
  panNotes->setObjectName("panNotes");
  auto* notes = new QVBoxLayout(panNotes);
  notes->setContentsMargins(0, 0, 0, 0);
  tbNotes = new QToolBar(panNotes);
  btnFixParagraphs = tbNotes->addAction("Fix Paragraphs", this, [this] { FixNoteParagraphs(); });
  tbNotes->setVisible(false);
  notes->addWidget(tbNotes);
  reNotes = new QPlainTextEdit(panNotes);
  reNotes->setObjectName("reNotes");
  reNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  notes->addWidget(reNotes);
  ibEdit->addItem(panNotes, "Notes");
  ibEdit->setCurrentWidget(panDetails);

  grpPasswordGenerator = new QGroupBox("Random Password Generator", this);
  auto* generator = new QHBoxLayout(grpPasswordGenerator);
  sePasswordLength = new QSpinBox(grpPasswordGenerator);
  sePasswordDigits = new QSpinBox(grpPasswordGenerator);
  for (QSpinBox* spin : {sePasswordLength, sePasswordDigits}) {
    // Changed by the arrows only: a typed value could not be bounded while
    // it is half-typed.
    if (auto* text = spin->findChild<QLineEdit*>()) text->setReadOnly(true);
  }
  sePasswordLength->setRange(kMinPasswordLength, kPasswordFieldSize);
  sePasswordDigits->setRange(0, kPasswordFieldSize);
  btnGeneratePassword = new QPushButton("Generate", grpPasswordGenerator);
  generator->addWidget(new QLabel("Length:", grpPasswordGenerator));
  generator->addWidget(sePasswordLength);
  generator->addSpacing(12);
  generator->addWidget(new QLabel("Digits:", grpPasswordGenerator));
  generator->addWidget(sePasswordDigits);
  generator->addStretch(1);
  generator->addWidget(btnGeneratePassword);
  layout->addWidget(grpPasswordGenerator);
  connect(btnGeneratePassword, &QPushButton::clicked, this, [this] { GeneratePassword(); });

  auto* buttons = new QDialogButtonBox(this);
  btnSave = buttons->addButton("Save", QDialogButtonBox::AcceptRole);
  btnCancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  btnSave->setDefault(true);
  // SaveClicked must be set before done(), since CanClose reads it to tell Save from the other
  // ways of closing. The mrOk passed here is replaced by the result CanClose sets.
  connect(btnSave, &QPushButton::clicked, this, [this] {
    SaveClicked = true;
    done(mrOk);
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  layout->addWidget(buttons);

  // These signals also fire when code sets the values. That marks a generated password as a
  // change, but it also obliges FormShow to clear the mark after loading.
  for (TBrxEdit* edit : {edAccount_Name, edPassword, edURL})
    connect(edit, &QLineEdit::textChanged, this, [this] { SetModified(true); });
  for (TBrxComboBox* combo : {edLogin_ID, edAccount_Type, edCategory}) {
    connect(combo, &QComboBox::currentTextChanged, this, [this] { SetModified(true); });
    connect(combo, &QComboBox::editTextChanged, this, [this] { SetModified(true); });
  }
  connect(edDate_Joined, &QLineEdit::textChanged, this, [this] { SetModified(true); });
  connect(reNotes, &QPlainTextEdit::textChanged, this, [this] { SetModified(true); });

  UseSegoeFontOnForm(*this);
  SetLabelFonts(*this, font().family().toStdString());
  SetModified(false);
  resize(460, 470);
}

// The vl:: is needed, since inside the class the plain name finds this method and not the free
// function. A missing table, a missing field or one that is not ftString falls back to 30.
int TEditDlg::MaxPasswordLength() const {
  const TField* field = Table != nullptr ? Table->FindField("Password") : nullptr;
  return vl::MaxPasswordLength(field != nullptr && field->DataType() == ftString
                                   ? field->Size()
                                   : kPasswordFieldSize);
}

void TEditDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can get further show events, for instance when restored after being minimised;
  // loading then would overwrite what the user has typed. FirstShow is cleared before FormShow so
  // that a nested show event cannot load twice.
  if (!FirstShow) return;
  FirstShow = false;
  FormShow();
}

// Lists and size limits are put in place before the record's values arrive, and Modified is
// cleared last, undoing the marks the loading made.
void TEditDlg::FormShow() {
  LoadLookupCombos(*panDetails);
  LoadSpins();
  if (Table != nullptr && Table->Active()) LimitControlsToFieldSizes(*panDetails, *Table);
  if (IsNewRecord) {
    // Defaults are looked up by field name, such as Category. Without open lists the boxes keep
    // their text, and the date is still set.
    if (ListsOpen(LookupLists)) {
      for (TBrxComboBox* combo : {edLogin_ID, edAccount_Type, edCategory}) {
        std::string value;
        LookupLists->GetListValue(kNewRecordDefaults, combo->FieldName().toStdString(), value,
                                  "");
        combo->setEditText(QString::fromStdString(value));
      }
    }
    edDate_Joined->SetDate(NowDateTime());
  } else {
    LoadFromRecord();
  }
  SetModified(false);
}

void TEditDlg::LoadSpins() {
  if (AppSettings == nullptr) return;
  if (!AppSettings->FileName().empty()) {
    try {
      AppSettings->Load();
    } catch (const Exception&) {
      // An unreadable file leaves the defaults, which Load has set.
    }
  }
  const int max_length = MaxPasswordLength();
  // The maximums come before the values because QSpinBox clamps setValue to its range: under an
  // old maximum of 30, a value of 40 would end as 30.
  sePasswordLength->setMaximum(max_length);
  sePasswordDigits->setMaximum(max_length);
  const TPasswordRequest request =
      ResolvePasswordRequest(IntegerSetting(*AppSettings, "PasswordLength"),
                             IntegerSetting(*AppSettings, "PasswordDigits"), max_length);
  sePasswordLength->setValue(request.length);
  sePasswordDigits->setValue(request.digits);
}

// Recurses so that combo boxes nested in inner widgets are found too. A box whose list is
// unavailable keeps the items and text it has.
void TEditDlg::LoadLookupCombos(QWidget& container) {
  for (QObject* child : container.children()) {
    auto* control = qobject_cast<QWidget*>(child);
    if (control == nullptr || control->isWindow()) continue;
    auto* combo = qobject_cast<TBrxComboBox*>(control);
    if (combo == nullptr) {
      LoadLookupCombos(*control);
      continue;
    }
    const std::string name = combo->LookupListName().toStdString();
    if (!ListsOpen(LookupLists) || name.empty() || !LookupLists->HasLookupList(name)) continue;
    TBrxStringList items;
    try {
      LookupLists->GetLookupList(name, items, true, "");
    } catch (const Exception&) {
      continue;  // a list without its record offers nothing
    }
    // clear() empties the edit text as well, so the text is kept and put back. Blocked signals
    // keep this refill from marking the record as changed.
    const QSignalBlocker block(combo);
    const QString text = combo->currentText();
    combo->clear();
    for (const std::string& item : items.Lines()) combo->addItem(QString::fromStdString(item));
    combo->setEditText(text);
  }
}

void TEditDlg::LoadFromRecord() {
  if (Table == nullptr || !Table->Active()) return;
  // Remembered so that SaveRecord can find this record again if the table's cursor has moved by
  // then.
  if (!IsNewRecord) RecordId = Table->GetCurrentRecordId();
  LoadControlsFromDataSet(*panDetails, *Table);
  reNotes->setPlainText(EditorNotes(Table->FieldByName("Notes").AsString()));
}

void TEditDlg::SetModified(bool value) {
  Modified = value;
  lblEditStatus->setText(value ? "Record changed" : "Record unchanged");
  QPalette palette = lblEditStatus->palette();
  palette.setColor(QPalette::WindowText, value ? Qt::red : QColor(0, 128, 0));
  lblEditStatus->setPalette(palette);
}

void TEditDlg::SaveRecord() {
  if (Table == nullptr || !Table->Active()) throw Exception("No user file is open.");
  const auto change = [this] {
    if (IsNewRecord) {
      Table->Append();
    } else {
      // After a failed save the file was opened again: the cursor left the
      // record being edited.
      if (RecordId != 0 && Table->GetCurrentRecordId() != RecordId &&
          !Table->GotoRecordId(RecordId)) {
        throw Exception("The record being edited is no longer in the file.");
      }
      Table->Edit();
    }
    try {
      SaveControlsToDataSet(*panDetails, *Table);
      SetFieldText(Table->FieldByName("Notes"), StoredNotes(reNotes->toPlainText()));
      Table->FieldByName("Last_Edit_Date").SetAsDateTime(NowDateTime());
      Table->Post();
    } catch (...) {
      // Left pending, the record would be posted by the next Append as a
      // second record.
      if (Table->State() == dsInsert || Table->State() == dsEdit) {
        // A failing Cancel is swallowed so that the caller gets the first error, the one that
        // explains why the save failed.
        try {
          Table->Cancel();
        } catch (...) {
        }
      }
      throw;
    }
    // Reached only after Post has succeeded, so a rejected record adds nothing to the lists.
    if (ListsOpen(LookupLists)) UpdateLookupListsFromControls(*panDetails, *LookupLists);
  };
  // Saved means on disk: the record and the lists it added to, in one
  // commit. A failed write leaves the values here for the next Save.
  if (Table->Database() != nullptr)
    RunUserFileChange(*Table->Database(), change, kSaveAgain);
  else
    change();
}

bool TEditDlg::TrySaveRecord() {
  const std::string date = edDate_Joined->text().trimmed().toStdString();
  // Text of blanks alone counts as empty and is let through. Anything else must give a date, or
  // the save stops here with the table untouched.
  if (!date.empty() && !edDate_Joined->Date()) {
    // Stored as null, the mistyped date would erase the one on record.
    ibEdit->setCurrentWidget(panDetails);
    ShowAppMessage(this,
                   "'" + date + "' is not a valid date. Type the Date Joined like " +
                       DateToStr(EncodeDate(2024, 12, 31)) + ", or leave it empty to clear it.",
                   aikError);
    edDate_Joined->setFocus();
    edDate_Joined->selectAll();
    return false;
  }
  try {
    SaveRecord();
    return true;
  } catch (const std::exception& e) {
    ShowAppMessage(this, e.what(), aikError);
    return false;
  }
}

// result is set on every path that returns true and left alone when the dialog stays open. Without
// changes even the Save button writes nothing and gives mrCancel, so mrOk tells the caller that a
// record was stored.
bool TEditDlg::CanClose(int& result) {
  if (!Modified) {
    result = mrCancel;
    return true;
  }
  if (SaveClicked) {
    // Cleared before the attempt: were it left set after a failed save, a later Cancel would save
    // instead of asking.
    SaveClicked = false;
    if (!TrySaveRecord()) return false;
    result = mrOk;
    return true;
  }
  TMessageRequest request;
  request.owner = this;
  request.icon = TMessageIcon::Question;
  request.caption = "Vaultledger";
  request.text = "Changes Made";
  request.content = "Save changes before closing?";
  // Alt and the underlined letter answer, as in the program's other boxes.
  request.buttons = {{mrYes, "&Yes"}, {mrNo, "&No"}, {kEditAnswer, "&Edit"}};
  switch (ShowMessageRequest(request)) {
    case mrYes:
      if (!TrySaveRecord()) return false;
      result = mrOk;
      return true;
    case mrNo:
      // SaveRecord cancels its own failures; this drops an insert or edit that is pending for
      // another reason, so that it is not posted after the user chose No.
      if (Table != nullptr && (Table->State() == dsInsert || Table->State() == dsEdit))
        Table->Cancel();
      result = mrCancel;
      return true;
    default:  // Edit, or closed without a choice: keep editing
      SaveClicked = false;
      return false;
  }
}

// Overridden because QDialog's reject(), and with it Escape and the close button, ends here too.
// Returning without calling QDialog::done keeps the dialog open, and FormClose runs only once
// closing is certain.
void TEditDlg::done(int result) {
  int close_result = result;
  if (!CanClose(close_result)) return;
  FormClose();
  QDialog::done(close_result);
}

// A failure to keep the settings is shown as a warning and does not stop the close, since the
// record has been dealt with by then.
void TEditDlg::FormClose() {
  if (AppSettings == nullptr) return;
  try {
    AppSettings->SetString("PasswordLength", std::to_string(sePasswordLength->value()));
    AppSettings->SetString("PasswordDigits", std::to_string(sePasswordDigits->value()));
    if (!AppSettings->FileName().empty()) AppSettings->Save();
  } catch (const std::exception& e) {
    ShowAppMessage(this, e.what(), aikWarning);
  }
}

// The spins are set from the resolved request, so they show the figures actually used even if
// resolving changed them. A new text in edPassword fires textChanged and so marks the record as
// changed.
void TEditDlg::GeneratePassword() {
  const TPasswordRequest request = ResolvePasswordRequest(
      sePasswordLength->value(), sePasswordDigits->value(), MaxPasswordLength());
  sePasswordLength->setValue(request.length);
  sePasswordDigits->setValue(request.digits);
  edPassword->setText(
      QString::fromStdString(GenerateRandomPassword(request.length, request.digits)));
}

// FixParagraphs is given the stored form with CR LF line ends, so the text is converted on the way
// in and back again.
void TEditDlg::FixNoteParagraphs() {
  std::string text = StoredNotes(reNotes->toPlainText());
  FixParagraphs(text, false);
  reNotes->setUpdatesEnabled(false);
  reNotes->setPlainText(EditorNotes(text));
  reNotes->setUpdatesEnabled(true);
}

}  // namespace vl
