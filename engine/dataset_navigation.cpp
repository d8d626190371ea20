// TQuorDataset: the cursor (GetRecord, first and last, RecNo), bookmarks,
// key buffers with GotoKey and ranges, and the edit cycle: insert, post and
// delete with the key-violation check, BLOB rows and the direct insert of
// SQL results.
#include <algorithm>
#include <cstring>

#include "base/tbl_exception.h"
#include "engine/data_manager.h"
#include "engine/index_key_compare.h"
#include "engine/quor_dataset.h"
#include "engine/session.h"
#include "engine/table_indexes.h"
#include "platform/database_error.h"
#include "platform/exception.h"

namespace vl {

namespace {

// Holds the data manager's flush back until the change is whole, so a
// record and its BLOB rows reach the write log together. What the log has
// due is written before anything of the change is made: a write the store
// refuses then fails the change with the disk's cause while the table is
// as it was (no row counted, shown or holding its key), and the store's
// refusal stops every later change at once, so that a loop of changes
// stops at the first one rather than going on with a log that cannot
// drain. The hold's end only lets the flush go: what the change made due
// is written by the next change, the idle flush or the commit.
class TFlushHold {
 public:
  explicit TFlushHold(TQuorDataManager& manager) : manager_(manager) {
    manager_.FlushIfDue();
    manager_.HoldFlush();
  }
  ~TFlushHold() { manager_.AllowFlush(false); }
  TFlushHold(const TFlushHold&) = delete;
  TFlushHold& operator=(const TFlushHold&) = delete;

 private:
  TQuorDataManager& manager_;
};

}  // namespace

// The cursor -------------------------------------------------------------------

bool TQuorDataset::DoFilterRecord(uint8_t* buffer) {
  if (!Filtered() || !OnFilterRecord) return true;
  const TDataSetState old = SetTempState(dsFilter);
  uint8_t* old_buffer = filter_record_buffer_;
  filter_record_buffer_ = buffer;
  bool accept = true;
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    filter_record_buffer_ = old_buffer;
    RestoreState(old);
    throw;
  }
  filter_record_buffer_ = old_buffer;
  RestoreState(old);
  return accept;
}

TGetResult TQuorDataset::GetRecord(uint8_t* buffer, TGetMode mode, bool do_check) {
  TSessionLock lock(GetSession());
  if (!table_open_) throw Exception("Error in TQuorDataSet.GetRecord - no table was opened.");
  SyncVisibleRecords();
  const int32_t count = VisibleCount();
  if (count == 0) {
    current_pos_ = -1;
    return grEOF;
  }
  if (!syncing_active_) {
    // The buffer the cursor stands on says where the cursor is, unless the
    // cursor was moved on purpose since (CursorPosChanged).
    const int current = CurrentRecord();
    uint8_t* active =
        Active() && current >= 0 && current < BufferedRecordCount() ? Buffer(current) : nullptr;
    if (pending_record_id_ >= 0 || active != nullptr) {
      uint32_t id = 0;
      if (active != nullptr) id = data_manager_->Layout().RecordId(active);
      if (pending_record_id_ >= 0) {
        id = static_cast<uint32_t>(pending_record_id_);
        pending_record_id_ = -1;
      }
      if (static_cast<int32_t>(id) <= data_manager_->Header().LastAutoInc) {
        if (!CursorRecordIs(id)) {
          const int32_t pos = FindRecordById(id);
          if (pos >= 0) current_pos_ = pos;
        }
      } else if (active != nullptr && !CursorRecordIs(id)) {
        // A buffer of no stored record (an insert given up) puts the cursor
        // past the end; a stored record whose id lies above the counter (set
        // lower since, or damaged) keeps it where it is, or a scan would end
        // there.
        current_pos_ = count;
      }
    }
  }
  TGetResult result;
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
      std::memcpy(buffer, data_manager_->GetRecord(ListAt(current_pos_)),
                  static_cast<size_t>(RecordSize()));
      ClearCalcFields(buffer);
      GetCalcFields(buffer);
      std::memcpy(buffer + BookmarkOffset(), buffer + data_manager_->Layout().RecordIdOffset(), 4);
      buffer[BookmarkOffset() + 4] = bfCurrent;
      NoteCursorRecord(data_manager_->Layout().RecordId(buffer));
    }
    accepted = result != grOK || DoFilterRecord(buffer);
    if (!accepted && mode == gmCurrent) result = grError;
  } while (!accepted && result == grOK);
  if (result == grError && do_check) throw Exception("TQuorDataSet.GetRecord - No records");
  return result;
}

