// TQuorDataset: the engine's dataset. It binds the platform's dataset
// contract (TDataSet) to the shared storage of one table (TQuorDataManager):
// the platform's buffer window asks for records, this class answers from
// its visible-record list, and edits go through the data manager.
//
// Record buffer (RecordBufferSize bytes):
//   0                  the record image as the table stores it (RecordSize
//                      bytes: data, record id, null bits, check slot)
//   RecordSize         bookmark: the record id, 4 bytes
//   RecordSize + 4     bookmark flag, 1 byte
//   RecordSize + 8     calculated area: per calculated field a flag byte and
//                      the native value, at the field's Offset
// Field values are exchanged in the platform's native forms, which for the
// stored types are the stored bytes (strings and wide strings
// zero-terminated within their stored size).
//
// Visible-record list: the physical record numbers the dataset shows, in
// the order of its current index, after the filter. Positions, RecNo,
// record counts and bookmarks all refer to it. The table's change counter
// tells whether another dataset changed the table; the list is then rebuilt
// before the next read. The dataset's own changes are folded in by one
// search and one shift, never by a rebuild.
//
// Bookmarks carry the record id, which survives the renumbering of physical
// records when a record is deleted.
//
// Ownership: the data manager belongs to the engine's registry; the
// dataset holds a plain pointer while the table is open. The database is
// held through its session while the cursor is open.
// Thread use: every entry point takes the session lock of the dataset's
// session; the data manager takes its own lock inside.
//
// Invariants while the table is open:
//   1. every entry of the visible list is below the table's record count;
//   2. current_pos_ is -1 or in 0 .. visible count;
//   3. change_counter_seen_ equals the table's counter whenever the list was
//      built or updated by this dataset since the table last changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/search_dataset.h"
#include "base/search_parser.h"
#include "base/tbl_value.h"
#include "engine/table_client.h"
#include "platform/data_set.h"
#include "platform/index_def.h"

namespace vl {

class TQuorDataManager;
class TQuorDatabase;
class TQuorDatabaseManager;
class TQuorSession;
struct IndexHeaderType;

class TQuorDataset : public TDataSet, public TTableClient, public TSearchDataset {
 public:
  explicit TQuorDataset(TComponent* owner = nullptr);
  ~TQuorDataset() override;

  // Where the table lives; changed only while closed.
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(std::string_view name) { SetClosedProperty(session_name_, name); }
  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(std::string_view name) { SetClosedProperty(database_name_, name); }
  const std::string& DatabaseFileName() const { return database_file_name_; }
  void SetDatabaseFileName(std::string_view name) { SetClosedProperty(database_file_name_, name); }
  const std::string& TableName() const { return table_name_; }
  void SetTableName(std::string_view name) { SetClosedProperty(table_name_, name); }
  // The index that orders the records: a name, resolved when the table
  // opens (the first index when empty).
  const std::string& IndexName() const { return index_name_; }
  void SetIndexName(std::string_view name) { SetClosedProperty(index_name_, name); }
  void SetPassword(std::string_view password) { password_ = password; }
  bool ReadOnly() const { return read_only_; }
  // The table lives in the database's memory store, not its files.
  void SetInMemory(bool value) { CheckInactive(); in_memory_ = value; }
  void SetReadOnly(bool value) { read_only_ = value; }

  // The session named SessionName, else the default session (QTblException
  // 1072 when a named session does not exist).
  TQuorSession& GetSession() const;
  // Holds (flag set) or releases (last flag cleared) the database through
  // the session. Flag 0: the cursor is open.
  virtual void SetDBFlag(int flag, bool value);
  // Closes an active dataset; the database component calls it on close.
  virtual void Disconnect();

