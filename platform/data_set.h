// TDataSet: the base of every dataset (the engine's tables and queries). It
// owns the record-buffer window, the field list, the field definitions and
// the state machine, and it drives a descendant through virtual operations:
// the descendant keeps a cursor over its records and fills buffers on
// request (GetRecord), the base decides which buffers hold which records.
//
// The buffer window. Buffers 0 .. BufferedRecordCount()-1 hold consecutive
// records in cursor order; ActiveRecord() is the one fields read and write;
// BufferCount() is the largest BufferCount of the data links attached
// through data sources (1 without links); one more buffer, index
// BufferCount(), is where GetRecord fetches before the window is rotated.
// CurrentRecord() is the buffer whose record the descendant's cursor stands
// on, or -1 after CursorPosChanged() when the cursor may be anywhere;
// UpdateCursorPos() moves the cursor back to the active record through
// InternalSetToRecord / InternalFirst / InternalLast, by the buffer's
// bookmark flag. Resync re-reads the window around the cursor: rmExact
// first calls CursorPosChanged() and requires GetRecord(gmCurrent) to
// succeed ("Record not found"), rmCenter puts the record in the middle of
// the window, otherwise it stays in its old row.
//
// States and transitions:
//
//                   Open                          Edit
//     dsInactive ----------> dsBrowse ------------------------> dsEdit
//         ^                   |  |  ^ ^        Post, Cancel        |
//         |      Close        |  |  | '----------------------------'
//         '-------------------'  |  |     Post, Cancel, Delete
//          (from every state)    |  '------------------------------.
//                                |          Insert, Append         |
//                                '-------------------------------> dsInsert
//
//     dsBrowse <--> dsSetKey: entered and left by the descendant.
//     dsCalcFields, dsFilter: temporary, over any state.
//
// The function behind each transition, with the Before/After events in the
// order they run:
//
//   dsInactive --Open--> dsBrowse: BeforeOpen, OpenCursor (InternalOpen,
//       buffers fetched), AfterOpen, AfterScroll (when not empty). An
//       exception inside OpenCursor runs CloseCursor (InternalClose) and
//       leaves the dataset inactive.
//   any --Close--> dsInactive: BeforeClose, state dsInactive, CloseCursor
//       (InternalClose), AfterClose. Unposted changes are dropped. A
//       close that raises (a final write failed) leaves the dataset
//       inactive all the same, without AfterClose.
//   dsBrowse --Edit--> dsEdit: BeforeEdit, InternalEdit, state, record-
//       change event, AfterEdit. (Edit of an empty dataset is Insert.)
//   dsBrowse --Insert/Append--> dsInsert: BeforeInsert, InitRecord,
//       InternalInsert, state, OnNewRecord, dataset-change event,
//       AfterInsert.
//   dsEdit|dsInsert --Post--> dsBrowse: update-record event, check-browse
//       event, BeforePost, InternalPost, state, Resync([]), AfterPost.
//   dsEdit|dsInsert --Cancel--> dsBrowse: check-browse event, BeforeCancel,
//       (BeforeScroll when inserting), InternalCancel, state, Resync([]),
//       AfterCancel, (AfterScroll when inserting).
//   dsBrowse|dsEdit --Delete--> dsBrowse: check-browse event, BeforeDelete,
//       BeforeScroll, InternalDelete, state, Resync([]), AfterDelete,
//       AfterScroll. (Delete while inserting is Cancel.)
//   dsBrowse <--> dsSetKey: entered and left by the descendant (SetState).
//   temporary states dsCalcFields (GetCalcFields) and dsFilter (the
//       descendant's filter test): SetTempState/RestoreState, no events,
//       data sources not notified.
//   Scrolling (First, Last, MoveBy, GotoBookmark) runs CheckBrowseMode,
//   BeforeScroll ... AfterScroll; Refresh runs BeforeRefresh,
//   CheckBrowseMode, InternalRefresh, Resync([]), AfterRefresh.
//   Edit, Post and Delete move the cursor to the active record
//   (UpdateCursorPos) before their Internal operation.
//
// Invariants while open:
//   1. BufferCount() >= 1 and the window has BufferCount() + 1 buffers.
//   2. 0 <= BufferedRecordCount() <= BufferCount(); when records are
//      buffered, 0 <= ActiveRecord() < BufferedRecordCount().
//   3. CurrentRecord() is -1 or < BufferedRecordCount().
//   4. IsEmpty() is Bof() and Eof(); an empty dataset buffers no record
//      (except the new record while inserting).
//
// Ownership: the dataset owns its fields, field definitions and record
// buffers. Data sources and data links are not owned: each side
// detaches from the other when destroyed. A descendant's destructor must
// call Close() (virtual operations cannot run from this destructor); the
// base destructor only drops what is left.
//
// Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/data_set_types.h"
#include "platform/field.h"
#include "platform/field_def.h"
#include "platform/fields.h"
#include "platform/record_buffer.h"
#include "platform/variant.h"

