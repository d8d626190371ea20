/*
 * Shows stored values as check boxes or editable combos and writes them back when a dialog ends
 * with OK. Each control carries the name of its setting or list as its object name, which is how
 * the done methods know where to store what Items holds. Storing comes before QDialog::done, so an
 * exception there leaves the dialog open.
 */
#include "app/settings_dlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_buttons.h"
#include "app/lookup_lists.h"
#include "app/settings.h"
#include "app/tray_seam.h"
#include "lib/ui/app_message_box.h"
#include "lib/ui/modal_result.h"
#include "platform/text.h"

namespace vl {
namespace {

// A tray setting missing from this list would keep its box enabled on a desktop without a tray.
bool IsTraySetting(std::string_view name) {
  for (const char* tray : {"UseTrayIcon", "CloseToTray", "PasswordOnRestoreFromTray"})
    if (SameText(name, tray)) return true;
  return false;
}

}  // namespace

TSettingsDlg::TSettingsDlg(TBrxAppSettings& settings, QWidget* owner)
    : QDialog(owner), settings_(settings) {
  setWindowTitle("Settings");
  auto* layout = new QVBoxLayout(this);
  try {
    // A failed load is only reported: the dialog goes on with the defaults that Load left. With no
    // file name the values in memory are shown.
    if (!settings_.FileName().empty()) settings_.Load();
  } catch (const std::exception& e) {
    ShowAppMessage(this, e.what(), aikWarning);
  }
  const TBrxAppSettingDefs& defs = settings_.AppSettingDefs();
  for (size_t i = 0; i < defs.Count(); ++i) {
    const TBrxAppSettingDef& def = defs[i];
    // Hidden and non-boolean settings get no box, so OK leaves them as they are.
    if (def.Hidden() || def.DataType() != TBrxAppSettingDataType::asdtBoolean) continue;
    auto* box = new QCheckBox(QString::fromStdString(def.Caption()), this);
    box->setObjectName(QString::fromStdString(def.SettingName()));
    box->setChecked(def.AsBoolean());
    layout->addWidget(box);
    Items.push_back(box);
  }
  if (!TrayAvailable()) {
    // Applied without a tray, these would hide the window with nothing to
    // bring it back.
    for (QCheckBox* box : Items)
      if (IsTraySetting(box->objectName().toStdString())) box->setEnabled(false);
    lblNoTray = new QLabel(
        "This desktop has no notification area: the tray settings have no effect.", this);
    lblNoTray->setWordWrap(true);
    layout->addWidget(lblNoTray);
  }
  layout->addStretch();
  layout->addWidget(AddOkCancel(*this, btnOK, btnCancel));
  setMinimumWidth(380);
}

void TSettingsDlg::done(int result) {
  // Boxes disabled for want of a tray are stored too, with the state they were given at the start.
  // Only the values in memory change; nothing here calls Save.
  if (result == mrOk) {
    for (QCheckBox* box : Items)
      settings_.SetString(box->objectName().toStdString(), box->isChecked() ? "true" : "false");
  }
  QDialog::done(result);
}

TNewRecordDefaultsDlg::TNewRecordDefaultsDlg(TBrxQuorDbLookupLists& lists, QWidget* owner)
    : QDialog(owner), lists_(lists) {
  setWindowTitle("New Record Defaults");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  const struct {
    const char* caption;
    const char* tag;
  } items[] = {{"Login ID", "Login_ID"}, {"Account Type", "Account_Type"}, {"Category", "Category"}};
  for (const auto& item : items) {
    auto* combo = new QComboBox(this);
    combo->setEditable(true);
    combo->setObjectName(item.tag);
    TBrxStringList lines;
    lists_.LoadList(lines, item.tag);
    // The blank entry lets the user choose to have no default.
    combo->addItem(QString());
    for (const std::string& line : lines.Lines()) combo->addItem(QString::fromStdString(line));
    std::string value;
    lists_.GetListValue("New_Record_Defaults", item.tag, value, "");
    // Set after the items, because Qt selects the first one added; the stored value may also be
    // one that the list lacks.
    combo->setEditText(QString::fromStdString(value));
    form->addRow(item.caption, combo);
    Items.push_back(combo);
  }
  layout->addLayout(form);
  layout->addWidget(AddOkCancel(*this, btnOK, btnCancel));
  setMinimumWidth(360);
}

void TNewRecordDefaultsDlg::done(int result) {
  // Only OK stores: Cancel used to store the values as well.
  if (result == mrOk) {
    // A blank combo is stored as empty text, in place of an earlier default.
    for (QComboBox* combo : Items)
      lists_.SetListValue("New_Record_Defaults", combo->objectName().toStdString(),
                          Trim(combo->currentText().toStdString()));
  }
  QDialog::done(result);
}

}  // namespace vl