  // Index selection on an open table. OpenIndex makes an index current by
  // name (number -1) or by number, raising the "not found" messages and
  // leaving the current index as it was; ResetIndex makes index 0 current.
  // Both rebuild the visible list unless rebuilding is suspended.
  void OpenIndex(std::string_view name, int32_t number);
  void ResetIndex();
  // The number of the first index whose leading fields are `fields` (names
  // separated by ";" or ","), -1 when none; desc_fields "*" takes any
  // descending fields, else the index's must equal it. For text fields the
  // index's case option must match case_sensitive.
  int32_t FindIndexForFields(std::string_view fields, std::string_view desc_fields,
                             bool case_sensitive);
  // The table's index definitions; ReloadIndexDefs refills them (and
  // RestructureIndexDefs) from the open table's index headers.
  TIndexDefs& IndexDefs() { return index_defs_; }
  TIndexDefs& RestructureIndexDefs() { return restructure_index_defs_; }
  TFieldDefs& RestructureFieldDefs() { return restructure_field_defs_; }
  void ReloadIndexDefs();

  bool TableOpen() const { return table_open_; }
  // The database held through the session while a DB flag is set.
  TQuorDatabase* Database() const { return database_; }
  TQuorDatabaseManager* DatabaseManager() const { return database_manager_; }
  TQuorDataManager* DataManager() const { return data_manager_; }
  int32_t CurrentIndex() const { return current_index_; }

  // The visible-record list.
  int32_t VisibleCount() const { return static_cast<int32_t>(visible_.size()); }
  int32_t CurrentPos() const { return current_pos_; }
  // The physical record number at a position (after syncing the list).
  int32_t VisibleRecordAt(int32_t position);
  void BuildVisibleRecords();
  // Rebuilds the list when the table changed since it was built.
  void SyncVisibleRecords();
  void BeginVisibleUpdate() { ++visible_update_count_; }
  void EndVisibleUpdate(bool reset);
  bool InVisibleUpdate() const { return visible_update_count_ > 0; }
  // Whether a record buffer passes the dataset's conditions (the filter).
  bool RecordPassesConditions(const uint8_t* buffer);
  bool HasVisibleConditions() const;
  bool FilterActive() const;
  // The position of a record id in the visible list, -1 when absent.
  int32_t FindRecordById(uint32_t record_id);
  // The position of a physical record in the visible list, -1 when absent.
  int32_t FindVisiblePosition(int32_t rec_no) const;
  uint32_t GetCurrentRecordId();

  // The SQL engine's access to the current record. field_no counts table
  // fields from 0; -1 (or the field count) is the record id. GetFieldValue
  // borrows the record's bytes unless copy is set (BLOB values are always
  // copied); a zero date reads as null. SetFieldValue needs an edit state.
  void GetFieldValue(TQTblValue& value, int32_t field_no, bool copy);
  void SetFieldValue(const TQTblValue& value, int32_t field_no);

  // Overrides of the platform dataset.
  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  bool BookmarkValid(const uint8_t* bookmark) override;
  int CompareBookmarks(const uint8_t* bookmark1, const uint8_t* bookmark2) override;
  void SetFiltered(bool value) override;
  void SetRecNo(int value) override;

  // TTableClient
  const std::string& TablePassword() const override { return password_; }
  bool TableReadOnly() const override { return read_only_; }
  void SetTableReadOnly(bool value) override { read_only_ = value; }
  bool InMemory() const override { return in_memory_; }
  bool Temporary() const override { return false; }
  bool CacheEnabled() const override { return true; }
  int32_t RecordCountHint() const override { return 1000; }

  // TSearchDataset
  int32_t TableRecordCount() override;
  int32_t InternalGetFieldNo(std::string_view name) override;
  void PrepareValueBuffer(int32_t field_no, TSearchOperator& op, std::string_view text,
                          std::vector<uint8_t>& value_buffer) override;
  void MarkMatchedRecords(const TSearchOperation& operation, TFilterOptions options,
                          TBitsArray& bits) override;
  bool IsRecordMatches(const TSearchOperation& operation, TFilterOptions options,
                       const uint8_t* record_buffer) override;

 protected:
  void OpenCursor(bool info_query) override;
  void CloseCursor() override;
  TRecordBuffer AllocRecordBuffer() override;
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() const override { return table_open_; }
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(uint8_t* buffer) override;
  void InternalSetToRecord(uint8_t* buffer) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void GetBookmarkData(uint8_t* buffer, uint8_t* data) override;
  void SetBookmarkData(uint8_t* buffer, const uint8_t* data) override;
  TBookmarkFlag GetBookmarkFlag(uint8_t* buffer) override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalInsert() override { appending_ = true; }
  void InternalCancel() override {}
  void InternalRefresh() override;
  bool GetCanModify() override { return !read_only_; }
  int GetRecNo() override;
  int GetRecordCount() override;
  void ClearCalcFields(uint8_t* buffer) override;

