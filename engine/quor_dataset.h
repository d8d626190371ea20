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
// the order of its current index, after the master link, the filter, the
// key range, the SQL WHERE condition, DISTINCT and TOP. Positions, RecNo,
// record counts and bookmarks all refer to it. When nothing restricts the
// records the list is the current index itself (no copy); otherwise it is a
// TVisibleList. The table's change counter tells whether another dataset
// changed the table; the list is then rebuilt before the next read. The
// dataset's own changes are folded in at O(log n), never by a rebuild.
//
// The class is told in several files by concern: quor_dataset.cpp (core,
// fields and buffers), visible_records.cpp (the list and its upkeep),
// dataset_positioning.cpp (key searches, ranges, indexes, find),
// dataset_conditions.cpp (single conditions), dataset_navigation.cpp
// (cursor, bookmarks, key buffers, editing), dataset_locate.cpp (Locate and
// Lookup), dataset_blob_streams.cpp (BLOB streams and their cache).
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
//   3. change_counter_seen_ equals the table's ViewStamp whenever the list was
//      built or updated by this dataset since the table last changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/search_dataset.h"
#include "base/search_parser.h"
#include "base/tbl_value.h"
#include "engine/table_client.h"
#include "engine/visible_list.h"
#include "platform/data_set.h"
#include "platform/index_def.h"
#include "platform/stream.h"

namespace vl {

class TIndexArray;
class TQuorDataManager;
class TQuorDatabase;
class TQuorDatabaseManager;
class TQuorSession;
class TQuorWhereCondition;
struct IndexHeaderType;

// Splits a field list at "," or ";" into trimmed names; a non-empty text
// without any name gives the whole text as one item. Returns the count.
int32_t SplitFieldNames(std::string_view text, std::vector<std::string>& list);
// Whether defs has a definition of that name (compared in lower case).
bool FieldDefExists(const TFieldDefs& defs, std::string_view name);
// ftDate: the day number; ftTime: milliseconds of the day; others: the
// time stamp's milliseconds as a Double. Writes into buffer.
void DateTimeToNative(TFieldType type, uint8_t* buffer, TDateTime value);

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
  // The index that orders the records, by name or by its leading fields;
  // applied at open, and at once on an open dataset. Setting one clears
  // the other; both empty: the first index.
  const std::string& IndexName() const { return index_name_; }
  void SetIndexName(std::string_view name);
  const std::string& IndexFieldNames() const { return index_field_names_; }
  void SetIndexFieldNames(std::string_view names);
  void SetPassword(std::string_view password) { password_ = password; }
  bool ReadOnly() const { return read_only_; }
  // The table lives in the database's memory store, not its files.
  void SetInMemory(bool value) { CheckInactive(); in_memory_ = value; }
  void SetReadOnly(bool value) { read_only_ = value; }

  // Switches.
  bool SkipBindFields() const { return skip_bind_fields_; }
  void SetSkipBindFields(bool value) { skip_bind_fields_ = value; }
  bool KeepTableOpen() const { return keep_table_open_; }
  void SetKeepTableOpen(bool value) { keep_table_open_ = value; }
  bool AllowRecordIdWrite() const { return allow_record_id_write_; }
  void SetAllowRecordIdWrite(bool value) { allow_record_id_write_ = value; }
  bool LoadIndexDefsOnOpen() const { return load_index_defs_on_open_; }
  void SetLoadIndexDefsOnOpen(bool value) { load_index_defs_on_open_ = value; }
  bool RepairMode() const { return repair_mode_; }
  void SetRepairMode(bool value) { repair_mode_ = value; }
  void SetRecordCountHint(int32_t hint) { record_count_hint_ = hint; }
  void SetCacheEnabled(bool value) { cache_disabled_ = !value; }
  void SetTemporary(bool value) { CheckInactive(); temporary_ = value; }
  bool BDELikeFilter() const { return bde_like_filter_; }
  void SetBDELikeFilter(bool value) { bde_like_filter_ = value; }
  uint16_t DBFlags() const { return db_flags_; }

