// TQuorDataset: opening, fields and record buffers, navigation, bookmarks
// and editing. The visible-record list and the filter's conditions are in
// visible_records.cpp.
#include "engine/quor_dataset.h"

#include <algorithm>
#include <cstring>

#include "base/tbl_exception.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/database_manager.h"
#include "engine/index_key_compare.h"
#include "engine/session.h"
#include "engine/table_definitions.h"
#include "platform/database_error.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace vl {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Writes a value of source_size bytes into a field slot of size bytes. Texts
// are cut to leave room for their terminator, at a character boundary (a
// UTF-8 character or a UTF-16 surrogate pair stays whole).
void StoreFieldBytes(TFieldType type, uint8_t* slot, size_t size, const uint8_t* source,
                     size_t source_size) {
  std::memset(slot, 0, size);
  if (type == ftString) {
    const size_t limit = std::min(size - 1, source_size);
    size_t length = strnlen(reinterpret_cast<const char*>(source), limit);
    if (length == limit && length < source_size && source[length] != 0)
      while (length > 0 && (source[length] & 0xC0) == 0x80) --length;
    std::memcpy(slot, source, length);
  } else if (type == ftWideString) {
    const size_t limit = std::min((size - 2) / 2, source_size / 2);
    size_t length = 0;
    while (length < limit && (source[2 * length] != 0 || source[2 * length + 1] != 0)) ++length;
    if (length == limit && length > 0 && 2 * length + 1 < source_size &&
        (source[2 * length] != 0 || source[2 * length + 1] != 0)) {
      uint16_t last;
      std::memcpy(&last, source + 2 * (length - 1), 2);
      if (last >= 0xD800 && last <= 0xDBFF) --length;
    }
    std::memcpy(slot, source, 2 * length);
  } else {
    std::memcpy(slot, source, std::min(size, source_size));
  }
}

// A date whose day number is 0, or a date-time on day 0: the platform's
// empty date, which the table keeps as null.
bool IsZeroDate(TFieldType type, const uint8_t* bytes) {
  if (type == ftDate) {
    int32_t day;
    std::memcpy(&day, bytes, 4);
    return day == 0;
  }
  if (type == ftDateTime) {
    double msecs;
    std::memcpy(&msecs, bytes, 8);
    return static_cast<int64_t>(msecs / 86400000.0) == 0;
  }
  return false;
}

}  // namespace

TQuorDataset::TQuorDataset(TComponent* owner) : TDataSet(owner), filter_parser_(*this) {}

TQuorDataset::~TQuorDataset() {
  BeginDestroy();
  Close();
}

void TQuorDataset::SetClosedProperty(std::string& property, std::string_view value) {
  CheckInactive();
  property = value;
}

// Reaching the database --------------------------------------------------

TQuorSession& TQuorDataset::GetSession() const {
  if (session_name_.empty()) return DefaultSession();
  TQuorSession* session = FindSession(session_name_);
  if (session == nullptr) throw QTblException(1072, Name());
  return *session;
}

void TQuorDataset::SetDBFlag(int flag, bool value) {
  if (flag < 0 || flag > 15) return;
  const auto bit = static_cast<uint16_t>(1u << flag);
  if (value && (db_flags_ & bit) == 0) {
    if (db_flags_ == 0) {
      database_manager_ = nullptr;
      database_ = GetSession().OpenDatabase(database_name_, database_file_name_);
      database_manager_ = database_->Manager();
    }
    db_flags_ |= bit;
  } else if (!value && (db_flags_ & bit) != 0) {
    db_flags_ &= static_cast<uint16_t>(~bit);
    if (db_flags_ == 0 && database_ != nullptr) {
      TQuorDatabase* database = database_;
      database_ = nullptr;
      database_manager_ = nullptr;
      database->Session().CloseDatabase(database);
    }
  }
}

void TQuorDataset::Disconnect() {
  TSessionLock lock(GetSession());
  if (Active()) Close();
}

// Opening and closing ------------------------------------------------------

