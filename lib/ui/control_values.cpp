/*
 * Copies values between bound controls and dataset fields in both directions. The container
 * routines hand ForEachControl a lambda that calls the routine for one control; that routine finds
 * the field with BoundField and picks the accessor by trying qobject_cast on one control class
 * after another. LoadControlFromField and SaveControlToField branch on the same classes, so a new
 * control class needs a branch in both. Fields are only set here: the dataset is neither put into
 * editing nor posted.
 */
#include "lib/ui/control_values.h"

#include <cmath>
#include <optional>
#include <string>

#include <QObject>

#include "lib/ui/combo_box.h"
#include "lib/ui/combo_edit.h"
#include "lib/ui/date_edit.h"
#include "lib/ui/edit.h"
#include "lib/ui/list_controls.h"
#include "lib/ui/lookup_list_store.h"
#include "lib/ui/money_edit.h"
#include "lib/ui/published_properties.h"
#include "lib/ui/spin_edit.h"
#include "lib/ui/utf8_length_validator.h"
#include "platform/data_set.h"
#include "platform/field.h"
#include "platform/text.h"

namespace vl {
namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

std::string Trimmed(const QString& text) { return std::string(Trim(text.toStdString())); }

// The field a control is bound to; null for a control that is not bound.
TField* BoundField(const QWidget& control, TDataSet& data_set) {
  // A widget that lacks the property and one whose FieldName is empty both end up as not bound.
  const std::string name = PublishedString(&control, kFieldNameProperty);
  if (name.empty()) return nullptr;
  return &data_set.FieldByName(name);
}

// Depth first, parent before children. The recursion passes the same apply object on, so state
// captured by the lambda is shared by the whole walk.
template <typename Apply>
void ForEachControl(QWidget& container, Apply&& apply) {
  for (QObject* child : container.children()) {
    auto* control = qobject_cast<QWidget*>(child);
    if (control == nullptr || control->isWindow()) continue;
    apply(*control);
    // Tests that the property exists, not that it has a value: the inner widgets of a bound
    // control, such as the line edit in an editable combo box, are skipped even when its FieldName
    // is empty.
    if (!HasPublishedProperty(kFieldNameProperty, control)) ForEachControl(*control, apply);
  }
}

}  // namespace

void LoadControlFromField(QWidget& control, TDataSet& data_set) {
  TField* field = BoundField(control, data_set);
  if (field == nullptr) return;
  if (auto* edit = qobject_cast<TBrxEdit*>(&control)) {
    edit->setText(ToQString(field->Text()));
  } else if (auto* combo = qobject_cast<TBrxComboBox*>(&control)) {
    if (combo->isEditable()) {
      // Sets the text without moving the current index, which is why saving an editable combo box
      // reads currentText and not the selected item.
      combo->setEditText(ToQString(field->Text()));
    } else {
      combo->setCurrentIndex(IndexOfComboItem(*combo, field->Text()));
    }
  } else if (auto* date_edit = qobject_cast<TBrxDateEdit*>(&control)) {
    if (field->IsNull()) {
      // A null field has to be caught before AsDateTime, or the control would show a date for a
      // field that has none.
      date_edit->clear();
    } else {
      date_edit->SetDate(field->AsDateTime());
    }
  } else if (auto* spin_edit = qobject_cast<TBrxSpinEdit*>(&control)) {
    spin_edit->setValue(field->AsInteger());
  } else if (auto* combo_edit = qobject_cast<TBrxComboEdit*>(&control)) {
    combo_edit->setText(ToQString(field->Text()));
  } else if (auto* money_edit = qobject_cast<TBrxMoneyEdit*>(&control)) {
    money_edit->setValue(field->AsCurrency());
  }
}

void SetFieldText(TField& field, const std::string& text) {
  // Only a BLOB field is compared first; other fields are written even when the text is the same.
  if (field.IsBlob() && field.AsString() == text) return;
  field.SetAsString(text);
}

void SaveControlToField(QWidget& control, TDataSet& data_set) {
  TField* field = BoundField(control, data_set);
  if (field == nullptr) return;
  if (auto* edit = qobject_cast<TBrxEdit*>(&control)) {
    SetFieldText(*field, edit->text().toStdString());
  } else if (auto* combo = qobject_cast<TBrxComboBox*>(&control)) {
    if (combo->isEditable()) {
      SetFieldText(*field, Trimmed(combo->currentText()));
    } else if (combo->currentIndex() < 0) {
      // Loading leaves no selection when the field's text matches no item, so a load followed by a
      // save turns such a text into null.
      field->Clear();
    } else {
      field->SetAsString(combo->itemText(combo->currentIndex()).toStdString());
    }
  } else if (auto* date_edit = qobject_cast<TBrxDateEdit*>(&control)) {
    const std::optional<TDateTime> date = date_edit->Date();
    if (date) {
      field->SetAsDateTime(*date);
    } else {
      field->Clear();
    }
  } else if (auto* spin_edit = qobject_cast<TBrxSpinEdit*>(&control)) {
    field->SetAsInteger(spin_edit->value());
  } else if (auto* combo_edit = qobject_cast<TBrxComboEdit*>(&control)) {
    SetFieldText(*field, Trimmed(combo_edit->text()));
  } else if (auto* money_edit = qobject_cast<TBrxMoneyEdit*>(&control)) {
    // Rounds to the four decimals of a currency value, halves away from zero: 1.23456 becomes
    // 12345.6, then 12346, and is stored as 1.2346.
    field->SetAsCurrency(std::round(money_edit->value() * 10000.0) / 10000.0);
  }
}

void LoadControlsFromDataSet(QWidget& container, TDataSet& data_set) {
  ForEachControl(container, [&](QWidget& control) { LoadControlFromField(control, data_set); });
}

void SaveControlsToDataSet(QWidget& container, TDataSet& data_set) {
  ForEachControl(container, [&](QWidget& control) { SaveControlToField(control, data_set); });
}

void LimitControlsToFieldSizes(QWidget& container, TDataSet& data_set) {
  ForEachControl(container, [&](QWidget& control) {
    TField* field = BoundField(control, data_set);
    // Only string fields with a declared size have a limit to enforce; a size of 0 or less leaves
    // the control without a validator.
    if (field == nullptr || field->DataType() != ftString || field->Size() <= 0) return;
    if (auto* edit = qobject_cast<TBrxEdit*>(&control)) {
      // The edit is passed as parent because setValidator does not take ownership; the validator
      // is deleted with its control.
      edit->setValidator(new TUtf8LengthValidator(field->Size(), edit));
    } else if (auto* combo = qobject_cast<TBrxComboBox*>(&control); combo && combo->isEditable()) {
      combo->setValidator(new TUtf8LengthValidator(field->Size(), combo));
    }
  });
}

void UpdateLookupListFromCombo(QWidget& control, LookupListStore& lists) {
  auto* combo = qobject_cast<TBrxComboBox*>(&control);
  // Without free text there is nothing new to add: the value of a drop-down list is already one of
  // its items.
  if (combo == nullptr || !combo->isEditable()) return;
  const std::string name = combo->LookupListName().toStdString();
  if (name.empty() || !lists.HasLookupList(name)) return;
  lists.AddListItem(name, Trimmed(combo->currentText()), "");
}

void UpdateLookupListsFromControls(QWidget& container, LookupListStore& lists) {
  ForEachControl(container, [&](QWidget& control) { UpdateLookupListFromCombo(control, lists); });
}

}  // namespace vl