  // The session named SessionName, else the default session (QTblException
  // 1072 when a named session does not exist).
  TQuorSession& GetSession() const;
  // Holds (flag set) or releases (last flag cleared) the database through
  // the session. Flags: 0 the cursor is open, 2 ExecSQL, 3 maintenance,
  // 10 provider statement, 12 delete table.
  virtual void SetDBFlag(int flag, bool value);
  // Closes an active dataset, or takes an inactive one that still holds
  // its database off that database's list; the database component calls
  // it for each of its datasets when it closes.
  virtual void Disconnect();
  // Before the dataset takes its database: a database declared for the
  // dataset's session while that session did not exist yet moves there
  // from the default session.
  void RehomeDatabase();

  bool TableOpen() const { return table_open_; }
  // The database held through the session while a DB flag is set.
  TQuorDatabase* Database() const { return database_; }
  TQuorDatabaseManager* DatabaseManager() const { return database_manager_; }
  TQuorDataManager* DataManager() const { return data_manager_; }
  int32_t CurrentIndex() const { return current_index_; }
  TIndexDefs& IndexDefs() { return index_defs_; }
  TIndexDefs& RestructureIndexDefs() { return restructure_index_defs_; }
  // The table's own field definitions, which a restructure starts from.
  TFieldDefs& RestructureFieldDefs() { return restructure_field_defs_; }
  // Refills IndexDefs from the table (opening the connection for it when
  // closed); fills list with the index names.
  void UpdateIndexDefs() override;
  void GetIndexNames(std::vector<std::string>& list);
  void ReloadIndexDefs();

  // Indexes and positioning by key.
  void OpenIndex(std::string_view name, int32_t number = -1);
  void ResetIndex();
  void EnsureIndexSorted(int32_t index_no);
  int32_t GetIndexFieldCount() const;
  // The index to search the fields with (leading fields in order, all
  // ascending unless desc_fields is "*", text fields of the asked case
  // sensitivity), or -1.
  int32_t FindIndexForFields(std::string_view fields, std::string_view desc_fields,
                             bool case_sensitive);
  // The IndexDef whose fields, descending and case-insensitive fields all
  // equal the texts (compared without case), or -1. With value_order, an
  // index that keys the record id as stored indexes do (unsigned: negative
  // ids after the others) is passed over, since its order is not that of
  // the ids' values.
  int32_t FindMatchingIndexDef(std::string_view fields, std::string_view desc_fields,
                               std::string_view case_ins_fields, bool value_order = false);
  std::string CreateTemporaryIndex(std::string_view fields, std::string_view desc_fields,
                                   std::string_view case_ins_fields);
  int CompareRecordsByIndex(const uint8_t* rec1, const uint8_t* rec2, int32_t index_no,
                            int32_t field_count);
  int CompareKeyAtPosition(const uint8_t* key, int32_t index_no, int32_t position,
                           int32_t field_count);
  int32_t FindKeyInIndex(const uint8_t* key, int32_t index_no, int32_t field_count, bool last,
                         bool exact_only);
  int32_t FindKeyInVisible(const uint8_t* key, int32_t field_count, bool last, bool exact_only);
  // The position of a physical record in the visible list, -1 when absent.
  int32_t FindVisiblePosition(int32_t rec_no);
  void SetTablePositionByPhysRecNo(int32_t rec_no);
  // The position of a record id in the visible list (RawResult: in index
  // 0's array), -1 when absent.
  int32_t FindRecordById(uint32_t record_id, bool search_first_index = false,
                         bool raw_result = false);
  // The physical record of a record id, -1 when none.
  int32_t PhysRecNoOfId(uint32_t record_id);

