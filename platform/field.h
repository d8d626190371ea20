// TField: one column of a dataset as callers see it, and the base of the
// field classes (platform/string_fields.h, numeric_fields.h,
// date_time_fields.h, boolean_field.h, bytes_field.h, blob_fields.h).
//
// A field holds no value. Every read and write goes to its dataset in the
// field's native form (GetData/SetData -> TDataSet::GetFieldData/
// SetFieldData), and the dataset picks the record buffer by its state. The
// native forms, DataSize() bytes each:
//   ftString       char[Size + 1]: UTF-8 text, zero-terminated
//   ftWideString   char16_t[Size + 1]: UTF-16 text, zero-terminated
//   ftSmallint int16, ftWord uint16, ftInteger and ftAutoInc int32,
//   ftLargeint int64
//   ftBoolean      uint16 (first byte 0 = False, anything else True)
//   ftFloat, ftCurrency  double
//   ftBCD          int64: the value times 10000 (4 fixed decimals)
//   ftDate         8 bytes: int32 day number of a time stamp, then 4 unused
//   ftTime         8 bytes: int32 milliseconds of the day, then 4 unused
//   ftDateTime     double: time-stamp milliseconds (TimeStampToMSecs)
//   ftBytes        Size raw bytes
//   BLOB types     no bytes (DataSize 0): values go through
//                  TDataSet::CreateBlobStream
// All native values are host-order, unaligned: read and write them with
// memcpy. A GetData result of false means null; SetData(nullptr) clears.
//
// Null rules common to all classes: a null field reads as "", 0, 0.0, False
// or date-time 0 through the As... accessors and as a Null variant through
// Value(); writing "" to a field that is not a string field, or writing a
// Null or Empty variant, clears it.
//
// Ownership: fields are owned by their dataset's field list (TFields); the
// dataset pointer is set when the field is added and outlives the field.
//
// Thread use: one thread at a time, as the dataset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/data_set_types.h"
#include "platform/date_time.h"
#include "platform/field_type.h"
#include "platform/variant.h"

namespace vl {

class TDataSet;

enum class TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

class TField {
 public:
  // OnGetText (field, text, display): fills text; display is True for the
  // text shown and False for the text edited.
  using TGetTextEvent = std::function<void(TField&, std::string&, bool)>;
  using TFieldNotifyEvent = std::function<void(TField&)>;

  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  // Identity and layout.
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string_view name);
  TFieldType DataType() const { return data_type_; }
  TFieldKind FieldKind() const { return field_kind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return field_kind_ == fkCalculated; }
  // 1-based number of the stored field this field is bound to; -1 for a
  // calculated or lookup field, 0 while unbound.
  int FieldNo() const { return field_no_; }
  // Calculated and lookup fields: the offset of the field's flag byte in the
  // dataset's calculated area (the value follows it).
  int Offset() const { return offset_; }
  int32_t Size() const { return size_; }
  void SetSize(int32_t size);
  // Bytes of the native form.
  virtual size_t DataSize() const = 0;
  virtual bool IsBlob() const { return false; }
  // Position in the dataset's field list.
  int Index() const;
  TDataSet* DataSet() const { return data_set_; }

  // Presentation.
  const std::string& DisplayLabel() const;
  void SetDisplayLabel(std::string_view label) { display_label_ = label; }
  // The display label, or the field name when no label is set.
  const std::string& DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const { return display_width_ >= 0 ? display_width_ : DefaultWidth(); }
  void SetDisplayWidth(int width) { display_width_ = width; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment) { alignment_ = alignment; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }

  TGetTextEvent OnGetText;
  TFieldNotifyEvent OnValidate;
  TFieldNotifyEvent OnChange;

