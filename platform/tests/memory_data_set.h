// A small dataset over a vector of records, written for the tests of the
// dataset base: it keeps a cursor position over its rows, fills record
// buffers on request and logs the operations the base calls, so that tests
// can check the buffer window, the edit cycle and the order of events.
//
// Record buffer: per stored field a flag byte (1 = has a value) and the
// field's native bytes; then the 4-byte record id (the bookmark), the
// bookmark flag, three spare bytes and the calculated area.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/blob_fields.h"
#include "platform/data_link.h"
#include "platform/data_set.h"
#include "platform/data_source.h"
#include "platform/database_error.h"
#include "platform/stream.h"

namespace vl::testing {

struct FieldShape {
  std::string name;
  TFieldType type;
  // NativeSize uses this for ftString, ftWideString and ftBytes only; the other types have a fixed
  // size.
  int32_t size = 0;
  bool required = false;
};

// Bytes a field takes in the record after its flag byte. It must match the field's DataSize(),
// because GetFieldData and SetFieldData copy that many bytes, and a smaller slot would let a write
// run into the next field. Text has room for a terminator: ftString of 5 takes 6 bytes and
// ftWideString of 3 takes 8. BLOBs take none, as their values live in Row::blobs.
inline size_t NativeSize(TFieldType type, int32_t size) {
  switch (type) {
    case ftString: return static_cast<size_t>(size) + 1;
    case ftWideString: return (static_cast<size_t>(size) + 1) * 2;
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: return 4;
    case ftBytes: return static_cast<size_t>(size);
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: return 0;
    default: return 8;
  }
}

// The cursor pos_ runs from -1, before the first row, to rows_.size(), after the last one. Rows
// are told apart by id and not by index, because inserting or deleting a row shifts the indexes of
// those behind it.
class TMemoryDataSet : public TDataSet {
 public:
  struct Row {
    int32_t id = 0;
    std::vector<uint8_t> data;
    // Keyed by field number minus one, as pending_blobs_ is.
    std::map<int, std::string> blobs;
  };

  explicit TMemoryDataSet(std::vector<FieldShape> specs) : shapes_(std::move(specs)) {
    SetName("Test");
    // Fixes record_size_, which AddRow and the buffer functions depend on, so it has to run before
    // either is used.
    Layout();
  }
  ~TMemoryDataSet() override {
    // Closing has to happen here: once this destructor is done, virtual calls no longer reach the
    // overrides of this class, so InternalClose could not run from the base destructor.
    BeginDestroy();
    Close();
  }

  // The log of base calls and events, and what tests switch on.
  std::vector<std::string> log;
  bool fail_open = false;
  bool read_only = false;
  TDataSource* master_source = nullptr;
  int get_record_calls = 0;

  // Events go to the same log as the Internal calls, so a test can check the order across both.
  // Handlers set earlier on these events are replaced.
  void LogEvents() {
    auto add = [this](TDataSetNotifyEvent& event, const char* name) {
      event = [this, name](TDataSet&) { log.push_back(name); };
    };
    add(BeforeOpen, "BeforeOpen");
    add(AfterOpen, "AfterOpen");
    add(BeforeClose, "BeforeClose");
    add(AfterClose, "AfterClose");
    add(BeforeInsert, "BeforeInsert");
    add(AfterInsert, "AfterInsert");
    add(BeforeEdit, "BeforeEdit");
    add(AfterEdit, "AfterEdit");
    add(BeforePost, "BeforePost");
    add(AfterPost, "AfterPost");
    add(BeforeCancel, "BeforeCancel");
    add(AfterCancel, "AfterCancel");
    add(BeforeDelete, "BeforeDelete");
    add(AfterDelete, "AfterDelete");
    add(BeforeScroll, "BeforeScroll");
    add(AfterScroll, "AfterScroll");
    add(BeforeRefresh, "BeforeRefresh");
    add(AfterRefresh, "AfterRefresh");
    OnNewRecord = [this](TDataSet&) { log.push_back("OnNewRecord"); };
  }