  // Key buffers: SetKey / SetRangeStart / SetRangeEnd enter dsSetKey, field
  // writes fill the key, Post commits it and Cancel drops the edits, leaving
  // the key as it was before. KeyExclusive and KeyFieldCount belong to the
  // key being edited.
  void SetKey() { SetKeyBuffer(0, true); }
  void SetRangeStart() { SetKeyBuffer(1, true); }
  void SetRangeEnd() { SetKeyBuffer(2, true); }
  bool GotoKey();
  void ApplyRange();
  void CancelRange();
  bool RangeActive() const { return range_active_; }
  bool KeyExclusive() const;
  void SetKeyExclusive(bool value);
  int32_t KeyFieldCount() const;
  void SetKeyFieldCount(int32_t value);
  void Post() override;
  void Cancel() override;

  // The visible-record list.
  int32_t VisibleCount() const;
  int32_t CurrentPos() const { return current_pos_; }
  // The physical record number at a position (after syncing the list).
  int32_t VisibleRecordAt(int32_t position);
  // Deletes the visible records of record_ids, as Delete would one after
  // another in that order, at O(log n) each: the cursor ends where the last
  // one's Delete would leave it, each record's BLOB row goes with it, and
  // the events, the buffer window's refresh and the flush check come once
  // for the run (BeforeDelete and BeforeScroll before the first,
  // AfterDelete and AfterScroll after the last). Ids of records that are
  // not visible are passed over; nothing happens (no events) when the
  // dataset is empty or no id is given. No flush of the table happens
  // during or after the run: the caller commits the deletion, or discards
  // it (see DiscardDataManagerChanges).
  // progress, when given, is called before each record with the records
  // handled so far and the number of ids; setting cancel stops the run
  // there, with the records deleted so far gone. Returns the number of
  // records deleted.
  using TDeleteProgress = std::function<void(int32_t done, int32_t total, bool& cancel)>;
  int32_t DeleteRecordIds(const std::vector<uint32_t>& record_ids,
                          const TDeleteProgress& progress = nullptr);
  // Every physical record number of the list, in order (after syncing it);
  // O(n), where asking position by position costs O(n log n).
  std::vector<int32_t> VisibleRecords();
  void BuildVisibleRecords();
  // Rebuilds the list when the table changed since it was built.
  void SyncVisibleRecords();
  // While suspended, reads use the list as it stood.
  void BeginVisibleUpdate();
  void EndVisibleUpdate(bool reset);
  bool InVisibleUpdate() const { return visible_update_count_ > 0; }
  // Installs a list as it is (the SQL engine's second cursor over the same
  // rows).
  void SetVisibleRecords(const std::vector<int32_t>& list);
  // Field values (GetFieldValue, GetColumnValue) come from the stored
  // record at a visible position until EndPositionReads, without moving the
  // cursor or copying the record into its buffers: a pass that reads a few
  // fields of every row (grouping) pays for those fields alone. False, and
  // nothing changes, when the position is outside the list or an
  // OnFilterRecord handler decides which records the cursor shows.
  bool ReadAtPosition(int32_t position);
  void EndPositionReads();
  // Whether a record buffer passes the dataset's conditions.
  bool RecordPassesConditions(const uint8_t* buffer, bool with_filter_event);
  bool HasVisibleConditions() const;
  bool FilterActive() const;
  virtual bool MasterLinkActive() const { return false; }
  uint32_t GetCurrentRecordId();
  const uint8_t* GetCurrentRecordPtr();

  // Conditions of SQL results, applied at the next build of the list.
  void SetWhereExpression(TQuorWhereCondition* expression);
  void SetTopRange(int32_t start_row, int32_t row_count);
  void SetDistinctFields(std::string_view fields);
  // Inserts without the platform's insert machinery (SQL result tables).
  void InsertDirect();
  void PostDirect();
  // Fills a table that is empty, in one go (SQL result tables), with less
  // work a row than InsertDirect / PostDirect: the rows are written into
  // one record buffer kept for the fill, each gets the next record id (no
  // stored id can equal it, as every stored record came from this fill),
  // and is added without moving any index; EndDirectAppend sorts the
  // indexes once and has the visible list built again. BeginDirectAppend
  // is false, and changes nothing, where that does not hold or cannot be
  // kept: the table is not open, holds records, is read only, has BLOB or
  // required fields or a unique index on more than the record id; the
  // caller inserts each row by InsertDirect / PostDirect then.
  bool BeginDirectAppend();
  // Starts the next row: every field null, a fresh record id.
  void StartDirectRow();
  // Writes a value (null: the field stays null) into the next row's field,
  // converted to the field's type first when it is of another; raises the
  // conversion's error when it cannot be.
  void SetDirectRowValue(const TQTblValue& value, int32_t field_no);
  // Adds the row started last.
  void AppendDirectRow();
  // Ends the fill; sort false (a fill given up) leaves the indexes to be
  // sorted when next used. Nothing when no fill is under way.
  void EndDirectAppend(bool sort = true);
  void RefreshActiveBuffer();
  void CheckRequiredFields(const uint8_t* buffer) const;

