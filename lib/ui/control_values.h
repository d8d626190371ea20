// Moving values between the bound edit controls (lib/ui/bound_control.h) and
// the fields of a dataset, by each control's FieldName, and adding the
// values typed into editable combo boxes to their lookup lists.
//
// A control takes part when its class publishes FieldName and the value is
// not empty; the field is the dataset's field of that name (a missing field
// raises the dataset's "Field '...' not found"). Other widgets are passed
// over.
//
// The container routines walk the child widgets of the container in order,
// apply the routine for one control to each, and walk on into each child
// that is not itself a bound control; widgets that are windows of their own
// (dialogs owned by the form) are not the container's controls.
//
// Thread use: the GUI thread only.
#pragma once

#include <string>

class QWidget;

namespace vl {

class LookupListStore;
class TDataSet;
class TField;

// Shows the field's value in the control:
//   TBrxEdit, TBrxComboEdit   the text := the field's text
//   TBrxComboBox              not editable: the item equal to the trimmed
//                             text selected (no item when none is); editable:
//                             the text := the field's text
//   TBrxDateEdit              the field's date, or an empty text for null
//   TBrxSpinEdit              the field's integer value
//   TBrxMoneyEdit             the field's money value
void LoadControlFromField(QWidget& control, TDataSet& data_set);
void LoadControlsFromDataSet(QWidget& container, TDataSet& data_set);

// Writes the control's value into the field (the dataset must be editing):
//   TBrxEdit                  the text, untrimmed
//   TBrxComboEdit             the trimmed text
//   TBrxComboBox              editable: the trimmed text; not editable: the
//                             selected item, null without a selection
//   TBrxDateEdit              the date when the text is a valid date, else null
//   TBrxSpinEdit              the integer value
//   TBrxMoneyEdit             the money value, to four decimal places
// Sets a field's text; a memo that already holds it is left alone, so that
// an unchanged note is not stored again (with the table's BLOB directory).
void SetFieldText(TField& field, const std::string& text);
void SaveControlToField(QWidget& control, TDataSet& data_set);
void SaveControlsToDataSet(QWidget& container, TDataSet& data_set);

// Keeps the text of every TBrxEdit and editable TBrxComboBox of container
// bound to a string field within the field's size in UTF-8 bytes
// (lib/ui/utf8_length_validator.h), so that what the control shows is what
// the field stores.
void LimitControlsToFieldSizes(QWidget& container, TDataSet& data_set);

// For an editable TBrxComboBox whose LookupListName names a defined list:
// adds its trimmed text to that list (with an empty extra).
void UpdateLookupListFromCombo(QWidget& control, LookupListStore& lists);
void UpdateLookupListsFromControls(QWidget& container, LookupListStore& lists);

}  // namespace vl
