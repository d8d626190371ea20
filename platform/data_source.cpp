/*
 * Relays a dataset's state and events to the links in links_ and to the handlers. state_ caches
 * the dataset's state and gates DataEvent, so UpdateState must run after a change of dataset,
 * dataset state or enabled_. SetDataSet does not assign data_set_ itself but works through the
 * dataset's AddDataSource and RemoveDataSource. AddDataLink and RemoveDataLink keep links_ and
 * each link's back pointer in step.
 */
#include "platform/data_source.h"

#include <algorithm>
#include <set>

#include "platform/data_link.h"
#include "platform/database_error.h"

namespace vl {

TDataSource::~TDataSource() {
  BeginDestroy();
  // The handlers may belong to objects already gone.
  OnStateChange = nullptr;
  OnDataChange = nullptr;
  OnUpdateData = nullptr;
  // Links keep no pointer to a source that is gone; they are told they are
  // inactive now.
  const std::vector<TDataLink*> links = links_;
  // Iterates over the copy because RemoveDataLink erases from links_, which would invalidate
  // iterators into it.
  for (TDataLink* link : links) link->SetDataSource(nullptr);
  if (data_set_ != nullptr) data_set_->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* data_set) {
  if (data_set == data_set_) return;
  // Checked before the old dataset is released, so a refused assignment leaves the source as it
  // was.
  if (IsLinkedTo(data_set)) DatabaseError("Circular datalinks are not allowed", this);
  if (data_set_ != nullptr) data_set_->RemoveDataSource(this);
  if (data_set != nullptr) data_set->AddDataSource(this);
}

void TDataSource::SetEnabled(bool enabled) {
  enabled_ = enabled;
  UpdateState();
}

bool TDataSource::IsLinkedTo(const TDataSet* data_set) const {
  std::set<const TDataSet*> seen;
  // The seen set ends the walk when the master chain loops without passing through this source.
  while (data_set != nullptr && seen.insert(data_set).second) {
    const TDataSource* source = data_set->GetDataSource();
    if (source == nullptr) break;
    if (source == this) return true;
    data_set = source->DataSet();
  }
  return false;
}

void TDataSource::UpdateState() {
  const TDataSetState state =
      enabled_ && data_set_ != nullptr ? data_set_->State() : dsInactive;
  if (state == state_) return;
  const bool was_active = state_ != dsInactive;
  state_ = state;
  const bool active = state_ != dsInactive;
  // Links hear only of a change between inactive and active; dsBrowse to dsEdit reaches
  // OnStateChange alone.
  if (was_active != active) {
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links) link->UpdateState();
  }
  if (OnStateChange) OnStateChange(*this);
}

void TDataSource::DataEvent(TDataEvent event, TDataEventInfo info) {
  // Handled ahead of the inactive check, since this event is what can bring the source out of
  // dsInactive.
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == dsInactive) return;
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links) link->DataEvent(event, info);
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(*this, info.field);
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  link->data_source_ = this;
  if (data_set_ != nullptr) data_set_->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  // Cleared first, so the link already has no source when its UpdateState runs.
  link->data_source_ = nullptr;
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  link->UpdateState();
  if (data_set_ != nullptr) data_set_->UpdateBufferCount();
}

}  // namespace vl
