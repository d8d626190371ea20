// TQuorDataset: reaching the database, opening and closing, field
// definitions, record buffers, field values for the platform and the SQL
// engine, and column projection.
#include "engine/quor_dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "base/tbl_exception.h"
#include "base/value_convert.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/database_manager.h"
#include "engine/index_key_compare.h"
#include "engine/session.h"
#include "engine/table_definitions.h"
#include "platform/database_error.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "platform/date_time.h"

namespace vl {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

TQuorDataset::TQuorDataset(TComponent* owner)
    : TDataSet(owner),
      index_defs_(this),
      restructure_index_defs_(this),
      filter_parser_(*this),
      master_parser_(*this),
      find_parser_(*this) {}

TQuorDataset::~TQuorDataset() {
  BeginDestroy();
  // A destructor cannot report a close that failed to write: an explicit
  // Close first is where that is raised.
  try {
    Close();
  } catch (...) {
  }
  // A connection made without the cursor (column projection of a closed
  // dataset) is given back too.
  try {
    if (table_open_ || data_manager_ != nullptr) CloseTable();
  } catch (...) {
  }
}

// Shared routines -----------------------------------------------------------

int32_t SplitFieldNames(std::string_view text, std::vector<std::string>& list) {
  // Commas and semicolons split alike, blanks around a name are trimmed and empty items are
  // dropped: "a; b,,c" gives a, b and c and returns 3.
  list.clear();
  if (text.empty()) return 0;
  std::string item;
  auto flush = [&] {
    const std::string_view trimmed = Trim(item);
    if (!trimmed.empty()) list.emplace_back(trimmed);
    item.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ';')
      flush();
    else
      item.push_back(c);
  }
  // The last name has no separator after it, so it is still waiting in item.
  flush();
  // Text made only of separators or blanks, such as ";", comes back as one item holding the raw
  // text. Only empty text gives an empty list.
  if (list.empty()) list.emplace_back(text);
  return static_cast<int32_t>(list.size());
}

bool FieldDefExists(const TFieldDefs& defs, std::string_view name) {
  return defs.FindDef(name) != nullptr;
}

// The type decides how much of the buffer is written: 4 bytes for a date or a time, 8 bytes for
// the others, which hold the whole moment as a double in milliseconds. The buffer must have room
// for that size.
void DateTimeToNative(TFieldType type, uint8_t* buffer, TDateTime value) {
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  if (type == ftDate) {
    std::memcpy(buffer, &stamp.Date, 4);
  } else if (type == ftTime) {
    std::memcpy(buffer, &stamp.Time, 4);
  } else {
    const double msecs = TimeStampToMSecs(stamp);
    std::memcpy(buffer, &msecs, 8);
  }
}

// For properties that take effect at the next open: CheckInactive raises on an open dataset before
// the value is touched.
void TQuorDataset::SetClosedProperty(std::string& property, std::string_view value) {
  CheckInactive();
  property = value;
}

// Reaching the database --------------------------------------------------

TQuorSession& TQuorDataset::GetSession() const {
  // An empty name means the default session. A name is looked up at every call, and one that
  // matches no session raises instead of falling back to the default.
  if (session_name_.empty()) return DefaultSession();
  TQuorSession* session = FindSession(session_name_);
  if (session == nullptr) throw QTblException(1072, Name());
  return *session;
}

// Each bit of db_flags_ is one reason to hold the database: the first bit set opens it, the last
// one cleared gives it back. The bits are not counters, so setting flag 0 twice still needs only
// one clearing. Flags outside 0 to 15 are ignored.
void TQuorDataset::SetDBFlag(int flag, bool value) {
  if (flag < 0 || flag > 15) return;
  const auto bit = static_cast<uint16_t>(1u << flag);
  if (value && (db_flags_ & bit) == 0) {
    if (db_flags_ == 0) {
      database_manager_ = nullptr;
      // Must run before OpenDatabase, so that a database waiting in the default session is moved
      // over before this session is asked to open it.
      RehomeDatabase();
      database_ = GetSession().OpenDatabase(database_name_, database_file_name_);
      database_->AddDataset(this);
      database_manager_ = database_->Manager();
    }
    // Recorded only after the open succeeded: if OpenDatabase raises, db_flags_ stays 0 and the
    // next call tries again.
    db_flags_ |= bit;
  } else if (!value && (db_flags_ & bit) != 0) {
    db_flags_ &= static_cast<uint16_t>(~bit);
    if (db_flags_ == 0 && database_ != nullptr) {
      TQuorDatabase* database = database_;
      // The members are cleared before the database is released, so the dataset holds no pointer
      // to it while RemoveDataset and CloseDatabase run. The local copy serves those calls.
      database_ = nullptr;
      database_manager_ = nullptr;
      database->RemoveDataset(this);
      database->Session().CloseDatabase(database);
    }
  }
}