void TQuorDataset::OpenCursor(bool info_query) {
  TSessionLock lock(GetSession());
  SetDBFlag(0, true);
  TDataSet::OpenCursor(info_query);
}

void TQuorDataset::CloseCursor() {
  TDataSet::CloseCursor();
  SetDBFlag(0, false);
}

void TQuorDataset::OpenTable() {
  TSessionLock lock(GetSession());
  const bool temporary = database_manager_ == nullptr;
  if (temporary) SetDBFlag(0, true);
  struct Undo {
    TQuorDataset& self;
    bool active;
    ~Undo() {
      if (active) self.SetDBFlag(0, false);
    }
  } undo{*this, temporary};
  if (database_manager_ == nullptr) throw Exception("TQuorDataset.OpenTable - error.");

  database_manager_->AttachDataset(*this);
  TQuorDataManager* manager = tvGetDataManager(table_name_, database_manager_);
  manager->SetRepairMode(RepairModeRequested());
  int32_t status;
  try {
    status = manager->ConnectDataset(*this);
  } catch (...) {
    database_manager_->DetachDataset(*this);
    if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
    throw;
  }
  if (status != kTableOpened) {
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
        throw Exception("TQuorDataset.OpenTable - table " + Quoted(table_name_) +
                        " does not exist or some files of table are missed or locked.");
      case kTableBLOBsUnreadable:
        throw Exception("TQuorDataset.OpenTable - table " + Quoted(table_name_) +
                        " has a corrupted blob headers.");
      default:
        throw Exception("TQuorDataset.OpenTable - error.");
    }
  }
  data_manager_ = manager;
  undo.active = false;
  table_holds_database_ = temporary;
  table_open_ = true;
  SetBookmarkSize(8);
  visible_.clear();
  visible_list_built_ = false;
  current_pos_ = -1;
  appending_ = false;
}

void TQuorDataset::CloseTable() {
  TSessionLock lock(GetSession());
  if (data_manager_ != nullptr) {
    TQuorDataManager* manager = data_manager_;
    data_manager_ = nullptr;
    manager->DisconnectDataset(*this);
  }
  if (database_manager_ != nullptr) database_manager_->DetachDataset(*this);
  if (table_holds_database_) {
    // The table was opened without the cursor (for its definitions): it
    // took the database itself and gives it back.
    table_holds_database_ = false;
    SetDBFlag(0, false);
  }
  table_open_ = false;
  visible_.clear();
  visible_list_built_ = false;
  current_pos_ = -1;
}

void TQuorDataset::InternalOpen() {
  TSessionLock lock(GetSession());
  pending_record_id_ = -1;
  BeginVisibleUpdate();
  try {
    OpenTable();
    change_counter_seen_ = data_manager_->Header().ChangeCounter;
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    record_buffer_size_ = data_manager_->Layout().RecordBufferSize() + CalcFieldsSize();
    // The structure a restructure starts from is the table's own.
    ReadFieldDefs(*data_manager_, restructure_field_defs_, true);
    ReloadIndexDefs();
    current_index_ = data_manager_->Indexes().Count() > 0 ? 0 : -1;
    if (!index_name_.empty()) {
      const int32_t index_no = data_manager_->Indexes().IndexNo(index_name_);
      if (index_no < 0)
        throw Exception("TQuorDataSet.InternalOpen - Invalid index name '" + index_name_ + "'");
      current_index_ = index_no;
    }
  } catch (...) {
    visible_update_count_ = 0;
    if (table_open_) CloseTable();
    throw;
  }
  EndVisibleUpdate(false);
}

void TQuorDataset::InternalClose() {
  TSessionLock lock(GetSession());
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  if (table_open_) CloseTable();
}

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
  ReadFieldDefs(*data_manager_, FieldDefs());
}

TRecordBuffer TQuorDataset::AllocRecordBuffer() {
  if (!table_open_) throw Exception("Error in TQuorDataSet.AllocRecordBuffer - no table was opened.");
  return TRecordBuffer(static_cast<size_t>(record_buffer_size_));
}