  // Column projection of SQL results: names with aliases; a repeated name
  // gets "_1", "_2", ... appended.
  void SelectColumns(const std::vector<std::string>& names, const std::vector<std::string>& aliases,
                     bool store_only);
  void ReselectColumns();
  bool ColumnsSelected() const { return columns_selected_; }
  const std::vector<int32_t>& ColumnMap() const { return column_map_; }
  // The projection's names and aliases as SelectColumns was given them.
  const std::vector<std::string>& ColumnNames() const { return column_names_; }
  const std::vector<std::string>& ColumnAliases() const { return column_aliases_; }
  const std::string& DistinctFields() const { return distinct_fields_; }

  // The SQL engine's access to the current record. field_no counts table
  // fields from 0; -1 (or the field count) is the record id. GetFieldValue
  // borrows the record's bytes unless copy is set (BLOB values are always
  // copied); a zero date reads as null. SetFieldValue needs an edit state;
  // a value of another type than the field's is converted to it first
  // (QTblException 2092 or 2093 when it cannot be), BLOB kinds excepted.
  void GetFieldValue(TQTblValue& value, int32_t field_no, bool copy);
  void GetColumnValue(TQTblValue& value, int32_t column, bool copy);
  void SetFieldValue(const TQTblValue& value, int32_t field_no);

  // Locate support.
  int32_t PrepareAndLocate(std::string_view key_fields, const Variant& key_values,
                           TSearchOperator op, TFilterOptions options);
  int32_t LocateRecord(std::vector<TSearchOperation>& operations, TFilterOptions options);
  int32_t FindFirstVisibleMatch(const TSearchOperation& operation, TFilterOptions options);
  // Condition answers: mode 0 all matches, 1 the count only.
  void GetMatchedRecordsArray(const TSearchOperation& operation, TFilterOptions options, int mode,
                              std::vector<int32_t>& items, int32_t& count);
  static bool IsSupportedFieldType(uint8_t field_type);

  // Overrides of the platform dataset.
  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  bool BookmarkValid(const uint8_t* bookmark) override;
  int CompareBookmarks(const uint8_t* bookmark1, const uint8_t* bookmark2) override;
  void SetFiltered(bool value) override;
  void SetRecNo(int value) override;
  bool Locate(std::string_view key_fields, const Variant& key_values,
              TLocateOptions options) override;
  Variant Lookup(std::string_view key_fields, const Variant& key_values,
                 std::string_view result_fields) override;
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;

  // TTableClient
  const std::string& TablePassword() const override { return password_; }
  bool TableReadOnly() const override { return read_only_; }
  void SetTableReadOnly(bool value) override { read_only_ = value; }
  bool InMemory() const override { return in_memory_; }
  bool Temporary() const override { return temporary_; }
  bool CacheEnabled() const override { return !cache_disabled_; }
  int32_t RecordCountHint() const override { return record_count_hint_; }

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
  friend class TQuorBlobStream;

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
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  bool GetCanModify() override { return !read_only_; }
  int GetRecNo() override;
  int GetRecordCount() override;
  void ClearCalcFields(uint8_t* buffer) override;
  bool FindRecord(bool restart, bool go_forward) override;
  void CloseBlob(TField& field) override;

  // The master/detail condition of a detail table: its parser after
  // BuildMasterFilter prepared it (MasterLinkActive says whether it
  // restricts the visible list).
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

