/*
 * Resolves the master's field names to field objects and passes master changes on to the detail
 * table through two callbacks.
 */
#include "engine/master_data_link.h"

#include <algorithm>

#include "engine/quor_dataset.h"
#include "platform/data_source.h"

namespace vl {

void TQuorMasterDataLink::SetFieldNames(std::string_view names) {
  // Setting the same names again does not notify the detail.
  if (names == field_names_) return;
  field_names_ = names;
  ActiveChanged();
}

TDataSet* TQuorMasterDataLink::DetailDataSet() const { return &detail_; }

void TQuorMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active()) {
    try {
      fields_ = DataSet()->GetFieldList(field_names_);
    } catch (...) {
      fields_.clear();
      throw;
    }
  }
  if (detail_.Active() && !detail_.Destroying()) {
    // Without any resolved master field the link counts as disabled, even while the master is
    // active.
    if (Active() && !fields_.empty()) {
      if (OnMasterChange) OnMasterChange(*this);
    } else if (OnMasterDisable) {
      OnMasterDisable(*this);
    }
  }
}

void TQuorMasterDataLink::CheckBrowseMode() {
  if (detail_.Active()) detail_.CheckBrowseMode();
}

void TQuorMasterDataLink::RecordChanged(TField* field) {
  if (DataSource() == nullptr || DataSource()->State() == dsSetKey || !detail_.Active() ||
      fields_.empty())
    return;
  // A null field means no single field is named, so it is always passed on; a named field matters
  // only if the link uses it.
  if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
  if (OnMasterChange) OnMasterChange(*this);
}

}  // namespace vl