void TQuorDataset::RehomeDatabase() {
  // Only a dataset that names both its session and its database is handled here. A session that
  // does not exist is passed over silently; GetSession reports it right afterwards in SetDBFlag.
  if (session_name_.empty() || database_name_.empty()) return;
  TQuorSession* session = FindSession(session_name_);
  if (session == nullptr || session->FindDatabase(database_name_, database_file_name_) != nullptr)
    return;
  // Declared for this session before the session existed, the database
  // waits in the default session until now.
  if (TQuorDatabase* waiting = DefaultSession().FindDatabase(database_name_, database_file_name_))
    waiting->EnsureSession(true);
}

void TQuorDataset::Disconnect() {
  TSessionLock lock(GetSession());
  if (Active()) {
    Close();
  } else if (database_ != nullptr) {
    database_->RemoveDataset(this);
  }
}

// Opening and closing ------------------------------------------------------

void TQuorDataset::OpenCursor(bool info_query) {
  TSessionLock lock(GetSession());
  // Taken before the base class opens the cursor, so database_manager_ is already set when
  // InternalOpen reaches OpenTable, which then does not treat the database as its own temporary
  // hold.
  SetDBFlag(0, true);
  TDataSet::OpenCursor(info_query);
}

void TQuorDataset::CloseCursor() {
  // The base class closes first because closing still needs the database manager, to detach the
  // dataset in CloseTable; clearing flag 0 earlier would have reset that pointer.
  try {
    TDataSet::CloseCursor();
  } catch (...) {
    // Closed all the same (a final write failed): the database is given back.
    SetDBFlag(0, false);
    throw;
  }
  SetDBFlag(0, false);
}

void TQuorDataset::OpenTable() {
  TSessionLock lock(GetSession());
  // No manager yet means the call did not come through OpenCursor: the table is opened only for
  // its definitions or columns. The database is then taken here, and CloseTable gives it back.
  const bool temporary = database_manager_ == nullptr;
  if (temporary) SetDBFlag(0, true);
  // Gives the temporary hold back on each path that raises, until the successful open switches it
  // off further down.
  struct Undo {
    TQuorDataset& self;
    bool active;
    ~Undo() {
      if (active) self.SetDBFlag(0, false);
    }
  } undo{*this, temporary};
  if (database_manager_ == nullptr) throw Exception("TQuorDataset.OpenTable - error.");

  // The dataset is attached to the database before it connects to the table, so both failure paths
  // below have to detach it again.
  database_manager_->AttachDataset(*this);
  TQuorDataManager* manager = tvGetDataManager(table_name_, database_manager_);
  manager->SetRepairMode(repair_mode_);
  int32_t status;
  try {
    status = manager->ConnectDataset(*this);
  } catch (...) {
    database_manager_->DetachDataset(*this);
    // Datasets can share a table's data manager, so a failed connect frees it only when no dataset
    // is left on it.
    if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
    throw;
  }
  if (status != kTableOpened) {
    // Copied now because the manager that holds the text may be freed two lines later.
    const std::string damage = manager->OpenDamage();
    database_manager_->DetachDataset(*this);
    if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
    table_open_ = false;
    switch (status) {
      case kTableMissing:
        throw Exception("TQuorDataset.OpenTable - table " + Quoted(table_name_) + " does not exist.");
      case kTablePasswordCancelled:
        throw Exception("TQuorDataset.OpenTable - no password specified.");
      case kTableWrongPassword:
        throw Exception("TQuorDataset.OpenTable - invalid password.");
      case kTableFileFailed:
        if (!damage.empty())
          throw Exception("TQuorDataset.OpenTable - table " + Quoted(table_name_) +
                          " is damaged: " + damage);
        throw Exception("TQuorDataset.OpenTable - table " + Quoted(table_name_) +
                        " does not exist or some files of table are missed or locked.");
      case kTableBLOBsUnreadable:
        throw Exception(BLOBsUnreadableMessage(table_name_));
      default:
        throw Exception("TQuorDataset.OpenTable - error.");
    }
  }
  // The members change over only after the connect succeeded; until here a failure leaves
  // data_manager_ as it was.
  data_manager_ = manager;
  // From here the hold belongs to the open table: table_holds_database_ remembers it for
  // CloseTable, and the guard must no longer undo it.
  undo.active = false;
  table_holds_database_ = temporary;
  table_open_ = true;
  SetBookmarkSize(8);
  list_.Clear();
  list_is_index_ = false;
  visible_list_built_ = false;
  if (load_index_defs_on_open_) ReloadIndexDefs();
  current_pos_ = -1;
  appending_ = false;
  // One entry for each table field, so a field number indexes the cache directly. A table without
  // BLOB fields gets an empty cache, which is why readers compare the number with the size first.
  blob_cache_.assign(data_manager_->Layout().HasBLOBs()
                         ? static_cast<size_t>(data_manager_->Layout().FieldCount())
                         : 0,
                     BlobCacheEntry{});
  syncing_active_ = false;
}