void TQuorDataset::NoteCursorRecord(uint32_t record_id) {
  CursorRecord& c = cursor_record_;
  c.position = current_pos_;
  c.record_id = record_id;
  c.list_generation = list_.Generation();
  c.list_is_index = list_is_index_;
  c.index_no = current_index_;
  c.change_counter = data_manager_->ViewStamp();
  c.array = nullptr;
  c.count = -1;
  if (list_is_index_) {
    c.array = &data_manager_->Indexes().Array(current_index_);
    c.count = c.array->Count();
  }
}

bool TQuorDataset::CursorRecordIs(uint32_t record_id) const {
  const CursorRecord& c = cursor_record_;
  const int64_t counter = data_manager_->ViewStamp();
  // A list left stale by a suspended rebuild is no list to stand in: the
  // search reports it.
  if (c.position < 0 || c.position != current_pos_ || c.record_id != record_id ||
      c.change_counter != counter || change_counter_seen_ != counter ||
      c.list_is_index != list_is_index_ || c.index_no != current_index_) {
    return false;
  }
  if (!list_is_index_) return c.list_generation == list_.Generation();
  const TIndexArray& array = data_manager_->Indexes().Array(current_index_);
  return c.array == &array && c.count == array.Count() && array.Sorted();
}

// An explicit move to either end outranks a pending reposition.
void TQuorDataset::InternalFirst() {
  pending_record_id_ = -1;
  current_pos_ = -1;
}

void TQuorDataset::InternalLast() {
  pending_record_id_ = -1;
  SyncVisibleRecords();
  current_pos_ = VisibleCount();
}

int TQuorDataset::GetRecNo() {
  TSessionLock lock(GetSession());
  if (!table_open_) throw Exception("Error in TQuorDataSet.GetRecNo - no table was opened.");
  CheckActive();
  SyncVisibleRecords();
  // Unposted BLOB values of an edit stay.
  if (State() != dsEdit && State() != dsInsert) ClearBlobCache();
  if (VisibleCount() == 0 && State() != dsInsert) return 0;
  uint8_t* active = ActiveBuffer();
  if (active == nullptr) return 1;
  const uint32_t id = data_manager_->Layout().RecordId(active);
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
  if (!Active() || data_manager_->RecordCount() == 0) return;
  SyncVisibleRecords();
  if (value < 1 || value > VisibleCount() || value == GetRecNo()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  current_pos_ = value - 1;
  if (Filtered() && OnFilterRecord) {
    TRecordBuffer probe(static_cast<size_t>(record_buffer_size_));
    std::memcpy(probe.Data(), data_manager_->GetRecord(ListAt(current_pos_)),
                static_cast<size_t>(RecordSize()));
    GetCalcFields(probe.Data());
    if (!DoFilterRecord(probe.Data())) {
      DisableControls();
      try {
        First();
        for (int step = 1; step < value && !Eof(); ++step) Next();
      } catch (...) {
        EnableControls();
        throw;
      }
      EnableControls();
    }
  }
  Resync(TResyncMode{rmExact, rmCenter});
  DoAfterScroll();
}

// Bookmarks ------------------------------------------------------------------------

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
  if (VisibleCount() == 0) return;
  uint32_t id;
  std::memcpy(&id, bookmark, 4);
  pending_record_id_ = id;
  const int32_t old_pos = current_pos_;
  const int32_t pos = FindRecordById(id);
  current_pos_ = pos < 0 ? -1 : std::min(pos, VisibleCount() - 1);
  if (current_pos_ != old_pos && State() != dsInsert && State() != dsEdit) ClearBlobCache();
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
  const int32_t pos = FindRecordById(id);
  return pos >= 0 && pos < VisibleCount();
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
  const int32_t p1 = FindRecordById(id1, true, false);
  const int32_t p2 = FindRecordById(id2, true, false);
  return p1 == p2 ? 0 : (p1 > p2 ? 1 : -1);
}

// Key buffers -----------------------------------------------------------------------

void TQuorDataset::InitKeyBuffer(KeyBuffer& key) {
  key.modified = false;
  key.exclusive = false;
  key.record = TRecordBuffer(static_cast<size_t>(record_buffer_size_));
  InternalInitRecord(key.record.Data());
  key.field_count = current_index_ >= 0 ? CurrentIndexHeader().FieldCount : 0;
}

