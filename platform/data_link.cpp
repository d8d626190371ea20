/*
 * Maps a window of rows, buffer_count_ long from first_record_, onto the dataset's buffered
 * records and shifts it so that the active record stays inside. UpdateState derives from the data
 * source whether the link is active; while it is not, events are dropped and ActiveRecord and
 * RecordCount give 0. DataEvent moves the window before it notifies, so handlers already see the
 * new rows.
 */
#include "platform/data_link.h"

#include <algorithm>

#include "platform/data_source.h"

namespace vl {

TDataLink::~TDataLink() {
  if (data_source_ != nullptr) {
    // Detach without notifications: the descendant part is gone already.
    TDataSource* source = data_source_;
    source->links_.erase(std::remove(source->links_.begin(), source->links_.end(), this),
                         source->links_.end());
    data_source_ = nullptr;
    // Comes after the link has left links_, so the dataset no longer finds it there.
    if (source->DataSet() != nullptr) source->DataSet()->UpdateBufferCount();
  }
}

void TDataLink::SetDataSource(TDataSource* data_source) {
  if (data_source == data_source_) return;
  // The old source is left before the new one is joined; data_source_ itself is not assigned here.
  if (data_source_ != nullptr) data_source_->RemoveDataLink(this);
  if (data_source != nullptr) data_source->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
  return data_source_ == nullptr ? nullptr : data_source_->DataSet();
}

int TDataLink::ActiveRecord() const {
  TDataSet* data_set = DataSet();
  if (!active_ || data_set == nullptr || data_source_->State() == dsSetKey) return 0;
  // Record index 7 with first_record_ 5 is row 2.
  return data_set->active_record_ - first_record_;
}

void TDataLink::SetActiveRecord(int row) {
  TDataSet* data_set = DataSet();
  if (!active_ || data_set == nullptr || data_source_->State() == dsSetKey) return;
  // Only rows that hold records can be made active.
  const int index = row + first_record_;
  if (index >= 0 && index < data_set->record_count_) data_set->active_record_ = index;
}

void TDataLink::SetBufferCount(int count) {
  // At least one row, which UpdateRange needs to have room for the active record.
  count = std::max(count, 1);
  if (count == buffer_count_) return;
  buffer_count_ = count;
  if (active_ && DataSet() != nullptr) {
    // The dataset goes first, because UpdateRange reads its buffer count.
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

int TDataLink::RecordCount() const {
  TDataSet* data_set = DataSet();
  if (!active_ || data_set == nullptr) return 0;
  if (data_source_->State() == dsSetKey) return 1;
  // With 10 records, first_record_ 8 and 5 rows, 2 rows hold records.
  return std::clamp(data_set->record_count_ - first_record_, 0, buffer_count_);
}

void TDataLink::UpdateState() {
  SetActive(data_source_ != nullptr && data_source_->Enabled() &&
            data_source_->State() != dsInactive);
}

void TDataLink::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active) {
    // The range is set before ActiveChanged, so that the handler sees valid rows.
    UpdateRange();
  } else {
    first_record_ = 0;
  }
  ActiveChanged();
}

void TDataLink::UpdateRange() {
  TDataSet* data_set = DataSet();
  if (data_set == nullptr) return;
  const int active = data_set->active_record_;
  // The active record must be in the link's rows, and the rows inside the
  // dataset's window.
  const int low = std::max(0, active - buffer_count_ + 1);
  const int high = std::max(0, std::min(active, data_set->buffer_count_ - buffer_count_));
  // With active 7, 5 rows and a dataset buffer of 10, low is 3 and high is 5, so a first_record_
  // of 0 becomes 3. The inner max keeps the bounds in order, as std::clamp is undefined when low
  // exceeds high.
  first_record_ = std::clamp(first_record_, low, std::max(low, high));
}

void TDataLink::DataEvent(TDataEvent event, TDataEventInfo info) {
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      RecordChanged(info.field);
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int count = 0;
      if (data_source_->State() != dsSetKey) {
        const int active = DataSet()->active_record_;
        // The window first follows the distance reported with the event, then moves only as far as
        // the active record requires. With first 2 and 5 rows, last is 6: active 8 gives count 2
        // and a new first of 4, active 1 gives count -1 and a new first of 1.
        const int first = first_record_ + info.distance;
        const int last = first + buffer_count_ - 1;
        if (active > last) {
          count = active - last;
        } else if (active < first) {
          count = active - first;
        }
        first_record_ = first + count;
      }
      if (event == deDataSetChange) {
        DataSetChanged();
      } else if (event == deDataSetScroll) {
        // The count is the extra shift beyond the reported distance; 0 means that the active
        // record was already inside the window.
        DataSetScrolled(count);
      } else {
        LayoutChanged();
      }
      break;
    }
    case deUpdateRecord:
      UpdateData();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    default:
      break;
  }
}

}  // namespace vl
