// TQuorMasterDataLink: the link from a detail table to its master dataset.
// It follows the master through its data source and tells the detail when
// the master's current record (or its layout, or its state) changes, so
// that the detail shows only the records whose leading index fields equal
// the master's fields.
//
// Ownership: owned by its detail table; owns nothing. The master's data
// source must outlive the link or detach it.
// Thread use: as the datasets, under the session lock.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_link.h"

namespace vl {

class TQuorDataset;

class TQuorMasterDataLink final : public TDetailDataLink {
 public:
  using TLinkEvent = std::function<void(TQuorMasterDataLink&)>;

  explicit TQuorMasterDataLink(TQuorDataset& detail) : detail_(detail) {}

  // The master fields, separated by ";".
  const std::string& FieldNames() const { return field_names_; }
  void SetFieldNames(std::string_view names);
  // The master's field objects named by FieldNames (while active).
  const std::vector<TField*>& Fields() const { return fields_; }
  TDataSet* DetailDataSet() const override;

  TLinkEvent OnMasterChange;
  TLinkEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  TQuorDataset& detail_;
  std::string field_names_;
  std::vector<TField*> fields_;
};

}  // namespace vl