void TQuorDataset::AllocKeyBuffers() {
  for (KeyBuffer& key : key_buffers_) InitKeyBuffer(key);
  current_key_buffer_ = -1;
  range_active_ = false;
}

void TQuorDataset::FreeKeyBuffers() {
  for (KeyBuffer& key : key_buffers_) key = KeyBuffer{};
  current_key_buffer_ = -1;
}

void TQuorDataset::SetKeyBuffer(int key_index, bool clear) {
  TSessionLock lock(GetSession());
  CheckBrowseMode();
  current_key_buffer_ = key_index;
  KeyBuffer& key = key_buffers_[key_index];
  key_before_edit_ = KeyBuffer{key.modified, key.exclusive, key.field_count,
                               TRecordBuffer(key.record.Size())};
  if (key.record.Size() > 0)
    std::memcpy(key_before_edit_.record.Data(), key.record.Data(), key.record.Size());
  if (clear) InitKeyBuffer(key);
  SetState(dsSetKey);
  DataEvent(deDataSetChange);
}

void TQuorDataset::PostKeyBuffer(bool commit) {
  DataEvent(deCheckBrowseMode);
  if (current_key_buffer_ >= 0) {
    KeyBuffer& key = key_buffers_[current_key_buffer_];
    if (commit) {
      key.modified = Modified();
    } else {
      key = std::move(key_before_edit_);
    }
  }
  key_before_edit_ = KeyBuffer{};
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
}

void TQuorDataset::Post() {
  if (State() == dsSetKey) {
    PostKeyBuffer(true);
    return;
  }
  TDataSet::Post();
}

void TQuorDataset::Cancel() {
  if (State() == dsSetKey) {
    PostKeyBuffer(false);
    return;
  }
  TDataSet::Cancel();
}

bool TQuorDataset::KeyExclusive() const {
  return current_key_buffer_ >= 0 && key_buffers_[current_key_buffer_].exclusive;
}

void TQuorDataset::SetKeyExclusive(bool value) {
  if (State() != dsSetKey || current_key_buffer_ < 0) throw QTblException(1085, Name());
  key_buffers_[current_key_buffer_].exclusive = value;
}

int32_t TQuorDataset::KeyFieldCount() const {
  return current_key_buffer_ >= 0 ? key_buffers_[current_key_buffer_].field_count : 0;
}

void TQuorDataset::SetKeyFieldCount(int32_t value) {
  if (State() != dsSetKey || current_key_buffer_ < 0) throw QTblException(1085, Name());
  key_buffers_[current_key_buffer_].field_count =
      std::clamp(value, 1, std::max(1, GetIndexFieldCount()));
}