  // Adds a stored row directly (ids count up from 1).
  Row& AddRow() {
    // Zeroed data means that each field of the new row is null. The returned reference holds only
    // until rows_ next changes, since growing the vector may move its rows.
    rows_.push_back(Row{next_id_++, std::vector<uint8_t>(record_size_, 0), {}});
    return rows_.back();
  }
  const std::vector<Row>& Rows() const { return rows_; }

  // The buffer window, for the tests.
  using TDataSet::ActiveRecord;
  using TDataSet::BufferCount;
  using TDataSet::BufferedRecordCount;
  using TDataSet::CurrentRecord;
  using TDataSet::CursorPosChanged;
  using TDataSet::SetState;
  using TDataSet::UpdateCursorPos;
  int32_t BufferId(int index) const {
    int32_t id = 0;
    std::memcpy(&id, Buffer(index) + record_size_, 4);
    return id;
  }
  int Position() const { return pos_; }

  TDataSource* GetDataSource() const override { return master_source; }

  // Returns false when there is no record for the present state or the field is null. A null
  // buffer just asks whether there is a value, and a BLOB, with a DataSize of 0, gets that answer
  // without a copy.
  bool GetFieldData(TField& field, void* buffer) override {
    const uint8_t* record = RecordForState();
    if (record == nullptr) return false;
    const uint8_t* slot = Slot(record, field);
    if (slot[0] == 0) return false;
    if (buffer != nullptr && field.DataSize() > 0) std::memcpy(buffer, slot + 1, field.DataSize());
    return true;
  }

  // A null buffer clears the field: the flag becomes 0 and the bytes are zeroed. The order
  // matters, as Validate may throw and must do so before the record is touched, and the change is
  // announced only once the new bytes are in place.
  void SetFieldData(TField& field, const void* buffer) override {
    if (!IsWriteState(State())) DatabaseError("Dataset not in edit or insert mode", this);
    uint8_t* record = RecordForState();
    if (record == nullptr) return;
    if (field.FieldKind() == fkData) field.Validate(buffer);
    uint8_t* slot = Slot(record, field);
    slot[0] = buffer != nullptr ? 1 : 0;
    if (field.DataSize() > 0) {
      if (buffer != nullptr) {
        std::memcpy(slot + 1, buffer, field.DataSize());
      } else {
        std::memset(slot + 1, 0, field.DataSize());
      }
    }
    // No change is announced while calculated fields or a filter are being worked out, since those
    // writes are part of fetching a record and not edits.
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue) {
      DataEvent(deFieldChange, {0, &field});
    }
  }

  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;

  int GetRecordCount() override { return static_cast<int>(rows_.size()); }
  bool BookmarkValid(const uint8_t* bookmark) override {
    return bookmark != nullptr && IndexOf(ReadId(bookmark)) >= 0;
  }
  // Compares places in the row order and not ids, because a row inserted in the middle has a
  // higher id than the rows after it. An id that is not found counts as -1 and sorts first.
  int CompareBookmarks(const uint8_t* a, const uint8_t* b) override {
    const int pa = IndexOf(ReadId(a));
    const int pb = IndexOf(ReadId(b));
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
  }

