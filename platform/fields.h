// TFields: a dataset's list of field objects, in field order.
//
// Ownership: the list owns its fields. A field pointer stays valid until the
// field is removed or the list cleared (the dataset's default fields go when
// it closes).
//
// Thread use: one thread at a time, as the dataset.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/field.h"

namespace vl {

class TFields {
 public:
  explicit TFields(TDataSet* data_set) : data_set_(data_set) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TField& operator[](int index) const;
  int IndexOf(const TField* field) const;
  // Lookup by name without regard to case; null when absent.
  TField* FindField(std::string_view name) const;
  // Raises "<dataset>: Field '<name>' not found" when absent.
  TField& FieldByName(std::string_view name) const;
  // The field bound to stored field number field_no (1-based); null when none.
  TField* FieldByNumber(int field_no) const;

  TField& Add(std::unique_ptr<TField> field);
  // Removes and returns the field (null when it is not in the list).
  std::unique_ptr<TField> Remove(TField* field);
  void Clear() { items_.clear(); }

 private:
  TDataSet* data_set_;
  std::vector<std::unique_ptr<TField>> items_;
};

}  // namespace vl