bool TQuorDataset::GotoKey() {
  TSessionLock lock(GetSession());
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  const KeyBuffer& key = key_buffers_[0];
  const int32_t pos = key.record.Data() == nullptr
                          ? -1
                          : FindKeyInVisible(key.record.Data(), key.field_count, false, true);
  if (pos < 0) {
    // The cursor stays where it was. Setting it back is no jump still to
    // come: the next GetRecord must go where the next move puts the cursor.
    UpdateCursorPos();
    pending_record_id_ = -1;
    return false;
  }
  current_pos_ = pos;
  Resync(TResyncMode{rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

void TQuorDataset::ActivateRange() {
  range_active_ = true;
  BuildVisibleRecords();
  if (Active()) {
    RefreshActiveBuffer();
    Refresh();
  }
}

void TQuorDataset::DeactivateRange() {
  range_active_ = false;
  BuildVisibleRecords();
  if (Active()) {
    RefreshActiveBuffer();
    Refresh();
  }
}

void TQuorDataset::ApplyRange() {
  TSessionLock lock(GetSession());
  CheckBrowseMode();
  if (State() != dsBrowse) SetState(dsBrowse);
  ActivateRange();
  First();
}

void TQuorDataset::CancelRange() {
  TSessionLock lock(GetSession());
  CheckBrowseMode();
  if (State() != dsBrowse) SetState(dsBrowse);
  UpdateCursorPos();
  DeactivateRange();
  Resync({});
}

// Editing ---------------------------------------------------------------------------

void TQuorDataset::InternalInitRecord(uint8_t* buffer) {
  const TRecordLayout& layout = data_manager_->Layout();
  std::memset(buffer, 0, static_cast<size_t>(layout.RecordSize()));
  std::memset(buffer + layout.NullOffset(), 0xFF, static_cast<size_t>(layout.NullBytes()));
  layout.SetRecordId(buffer, static_cast<uint32_t>(data_manager_->Header().LastAutoInc) + 1);
}

void TQuorDataset::InternalEdit() {
  ClearBlobCache();
  edit_record_id_ = data_manager_->Layout().RecordId(ActiveBuffer());
}

void TQuorDataset::InternalInsert() {
  appending_ = true;
  ClearBlobCache();
  edit_record_id_ = data_manager_->Layout().RecordId(ActiveBuffer());
}

void TQuorDataset::InternalCancel() {
  ClearBlobCache();
  appending_ = false;
  if (direct_insert_) {
    direct_insert_ = false;
    direct_insert_buffer_ = TRecordBuffer();
  }
}

void TQuorDataset::CheckRequiredFields(const uint8_t* buffer) const {
  const TRecordLayout& layout = data_manager_->Layout();
  const auto& fields = data_manager_->Table().Fields;
  for (int32_t i = 0; i < layout.FieldCount(); ++i)
    if (fields[static_cast<size_t>(i)].Required && layout.IsNull(buffer, i))
      throw Exception("Field '" + fields[static_cast<size_t>(i)].Name + "' must have a value");
}

int32_t TQuorDataset::LargestStoredId() {
  TTableIndexes& indexes = data_manager_->Indexes();
  if (data_manager_->RecordCount() == 0) return 0;
  const TRecordLayout& layout = data_manager_->Layout();
  auto signed_id = [&](int32_t rec_no) {
    return static_cast<int32_t>(layout.RecordId(data_manager_->GetRecord(rec_no)));
  };
  if (indexes.Count() > 0 && LedByUnsignedRecordId(indexes.Header(0))) {
    // The id index orders ids as unsigned numbers: negative ones come last.
    EnsureIndexSorted(0);
    const TIndexArray& array = indexes.Array(0);
    for (int32_t p = array.Count() - 1; p >= 0; --p) {
      const int32_t id = signed_id(array.At(p));
      if (id >= 0) return id;
    }
    return 0;
  }
  int32_t largest = 0;
  for (int32_t r = 0; r < data_manager_->RecordCount(); ++r) largest = std::max(largest, signed_id(r));
  return largest;
}

void TQuorDataset::CheckKeyViolations(uint8_t* buffer, bool post) {
  TTableIndexes& indexes = data_manager_->Indexes();
  const TRecordLayout& layout = data_manager_->Layout();
  // A record that is stored (an edit) may meet its own key; a new one
  // violates any equal key.
  const bool stored = State() == dsEdit && !direct_insert_;
  auto qualifies = [&](const IndexHeaderType& header) {
    return (header.IndexOptions & (1u << ixUnique)) != 0 ||
           (post && (header.IndexOptions & (1u << ixPrimary)) != 0);
  };
  auto is_id_index = [](const IndexHeaderType& header) {
    return header.FieldNumbers.size() == 1 && header.FieldNumbers[0] == -1;
  };
  // A one-field index on the record id gives a new record a fresh id above
  // every stored one, before the other indexes are checked.
  if (post && !stored) {
    for (int32_t i = 0; i < indexes.Count(); ++i) {
      const IndexHeaderType& header = indexes.Header(i);
      if (!qualifies(header) || !is_id_index(header)) continue;
      if (FindKeyInIndex(buffer, i, 1, true, true) >= 0) {
        // Past the largest id there is none left: the check below then
        // reports the id's key violation rather than wrap onto a used id.
        const int64_t fresh =
            int64_t{std::max(data_manager_->Header().LastAutoInc, LargestStoredId())} + 1;
        if (fresh <= INT32_MAX) layout.SetRecordId(buffer, static_cast<uint32_t>(fresh));
      }
      break;
    }
  }
  const uint32_t own_id = layout.RecordId(buffer);
  // The edited record as stored, when the cursor stands on it: a key the
  // edit leaves as it was cannot collide, since only this record held it.
  int32_t stored_rec_no = -1;
  if (stored && current_pos_ >= 0 && current_pos_ < VisibleCount()) {
    const int32_t rec_no = ListAt(current_pos_);
    if (layout.RecordId(data_manager_->GetRecord(rec_no)) == own_id) stored_rec_no = rec_no;
  }
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    const IndexHeaderType& header = indexes.Header(i);
    if (!qualifies(header)) continue;
    if (post && !stored && is_id_index(header)) continue;  // handled above
    if (stored_rec_no >= 0 &&
        indexes.Order(i).CompareKeys(buffer, data_manager_->GetRecord(stored_rec_no)) == 0)
      continue;
    const int32_t field_count = static_cast<int32_t>(header.FieldNumbers.size());
    const int32_t first = FindKeyInIndex(buffer, i, field_count, false, true);
    if (first < 0) continue;
    if (stored) {
      const int32_t last = FindKeyInIndex(buffer, i, field_count, true, true);
      const uint32_t id =
          layout.RecordId(data_manager_->GetRecord(indexes.Array(i).At(first)));
      if (first == last && id == own_id) continue;
    }
    DatabaseError(KeyViolationText(post ? "TQuorDataSet.InternalPost" : "TQuorDataSet.InternalAddRecord",
                                   table_name_, header.Name),
                  this);
  }
}

void TQuorDataset::InternalPost() {
  TSessionLock lock(GetSession());
  if (!direct_insert_) TDataSet::InternalPost();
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
  TFlushHold hold(*data_manager_);
  pending_record_id_ = layout.RecordId(buffer);
  if (State() == dsInsert) {
    const int32_t rec_no = data_manager_->RecordCount();
    if (layout.HasBLOBs()) data_manager_->tvAddBLOBRecord();
    try {
      if (layout.HasBLOBs()) WriteBlobCache(rec_no, buffer);
      AddRecordAndUpdateVisible(buffer);
    } catch (...) {
      // Without its record the new BLOB row must go, or later deletes
      // would give moved records wrong BLOB values.
      if (layout.HasBLOBs() && data_manager_->RecordCount() == rec_no)
        data_manager_->DeleteBLOBRecord(rec_no);
      throw;
    }
  } else {
    const int32_t pos = FindRecordById(layout.RecordId(buffer));
    if (pos < 0) throw Exception("TQuorDataSet.InternalPost - Record not found");
    current_pos_ = pos;
    const int32_t rec_no = ListAt(pos);
    // The stored values of the fields written in this edit, to put back
    // when the record itself cannot be written.
    std::vector<std::pair<int32_t, std::unique_ptr<TMemoryStream>>> before;
    if (layout.HasBLOBs()) {
      for (size_t f = 0; f < blob_cache_.size(); ++f) {
        if (!blob_cache_[f].stream || !blob_cache_[f].written) continue;
        auto old = std::make_unique<TMemoryStream>();
        data_manager_->ReadBLOBValue(old.get(), static_cast<int32_t>(f), rec_no);
        before.emplace_back(static_cast<int32_t>(f), std::move(old));
      }
    }
    const int64_t counter = data_manager_->ViewStamp();
    try {
      if (layout.HasBLOBs()) WriteBlobCache(rec_no, buffer);
      UpdateRecordAndVisible(buffer);
    } catch (...) {
      if (data_manager_->ViewStamp() == counter) {
        for (auto& [f, old] : before) data_manager_->WriteBLOBValue(old.get(), f, rec_no);
      }
      throw;
    }
  }
  ClearBlobCache();
  appending_ = false;
  change_counter_seen_ = data_manager_->ViewStamp();
}

void TQuorDataset::CheckDeletable() {
  if (read_only_) throw Exception("Error in TQuorDataSet.InternalDelete - table is read only.");
  if (!table_open_) throw Exception("Error in TQuorDataSet.InternalDelete - table is not open.");
  SyncVisibleRecords();
  if (VisibleCount() == 0)
    throw Exception("Error in TQuorDataSet.InternalDelete - no records in table.");
}

void TQuorDataset::DeleteCurrentRecord() {
  const int32_t rec_no = ListAt(current_pos_);
  // The record first: when it cannot be deleted its BLOB row stays with
  // it. Its BLOB row then goes the same way (the last row fills its
  // place, as the last record did).
  DeleteRecordAndVisible();
  if (data_manager_->Layout().HasBLOBs()) data_manager_->DeleteBLOBRecord(rec_no);
  // The list took the change itself: no rebuild for the next read.
  change_counter_seen_ = data_manager_->ViewStamp();
}

void TQuorDataset::InternalDelete() {
  TSessionLock lock(GetSession());
  CheckDeletable();
  if (current_pos_ < 0 || current_pos_ >= VisibleCount())
    throw Exception("Error in TQuorDataSet.InternalDelete - no records in table.");
  TFlushHold hold(*data_manager_);
  DeleteCurrentRecord();
  ClearBlobCache();
  if (ActiveBuffer() != nullptr) RefreshActiveBuffer();
}

int32_t TQuorDataset::DeleteRecordIds(const std::vector<uint32_t>& record_ids,
                                      const TDeleteProgress& progress) {
  TSessionLock lock(GetSession());
  CheckActive();
  if (State() == dsInsert || State() == dsSetKey) Cancel();
  if (record_ids.empty() || IsEmpty()) return 0;
  const auto total = static_cast<int32_t>(record_ids.size());
  int32_t deleted = 0;
  RunDelete([&] {
    CheckDeletable();
    // Held for the whole run and given back without a flush: a commit in
    // between would keep part of the deletion whatever the caller decides.
    data_manager_->HoldFlush();
    struct Release {
      TQuorDataManager& manager;
      ~Release() { manager.AllowFlush(false); }
    } release{*data_manager_};
    for (int32_t done = 0; done < total; ++done) {
      if (progress) {
        bool cancel = false;
        progress(done, total, cancel);
        if (cancel) break;
      }
      // Both searches are O(log n): the id in the record-id index, the
      // record in the list (or the current index it mirrors).
      const int32_t pos = FindVisiblePosition(PhysRecNoOfId(record_ids[static_cast<size_t>(done)]));
      if (pos < 0) continue;
      current_pos_ = pos;
      DeleteCurrentRecord();
      ++deleted;
    }
    ClearBlobCache();
    // The active buffer shows the record now at the cursor, as after
    // Delete, whichever record it showed before.
    if (ActiveBuffer() != nullptr) RefreshActiveBuffer();
  });
  return deleted;
}

void TQuorDataset::RefreshActiveBuffer() {
  if (!Active() || ActiveBuffer() == nullptr || VisibleCount() == 0) return;
  if (current_pos_ < 0 || current_pos_ >= VisibleCount()) return;
  syncing_active_ = true;
  try {
    GetRecord(ActiveBuffer(), gmCurrent, false);
  } catch (...) {
    syncing_active_ = false;
    throw;
  }
  syncing_active_ = false;
}

void TQuorDataset::InsertDirect() {
  TSessionLock lock(GetSession());
  if (!table_open_) throw Exception("Error in TQuorDataSet.InsertDirect - table is not open.");
  direct_insert_buffer_ = TRecordBuffer(static_cast<size_t>(record_buffer_size_));
  // A fresh id as for any new record: id 0 for every row would repeat.
  data_manager_->Layout().SetRecordId(direct_insert_buffer_.Data(),
                                      static_cast<uint32_t>(data_manager_->Header().LastAutoInc) + 1);
  ClearBlobCache();
  edit_record_id_ = data_manager_->Layout().RecordId(direct_insert_buffer_.Data());
  appending_ = true;
  direct_insert_ = true;
  SetTempState(dsInsert);
}

void TQuorDataset::PostDirect() {
  TSessionLock lock(GetSession());
  if (!direct_insert_) return;
  try {
    InternalPost();
  } catch (...) {
    RestoreState(dsBrowse);
    direct_insert_ = false;
    direct_insert_buffer_ = TRecordBuffer();
    ClearBlobCache();
    appending_ = false;
    throw;
  }
  RestoreState(dsBrowse);
  direct_insert_ = false;
  direct_insert_buffer_ = TRecordBuffer();
  pending_record_id_ = -1;  // no buffer window follows a direct insert
}

void TQuorDataset::SetWhereExpression(TQuorWhereCondition* expression) {
  where_expression_ = expression;
  visible_list_built_ = false;
}

void TQuorDataset::SetTopRange(int32_t start_row, int32_t row_count) {
  top_start_row_ = start_row;
  top_row_count_ = row_count;
  visible_list_built_ = false;
}

void TQuorDataset::SetDistinctFields(std::string_view fields) {
  TSessionLock lock(GetSession());
  distinct_fields_ = fields;
  distinct_index_no_ = -1;
  visible_list_built_ = false;
  if (Active()) Refresh();
}

uint32_t TQuorDataset::GetCurrentRecordId() {
  SyncVisibleRecords();
  if (current_pos_ < 0 || current_pos_ >= VisibleCount()) return 0;
  return data_manager_->Layout().RecordId(data_manager_->GetRecord(ListAt(current_pos_)));
}

const uint8_t* TQuorDataset::GetCurrentRecordPtr() {
  SyncVisibleRecords();
  if (current_pos_ < 0 || current_pos_ >= VisibleCount()) return nullptr;
  return data_manager_->GetRecord(ListAt(current_pos_));
}

}  // namespace vl