 protected:
  TRecordBuffer AllocRecordBuffer() override {
    // The 8 bytes are the id, the flag and the spare bytes. With one ftString of 5 and one
    // ftInteger, record_size_ is (1 + 6) + (1 + 4) = 12, so the id is at 12, the flag at 16 and
    // the calculated area starts at 20.
    return TRecordBuffer(record_size_ + 8 + static_cast<size_t>(CalcFieldsSize()));
  }

  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) override {
    ++get_record_calls;
    const int n = static_cast<int>(rows_.size());
    // Goes round again only when the filter rejects a record while moving. Each round moves pos_
    // one step further, so the search ends at grEOF or grBOF at the latest.
    for (;;) {
      TGetResult result = grOK;
      switch (mode) {
        case gmCurrent:
          if (pos_ < 0 || pos_ >= n) result = grError;
          break;
        case gmNext:
          // Stepping past the end parks the cursor one place beyond the last row. With three rows,
          // gmNext from 2 sets pos_ to 3 and gives grEOF, and a following gmPrior comes back to
          // row 2.
          if (pos_ < n - 1) {
            ++pos_;
          } else {
            pos_ = n;
            result = grEOF;
          }
          break;
        case gmPrior:
          if (pos_ > 0) {
            --pos_;
          } else {
            pos_ = -1;
            result = grBOF;
          }
          break;
      }
      if (result == grOK) {
        const Row& row = rows_[static_cast<size_t>(pos_)];
        std::memcpy(buffer, row.data.data(), record_size_);
        std::memcpy(buffer + record_size_, &row.id, 4);
        buffer[record_size_ + 4] = bfCurrent;
        // Calculated fields are filled before the filter runs, so that the filter handler can read
        // them too.
        GetCalcFields(buffer);
        if (Filtered() && OnFilterRecord) {
          bool accept = true;
          // In dsFilter state RecordForState returns filter_buffer_, so the handler's field reads
          // see the candidate record and not the active one.
          const TDataSetState saved = SetTempState(dsFilter);
          filter_buffer_ = buffer;
          OnFilterRecord(*this, accept);
          filter_buffer_ = nullptr;
          RestoreState(saved);
          if (!accept) {
            // gmCurrent has no direction to search in, so a rejected record is an error there; the
            // other modes try the next one.
            if (mode == gmCurrent) result = grError; else continue;
          }
        }
      }
      if (result == grError && do_check) DatabaseError("No records", this);
      return result;
    }
  }

  // The definitions must exist before fields are created from them, and the fields before they are
  // bound. Starting pos_ at -1 makes the first gmNext deliver row 0. The fail_open error comes
  // last, when the cursor is already open and the fields are bound, so the caller has a
  // half-finished open to undo.
  void InternalOpen() override {
    log.push_back("InternalOpen");
    open_ = true;
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    SetBookmarkSize(4);
    pos_ = -1;
    if (fail_open) DatabaseError("cannot open", this);
  }
  void InternalClose() override {
    log.push_back("InternalClose");
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    open_ = false;
    pending_blobs_.clear();
  }
  void InternalInitFieldDefs() override {
    // Clearing first keeps a second open from adding the definitions twice.
    FieldDefs().Clear();
    for (const FieldShape& shape : shapes_) {
      FieldDefs().Add(shape.name, shape.type, shape.size, shape.required);
    }
  }
  bool IsCursorOpen() const override { return open_; }
  // The cursor is placed before the first row and not on it, so that the next gmNext delivers row
  // 0. InternalLast mirrors this for gmPrior.
  void InternalFirst() override { pos_ = -1; }
  void InternalLast() override { pos_ = static_cast<int>(rows_.size()); }
  void InternalInitRecord(uint8_t* buffer) override { std::memset(buffer, 0, record_size_); }
  void InternalSetToRecord(uint8_t* buffer) override {
    const int index = IndexOf(ReadId(buffer + record_size_));
    // An unknown id leaves the cursor where it is, whereas InternalGotoBookmark sets it to -1 in
    // that case.
    if (index >= 0) pos_ = index;
  }
  void InternalGotoBookmark(const uint8_t* bookmark) override { pos_ = IndexOf(ReadId(bookmark)); }
  void GetBookmarkData(uint8_t* buffer, uint8_t* data) override {
    std::memcpy(data, buffer + record_size_, 4);
  }
  void SetBookmarkData(uint8_t* buffer, const uint8_t* data) override {
    std::memcpy(buffer + record_size_, data, 4);
  }
  TBookmarkFlag GetBookmarkFlag(uint8_t* buffer) override {
    return static_cast<TBookmarkFlag>(buffer[record_size_ + 4]);
  }
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override {
    buffer[record_size_ + 4] = flag;
  }
  void InternalEdit() override { log.push_back("InternalEdit"); }
  void InternalInsert() override { log.push_back("InternalInsert"); }
  void InternalCancel() override {
    log.push_back("InternalCancel");
    pending_blobs_.clear();
  }
  void InternalPost() override {
    // The base's part runs first, so an error raised there leaves the rows and the log unchanged.
    TDataSet::InternalPost();
    log.push_back("InternalPost");
    uint8_t* buffer = ActiveBuffer();
    if (State() == dsEdit) {
      // The row is found by the id in the buffer, because pos_ may have moved on while the base
      // filled its other buffers.
      Row& row = rows_[static_cast<size_t>(IndexOf(ReadId(buffer + record_size_)))];
      row.data.assign(buffer, buffer + record_size_);
      pos_ = IndexOf(row.id);
      TakeBlobs(row);
    } else {
      const int n = static_cast<int>(rows_.size());
      // The new row goes in front of the cursor's row, or to the nearer end when the cursor is
      // outside the rows. With ids 1 and 2 and pos_ at 1, the order becomes 1, 3, 2.
      const int at = pos_ < 0 ? 0 : (pos_ > n ? n : pos_);
      Row row{next_id_++, std::vector<uint8_t>(buffer, buffer + record_size_), {}};
      TakeBlobs(row);
      rows_.insert(rows_.begin() + at, std::move(row));
      pos_ = at;
    }
  }
  void InternalDelete() override {
    log.push_back("InternalDelete");
    // pos_ must be on an existing row. Afterwards it names the row that followed, or equals
    // rows_.size() if the last one went.
    rows_.erase(rows_.begin() + pos_);
  }
  void InternalRefresh() override { log.push_back("InternalRefresh"); }
  bool GetCanModify() override { return !read_only; }
  // Counts from 1. An empty dataset gives 0, and so does a buffer whose id is in no row.
  int GetRecNo() override {
    if (IsEmpty()) return 0;
    return IndexOf(ReadId(ActiveBuffer() + record_size_)) + 1;
  }
  void ClearCalcFields(uint8_t* buffer) override {
    std::memset(buffer + record_size_ + 8, 0, static_cast<size_t>(CalcFieldsSize()));
  }

 private:
  friend class MemoryBlobStream;

  void Layout() {
    offsets_.clear();
    record_size_ = 0;
    for (const FieldShape& shape : shapes_) {
      // Each offset points at the field's flag byte, with the value one byte further. An ftString
      // of 5 followed by an ftInteger gives offsets 0 and 7.
      offsets_.push_back(record_size_);
      record_size_ += 1 + NativeSize(shape.type, shape.size);
    }
  }
  static int32_t ReadId(const uint8_t* bytes) {
    int32_t id = 0;
    // Copied bytewise because the id can lie at any offset in the buffer and need not be aligned.
    std::memcpy(&id, bytes, 4);
    return id;
  }
  int IndexOf(int32_t id) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].id == id) return static_cast<int>(i);
    }
    return -1;
  }
  // Picks the record that field access works on in the present state. Null means there is none:
  // GetFieldData then reports a null field and SetFieldData stores nothing.
  uint8_t* RecordForState() const {
    switch (State()) {
      case dsCalcFields: return CalcBuffer();
      case dsFilter: return filter_buffer_;
      case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
      case dsEdit: case dsInsert: return ActiveBuffer();
      default: return nullptr;
    }
  }
  // Stored fields are found by field number, which counts from 1, and other kinds by their offset
  // in the calculated area.
  uint8_t* Slot(const uint8_t* record, const TField& field) const {
    uint8_t* base = const_cast<uint8_t*>(record);
    if (field.FieldKind() != fkData) return base + record_size_ + 8 + field.Offset();
    return base + offsets_[static_cast<size_t>(field.FieldNo() - 1)];
  }
  void TakeBlobs(Row& row) {
    // Only BLOBs written since the last post or cancel are replaced; the row's other BLOBs stay.
    for (auto& [index, value] : pending_blobs_) row.blobs[index] = value;
    pending_blobs_.clear();
  }

  std::vector<FieldShape> shapes_;
  std::vector<size_t> offsets_;
  size_t record_size_ = 0;
  std::vector<Row> rows_;
  int32_t next_id_ = 1;
  int pos_ = -1;
  bool open_ = false;
  uint8_t* filter_buffer_ = nullptr;
  // BLOB values written but not yet posted. InternalPost moves them into the row, while
  // InternalCancel and InternalClose drop them.
  std::map<int, std::string> pending_blobs_;
};