int32_t TQuorDataset::RecordSize() const { return data_manager_->Layout().RecordSize(); }

void TQuorDataset::ClearCalcFields(uint8_t* buffer) {
  if (CalcFieldsSize() > 0 && buffer != nullptr && table_open_)
    std::memset(buffer + CalcOffset(), 0, static_cast<size_t>(CalcFieldsSize()));
}

int TQuorDataset::GetRecordCount() {
  TSessionLock lock(GetSession());
  if (!table_open_) throw Exception("Error in TQuorDataSet.GetRecordCount - no table was opened.");
  SyncVisibleRecords();
  return VisibleCount();
}

// Field values --------------------------------------------------------------

int32_t TQuorDataset::TableFieldOf(const TField& field) const {
  return field.FieldNo() - 1;
}

uint8_t* TQuorDataset::GetActiveRecordBuffer() const {
  switch (State()) {
    case dsFilter: return filter_record_buffer_;
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert: return ActiveBuffer();
    case dsCalcFields: return CalcBuffer();
    default: return nullptr;
  }
}

bool TQuorDataset::GetFieldData(TField& field, void* buffer) {
  TSessionLock lock(GetSession());
  uint8_t* record = GetActiveRecordBuffer();
  if (!table_open_ || record == nullptr) return false;
  const TRecordLayout& layout = data_manager_->Layout();
  if (field.FieldKind() == fkCalculated || field.FieldKind() == fkLookup) {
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
  if (IsBlobFieldType(type)) return true;
  const uint8_t* slot = record + layout.FieldOffset(index);
  const auto size = static_cast<size_t>(layout.FieldSize(index));
  std::memcpy(buffer, slot, size);
  // A stored text may lack its terminator (a damaged record): the native
  // form always ends within its size.
  if (type == ftString) static_cast<uint8_t*>(buffer)[size - 1] = 0;
  if (type == ftWideString && size >= 2) {
    auto* bytes = static_cast<uint8_t*>(buffer);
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
    if (index >= layout.FieldCount()) return;  // the record id is the table's
    field.Validate(buffer);
    const TFieldType type = layout.FieldType(index);
    const auto size = static_cast<size_t>(layout.FieldSize(index));
    bool has_value = buffer != nullptr;
    if (has_value) {
      const auto* bytes = static_cast<const uint8_t*>(buffer);
      if (type == ftString) has_value = bytes[0] != 0;
      if (type == ftWideString) has_value = bytes[0] != 0 || bytes[1] != 0;
      if (IsZeroDate(type, bytes)) has_value = false;
    }
    if (has_value && !IsBlobFieldType(type)) {
      StoreFieldBytes(type, record + layout.FieldOffset(index), size,
                      static_cast<const uint8_t*>(buffer), size);
    }
    layout.SetNull(record, index, !has_value);
  }
  if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
    DataEvent(deFieldChange, {0, &field});
}

void TQuorDataset::GetFieldValue(TQTblValue& value, int32_t field_no, bool copy) {
  TSessionLock lock(GetSession());
  if (data_manager_ == nullptr) throw Exception("TQuorDataSet.GetFieldValue - DMHandle = nil");
  const TRecordLayout& layout = data_manager_->Layout();
  if (field_no == -1) field_no = layout.FieldCount();
  ValueClear(value);
  if (!table_open_) throw QTblException::Fmt(7, {table_name_});
  const uint8_t* record = GetActiveRecordBuffer();
  if (record == nullptr) throw QTblException::Fmt(8, {table_name_});
  if (field_no == layout.FieldCount()) {
    const std::span<const uint8_t> id(record + layout.RecordIdOffset(), 4);
    copy ? ValueSetData(value, ftAutoInc, id) : ValueSetRef(value, ftAutoInc, id);
    return;
  }
  if (field_no < 0 || field_no > layout.FieldCount())
    throw QTblException::Fmt(9, {table_name_, int64_t{field_no}});
  const TFieldType type = layout.FieldType(field_no);
  ValueSetNull(value, type);
  if (layout.IsNull(record, field_no)) return;
  if (IsBlobFieldType(type)) {
    const int32_t pos = FindRecordById(layout.RecordId(record));
    if (pos < 0) return;
    TMemoryStream stream;
    data_manager_->ReadBLOBValue(&stream, field_no, visible_[static_cast<size_t>(pos)]);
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

void TQuorDataset::SetFieldValue(const TQTblValue& value, int32_t field_no) {
  TSessionLock lock(GetSession());
  if (data_manager_ == nullptr) throw Exception("TQuorDataSet.SetFieldValue - DMHandle = nil");
  const TRecordLayout& layout = data_manager_->Layout();
  if (field_no == -1) field_no = layout.FieldCount();
  if (field_no < 0 || field_no > layout.FieldCount()) return;
  uint8_t* record = GetActiveRecordBuffer();
  if (record == nullptr) throw QTblException::Fmt(18, {table_name_});
  if (field_no == layout.FieldCount()) {
    if (value.IsNull() || value.Data() == nullptr || value.Size() < 4)
      throw QTblException::Fmt(19, {table_name_});
    std::memcpy(record + layout.RecordIdOffset(), value.Data(), 4);
    return;
  }
  const TFieldType type = layout.FieldType(field_no);
  if (IsBlobFieldType(type))
    throw Exception("TQuorDataSet.SetFieldValue - BLOB values are written through BLOB streams.");
  TField* field = FieldByNumber(field_no + 1);
  bool has_value = !value.IsNull();
  if (has_value && value.Data() == nullptr) throw QTblException::Fmt(19, {table_name_});
  const auto size = static_cast<size_t>(layout.FieldSize(field_no));
  if (has_value) {
    const uint8_t* data = value.Data();
    if (type == ftString) has_value = value.Size() > 0 && data[0] != 0;
    if (type == ftWideString) has_value = value.Size() > 1 && (data[0] != 0 || data[1] != 0);
    if (value.Size() >= 8 && IsZeroDate(type, data)) has_value = false;
  }
  if (has_value) {
    StoreFieldBytes(type, record + layout.FieldOffset(field_no), size, value.Data(),
                    static_cast<size_t>(value.Size()));
  }
  layout.SetNull(record, field_no, !has_value);
  if (field != nullptr && State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
    DataEvent(deFieldChange, {0, field});
}

bool TQuorDataset::DoFilterRecord(uint8_t* buffer) {
  if (!Filtered() || !OnFilterRecord) return true;
  const TDataSetState old = SetTempState(dsFilter);
  filter_record_buffer_ = buffer;
  bool accept = true;
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    filter_record_buffer_ = nullptr;
    RestoreState(old);
    throw;
  }
  filter_record_buffer_ = nullptr;
  RestoreState(old);
  return accept;
}

// Navigation ----------------------------------------------------------------

TGetResult TQuorDataset::GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) {
  TSessionLock lock(GetSession());
  if (!table_open_) throw Exception("Error in TQuorDataSet.GetRecord - no table was opened.");
  SyncVisibleRecords();
  if (visible_.empty()) {
    current_pos_ = -1;
    return grEOF;
  }
  const int32_t count = VisibleCount();
  // The buffer the cursor stands on says where the cursor is, unless the
  // cursor was moved on purpose since (CursorPosChanged).
  const int current = CurrentRecord();
  uint8_t* active = Active() && current >= 0 && current < BufferedRecordCount()
                        ? Buffer(current)
                        : nullptr;
  if (pending_record_id_ >= 0 || active != nullptr) {
    uint32_t id = 0;
    if (active != nullptr) std::memcpy(&id, active + data_manager_->Layout().RecordIdOffset(), 4);
    if (pending_record_id_ >= 0) {
      id = static_cast<uint32_t>(pending_record_id_);
      pending_record_id_ = -1;
    }
    if (id <= static_cast<uint32_t>(data_manager_->Header().LastAutoInc)) {
      const int32_t pos = FindRecordById(id);
      if (pos >= 0) current_pos_ = pos;
    } else if (active != nullptr) {
      current_pos_ = count;
    }
  }
  TGetResult result = grOK;
  bool accepted;
  do {
  result = grOK;
  switch (mode) {
    case gmCurrent:
      if (current_pos_ < 0 || current_pos_ >= count) result = grError;
      break;
    case gmNext:
      if (current_pos_ >= count - 1) {
        current_pos_ = count;
        result = grEOF;
      } else {
        ++current_pos_;
      }
      break;
    case gmPrior:
      if (current_pos_ <= 0) {
        current_pos_ = -1;
        result = grBOF;
      } else {
        --current_pos_;
      }
      break;
  }
  if (result == grOK) {
    const int32_t size = RecordSize();
    std::memcpy(buffer, data_manager_->GetRecord(visible_[static_cast<size_t>(current_pos_)]),
                static_cast<size_t>(size));
    ClearCalcFields(buffer);
    GetCalcFields(buffer);
    std::memcpy(buffer + BookmarkOffset(), buffer + data_manager_->Layout().RecordIdOffset(), 4);
    buffer[BookmarkOffset() + 4] = bfCurrent;
  }
  accepted = result != grOK || DoFilterRecord(buffer);
  if (!accepted && mode == gmCurrent) result = grError;
  } while (!accepted && result == grOK);
  if (result == grError && do_check) throw Exception("TQuorDataSet.GetRecord - No records");
  return result;
}

void TQuorDataset::InternalFirst() { current_pos_ = -1; }

void TQuorDataset::InternalLast() {
  SyncVisibleRecords();
  current_pos_ = VisibleCount();
}

int TQuorDataset::GetRecNo() {
  TSessionLock lock(GetSession());
  if (!table_open_) throw Exception("Error in TQuorDataSet.GetRecNo - no table was opened.");
  CheckActive();
  SyncVisibleRecords();
  if (visible_.empty() && State() != dsInsert) return 0;
  uint8_t* active = ActiveBuffer();
  if (active == nullptr) return 1;
  uint32_t id;
  std::memcpy(&id, active + data_manager_->Layout().RecordIdOffset(), 4);
  if (State() != dsInsert) {
    const int32_t pos = FindRecordById(id);
    if (pos >= 0) {
      current_pos_ = pos;
      return pos + 1;
    }
    return 0;
  }
  return data_manager_->RecordCount() + 1;
}

void TQuorDataset::SetRecNo(int value) {
  TSessionLock lock(GetSession());
  if (!table_open_) throw Exception("Error in TQuorDataSet.SetRecNo - no table was opened.");
  if (!Active()) return;
  SyncVisibleRecords();
  if (value < 1 || value > VisibleCount() || value == GetRecNo()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  current_pos_ = value - 1;
  Resync(TResyncMode{rmExact, rmCenter});
  DoAfterScroll();
}

// Bookmarks -----------------------------------------------------------------

void TQuorDataset::GetBookmarkData(uint8_t* buffer, uint8_t* data) {
  if (data == nullptr) throw Exception("Error in TQuorDataSet.GetBookmarkData - 0 pointer Data");
  if (buffer == nullptr) throw Exception("Error in TQuorDataSet.GetBookmarkData - 0 pointer Buffer");
  std::memset(data, 0, 8);
  std::memcpy(data, buffer + BookmarkOffset(), 4);
}

void TQuorDataset::SetBookmarkData(uint8_t* buffer, const uint8_t* data) {
  if (buffer == nullptr)
    throw Exception("Error in TQuorDataSet.SetBookmarkData - 0 pointer to Buffer.");
  if (data != nullptr) std::memcpy(buffer + BookmarkOffset(), data, 4);
}

TBookmarkFlag TQuorDataset::GetBookmarkFlag(uint8_t* buffer) {
  if (buffer == nullptr) throw Exception("Error in TQuorDataSet.GetBookmarkFlag - 0 pointer Buffer");
  return static_cast<TBookmarkFlag>(buffer[BookmarkOffset() + 4]);
}

void TQuorDataset::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) {
  if (buffer == nullptr) throw Exception("Error in TQuorDataSet.SetBookmarkFlag - 0 pointer Buffer");
  buffer[BookmarkOffset() + 4] = flag;
}

void TQuorDataset::InternalGotoBookmark(const uint8_t* bookmark) {
  TSessionLock lock(GetSession());
  SyncVisibleRecords();
  if (bookmark == nullptr)
    throw Exception("Error in TQuorDataSet.InternalGoToBookmark - 0 pointer Bookmark");
  if (visible_.empty()) return;
  uint32_t id;
  std::memcpy(&id, bookmark, 4);
  pending_record_id_ = id;
  const int32_t pos = FindRecordById(id);
  current_pos_ = pos < 0 ? -1 : std::min(pos, VisibleCount() - 1);
}

void TQuorDataset::InternalSetToRecord(uint8_t* buffer) {
  InternalGotoBookmark(buffer + data_manager_->Layout().RecordIdOffset());
}

bool TQuorDataset::BookmarkValid(const uint8_t* bookmark) {
  TSessionLock lock(GetSession());
  if (bookmark == nullptr || !table_open_) return false;
  SyncVisibleRecords();
  uint32_t id;
  std::memcpy(&id, bookmark, 4);
  return FindRecordById(id) >= 0;
}

int TQuorDataset::CompareBookmarks(const uint8_t* bookmark1, const uint8_t* bookmark2) {
  if (bookmark1 == nullptr && bookmark2 == nullptr) return 0;
  if (bookmark1 == nullptr) return 1;
  if (bookmark2 == nullptr) return -1;
  if (data_manager_ == nullptr) return 0;
  TSessionLock lock(GetSession());
  uint32_t id1, id2;
  std::memcpy(&id1, bookmark1, 4);
  std::memcpy(&id2, bookmark2, 4);
  if (id1 == id2) return 0;
  const int32_t p1 = FindRecordById(id1);
  const int32_t p2 = FindRecordById(id2);
  return p1 == p2 ? 0 : (p1 > p2 ? 1 : -1);
}

// Editing -------------------------------------------------------------------

void TQuorDataset::InternalInitRecord(uint8_t* buffer) {
  const TRecordLayout& layout = data_manager_->Layout();
  std::memset(buffer, 0, static_cast<size_t>(layout.RecordSize()));
  std::memset(buffer + layout.NullOffset(), 0xFF, static_cast<size_t>(layout.NullBytes()));
  layout.SetRecordId(buffer, static_cast<uint32_t>(data_manager_->Header().LastAutoInc) + 1);
}

void TQuorDataset::CheckRequiredFields(const uint8_t* buffer) const {
  const TRecordLayout& layout = data_manager_->Layout();
  const auto& fields = data_manager_->Table().Fields;
  for (int32_t i = 0; i < layout.FieldCount(); ++i)
    if (fields[static_cast<size_t>(i)].Required && layout.IsNull(buffer, i))
      throw Exception("Field '" + fields[static_cast<size_t>(i)].Name + "' must have a value");
}

int32_t TQuorDataset::FindKeyInIndex(int32_t index_no, const uint8_t* buffer) {
  TTableIndexes& indexes = data_manager_->Indexes();
  indexes.SortIndex(index_no, 1);
  const IndexHeaderType& header = indexes.Header(index_no);
  const TRecordLayout& layout = data_manager_->Layout();
  const TIndexArray& array = indexes.Array(index_no);
  auto cmp = [&](int32_t rec_no) {
    return CompareIndexKeys(layout, header, buffer, data_manager_->GetRecord(rec_no), false, false,
                            false);
  };
  const uint32_t own_id = layout.RecordId(buffer);
  for (int32_t pos = array.LowerBound(cmp); pos < array.Count(); ++pos) {
    const int32_t rec_no = array.At(pos);
    const uint8_t* record = data_manager_->GetRecord(rec_no);
    if (CompareIndexKeys(layout, header, buffer, record, false, false, false) != 0) break;
    if (layout.RecordId(record) != own_id) return rec_no;
  }
  return -1;
}

void TQuorDataset::CheckKeyViolations(uint8_t* buffer, bool post) {
  TTableIndexes& indexes = data_manager_->Indexes();
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    const IndexHeaderType& header = indexes.Header(i);
    const bool unique = (header.IndexOptions & (1u << ixUnique)) != 0;
    const bool primary = (header.IndexOptions & (1u << ixPrimary)) != 0;
    if (!unique && !(post && primary)) continue;
    if (FindKeyInIndex(i, buffer) < 0) continue;
    if (post && header.FieldNumbers.size() == 1 && header.FieldNumbers[0] == -1 &&
        State() != dsEdit) {
      data_manager_->Layout().SetRecordId(
          buffer, static_cast<uint32_t>(data_manager_->Header().LastAutoInc) + 1);
      continue;
    }
    DatabaseError(std::string(post ? "TQuorDataSet.InternalPost" : "TQuorDataSet.InternalAddRecord") +
                      " - key violation.\r\nTable name = " + Quoted(table_name_) +
                      ".\r\nUnique index name = " + Quoted(header.Name) + ".",
                  this);
  }
}

void TQuorDataset::InternalPost() {
  TSessionLock lock(GetSession());
  TDataSet::InternalPost();
  if (read_only_) throw Exception("Error in TQuorDataSet.InternalPost - table is read only.");
  if (!table_open_) throw Exception("Error in TQuorDataSet.InternalPost - table is not open.");
  if (State() != dsEdit && State() != dsInsert)
    throw Exception("Error in TQuorDataSet.InternalPost - invalid state.");
  uint8_t* buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) throw Exception("Error in TQuorDataSet.InternalPost - 0 pointer to buffer.");
  SyncVisibleRecords();
  current_pos_ = std::clamp(current_pos_, 0, std::max(0, VisibleCount() - 1));
  CheckRequiredFields(buffer);
  CheckKeyViolations(buffer, true);
  const TRecordLayout& layout = data_manager_->Layout();
  data_manager_->HoldFlush();
  pending_record_id_ = layout.RecordId(buffer);
  struct Allow {
    TQuorDataManager* manager;
    ~Allow() { manager->AllowFlush(true); }
  } allow{data_manager_};
  if (State() == dsInsert) {
    if (layout.HasBLOBs()) data_manager_->tvAddBLOBRecord();
    AddRecordAndUpdateVisible(buffer);
  } else {
    const int32_t pos = FindRecordById(layout.RecordId(buffer));
    if (pos < 0) throw Exception("TQuorDataSet.InternalPost - Record not found");
    current_pos_ = pos;
    UpdateRecordAndVisible(buffer);
  }
  appending_ = false;
  change_counter_seen_ = data_manager_->Header().ChangeCounter;
}