  // The master/detail condition of a detail table: whether it restricts the
  // visible list, and its parser after BuildMasterFilter prepared it.
  virtual bool MasterLinkActive() const { return false; }
  virtual void BuildMasterFilter() {}
  TSearchParser& MasterParser() { return master_parser_; }
  // Whether the visible list was built for the table as it is now; after a
  // change of this dataset's own that leaves the records as they are,
  // TakeChangeCounter keeps it so.
  bool VisibleListCurrent() const;
  void TakeChangeCounter();
  // Stores the index choice without the inactive check (the table
  // component applies it to an open table itself).
  void StoreIndexName(std::string_view name) { index_name_ = name; }
  // Given to the data manager before it opens the table: a damaged BLOB
  // directory is then tolerated.
  virtual bool RepairModeRequested() const { return false; }

  // Connects to and disconnects from the table's data manager.
  void OpenTable();
  void CloseTable();

  // The buffer that field reads and writes of the current state use.
  uint8_t* GetActiveRecordBuffer() const;
  // Required table fields that are null in the buffer raise.
  void CheckRequiredFields(const uint8_t* buffer) const;
  // Raises the key violation of an equal key with another record id in a
  // qualifying index (unique; on post also primary). On post a one-field
  // index on the record id gives an inserted record a fresh id instead.
  void CheckKeyViolations(uint8_t* buffer, bool post);
  // The physical record whose key in index_no equals the buffer's and whose
  // record id differs, or -1.
  int32_t FindKeyInIndex(int32_t index_no, const uint8_t* buffer);

  // Own changes, folded into the visible list.
  void AddRecordAndUpdateVisible(const uint8_t* buffer);
  void UpdateRecordAndVisible(const uint8_t* buffer);
  void DeleteRecordAndVisible();

 private:
  void SetClosedProperty(std::string& property, std::string_view value);
  // The table field of a platform field: -1 none, field count the record id.
  int32_t TableFieldOf(const TField& field) const;
  int32_t RecordSize() const;
  int32_t BookmarkOffset() const { return RecordSize(); }
  int32_t CalcOffset() const { return RecordSize() + 8; }
  const IndexHeaderType& CurrentIndexHeader() const;
  // The place of a buffer among the visible entries (skipping `skip`), by
  // the current index's order: after the entries level with it.
  int32_t VisibleInsertionPoint(const uint8_t* buffer, int32_t skip);
  // OnFilterRecord's verdict on a fetched buffer (true without a handler or
  // while not Filtered).
  bool DoFilterRecord(uint8_t* buffer);

  std::string session_name_;
  std::string database_name_;
  std::string database_file_name_;
  std::string table_name_;
  std::string index_name_;
  std::string password_;
  bool read_only_ = false;
  bool in_memory_ = false;

  uint16_t db_flags_ = 0;
  TQuorDatabase* database_ = nullptr;
  TQuorDatabaseManager* database_manager_ = nullptr;
  TQuorDataManager* data_manager_ = nullptr;
  bool table_open_ = false;
  bool table_holds_database_ = false;
  int32_t record_buffer_size_ = 0;
  int32_t current_index_ = 0;

  std::vector<int32_t> visible_;
  bool visible_list_built_ = false;
  int32_t visible_update_count_ = 0;
  int32_t current_pos_ = -1;
  int32_t change_counter_seen_ = 0;
  int64_t pending_record_id_ = -1;
  bool appending_ = false;

  TIndexDefs index_defs_{this};
  TIndexDefs restructure_index_defs_{this};
  TFieldDefs restructure_field_defs_;
  TSearchParser filter_parser_;
  TSearchParser master_parser_{*this};
  uint8_t* filter_record_buffer_ = nullptr;
};

}  // namespace vl