// The BLOB stream of the memory dataset: works on a copy of the value and
// hands a written value to the dataset when freed.
class MemoryBlobStream : public TStream {
 public:
  MemoryBlobStream(TMemoryDataSet& data_set, TField& field, TBlobStreamMode mode)
      : data_set_(data_set), field_(field), mode_(mode) {
    const int index = field.FieldNo() - 1;
    // A pending value goes before the stored one, so an edit reads back its own writes. A record
    // being inserted has no row yet and finds only pending values. With bmWrite the stream starts
    // empty.
    if (mode != bmWrite) {
      auto pending = data_set.pending_blobs_.find(index);
      if (pending != data_set.pending_blobs_.end()) {
        value_.WriteText(pending->second);
      } else if (!data_set.IsEmpty() && data_set.State() != dsInsert) {
        const int row = data_set.IndexOf(
            TMemoryDataSet::ReadId(data_set.ActiveBuffer() + data_set.record_size_));
        if (row >= 0) {
          const auto& blobs = data_set.rows_[static_cast<size_t>(row)].blobs;
          auto it = blobs.find(index);
          if (it != blobs.end()) value_.WriteText(it->second);
        }
      }
      value_.SetPosition(0);
    }
  }
  // The field changes only here, so a writer has to free the stream before the new value can be
  // read or posted. The pending value and the flag are set before the event goes out, so that
  // listeners already read the new value. An empty value makes the field null.
  ~MemoryBlobStream() override {
    if (!written_) return;
    value_.SetPosition(0);
    const std::string value = value_.ReadRest();
    const int index = field_.FieldNo() - 1;
    data_set_.pending_blobs_[index] = value;
    uint8_t* slot = data_set_.Slot(data_set_.ActiveBuffer(), field_);
    slot[0] = value.empty() ? 0 : 1;
    static_cast<TBlobField&>(field_).SetModified(true);
    data_set_.DataEvent(deFieldChange, {0, &field_});
  }
  size_t Read(void* buffer, size_t count) override { return value_.Read(buffer, count); }
  size_t Write(const void* buffer, size_t count) override {
    if (mode_ == bmRead) throw EStreamError("read only");
    // Set even for a write of zero bytes, which is how CreateBlobStream turns an untouched bmWrite
    // stream into an empty value.
    written_ = true;
    return value_.Write(buffer, count);
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return value_.Seek(offset, origin); }