void TQuorDataset::InternalDelete() {
  TSessionLock lock(GetSession());
  if (read_only_) throw Exception("Error in TQuorDataSet.InternalDelete - table is read only.");
  if (!table_open_) throw Exception("Error in TQuorDataSet.InternalDelete - table is not open.");
  SyncVisibleRecords();
  if (visible_.empty() || current_pos_ < 0 || current_pos_ >= VisibleCount())
    throw Exception("Error in TQuorDataSet.InternalDelete - no records in table.");
  const TRecordLayout& layout = data_manager_->Layout();
  if (layout.HasBLOBs()) {
    data_manager_->DeleteBLOBRecord(visible_[static_cast<size_t>(current_pos_)]);
  }
  DeleteRecordAndVisible();
  change_counter_seen_ = data_manager_->Header().ChangeCounter;
}

void TQuorDataset::InternalRefresh() {
  TSessionLock lock(GetSession());
  BuildVisibleRecords();
}

uint32_t TQuorDataset::GetCurrentRecordId() {
  SyncVisibleRecords();
  if (current_pos_ < 0 || current_pos_ >= VisibleCount()) return 0;
  return data_manager_->Layout().RecordId(
      data_manager_->GetRecord(visible_[static_cast<size_t>(current_pos_)]));
}

}  // namespace vl