// Undoes OpenTable in reverse order. The data manager, the database manager and the temporary hold
// are each tested before they are released, so this also serves a dataset that was opened only in
// part.
void TQuorDataset::CloseTable() {
  TSessionLock lock(GetSession());
  EndDirectAppend(false);
  blob_cache_.clear();
  // The last dataset's disconnect closes the table, and raises when what
  // it had to write could not be written: the dataset lets go of
  // everything first.
  std::exception_ptr failure;
  if (data_manager_ != nullptr) {
    TQuorDataManager* manager = data_manager_;
    data_manager_ = nullptr;
    try {
      manager->DisconnectDataset(*this);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (database_manager_ != nullptr) database_manager_->DetachDataset(*this);
  if (table_holds_database_) {
    // The table was opened without the cursor (for its definitions): it
    // took the database itself and gives it back.
    table_holds_database_ = false;
    // Comes after the detach above, because clearing the last flag resets database_manager_ and
    // releases the database.
    SetDBFlag(0, false);
  }
  table_open_ = false;
  index_selected_ = false;
  list_.Clear();
  list_is_index_ = false;
  visible_list_built_ = false;
  current_pos_ = -1;
  // Raised last, when the dataset is already in its closed state, so the caller sees the error but
  // need not close again.
  if (failure) std::rethrow_exception(failure);
}

void TQuorDataset::InternalOpen() {
  TSessionLock lock(GetSession());
  pending_record_id_ = -1;
  BeginVisibleUpdate();
  try {
    // The table may already be connected, because SelectColumns opened it or because
    // keep_table_open_ kept it through the last close. It is then used as it stands.
    if (data_manager_ == nullptr) {
      OpenTable();
      change_counter_seen_ = data_manager_->ViewStamp();
    }
    table_open_ = true;
    // The order matters: definitions first, then the default fields made from them, then the
    // binding. The buffer size below includes the calculated fields and so can only be taken after
    // that.
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    if (!skip_bind_fields_) BindFields(true);
    record_buffer_size_ = data_manager_->Layout().RecordBufferSize() + CalcFieldsSize();
    // Read from the table and not copied from FieldDefs, which may hold only the columns of a
    // projection.
    index_selected_ = true;
    // The structure a restructure starts from is the table's own.
    ReadFieldDefs(*data_manager_, restructure_field_defs_);
    // Without a requested index the first one is used, or -1 when the table has none. An index
    // name takes precedence over index field names, and a request that cannot be met fails the
    // open.
    current_index_ = data_manager_->Indexes().Count() > 0 ? 0 : -1;
    range_active_ = false;
    if (!index_name_.empty()) {
      const int32_t index_no = data_manager_->Indexes().IndexNo(index_name_);
      if (index_no < 0)
        throw Exception("TQuorDataSet.InternalOpen - Invalid index name '" + index_name_ + "'");
      current_index_ = index_no;
    } else if (!index_field_names_.empty()) {
      // The search is tried with its last argument true and repeated with false only when that
      // finds nothing, so a match of the first kind wins.
      int32_t index_no = FindIndexForFields(index_field_names_, "*", true);
      if (index_no < 0) index_no = FindIndexForFields(index_field_names_, "*", false);
      if (index_no < 0)
        throw Exception("Index for fields \"" + index_field_names_ + "\" does not exist.");
      current_index_ = index_no;
    }
    AllocKeyBuffers();
  } catch (...) {
    // Reset directly, because the matching EndVisibleUpdate below is not reached; a count left
    // over would carry into the next open.
    visible_update_count_ = 0;
    FreeKeyBuffers();
    try {
      if (table_open_) CloseTable();
    } catch (...) {
      // The failure of the open is the one reported.
    }
    throw;
  }
  EndVisibleUpdate(false);
}

void TQuorDataset::InternalClose() {
  TSessionLock lock(GetSession());
  FreeKeyBuffers();
  // Fields are unbound before the default ones are destroyed, the reverse of the order in
  // InternalOpen.
  if (!skip_bind_fields_) BindFields(false);
  if (DefaultFields()) DestroyFields();
  direct_insert_ = false;
  direct_insert_buffer_ = TRecordBuffer();
  if (table_open_) {
    // A projection lasts for one open: the next open reads the table's full definitions unless
    // SelectColumns sets the flag again.
    columns_selected_ = false;
    // With keep_table_open_ the data manager stays connected, and the next InternalOpen skips
    // OpenTable.
    if (!keep_table_open_) CloseTable();
  }
}

// Works with or without an open table. Without one it opens the table, calls itself once, now with
// data_manager_ set, and closes the table again, also when reading the definitions fails.
void TQuorDataset::InternalInitFieldDefs() {
  TSessionLock lock(GetSession());
  if (data_manager_ == nullptr) {
    // Opening for the definitions only reads them; the table lets go again.
    OpenTable();
    try {
      InternalInitFieldDefs();
    } catch (...) {
      CloseTable();
      throw;
    }
    CloseTable();
    return;
  }
  if (columns_selected_) return;  // the projection's definitions stay
  ReadFieldDefs(*data_manager_, FieldDefs());
}

TRecordBuffer TQuorDataset::AllocRecordBuffer() {
  if (!table_open_) throw Exception("Error in TQuorDataSet.AllocRecordBuffer - no table was opened.");
  // The size was fixed by InternalOpen: the table's record buffer plus the calculated fields. For
  // example, 100 and 9 bytes give buffers of 109.
  return TRecordBuffer(static_cast<size_t>(record_buffer_size_));
}

int32_t TQuorDataset::RecordSize() const { return data_manager_->Layout().RecordSize(); }

// Zeroing also clears the flag byte in front of each calculated value, so these fields read as
// null until they are calculated again.
void TQuorDataset::ClearCalcFields(uint8_t* buffer) {
  if (CalcFieldsSize() > 0 && buffer != nullptr && table_open_)
    std::memset(buffer + CalcOffset(), 0, static_cast<size_t>(CalcFieldsSize()));
}

int TQuorDataset::GetRecordCount() {
  TSessionLock lock(GetSession());
  if (!table_open_) throw Exception("Error in TQuorDataSet.GetRecordCount - no table was opened.");
  // The visible list is brought up to date first, as the result counts the visible records and not
  // all those stored in the table.
  SyncVisibleRecords();
  return VisibleCount();
}

// Field values --------------------------------------------------------------

int32_t TQuorDataset::TableFieldOf(const TField& field) const {
  // FieldNo counts from 1, table fields from 0. A projected column goes through column_map_, where
  // -1 stands for the record id; it is returned as FieldCount, the number callers test for. With 5
  // table fields and the map {2, -1}, FieldNo 1 gives 2 and FieldNo 2 gives 5. A field without a
  // number gives -1.
  int32_t index = field.FieldNo() - 1;
  if (columns_selected_ && index >= 0 && index < static_cast<int32_t>(column_map_.size())) {
    index = column_map_[static_cast<size_t>(index)];
    if (index < 0 && data_manager_ != nullptr) index = data_manager_->Layout().FieldCount();
  }
  return index;
}

// Chooses the record that field access works on. A WHERE test and a direct insert override the
// dataset's state, in that order. Null means there is no record: GetFieldData then reports no
// value, while GetFieldValue and SetFieldValue raise.
uint8_t* TQuorDataset::GetActiveRecordBuffer() const {
  if (where_by_buffer_) return const_cast<uint8_t*>(where_buffer_);
  if (direct_insert_) return direct_insert_buffer_.Data();
  switch (State()) {
    case dsFilter: return filter_record_buffer_;
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert: return ActiveBuffer();
    case dsSetKey:
      // While a key is being set, values go into the chosen key buffer, so the current record
      // stays untouched.
      return current_key_buffer_ >= 0 ? key_buffers_[current_key_buffer_].record.Data() : nullptr;
    case dsCalcFields: return CalcBuffer();
    default: return nullptr;
  }
}

// Returns whether the field has a value; a null buffer asks only that. The buffer may have been
// filled even when the result is false, as with a zero date, so callers must go by the result.
bool TQuorDataset::GetFieldData(TField& field, void* buffer) {
  TSessionLock lock(GetSession());
  uint8_t* record = GetActiveRecordBuffer();
  if (!table_open_ || record == nullptr) return false;
  const TRecordLayout& layout = data_manager_->Layout();
  if (field.FieldKind() == fkCalculated || field.FieldKind() == fkLookup) {
    // A calculated value is stored as one flag byte followed by its data, so a 4-byte integer
    // takes 5 bytes. Flag 0 means null.
    const uint8_t* slot = record + CalcOffset() + field.Offset();
    if (slot[0] != 0 && buffer != nullptr) std::memcpy(buffer, slot + 1, field.DataSize());
    return slot[0] != 0;
  }
  const int32_t index = TableFieldOf(field);
  if (index == layout.FieldCount()) {
    if (buffer != nullptr) std::memcpy(buffer, record + layout.RecordIdOffset(), 4);
    return true;
  }
  if (index < 0 || index > layout.FieldCount()) return false;
  if (layout.IsNull(record, index)) return false;
  if (buffer == nullptr) return true;
  const TFieldType type = layout.FieldType(index);
  // Only the presence of a BLOB is reported here; its bytes are not copied to the buffer.
  if (IsBlobFieldType(type)) return true;
  const uint8_t* slot = record + layout.FieldOffset(index);
  const auto size = static_cast<size_t>(layout.FieldSize(index));
  std::memcpy(buffer, slot, size);
  // A stored text may lack its terminator (a damaged record): the native
  // form always ends within its size.
  if (type == ftString) static_cast<uint8_t*>(buffer)[size - 1] = 0;
  if (type == ftWideString && size >= 2) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Clears the last whole two-byte character. The size is rounded down to even first: sizes 22
    // and 23 both clear bytes 20 and 21.
    bytes[(size & ~size_t{1}) - 1] = 0;
    bytes[(size & ~size_t{1}) - 2] = 0;
  }
  if (type == ftDate) {
    int32_t day;
    std::memcpy(&day, slot, 4);
    return day > 0;
  }
  return !IsZeroDate(type, slot);
}

void TQuorDataset::SetFieldData(TField& field, const void* buffer) {
  TSessionLock lock(GetSession());
  if (!IsWriteState(State())) throw QTblException(1085, Name());
  // A search key may hold only fields of the current index. When no index is selected, any field
  // with a number is accepted.
  if (State() == dsSetKey) {
    bool indexed = field.FieldNo() > 0;
    if (indexed && current_index_ >= 0 && data_manager_ != nullptr) {
      const int32_t index = TableFieldOf(field);
      // The index header is searched with -1 for the record id, so the number FieldCount is turned
      // back before the comparison.
      const int32_t table_field = index == data_manager_->Layout().FieldCount() ? -1 : index;
      const auto& numbers = CurrentIndexHeader().FieldNumbers;
      indexed = std::find(numbers.begin(), numbers.end(), table_field) != numbers.end();
    }
    if (!indexed) throw QTblException::Fmt(1086, {field.DisplayName()});
  }
  uint8_t* record = GetActiveRecordBuffer();
  if (field.FieldKind() == fkCalculated || field.FieldKind() == fkLookup) {
    if (record != nullptr) {
      uint8_t* slot = record + CalcOffset() + field.Offset();
      slot[0] = buffer != nullptr ? 1 : 0;
      if (buffer != nullptr) std::memcpy(slot + 1, buffer, field.DataSize());
    }
  } else {
    if (!table_open_ || record == nullptr) return;
    const TRecordLayout& layout = data_manager_->Layout();
    const int32_t index = TableFieldOf(field);
    if (index < 0) return;
    if (index >= layout.FieldCount()) {
      // The record id: written in a key, or when allowed (imports).
      if ((State() == dsSetKey || allow_record_id_write_) && buffer != nullptr)
        std::memcpy(record + layout.RecordIdOffset(), buffer, 4);
      return;
    }
    // Runs before the record changes, so a validation that raises leaves the old value in place.
    field.Validate(buffer);
    const TFieldType type = layout.FieldType(index);
    const auto size = static_cast<size_t>(layout.FieldSize(index));
    // An empty text or a zero date counts as no value and is stored as null, the same as a null
    // buffer.
    bool has_value = buffer != nullptr;
    if (has_value) {
      const auto* bytes = static_cast<const uint8_t*>(buffer);
      if (type == ftString) has_value = bytes[0] != 0;
      if (type == ftWideString) has_value = bytes[0] != 0 || bytes[1] != 0;
      if (IsZeroDate(type, bytes)) has_value = false;
    }
    // For a BLOB field only the null flag is changed here; its bytes do not pass through this
    // buffer.
    if (has_value && !IsBlobFieldType(type)) {
      StoreFieldBytes(type, record + layout.FieldOffset(index), size,
                      static_cast<const uint8_t*>(buffer), size);
    }
    layout.SetNull(record, index, !has_value);
  }
  // Reached by calculated and table fields alike. Writes made while calculating, filtering or in
  // the dsNewValue state are not announced as field changes.
  if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
    DataEvent(deFieldChange, {0, &field});
}

void TQuorDataset::GetFieldValue(TQTblValue& value, int32_t field_no, bool copy) {
  TSessionLock lock(GetSession());
  if (data_manager_ == nullptr) throw Exception("TQuorDataSet.GetFieldValue - DMHandle = nil");
  const TRecordLayout& layout = data_manager_->Layout();
  // -1 is another way to ask for the record id, which is handled as the number just past the last
  // table field.
  if (field_no == -1) field_no = layout.FieldCount();
  ValueClear(value);
  if (!table_open_) throw QTblException::Fmt(7, {table_name_});
  // During the WHERE pass the record under test is a stored one.
  const uint8_t* record = where_by_record_no_ && !where_by_buffer_
                              ? (where_record_no_ >= 0 && where_record_no_ < data_manager_->RecordCount()
                                     ? data_manager_->GetRecord(where_record_no_)
                                     : nullptr)
                              : GetActiveRecordBuffer();
  if (record == nullptr) throw QTblException::Fmt(8, {table_name_});
  if (field_no == layout.FieldCount()) {
    const std::span<const uint8_t> id(record + layout.RecordIdOffset(), 4);
    copy ? ValueSetData(value, ftAutoInc, id) : ValueSetRef(value, ftAutoInc, id);
    return;
  }
  if (field_no < 0 || field_no > layout.FieldCount())
    throw QTblException::Fmt(9, {table_name_, int64_t{field_no}});
  const TFieldType type = layout.FieldType(field_no);
  // Set first so that each early return below, for a null flag, an empty BLOB or a zero date,
  // hands back a null that still carries the field's type.
  ValueSetNull(value, type);
  if (layout.IsNull(record, field_no)) return;
  if (IsBlobFieldType(type)) {
    // The edited record's unposted value, else the stored value of the
    // record, found by its id through the record-id index (the visible
    // list may be empty while the WHERE pass runs).
    TMemoryStream stream;
    const auto f = static_cast<size_t>(field_no);
    // The cache belongs to the record being edited, so it is consulted only when that buffer is
    // read. An emptied cache entry gives null and does not fall back to the stored value.
    if (IsEditBuffer(record) && f < blob_cache_.size() && blob_cache_[f].stream) {
      const TMemoryStream& cached = *blob_cache_[f].stream;
      if (cached.Length() > 0)
        ValueSetData(value, type,
                     std::span<const uint8_t>(cached.Memory(), static_cast<size_t>(cached.Length())));
      return;
    }
    ReadBlobOfRecord(stream, field_no, record);
    if (stream.Length() > 0)
      ValueSetData(value, type,
                   std::span<const uint8_t>(stream.Memory(), static_cast<size_t>(stream.Length())));
    return;
  }
  const uint8_t* slot = record + layout.FieldOffset(field_no);
  if (IsZeroDate(type, slot)) return;
  const std::span<const uint8_t> data(slot, static_cast<size_t>(layout.FieldSize(field_no)));
  copy ? ValueSetData(value, type, data) : ValueSetRef(value, type, data);
}

// Turns a column of the projection into a table field. The map's -1 for the record id needs no
// special case, because GetFieldValue takes -1 with that meaning.
void TQuorDataset::GetColumnValue(TQTblValue& value, int32_t column, bool copy) {
  if (columns_selected_ && column >= 0 && column < static_cast<int32_t>(column_map_.size()))
    column = column_map_[static_cast<size_t>(column)];
  GetFieldValue(value, column, copy);
}

void TQuorDataset::SetFieldValue(const TQTblValue& value, int32_t field_no) {
  TSessionLock lock(GetSession());
  if (data_manager_ == nullptr) throw Exception("TQuorDataSet.SetFieldValue - DMHandle = nil");
  const TRecordLayout& layout = data_manager_->Layout();
  if (field_no == -1) field_no = layout.FieldCount();
  // An unknown field number is ignored silently, while a missing record raises.
  if (field_no < 0 || field_no > layout.FieldCount()) return;
  uint8_t* record = GetActiveRecordBuffer();
  if (record == nullptr) throw QTblException::Fmt(18, {table_name_});
  if (field_no == layout.FieldCount()) {
    if (value.IsNull() || value.Data() == nullptr || value.Size() < 4)
      throw QTblException::Fmt(19, {table_name_});
    std::memcpy(record + layout.RecordIdOffset(), value.Data(), 4);
    // Keeps the id remembered for the edit equal to the one just written into its buffer.
    if (IsEditBuffer(record)) edit_record_id_ = layout.RecordId(record);
    return;
  }
  // The platform field of the table field (through the projection).
  int32_t platform_no = field_no;
  if (columns_selected_) {
    // Searches the map backwards, from table field to column: with the map {2, 0}, table field 0
    // is column 1 and so FieldNo 2. A field outside the projection is still stored, but no field
    // change is announced for it.
    const auto it = std::find(column_map_.begin(), column_map_.end(), field_no);
    platform_no = it == column_map_.end() ? -1 : static_cast<int32_t>(it - column_map_.begin());
  }
  TField* field = platform_no >= 0 ? FieldByNumber(platform_no + 1) : nullptr;
  const TFieldType type = layout.FieldType(field_no);
  bool has_value = !value.IsNull();
  if (has_value && value.Data() == nullptr) throw QTblException::Fmt(19, {table_name_});
  // A value of another type is converted first (the conversion raises when
  // it cannot be done): its bytes never land in a field they do not fit.
  // BLOB values of any kind are bytes to each other.
  TQTblValue converted;
  const bool convert = has_value && value.FieldType() != type &&
                       !(IsBlobFieldType(type) && IsBlobFieldType(value.FieldType()));
  if (convert) {
    converted = value;
    ConvertValue(converted, type);
    // Asked again because a conversion can turn a value into null.
    has_value = !converted.IsNull();
  }
  const TQTblValue& stored = convert ? converted : value;
  if (IsBlobFieldType(type)) {
    // Into the edit's BLOB cache, written at the post.
    bool cached = false;
    // Only a cached stream is accepted: an uncached one is a copy of its own that the post would
    // not write.
    std::shared_ptr<TMemoryStream> stream = InternalCreateBLOBStream(field_no, bmWrite, cached);
    if (stream == nullptr || !cached) throw QTblException::Fmt(18, {table_name_});
    if (has_value && stored.Size() > 0) stream->WriteBuffer(stored.Data(), static_cast<size_t>(stored.Size()));
    // The flag follows the stream, so an empty BLOB is stored as null.
    layout.SetNull(record, field_no, stream->Size() == 0);
  } else {
    StoreFieldValue(record, field_no, has_value ? &stored : nullptr);
  }
  if (field != nullptr && State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
    DataEvent(deFieldChange, {0, field});
}

// Writes one value into the given record without events or conversion; the value must already have
// the field's type. A null pointer stores null.
void TQuorDataset::StoreFieldValue(uint8_t* record, int32_t field_no, const TQTblValue* value) const {
  const TRecordLayout& layout = data_manager_->Layout();
  const TFieldType type = layout.FieldType(field_no);
  bool has_value = value != nullptr;
  if (has_value) {
    const uint8_t* data = value->Data();
    // The size is tested before the bytes are read, as a value may be shorter than the field. An
    // empty text becomes null, as in SetFieldData.
    if (type == ftString) has_value = value->Size() > 0 && data[0] != 0;
    if (type == ftWideString) has_value = value->Size() > 1 && (data[0] != 0 || data[1] != 0);
    if (value->Size() >= 8 && IsZeroDate(type, data)) has_value = false;
  }
  if (has_value) {
    StoreFieldBytes(type, record + layout.FieldOffset(field_no),
                    static_cast<size_t>(layout.FieldSize(field_no)), value->Data(),
                    static_cast<size_t>(value->Size()));
  }
  layout.SetNull(record, field_no, !has_value);
}

// Column projection ---------------------------------------------------------

void TQuorDataset::SelectColumns(const std::vector<std::string>& names,
                                 const std::vector<std::string>& aliases, bool store_only) {
  TSessionLock lock(GetSession());
  column_names_ = names;
  column_aliases_ = aliases;
  // The names are only remembered, for ReselectColumns to apply later; the definitions and the
  // table stay as they are.
  if (store_only) return;
  FieldDefs().Clear();
  column_map_.clear();
  // The names can be checked only against an open table. It stays open afterwards, and
  // InternalOpen goes on using it.
  if (data_manager_ == nullptr) OpenTable();
  const auto& fields = data_manager_->Table().Fields;
  const std::string& id_name = data_manager_->Header().RecordIdFieldName;
  std::vector<std::string> taken;
  auto is_taken = [&](const std::string& name) {
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return SameText(t, name); });
  };
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string alias = i < aliases.size() ? aliases[i] : std::string();
    const std::string& name = names[i];
    std::string def_name = alias.empty() ? name : alias;
    TFieldType type;
    int32_t size = 0;
    bool required = false;
    if (SameText(name, id_name)) {
      column_map_.push_back(-1);
      // Without an alias, the record id column takes the table's own spelling of the name and not
      // the caller's.
      if (alias.empty()) def_name = id_name;
      type = ftAutoInc;
    } else {
      const auto it = std::find_if(fields.begin(), fields.end(),
                                   [&](const TFieldHeader& h) { return SameText(h.Name, name); });
      if (it == fields.end()) throw QTblException::Fmt(13, {table_name_, name});
      column_map_.push_back(static_cast<int32_t>(it - fields.begin()));
      type = it->DataType;
      size = DeclaredSize(*it);
      required = it->Required;
    }
    if (is_taken(def_name)) {
      const std::string base = def_name;
      // Names are compared without regard to case and numbered until one is free: Id, Id, Id
      // become Id, Id_1, Id_2.
      for (int n = 1; is_taken(def_name); ++n) def_name = base + "_" + std::to_string(n);
    }
    taken.push_back(def_name);
    FieldDefs().Add(def_name, type, size, required);
  }
  columns_selected_ = true;
  // An open dataset still has fields made for the old columns, so it is closed and reopened on the
  // kept table. Close clears columns_selected_, hence it is set again before Open; otherwise the
  // full definitions would replace the projection.
  if (keep_table_open_ && Active()) {
    Close();
    columns_selected_ = true;
    Open();
    keep_table_open_ = false;
  }
}

void TQuorDataset::ReselectColumns() {
  // The arguments are the very members that SelectColumns assigns to, so it must not clear them
  // before reading its parameters. Without remembered names nothing happens.
  if (!column_names_.empty()) SelectColumns(column_names_, column_aliases_, false);
}

}  // namespace vl
