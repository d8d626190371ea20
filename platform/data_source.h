// TDataSource: the connector between one dataset and the data links (grids,
// edit controls, master/detail links) that show it. It passes the dataset's
// data events on to its links while it is enabled and the dataset is open,
// and tells them when its state changes.
//
// Ownership: owns nothing. The dataset and the links register with the
// source; whichever side is destroyed first detaches from the other.
//
// Thread use: one thread at a time, as the dataset.
#pragma once

#include <functional>
#include <vector>

#include "platform/component.h"
#include "platform/data_set.h"

namespace vl {

class TDataLink;

class TDataSource : public TComponent {
 public:
  using TDataChangeEvent = std::function<void(TDataSource&, TField*)>;
  using TNotifyEvent = std::function<void(TDataSource&)>;

  explicit TDataSource(TComponent* owner = nullptr) : TComponent(owner) {}
  ~TDataSource() override;

  TDataSet* DataSet() const { return data_set_; }
  // Raises "Circular datalinks are not allowed" when data_set is linked
  // (as a detail, at any depth) to this source.
  void SetDataSet(TDataSet* data_set);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // The dataset's state, dsInactive while disabled or without a dataset.
  TDataSetState State() const { return state_; }
  // True when data_set's chain of master sources reaches this source.
  bool IsLinkedTo(const TDataSet* data_set) const;

  TDataChangeEvent OnDataChange;
  TNotifyEvent OnStateChange;
  TNotifyEvent OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent event, TDataEventInfo info);
  void UpdateState();
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* data_set_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> links_;
};

}  // namespace vl