namespace vl {

class TDataSource;
class TStream;

// A bookmark's bytes (BookmarkSize() of them); empty means none.
using TBookmark = std::vector<uint8_t>;

// What a data event carries: the scroll distance, or the changed field.
struct TDataEventInfo {
  int distance = 0;
  TField* field = nullptr;
};

class TDataSet : public TComponent {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
  using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // Opening and closing.
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
  void SetActive(bool active);
  TDataSetState State() const { return state_; }
  // A field of the record being edited was written since Edit/Insert.
  bool Modified() const { return modified_; }
  bool DefaultFields() const { return default_fields_; }

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return bof_ && eof_; }
  int RecNo() { return GetRecNo(); }
  virtual void SetRecNo(int /*value*/) {}
  int RecordCount() { return GetRecordCount(); }
  void Refresh();
  void Resync(TResyncMode mode);

  // Bookmarks.
  int BookmarkSize() const { return bookmark_size_; }
  bool BookmarkAvailable();
  // The active record's bookmark; empty when none is available.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const uint8_t* bookmark);
  virtual int CompareBookmarks(const uint8_t* bookmark1, const uint8_t* bookmark2);

  // Editing.
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Posts or cancels a pending edit (posts when modified), posts dsSetKey.
  void CheckBrowseMode();
  // Asks the data links to write their pending values (update-record event).
  void UpdateRecord();
  bool CanModify() { return GetCanModify(); }

