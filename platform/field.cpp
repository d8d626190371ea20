/*
 * Turns the callers' typed reads and writes into an exchange of native bytes with the dataset.
 * Conversions that a field class does not override either raise an access error or go through a
 * neighbouring type, such as large integers through 32-bit ones. Every write that reaches SetData
 * is checked against the dataset's state first. Validate diverts GetData to the pending value for
 * the length of its handler, so both share the two validating members.
 */
#include "platform/field.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/data_set.h"
#include "platform/database_error.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace vl {

TField::TField(TFieldType type, int32_t size) : data_type_(type), size_(size) {}

TField::~TField() = default;

void TField::SetFieldName(std::string_view name) {
  // A field outside a dataset has nothing to check, which lets CreateField name it before it is
  // added.
  if (data_set_ != nullptr) data_set_->CheckInactive();
  field_name_ = name;
}

void TField::SetFieldKind(TFieldKind kind) {
  if (data_set_ != nullptr) data_set_->CheckInactive();
  field_kind_ = kind;
}

void TField::SetSize(int32_t size) {
  if (data_set_ != nullptr) data_set_->CheckInactive();
  if (size < 0) DatabaseError("Invalid field size", data_set_);
  size_ = size;
}

int TField::Index() const { return data_set_ == nullptr ? -1 : data_set_->Fields().IndexOf(this); }

const std::string& TField::DisplayLabel() const {
  return display_label_.empty() ? field_name_ : display_label_;
}

void TField::AccessError(const char* type_name) const {
  DatabaseError("Cannot access field '" + DisplayName() + "' as type " + type_name);
}

void TField::RangeError(const std::string& value, const std::string& min,
                        const std::string& max) const {
  DatabaseError(value + " is not a valid value for field '" + DisplayName() +
                "'. The allowed range is " + min + " to " + max);
}

void TField::CheckWritable() const {
  if (data_set_ == nullptr) DatabaseError("Field '" + DisplayName() + "' has no dataset");
  const TDataSetState state = data_set_->State();
  // The read-only flag is ignored in these three states, so a search key or a calculated value can
  // still be set.
  if (read_only_ && state != dsSetKey && state != dsCalcFields && state != dsInternalCalc) {
    DatabaseError("Field '" + DisplayName() + "' cannot be modified", data_set_);
  }
}

bool TField::GetData(void* buffer) const {
  if (data_set_ == nullptr) DatabaseError("Field '" + DisplayName() + "' has no dataset");
  if (validating_) {
    // A pending null is a real answer here, which is why validating_ exists beside the pointer:
    // the pointer alone could not tell it from no validation at all.
    if (validating_value_ == nullptr) return false;
    // A null buffer asks only whether there is a value, as IsNull does.
    if (buffer != nullptr) std::memcpy(buffer, validating_value_, DataSize());
    return true;
  }
  return data_set_->GetFieldData(const_cast<TField&>(*this), buffer);
}

void TField::SetData(const void* buffer) {
  CheckWritable();
  data_set_->SetFieldData(*this, buffer);
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  validating_ = true;
  validating_value_ = buffer;
  // Both ways out must reset the pair. Left set after an exception, it would keep answering reads
  // from a buffer whose lifetime belongs to the caller.
  try {
    OnValidate(*this);
  } catch (...) {
    validating_ = false;
    validating_value_ = nullptr;
    throw;
  }
  validating_ = false;
  validating_value_ = nullptr;
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

void TField::Clear() { SetData(nullptr); }

Variant TField::Value() const { return IsNull() ? Variant::Null() : GetAsVariant(); }

void TField::SetValue(const Variant& value) {
  if (value.IsClear()) {
    Clear();
  } else {
    SetVariant(value);
  }
}

void TField::SetVariant(const Variant& value) { WriteAsString(value.AsString()); }

// AccessError does not return, so these defaults need no return value.
int32_t TField::GetAsInteger() const { AccessError("Integer"); }
void TField::WriteAsInteger(int32_t) { AccessError("Integer"); }

int64_t TField::GetAsLargeInt() const { return GetAsInteger(); }
void TField::WriteAsLargeInt(int64_t value) {
  // Checked before narrowing: 2147483647 passes on to WriteAsInteger, while 2147483648 raises the
  // range error instead of wrapping.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    RangeError(IntToStr(value), IntToStr(std::numeric_limits<int32_t>::min()),
               IntToStr(std::numeric_limits<int32_t>::max()));
  }
  WriteAsInteger(static_cast<int32_t>(value));
}

double TField::GetAsFloat() const { AccessError("Float"); }
void TField::WriteAsFloat(double) { AccessError("Float"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::WriteAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::WriteAsDateTime(TDateTime) { AccessError("DateTime"); }

std::u16string TField::GetAsWideString() const { return Utf8ToUtf16(GetAsString()); }
void TField::WriteAsWideString(std::u16string_view value) { WriteAsString(Utf16ToUtf8(value)); }

std::string TField::GetText(bool) const { return GetAsString(); }

std::string TField::TextFor(bool display) const {
  std::string text;
  // A handler replaces GetText altogether and starts from an empty text, so one that leaves the
  // text untouched yields an empty result.
  if (OnGetText) {
    OnGetText(const_cast<TField&>(*this), text, display);
  } else {
    text = GetText(display);
  }
  return text;
}

void TField::Assign(const TField& source) { SetValue(source.Value()); }

}  // namespace vl
