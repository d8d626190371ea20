// TFieldDef and TFieldDefs: the description of a dataset's stored fields
// (name, type, size, required), which the dataset fills when it opens and
// from which default field objects and new tables are made.
//
// Names are unique without regard to case (Unicode case folding): adding or
// renaming to a taken name raises EDatabaseError "Duplicate name '<name>' in
// TFieldDefs". FieldNo is the 1-based position in the collection.
//
// Ownership: a TFieldDefs owns its definitions; pointers to them stay valid
// until the definition is deleted or the collection cleared. The dataset given
// at construction (may be null) names the errors and answers Update(); it must
// outlive the collection.
//
// Thread use: one thread at a time, as the dataset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/field_type.h"

namespace vl {

class TDataSet;
class TFieldDefs;

class TFieldDef {
 public:
  const std::string& Name() const { return name_; }
  void SetName(std::string_view name);
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType type) { data_type_ = type; }
  int32_t Size() const { return size_; }
  void SetSize(int32_t size) { size_ = size; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  // 1-based position in the collection.
  int FieldNo() const;

 private:
  friend class TFieldDefs;
  TFieldDef(TFieldDefs* owner, std::string name, TFieldType type, int32_t size, bool required)
      : owner_(owner), name_(std::move(name)), data_type_(type), size_(size), required_(required) {}

  TFieldDefs* owner_;
  std::string name_;
  TFieldType data_type_;
  int32_t size_;
  bool required_;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* data_set = nullptr) : data_set_(data_set) {}
  TFieldDefs(const TFieldDefs&) = delete;
  TFieldDefs& operator=(const TFieldDefs&) = delete;

  TFieldDef& Add(std::string_view name, TFieldType type, int32_t size = 0, bool required = false);
  void Delete(int index);
  void Clear();
  // Copies the definitions of source (names, types, sizes, required).
  void Assign(const TFieldDefs& source);

  int Count() const { return static_cast<int>(items_.size()); }
  TFieldDef& operator[](int index) const;
  int IndexOf(std::string_view name) const;
  TFieldDef* FindDef(std::string_view name) const;
  // Raises "Field '<name>' not found" for the dataset when absent.
  TFieldDef& Find(std::string_view name) const;

  // False once the definitions may be out of date; Update() asks the dataset
  // to read them again (opening its cursor for the purpose when closed).
  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }
  void Update();

  TDataSet* DataSet() const { return data_set_; }

 private:
  friend class TFieldDef;
  void CheckUnique(std::string_view name, const TFieldDef* except) const;

  TDataSet* data_set_;
  std::vector<std::unique_ptr<TFieldDef>> items_;
  bool updated_ = false;
};

}  // namespace vl