  // Connects to and disconnects from the table's data manager.
  void OpenTable();
  void CloseTable();

  // The buffer that field reads and writes of the current state use.
  uint8_t* GetActiveRecordBuffer() const;
  // OnFilterRecord's verdict on a fetched buffer (true without a handler or
  // while not Filtered).
  bool DoFilterRecord(uint8_t* buffer);
  // Raises the key violation of an equal key in a qualifying index (unique;
  // on post also primary). A record not stored yet violates any equal key,
  // except that a one-field index on the record id gives it a fresh id.
  void CheckKeyViolations(uint8_t* buffer, bool post);

  // Own changes, folded into the visible list.
  void AddRecordAndUpdateVisible(const uint8_t* buffer);
  void UpdateRecordAndVisible(const uint8_t* buffer);
  void DeleteRecordAndVisible();
  // InternalDelete's checks, then the list made current: raises when
  // nothing can be deleted.
  void CheckDeletable();
  // Deletes the record at current_pos_ with its BLOB row, the list kept
  // current (the flush is the caller's to hold).
  void DeleteCurrentRecord();

 private:
  struct KeyBuffer {
    bool modified = false;
    bool exclusive = false;
    int32_t field_count = 0;
    TRecordBuffer record;
  };
  // One BLOB field's value in the record being edited.
  struct BlobCacheEntry {
    std::shared_ptr<TMemoryStream> stream;
    uint8_t mode = 0;
    bool written = false;
  };

  void SetClosedProperty(std::string& property, std::string_view value);
  // The table field of a platform field: -1 none, field count the record id.
  int32_t TableFieldOf(const TField& field) const;
  int32_t RecordSize() const;
  int32_t BookmarkOffset() const { return RecordSize(); }
  int32_t CalcOffset() const { return RecordSize() + 8; }
  const IndexHeaderType& CurrentIndexHeader() const;
  // The table's largest stored record id that is 0 or more (0 when there is
  // none). Ids are signed: a negative one written on purpose is no largest.
  int32_t LargestStoredId();
  // Writes value's bytes (null: none) into a record's non-BLOB field;
  // value is of the field's type.
  void StoreFieldValue(uint8_t* record, int32_t field_no, const TQTblValue* value) const;

  // The list.
  int32_t ListAt(int32_t position) const;
  bool ListIsIndexNow() const;
  // The place of a record among the visible entries in index order (key,
  // then record id), the record itself not being listed.
  int32_t VisibleInsertionPoint(const uint8_t* buffer);
  bool EvaluateWhere(int32_t code);
  void ComputeRangeBounds(int32_t& start, int32_t& end);
  void ApplyDistinct(std::vector<uint8_t>& marks);
  void MakeFindList();

  // Key buffers.
  void AllocKeyBuffers();
  void FreeKeyBuffers();
  void InitKeyBuffer(KeyBuffer& key);
  void SetKeyBuffer(int key_index, bool clear);
  void PostKeyBuffer(bool commit);
  void ActivateRange();
  void DeactivateRange();

  // Conditions.
  int CompareCondition(const TSearchOperation& operation, TFilterOptions options,
                       const uint8_t* record, bool partial);
  bool MatchLikeRecord(const TSearchOperation& operation, TFilterOptions options,
                       const uint8_t* record);
  void ConditionHeader(const TSearchOperation& operation, IndexHeaderType& header) const;

  // BLOB cache (the record being edited).
  void ClearBlobCache();
  bool IsEditBuffer(const uint8_t* buffer) const;
  std::shared_ptr<TMemoryStream> InternalCreateBLOBStream(int32_t field_index, TBlobStreamMode mode,
                                                          bool& cached);
  void ReadBlobOfRecord(TMemoryStream& stream, int32_t field_index, const uint8_t* record);
  void BlobStreamWritten(int32_t field_index);
  void WriteBlobCache(int32_t rec_no, uint8_t* buffer);
  int32_t BlobFieldIndex(const TField& field) const;

