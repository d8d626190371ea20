/*
 * Holds a dataset's fields and finds them by linear scans in list order. Adding a field sets its
 * dataset pointer and removing it clears the pointer, which decides whether the field can reach
 * any values.
 */
#include "platform/fields.h"

#include "platform/data_set.h"
#include "platform/database_error.h"
#include "platform/text.h"

namespace vl {

TField& TFields::operator[](int index) const {
  if (index < 0 || index >= Count()) {
    throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *items_[static_cast<size_t>(index)];
}

int TFields::IndexOf(const TField* field) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == field) return static_cast<int>(i);
  }
  return -1;
}

TField* TFields::FindField(std::string_view name) const {
  for (const auto& field : items_) {
    if (SameText(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

TField& TFields::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseError("Field '" + std::string(name) + "' not found", data_set_);
  return *field;
}

// The first match wins. Calculated and lookup fields share -1 and unbound ones 0, so only numbers
// from 1 up are useful here.
TField* TFields::FieldByNumber(int field_no) const {
  for (const auto& field : items_) {
    if (field->FieldNo() == field_no) return field.get();
  }
  return nullptr;
}

TField& TFields::Add(std::unique_ptr<TField> field) {
  if (field == nullptr) throw EInternalError("TFields.Add - no field");
  // Unnamed fields skip the test, so several can be in the list.
  if (!field->FieldName().empty() && FindField(field->FieldName()) != nullptr) {
    DatabaseError("Duplicate field name '" + field->FieldName() + "'", data_set_);
  }
  field->data_set_ = data_set_;
  items_.push_back(std::move(field));
  return *items_.back();
}

std::unique_ptr<TField> TFields::Remove(TField* field) {
  const int index = IndexOf(field);
  if (index < 0) return nullptr;
  // Moved out first, since erase would otherwise destroy the field.
  std::unique_ptr<TField> removed = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  // From here on, GetData and SetData raise an error instead of reaching the former dataset.
  removed->data_set_ = nullptr;
  return removed;
}

}  // namespace vl