  // Fields and definitions.
  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  TField& FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
  TField* FieldByNumber(int field_no) const { return fields_.FieldByNumber(field_no); }
  // The fields named in names (separated by ";"), each raising when absent.
  std::vector<TField*> GetFieldList(std::string_view names) const;
  // Adds a persistent field (created in code); the dataset must be closed.
  TField& AddField(std::unique_ptr<TField> field);
  TFieldDefs& FieldDefs() { return field_defs_; }
  // Reads the field definitions, opening the cursor for it when closed.
  void InitFieldDefs();
  // Bytes of the calculated area of a record buffer (the calculated fields'
  // flag bytes and values, laid out by BindFields).
  int CalcFieldsSize() const { return calc_fields_size_; }
  bool AutoCalcFields() const { return auto_calc_fields_; }
  void SetAutoCalcFields(bool value) { auto_calc_fields_ = value; }
  virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);
  // The native exchange of field values (platform/field.h): GetFieldData
  // answers False for null; a null buffer only asks whether there is a value.
  virtual bool GetFieldData(TField& field, void* buffer);
  virtual void SetFieldData(TField& field, const void* buffer);
  // Reloads index definitions (a descendant that has them overrides it).
  virtual void UpdateIndexDefs() {}

  // Filters and searches.
  const std::string& Filter() const { return filter_text_; }
  void SetFilter(std::string_view text) { SetFilterText(text); }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value) { filtered_ = value; }
  TFilterOptions FilterOptions() const { return filter_options_; }
  virtual void SetFilterOptions(TFilterOptions options) { filter_options_ = options; }
  bool FindFirst() { return SetFound(FindRecord(true, true)); }
  bool FindLast() { return SetFound(FindRecord(true, false)); }
  bool FindNext() { return SetFound(FindRecord(false, true)); }
  bool FindPrior() { return SetFound(FindRecord(false, false)); }
  bool Found() const { return found_; }
  virtual bool Locate(std::string_view key_fields, const Variant& key_values,
                      TLocateOptions options);
  virtual Variant Lookup(std::string_view key_fields, const Variant& key_values,
                         std::string_view result_fields);

  // Data sources and links.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ != 0; }
  // Sends an event to the data sources (and their links) unless controls
  // are disabled; field changes also mark the record modified, run the
  // field's OnChange and recalculate.
  virtual void DataEvent(TDataEvent event, TDataEventInfo info = {});
  // The master data source of a detail dataset; none by default.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // True when data_source is this dataset's, or a master's of it, at any
  // depth (linking it as master would make a cycle).
  bool IsLinkedTo(const TDataSource* data_source) const;

  // Raise EDatabaseError unless closed / open / modifiable.
  void CheckInactive() const;
  void CheckActive() const;
  void CheckCanModify();

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TFilterRecordEvent OnFilterRecord;

 protected:
  // The buffer window.
  uint8_t* ActiveBuffer() const;
  uint8_t* Buffer(int index) const;
  int BufferCount() const { return buffer_count_; }
  int BufferedRecordCount() const { return record_count_; }
  int ActiveRecord() const { return active_record_; }
  int CurrentRecord() const { return current_record_; }
  // The buffer being calculated in dsCalcFields.
  uint8_t* CalcBuffer() const { return calc_buffer_; }
  void CursorPosChanged() { current_record_ = -1; }
  void UpdateCursorPos();
  void SetBookmarkSize(int size) { bookmark_size_ = size; }
  void SetModified(bool modified) { modified_ = modified; }

  // State changes. SetState sends the state-change event; the temporary
  // states change the state without events and must be undone with
  // RestoreState (old state as returned).
  void SetState(TDataSetState state);
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);

  // Fields: default fields from FieldDefs, binding to the definitions (and
  // the calculated area's layout), removal of the default fields.
  void CreateFields();
  void DestroyFields();
  virtual void BindFields(bool binding);
  // Sets up a new record: InternalInitRecord, ClearCalcFields, bfInserted.
  void InitRecord(uint8_t* buffer);
  // Runs the calculated fields for buffer in dsCalcFields (when there are).
  void GetCalcFields(uint8_t* buffer);
  virtual void CalculateFields(uint8_t* buffer);
  virtual void ClearCalcFields(uint8_t* /*buffer*/) {}
  bool SetFound(bool found) { return found_ = found; }

  // Delete's sequence (check-browse event, BeforeDelete, BeforeScroll,
  // the cursor moved to the active record, internal_delete, state dsBrowse,
  // Resync([]), AfterDelete, AfterScroll) around a descendant's own
  // deletion, which may remove several records: their events are raised
  // once for all of them.
  void RunDelete(const std::function<void()>& internal_delete);

  // Events as operations, for descendants that raise them themselves.
  void DoBeforeScroll() { Fire(BeforeScroll); }
  void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }

  // Opening and closing. OpenCursor(true) only reads the field definitions.
  virtual void OpenCursor(bool info_query);
  virtual void CloseCursor();

  // The operations a descendant provides.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(uint8_t* buffer) = 0;
  virtual void InternalSetToRecord(uint8_t* buffer) = 0;
  virtual void InternalGotoBookmark(const uint8_t* bookmark) = 0;
  virtual void GetBookmarkData(uint8_t* buffer, uint8_t* data) = 0;
  virtual void SetBookmarkData(uint8_t* buffer, const uint8_t* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(uint8_t* buffer) = 0;
  virtual void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) = 0;
  virtual void InternalDelete() = 0;
  // The base checks the Required data fields ("Field '<name>' must have a
  // value").
  virtual void InternalPost();
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  virtual bool GetCanModify() { return true; }
  virtual int GetRecNo() { return -1; }
  virtual int GetRecordCount() { return -1; }
  virtual void SetFilterText(std::string_view text) { filter_text_ = text; }
  virtual bool FindRecord(bool /*restart*/, bool /*go_forward*/) { return false; }
  // Called by a BLOB stream of the descendant when it is freed.
  virtual void CloseBlob(TField& /*field*/) {}

 private:
  friend class TDataSource;
  friend class TDataLink;

  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }
  void DoInternalOpen();
  void OpenCursorComplete();
  void ClearBuffers();
  void ActivateBuffers();
  void MoveBuffer(int from, int to);
  void SetCurrentRecord(int index);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void SetBufferCount(int count);
  void UpdateBufferCount();
  void AdjustFirstRecord(int delta);
  void BeginInsertAppend();
  void EndInsertAppend();
  void UpdateCalcFields();
  // Forgets the written marks of the BLOB fields (the edit is over).
  void FreeFieldBuffers();
  void FinishEdit();
  void AddDataSource(TDataSource* data_source);
  void RemoveDataSource(TDataSource* data_source);
  template <typename Operation>
  void CheckOperation(Operation operation) {
    UpdateCursorPos();
    operation();
  }

  TDataSetState state_ = dsInactive;
  bool modified_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool found_ = false;
  bool default_fields_ = false;
  bool internal_open_complete_ = false;
  bool auto_calc_fields_ = true;
  bool filtered_ = false;
  std::string filter_text_;
  TFilterOptions filter_options_;
  int bookmark_size_ = 0;
  int calc_fields_size_ = 0;

  std::vector<TRecordBuffer> buffers_;
  int buffer_count_ = 0;
  int record_count_ = 0;
  int active_record_ = 0;
  int current_record_ = -1;
  uint8_t* calc_buffer_ = nullptr;

  int disable_count_ = 0;
  TDataSetState disable_state_ = dsInactive;
  TDataEvent enable_event_ = deDataSetChange;

  TFields fields_;
  TFieldDefs field_defs_;
  std::vector<TDataSource*> data_sources_;
};

}  // namespace vl
