// TDataLink: the base of everything that shows or follows a dataset through
// a data source (a grid model, an edit control, a master/detail link).
//
// A link sees a window of BufferCount() records of the dataset's buffer
// window: ActiveRecord() is the active record's row in it (0-based), and
// setting it makes another buffered record active for reading (a grid reads
// its rows this way and restores the row afterwards). A link is Active while
// its data source is enabled and its dataset is open.
//
// The notifications a descendant overrides (all do nothing by default,
// except that DataSetScrolled and LayoutChanged call DataSetChanged, and
// DataSetChanged calls RecordChanged(nullptr)):
//   ActiveChanged     the link became active or inactive
//   RecordChanged     a field of the active record changed (field), or the
//                     whole record (nullptr)
//   DataSetChanged    the window's records changed
//   DataSetScrolled   the window scrolled by distance rows
//   LayoutChanged     the field layout changed
//   CheckBrowseMode   the dataset is about to leave an edit state
//   UpdateData        the dataset asks for pending values (before Post)
//
// Ownership: owns nothing; detaches from its data source when destroyed.
//
// Thread use: one thread at a time, as the dataset.
#pragma once

#include "platform/data_set.h"

namespace vl {

class TDataSource;

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return data_source_; }
  void SetDataSource(TDataSource* data_source);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }

  int ActiveRecord() const;
  void SetActiveRecord(int row);
  int BufferCount() const { return buffer_count_; }
  // At least 1; the dataset's window grows to the largest link's count.
  void SetBufferCount(int count);
  // The number of rows of the link's window that hold records.
  int RecordCount() const;

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSet;
  friend class TDataSource;

  void DataEvent(TDataEvent event, TDataEventInfo info);
  void SetActive(bool active);
  void UpdateState();
  void UpdateRange();

  TDataSource* data_source_ = nullptr;
  bool active_ = false;
  int buffer_count_ = 1;
  // The dataset buffer shown in the link's first row.
  int first_record_ = 0;
};

// A link through which a master dataset finds the detail dataset it feeds.
class TDetailDataLink : public TDataLink {
 public:
  virtual TDataSet* DetailDataSet() const { return nullptr; }
};

}  // namespace vl