  std::string session_name_;
  std::string database_name_;
  std::string database_file_name_;
  std::string table_name_;
  std::string index_name_;
  std::string index_field_names_;
  std::string password_;
  bool read_only_ = false;
  bool in_memory_ = false;
  bool skip_bind_fields_ = false;
  bool keep_table_open_ = false;
  bool allow_record_id_write_ = false;
  bool load_index_defs_on_open_ = true;
  bool repair_mode_ = false;
  bool cache_disabled_ = false;
  bool temporary_ = false;
  bool bde_like_filter_ = false;
  int32_t record_count_hint_ = 1000;

  uint16_t db_flags_ = 0;
  TQuorDatabase* database_ = nullptr;
  TQuorDatabaseManager* database_manager_ = nullptr;
  TQuorDataManager* data_manager_ = nullptr;
  bool table_open_ = false;
  bool table_holds_database_ = false;
  int32_t record_buffer_size_ = 0;
  int32_t current_index_ = 0;
  bool index_selected_ = false;
  TIndexDefs index_defs_;
  TIndexDefs restructure_index_defs_;

  // The visible list: the current index itself (list_is_index_) or list_.
  TVisibleList list_;
  bool list_is_index_ = false;
  // The last answer of ListAt while the list is the index, and what it
  // held for: a cursor that steps to the next position then follows the
  // index from that record instead of searching the index from its root
  // for every row. Any change of the table, the index or its size drops it.
  struct IndexStep {
    int32_t position = -1;
    int32_t rec_no = -1;
    int32_t index_no = -1;
    int32_t count = -1;
    int64_t change_counter = 0;
    const TIndexArray* array = nullptr;
  };
  mutable IndexStep index_step_;
  // The id of the record the cursor last read at its position, and what it
  // held for: while neither the list nor the table has changed since, a
  // cursor whose buffer holds that id stands where it stood, which every
  // step of a walk asks, and no record is read to tell it.
  struct CursorRecord {
    int32_t position = -1;
    uint32_t record_id = 0;
    uint64_t list_generation = 0;
    bool list_is_index = false;
    int32_t index_no = -1;
    int32_t count = -1;
    int64_t change_counter = 0;
    const TIndexArray* array = nullptr;
  };
  CursorRecord cursor_record_;
  void NoteCursorRecord(uint32_t record_id);
  bool CursorRecordIs(uint32_t record_id) const;
  bool visible_list_built_ = false;
  int32_t visible_update_count_ = 0;
  int32_t current_pos_ = -1;
  int64_t change_counter_seen_ = 0;
  int64_t pending_record_id_ = -1;
  bool appending_ = false;
  bool syncing_active_ = false;

  KeyBuffer key_buffers_[3];
  int current_key_buffer_ = -1;
  // The key being edited as it stood when dsSetKey was entered, put back by
  // Cancel.
  KeyBuffer key_before_edit_;
  bool range_active_ = false;

  TQuorWhereCondition* where_expression_ = nullptr;
  int32_t top_start_row_ = -1;
  int32_t top_row_count_ = -1;
  std::string distinct_fields_;
  int32_t distinct_index_no_ = -1;
  bool where_by_record_no_ = false;
  int32_t where_record_no_ = -1;
  bool where_by_buffer_ = false;
  const uint8_t* where_buffer_ = nullptr;
  bool direct_insert_ = false;
  TRecordBuffer direct_insert_buffer_;
  bool direct_append_ = false;

  bool columns_selected_ = false;
  std::vector<int32_t> column_map_;
  std::vector<std::string> column_names_;
  std::vector<std::string> column_aliases_;

  TFieldDefs restructure_field_defs_;
  TSearchParser filter_parser_;
  TSearchParser master_parser_;
  TSearchParser find_parser_;
  uint8_t* filter_record_buffer_ = nullptr;
  std::vector<int32_t> find_list_;
  int32_t find_list_position_ = -1;
  bool find_list_stale_ = false;

  std::vector<BlobCacheEntry> blob_cache_;
  uint32_t edit_record_id_ = 0;
};

}  // namespace vl
