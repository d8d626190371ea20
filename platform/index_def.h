// TIndexDef and TIndexDefs: the description of a table's indexes: name, the
// fields (names joined by ";"), options, and the fields sorted descending or
// compared without case.
//
// A TIndexDef is a value: it can stand alone (a copy handed to a caller) or
// inside a TIndexDefs. Names inside one TIndexDefs are unique without regard
// to case: adding or renaming to a taken name raises EDatabaseError
// "Duplicate name '<name>' in TIndexDefs".
//
// Ownership: a TIndexDefs owns its definitions; references stay valid until
// the definition is deleted or the collection cleared. The dataset given at
// construction (may be null) names the errors and answers Update(); it must
// outlive the collection.
//
// Thread use: one thread at a time, as the dataset.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_set_types.h"

namespace vl {

class TDataSet;
class TIndexDefs;

class TIndexDef {
 public:
  TIndexDef() = default;
  TIndexDef(std::string name, std::string fields, TIndexOptions options)
      : name_(std::move(name)), fields_(std::move(fields)), options_(options) {}
  // A copy stands alone (it belongs to no collection).
  TIndexDef(const TIndexDef& other);
  TIndexDef& operator=(const TIndexDef& other);

  const std::string& Name() const { return name_; }
  void SetName(std::string_view name);
  const std::string& Fields() const { return fields_; }
  void SetFields(std::string_view fields) { fields_ = fields; }
  TIndexOptions Options() const { return options_; }
  void SetOptions(TIndexOptions options) { options_ = options; }
  const std::string& DescFields() const { return desc_fields_; }
  void SetDescFields(std::string_view fields) { desc_fields_ = fields; }
  const std::string& CaseInsFields() const { return case_ins_fields_; }
  void SetCaseInsFields(std::string_view fields) { case_ins_fields_ = fields; }

 private:
  friend class TIndexDefs;
  TIndexDefs* owner_ = nullptr;
  std::string name_;
  std::string fields_;
  TIndexOptions options_;
  std::string desc_fields_;
  std::string case_ins_fields_;
};

class TIndexDefs {
 public:
  explicit TIndexDefs(TDataSet* data_set = nullptr) : data_set_(data_set) {}
  TIndexDefs(const TIndexDefs&) = delete;
  TIndexDefs& operator=(const TIndexDefs&) = delete;

  TIndexDef& Add(std::string_view name, std::string_view fields, TIndexOptions options);
  // Adds a copy of def (its name must be free).
  TIndexDef& AddIndexDef(const TIndexDef& def);
  void Delete(int index);
  void Clear();
  void Assign(const TIndexDefs& source);

  int Count() const { return static_cast<int>(items_.size()); }
  TIndexDef& operator[](int index) const;
  int IndexOf(std::string_view name) const;
  TIndexDef* FindDef(std::string_view name) const;
  // Raises "Index '<name>' not found" for the dataset when absent.
  TIndexDef& Find(std::string_view name) const;

  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }
  // Asks the dataset to reload the definitions (TDataSet::UpdateIndexDefs).
  void Update();

 private:
  friend class TIndexDef;
  void CheckUnique(std::string_view name, const TIndexDef* except) const;

  TDataSet* data_set_;
  std::vector<std::unique_ptr<TIndexDef>> items_;
  bool updated_ = false;
};

}  // namespace vl