 private:
  TMemoryDataSet& data_set_;
  TField& field_;
  TBlobStreamMode mode_;
  TMemoryStream value_;
  bool written_ = false;
};

// Defined after MemoryBlobStream because make_unique needs the complete class. Reading is allowed
// in any state, the other modes only in a write state.
inline std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField& field,
                                                                 TBlobStreamMode mode) {
  if (mode != bmRead && !IsWriteState(State())) {
    DatabaseError("Dataset not in edit or insert mode", this);
  }
  auto stream = std::make_unique<MemoryBlobStream>(*this, field, mode);
  if (mode == bmWrite) {
    // An empty write still replaces the value.
    stream->Write("", 0);
  }
  return stream;
}

// A data link that logs what the dataset tells it.
class RecordingLink : public TDataLink {
 public:
  std::vector<std::string> log;

 protected:
  void ActiveChanged() override { log.push_back(Active() ? "active" : "inactive"); }
  void CheckBrowseMode() override { log.push_back("check"); }
  void DataSetChanged() override { log.push_back("changed"); }
  void DataSetScrolled(int distance) override {
    log.push_back("scrolled " + std::to_string(distance));
  }
  void LayoutChanged() override { log.push_back("layout"); }
  void RecordChanged(TField* field) override {
    // A null field stands for a change of the whole record.
    log.push_back(field == nullptr ? "record" : "field " + field->FieldName());
  }
  void UpdateData() override { log.push_back("update"); }
};

}  // namespace vl::testing