  // Values.
  bool IsNull() const { return !GetData(nullptr); }
  virtual void Clear();
  Variant Value() const;
  void SetValue(const Variant& value);
  std::string AsString() const { return GetAsString(); }
  void SetAsString(std::string_view value) { WriteAsString(value); }
  int32_t AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(int32_t value) { WriteAsInteger(value); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(int64_t value) { WriteAsLargeInt(value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double value) { WriteAsFloat(value); }
  double AsCurrency() const { return GetAsFloat(); }
  void SetAsCurrency(double value) { WriteAsFloat(value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool value) { WriteAsBoolean(value); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime value) { WriteAsDateTime(value); }
  std::u16string AsWideString() const { return GetAsWideString(); }
  void SetAsWideString(std::u16string_view value) { WriteAsWideString(value); }

  // The text to show (through OnGetText when assigned) and to edit.
  std::string DisplayText() const { return TextFor(true); }
  std::string Text() const { return TextFor(false); }

  // Takes the value of source (null included).
  virtual void Assign(const TField& source);

  // The native exchange with the dataset. While OnValidate runs, GetData
  // answers with the value being validated.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);
  // Called by a dataset before it stores buffer (the native value, or null
  // for no value): runs OnValidate.
  void Validate(const void* buffer);
  // Called by the dataset after a value was written: runs OnChange.
  void Change();

 protected:
  TField(TFieldType type, int32_t size);

  virtual int DefaultWidth() const { return 10; }
  virtual Variant GetAsVariant() const = 0;
  virtual void SetVariant(const Variant& value);
  virtual std::string GetAsString() const = 0;
  virtual void WriteAsString(std::string_view value) = 0;
  virtual int32_t GetAsInteger() const;
  virtual void WriteAsInteger(int32_t value);
  virtual int64_t GetAsLargeInt() const;
  virtual void WriteAsLargeInt(int64_t value);
  virtual double GetAsFloat() const;
  virtual void WriteAsFloat(double value);
  virtual bool GetAsBoolean() const;
  virtual void WriteAsBoolean(bool value);
  virtual TDateTime GetAsDateTime() const;
  virtual void WriteAsDateTime(TDateTime value);
  virtual std::u16string GetAsWideString() const;
  virtual void WriteAsWideString(std::u16string_view value);
  // The text before OnGetText; the default is AsString.
  virtual std::string GetText(bool display) const;

  // "Cannot access field '<name>' as type <type>".
  [[noreturn]] void AccessError(const char* type_name) const;
  // "<value> is not a valid value for field '<name>'. The allowed range is
  // <min> to <max>".
  [[noreturn]] void RangeError(const std::string& value, const std::string& min,
                               const std::string& max) const;
  // Raises when the field may not be written in the dataset's state.
  void CheckWritable() const;

  // Reads or writes a fixed-size native value (DataSize() <= 16 bytes): T is
  // the leading part of the native form, the rest is written as zeros.
  template <typename T>
  bool GetNative(T& value) const {
    static_assert(sizeof(T) <= kMaxScalarSize);
    uint8_t buffer[kMaxScalarSize] = {};
    if (!GetData(buffer)) return false;
    std::memcpy(&value, buffer, sizeof(T));
    return true;
  }
  template <typename T>
  void SetNative(const T& value) {
    static_assert(sizeof(T) <= kMaxScalarSize);
    uint8_t buffer[kMaxScalarSize] = {};
    std::memcpy(buffer, &value, sizeof(T));
    SetData(buffer);
  }
  static constexpr size_t kMaxScalarSize = 16;

 private:
  friend class TDataSet;
  friend class TFields;

  std::string TextFor(bool display) const;

  TDataSet* data_set_ = nullptr;
  std::string field_name_;
  TFieldType data_type_;
  TFieldKind field_kind_ = fkData;
  int field_no_ = 0;
  int offset_ = 0;
  int32_t size_;
  std::string display_label_;
  int display_width_ = -1;
  bool visible_ = true;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  bool read_only_ = false;
  bool required_ = false;
  // While OnValidate runs: the value being validated (null: no value).
  bool validating_ = false;
  const void* validating_value_ = nullptr;
};

}  // namespace vl
