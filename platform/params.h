// TParam and TParams: the named parameters of an SQL text (":name"), their
// types and values.
//
// ParseSQL finds the parameters of a text the way the SQL lexer reads them:
// a ":" followed by a name that runs to a blank, a line break or one of
// ; , ( ) = < > + - * / | : . ; "::" is a plain colon; nothing inside
// quotes ('...', "..."), brackets ([...]) or comments (-- to the line end,
// /* ... */) is a parameter. So every parameter the lexer will ask for is
// created, and only those, each name once.
//
// A value assigned through an As... setter or SetValue sets the parameter's
// DataType (when it was ftUnknown for SetValue) and marks it Bound.
//
// Ownership: TParams owns its parameters; references stay valid until the
// parameter is removed or the list cleared.
//
// Thread use: one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/field_type.h"
#include "platform/variant.h"

namespace vl {

class TField;

class TParam {
 public:
  explicit TParam(std::string name = {}, TFieldType type = ftUnknown)
      : name_(std::move(name)), data_type_(type) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string_view name) { name_ = name; }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  bool Bound() const { return bound_; }
  void SetBound(bool bound) { bound_ = bound; }
  bool IsNull() const { return value_.IsClear(); }
  // Null value (the type stays).
  void Clear() { value_ = Variant::Null(); }

  const Variant& Value() const { return value_; }
  void SetValue(const Variant& value);
  // Readers: a null parameter reads as "", 0, False.
  std::string AsString() const;
  std::u16string AsWideString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  // The bytes of a BLOB or memo value (a text gives its UTF-8 bytes).
  std::vector<uint8_t> AsBlob() const;
  // Writers, each with its type.
  void SetAsString(std::string_view value) { Set(ftString, Variant(value)); }
  void SetAsWideString(std::u16string value) { Set(ftWideString, Variant(std::move(value))); }
  void SetAsInteger(int32_t value) { Set(ftInteger, Variant(value)); }
  void SetAsSmallInt(int16_t value) { Set(ftSmallint, Variant::Smallint(value)); }
  void SetAsWord(uint16_t value) { Set(ftWord, Variant::Word(value)); }
  void SetAsLargeInt(int64_t value) { Set(ftLargeint, Variant(value)); }
  void SetAsFloat(double value) { Set(ftFloat, Variant(value)); }
  void SetAsCurrency(double value) { Set(ftCurrency, Variant::Currency(value)); }
  void SetAsBoolean(bool value) { Set(ftBoolean, Variant(value)); }
  void SetAsDate(TDateTime value) { Set(ftDate, Variant::Date(value)); }
  void SetAsTime(TDateTime value) { Set(ftTime, Variant::Date(value)); }
  void SetAsDateTime(TDateTime value) { Set(ftDateTime, Variant::Date(value)); }
  void SetAsBlob(std::vector<uint8_t> value) { Set(ftBlob, Variant::Bytes(std::move(value))); }
  void SetAsMemo(std::string_view value) { Set(ftMemo, Variant(value)); }

  // Takes the type and value of field (a null field gives a null value).
  void AssignField(const TField& field);
  void AssignFieldValue(const TField& field, const Variant& value);
  // Takes name, type, value and Bound of source.
  void Assign(const TParam& source);

 private:
  void Set(TFieldType type, Variant value);

  std::string name_;
  TFieldType data_type_;
  Variant value_ = Variant::Null();
  bool bound_ = false;
};

class TParams {
 public:
  TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TParam& operator[](int index) const;
  TParam& CreateParam(TFieldType type, std::string_view name);
  void Clear() { items_.clear(); }
  // Lookup without regard to case; the first parameter of the name.
  TParam* FindParam(std::string_view name) const;
  // Raises EDatabaseError "Parameter '<name>' not found" when absent.
  TParam& ParamByName(std::string_view name) const;
  // Makes this list a copy of source.
  void Assign(const TParams& source);
  // Copies each of source's parameters into this list's parameter of the
  // same name, where there is one.
  void AssignValues(const TParams& source);
  // Returns sql with every parameter replaced by "?" (and "::" by ":"); with
  // create, the list is cleared first and gets one parameter per name.
  std::string ParseSQL(std::string_view sql, bool create);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace vl
