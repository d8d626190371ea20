/*
 * Implements the dataset base: a window of record buffers sliding over a descendant's cursor, and
 * the state machine for browsing and editing around it. Navigation first settles a pending edit,
 * then fetches records into the buffer after the last held one, rotates it into place, and tells
 * the data sources what changed. Editing puts the cursor back on the active record, runs the
 * descendant's operation, then returns to browsing and re-reads the window. The active row, the
 * cursor's row, the row count and the Bof/Eof flags are shared by all these paths, so their order
 * of updates matters.
 */
#include "platform/data_set.h"

#include <algorithm>
#include <set>

#include "platform/blob_fields.h"
#include "platform/data_link.h"
#include "platform/data_source.h"
#include "platform/database_error.h"
#include "platform/field_factory.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace vl {

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fields_(this), field_defs_(this) {}

TDataSet::~TDataSet() {
  BeginDestroy();
  // A descendant closes in its own destructor; whatever is left is dropped
  // without calling virtual operations. Sources and links are detached
  // silently for the same reason.
  state_ = dsInactive;
  // The private members are written directly because RemoveDataSource would reach IsCursorOpen,
  // which is pure virtual once the descendant part is gone.
  for (TDataSource* source : data_sources_) {
    source->data_set_ = nullptr;
    source->state_ = dsInactive;
    for (TDataLink* link : source->links_) {
      link->active_ = false;
      link->first_record_ = 0;
    }
  }
  data_sources_.clear();
}

// ---------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool active) {
  if (active == Active()) return;
  if (active) {
    Fire(BeforeOpen);
    try {
      OpenCursor(false);
    } catch (...) {
      // Whatever was opened is closed again; the first error is the one
      // reported.
      internal_open_complete_ = false;
      try {
        OpenCursorComplete();
      } catch (...) {
      }
      throw;
    }
    // Runs outside the try block: an exception from an AfterOpen or AfterScroll handler reaches
    // the caller but leaves the dataset open.
    OpenCursorComplete();
  } else {
    if (!Destroying()) Fire(BeforeClose);
    // The state changes while the cursor and buffers still exist, so sources hear of the close
    // before anything is released, and a failing InternalClose finds the dataset already inactive.
    SetState(dsInactive);
    CloseCursor();
    if (!Destroying()) Fire(AfterClose);
  }
}

void TDataSet::OpenCursorComplete() {
  // DoInternalOpen sets this flag once InternalOpen has succeeded; SetActive clears it again if a
  // later step of opening fails, which selects the closing branch.
  if (internal_open_complete_) {
    SetState(dsBrowse);
    Fire(AfterOpen);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    SetState(dsInactive);
    CloseCursor();
  }
}

void TDataSet::OpenCursor(bool info_query) {
  if (info_query) {
    InternalInitFieldDefs();
  } else {
    DoInternalOpen();
  }
}

void TDataSet::DoInternalOpen() {
  // Decided before InternalOpen, because fields created during it would make the count nonzero.
  default_fields_ = FieldCount() == 0;
  InternalOpen();
  internal_open_complete_ = true;
  // The buffer count is 0 while closed, so this call allocates the window and fetches the first
  // records. With a largest link of 10 rows it goes from 0 to 10 and allocates 11 buffers.
  UpdateBufferCount();
  // Fetching a record cleared both flags in ActivateBuffers, yet a newly opened dataset stands at
  // its beginning. If nothing was fetched, eof_ is still true and IsEmpty holds.
  bof_ = true;
}

void TDataSet::CloseCursor() {
  internal_open_complete_ = false;
  ClearBuffers();
  buffers_.clear();
  // A close whose final write fails raises; the cursor is closed all the
  // same.
  try {
    InternalClose();
  } catch (...) {
    buffer_count_ = 0;
    default_fields_ = false;
    throw;
  }
  // SetBufferCount returns early when the count is unchanged, so without this reset the next open
  // would allocate no buffers.
  buffer_count_ = 0;
  default_fields_ = false;
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
  } else {
    try {
      OpenCursor(true);
    } catch (...) {
      CloseCursor();
      throw;
    }
    // This reaches InternalClose although the base never called InternalOpen for an information
    // query; a descendant's InternalClose has to cope with that.
    CloseCursor();
  }
  field_defs_.SetUpdated(true);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError("Cannot modify a read-only dataset", this);
}

// ---------------------------------------------------------------------------
// Fields

TField& TDataSet::AddField(std::unique_ptr<TField> field) {
  CheckInactive();
  return fields_.Add(std::move(field));
}

void TDataSet::CreateFields() {
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const TFieldDef& def = field_defs_[i];
    std::unique_ptr<TField> field = CreateField(def.DataType(), def.Name(), def.Size());
    field->SetRequired(def.Required());
    fields_.Add(std::move(field));
  }
}

void TDataSet::DestroyFields() { fields_.Clear(); }

void TDataSet::BindFields(bool binding) {
  // The layout is rebuilt from zero on each call. After unbinding, the size stays 0 and
  // GetCalcFields does nothing.
  calc_fields_size_ = 0;
  for (int i = 0; i < fields_.Count(); ++i) {
    TField& field = fields_[i];
    if (!binding) {
      field.field_no_ = 0;
      continue;
    }
    if (field.FieldKind() == fkCalculated || field.FieldKind() == fkLookup) {
      field.field_no_ = -1;
      // Each calculated or lookup field takes one byte more than its data, for its flag. A 4-byte
      // field followed by an 8-byte one gets offsets 0 and 5, and the area is 14 bytes.
      field.offset_ = calc_fields_size_;
      calc_fields_size_ += static_cast<int>(field.DataSize()) + 1;
      continue;
    }
    const TFieldDef* def = field_defs_.FindDef(field.FieldName());
    if (def == nullptr) DatabaseError("Field '" + field.DisplayName() + "' not found", this);
    // An auto-increment field may be bound to a stored integer and back.
    const bool integral = (field.DataType() == ftAutoInc || field.DataType() == ftInteger) &&
                          (def->DataType() == ftAutoInc || def->DataType() == ftInteger);
    if (field.DataType() != def->DataType() && !integral) {
      DatabaseError("Type mismatch for field '" + field.DisplayName() + "', expecting: " +
                        FieldTypeName(field.DataType()) + " actual: " +
                        FieldTypeName(def->DataType()),
                    this);
    }
    // The native buffers are sized by the field: it takes the stored size.
    field.size_ = def->Size();
    field.field_no_ = def->FieldNo();
  }
}

std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
  std::vector<TField*> list;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    const std::string_view name = Trim(names.substr(start, end - start));
    // Empty parts are skipped, so a trailing separator does no harm: "Id; Name;" gives the two
    // fields Id and Name, in that order.
    if (!name.empty()) list.push_back(&FieldByName(name));
    start = end + 1;
  }
  return list;
}

bool TDataSet::GetFieldData(TField&, void*) { return false; }

void TDataSet::SetFieldData(TField&, const void*) {
  DatabaseError("Dataset not in edit or insert mode", this);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField&, TBlobStreamMode) { return nullptr; }

void TDataSet::InitRecord(uint8_t* buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::GetCalcFields(uint8_t* buffer) {
  if (calc_fields_size_ <= 0) return;
  // The temporary state also raises the disable count, so nothing the OnCalcFields handler changes
  // is passed on to the data sources.
  const TDataSetState saved = SetTempState(dsCalcFields);
  try {
    CalculateFields(buffer);
  } catch (...) {
    // Cleared on failure as well as success, so CalcBuffer never points at a buffer whose
    // calculation is over.
    calc_buffer_ = nullptr;
    RestoreState(saved);
    throw;
  }
  calc_buffer_ = nullptr;
  RestoreState(saved);
}

void TDataSet::CalculateFields(uint8_t* buffer) {
  // Set before the event, since a descendant finds the record being calculated through CalcBuffer.
  calc_buffer_ = buffer;
  ClearCalcFields(buffer);
  Fire(OnCalcFields);
}

void TDataSet::UpdateCalcFields() {
  if (state_ != dsSetKey && auto_calc_fields_ && calc_fields_size_ > 0 && record_count_ > 0) {
    GetCalcFields(ActiveBuffer());
  }
}

// ---------------------------------------------------------------------------
// States and events

void TDataSet::SetState(TDataSetState state) {
  // Setting the same state again sends no event and keeps modified_; a real change of state clears
  // it.
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  DataEvent(deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState state) {
  const TDataSetState old = state_;
  state_ = state;
  ++disable_count_;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) {
  state_ = state;
  // Lowers the count directly instead of calling EnableControls, which could send a catch-up event
  // for a state the sources were never told about.
  --disable_count_;
}

void TDataSet::DataEvent(TDataEvent event, TDataEventInfo info) {
  switch (event) {
    case deFieldChange:
      if (info.field != nullptr) {
        // Calculated and lookup fields do not mark the record modified, so recalculating alone
        // does not turn a later Cancel into a Post in CheckBrowseMode.
        if (info.field->FieldKind() == fkData || info.field->FieldKind() == fkInternalCalc) {
          modified_ = true;
        }
        // Runs before the recalculation, so values that a change handler writes to other fields
        // are taken into account.
        info.field->Change();
      }
      UpdateCalcFields();
      break;
    case dePropertyChange:
      field_defs_.SetUpdated(false);
      break;
    default:
      break;
  }
  if (disable_count_ == 0 && state_ != dsBlockRead) {
    // A source may detach while notified: walk a copy.
    const std::vector<TDataSource*> sources = data_sources_;
    for (TDataSource* source : sources) source->DataEvent(event, info);
  } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
    // Events are dropped while controls are disabled, not queued; a close or layout change only
    // upgrades the single event that EnableControls sends. If the dataset is closed and reopened
    // meanwhile, the state looks unchanged at the end, but the links still get deLayoutChange.
    enable_event_ = deLayoutChange;
  }
}

void TDataSet::DisableControls() {
  if (disable_count_ == 0) {
    // Only the outermost call records the state; nested calls just count.
    disable_state_ = state_;
    enable_event_ = deDataSetChange;
  }
  ++disable_count_;
}

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ != 0) return;
  if (disable_state_ != state_) DataEvent(deUpdateState);
  // Sent only if the dataset was open both before and after. One opened or closed in between is
  // announced by deUpdateState alone.
  if (disable_state_ != dsInactive && state_ != dsInactive) DataEvent(enable_event_);
}

bool TDataSet::IsLinkedTo(const TDataSource* data_source) const {
  std::set<const TDataSource*> seen;
  // Climbs from each source to its dataset's own master source. The set of visited sources ends
  // the loop if the links already form a cycle.
  while (data_source != nullptr && seen.insert(data_source).second) {
    const TDataSet* data_set = data_source->DataSet();
    if (data_set == nullptr) break;
    if (data_set == this) return true;
    data_source = data_set->GetDataSource();
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* data_source) {
  data_sources_.push_back(data_source);
  data_source->data_set_ = this;
  // The window is sized before the source updates its state, so the rows its links ask for are
  // already there. RemoveDataSource goes the other way and resizes last.
  UpdateBufferCount();
  data_source->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* data_source) {
  data_source->data_set_ = nullptr;
  data_sources_.erase(std::remove(data_sources_.begin(), data_sources_.end(), data_source),
                      data_sources_.end());
  data_source->UpdateState();
  UpdateBufferCount();
}

// ---------------------------------------------------------------------------
// The buffer window

uint8_t* TDataSet::ActiveBuffer() const { return Buffer(active_record_); }

uint8_t* TDataSet::Buffer(int index) const {
  if (index < 0 || index >= static_cast<int>(buffers_.size())) return nullptr;
  return buffers_[static_cast<size_t>(index)].Data();
}

void TDataSet::ClearBuffers() {
  // Only the bookkeeping is reset; the buffers stay allocated for the next fetch. Both flags true
  // is what IsEmpty tests.
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() {
  record_count_ = 1;
  active_record_ = 0;
  current_record_ = 0;
  bof_ = false;
  eof_ = false;
}

void TDataSet::MoveBuffer(int from, int to) {
  // The buffers in between shift by one row and keep their order: on A B C D, moving 0 to 3 gives
  // B C D A, and moving 3 to 0 gives D A B C.
  if (from == to) return;
  auto first = buffers_.begin();
  if (from < to) {
    std::rotate(first + from, first + from + 1, first + to + 1);
  } else {
    std::rotate(first + to, first + from, first + from + 1);
  }
}

void TDataSet::SetCurrentRecord(int index) {
  if (current_record_ == index) return;
  uint8_t* buffer = Buffer(index);
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    // An inserted row can be positioned like a stored one because Insert copies into it the
    // bookmark of the record it was placed before.
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  current_record_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (record_count_ > 0) SetCurrentRecord(active_record_);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (record_count_ > 0) {
    SetCurrentRecord(record_count_ - 1);
    if (state_ == dsInsert && current_record_ == active_record_ &&
        GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
      // The cursor now stands on the record whose bookmark the new row carries. That record
      // belongs after the new row, so it is fetched itself; gmNext would skip it.
      mode = gmCurrent;
    }
  }
  if (GetRecord(Buffer(record_count_), mode, true) != grOK) {
    // A failed fetch may have run the cursor off the end, so its row is no longer known.
    CursorPosChanged();
    return false;
  }
  if (record_count_ == 0) {
    ActivateBuffers();
  } else {
    if (record_count_ < buffer_count_) {
      ++record_count_;
    } else {
      // The window is full, so the oldest row becomes the spare: A B C with D fetched turns into B
      // C D, with A's buffer free. The active row index is left alone and now means the following
      // record; MoveBy relies on that.
      MoveBuffer(0, record_count_);
    }
  }
  current_record_ = record_count_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (record_count_ > 0) SetCurrentRecord(0);
  if (GetRecord(Buffer(record_count_), gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (record_count_ == 0) {
    ActivateBuffers();
  } else {
    MoveBuffer(record_count_, 0);
    if (record_count_ < buffer_count_) {
      ++record_count_;
      // The new first row pushed the others down, so the index follows to stay on the same record.
      // In a full window it is not changed and then means the preceding record.
      ++active_record_;
    }
  }
  current_record_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int count = 0;
  while (record_count_ < buffer_count_ && GetNextRecord()) ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (record_count_ < buffer_count_ && GetPriorRecord()) ++count;
  return count;
}

void TDataSet::AdjustFirstRecord(int delta) {
  if (delta == 0) return;
  for (TDataSource* source : data_sources_) {
    for (TDataLink* link : source->links_) {
      // Rows added or dropped at the front renumber the window; shifting each active link's first
      // row keeps the same records on show.
      if (link->Active()) link->first_record_ += delta;
    }
  }
}

void TDataSet::SetBufferCount(int count) {
  if (count == buffer_count_) return;
  if (count < buffer_count_ && record_count_ > 0) {
    // Keep the rows that the links show, as far as the active record allows.
    int first = active_record_;
    for (TDataSource* source : data_sources_) {
      for (TDataLink* link : source->links_) {
        if (link->Active()) first = std::min(first, link->first_record_);
      }
    }
    // The active record has to fit in the smaller window. With 10 rows held, row 7 active, a link
    // starting at row 6 and a new count of 3, first is max(6, 5) = 6; the active record becomes
    // row 1 and 3 rows remain.
    first = std::max(first, active_record_ - count + 1);
    first = std::clamp(first, 0, record_count_ - 1);
    std::rotate(buffers_.begin(), buffers_.begin() + first, buffers_.end());
    active_record_ -= first;
    if (current_record_ >= 0) current_record_ -= first;
    record_count_ = std::min(record_count_ - first, count);
    // The cursor's row may be among those dropped, in which case its position counts as unknown.
    if (current_record_ < 0 || current_record_ >= record_count_) current_record_ = -1;
    AdjustFirstRecord(-first);
  }
  const size_t wanted = static_cast<size_t>(count) + 1;
  while (buffers_.size() > wanted) buffers_.pop_back();
  while (buffers_.size() < wanted) buffers_.push_back(AllocRecordBuffer());
  buffer_count_ = count;
  GetNextRecords();
  // Rows that could not be filled after the window are filled before it, and the links move down
  // by as many rows.
  if (record_count_ < buffer_count_) AdjustFirstRecord(GetPriorRecords());
}

void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  int count = 1;
  for (TDataSource* source : data_sources_) {
    for (TDataLink* link : source->links_) count = std::max(count, link->BufferCount());
  }
  SetBufferCount(count);
  for (TDataSource* source : data_sources_) {
    for (TDataLink* link : source->links_) {
      // Done even when SetBufferCount had nothing to change, since a link's own count can change
      // without altering the largest one.
      if (link->Active()) link->UpdateRange();
    }
  }
}

// ---------------------------------------------------------------------------
// Navigation

void TDataSet::First() {
  // Comes first because it may post or cancel an edit held in the buffers about to be cleared; if
  // posting raises, the move does not happen.
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    bof_ = true;
    // The old rows are already gone, so the links are told even though the fetch failed.
    DataEvent(deDataSetChange);
    throw;
  }
  bof_ = true;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    // Fills the window backwards. Each further record is put in front and raises the active row,
    // so with three rows it goes 0, 1, 2 and ends on the last record.
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(deDataSetChange);
    throw;
  }
  eof_ = true;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    // The flags come back only when a step fails: Eof turns true on trying to move past the last
    // record, not on reaching it.
    bof_ = false;
    eof_ = false;
    int scrolled = 0;
    try {
      while (distance > 0) {
        if (active_record_ < record_count_ - 1) {
          ++active_record_;
        } else {
          // Read before the fetch, which may itself fill the window. Only an already full window
          // scrolls: from the bottom row of a full window, moving 2 forward gives scrolled -2 and
          // leaves the active row where it was.
          const int shift = record_count_ < buffer_count_ ? 0 : 1;
          if (!GetNextRecord()) {
            eof_ = true;
            break;
          }
          scrolled -= shift;
          // A window that was not full grew at its end: the new record is
          // the last one.
          active_record_ = record_count_ - 1;
        }
        --distance;
        ++moved;
      }
      while (distance < 0) {
        if (active_record_ > 0) {
          --active_record_;
        } else {
          const int shift = record_count_ < buffer_count_ ? 0 : 1;
          if (!GetPriorRecord()) {
            bof_ = true;
            break;
          }
          scrolled += shift;
          active_record_ = 0;
        }
        ++distance;
        --moved;
      }
    } catch (...) {
      DataEvent(deDataSetScroll, {scrolled, nullptr});
      throw;
    }
    // Sent even with a distance of 0, because the active row may have moved inside the window.
    DataEvent(deDataSetScroll, {scrolled, nullptr});
    DoAfterScroll();
  }
  return moved;
}

void TDataSet::Resync(TResyncMode mode) {
  if (buffers_.empty()) return;  // no window: the cursor is closed
  uint8_t* fetch = Buffer(record_count_);
  if (mode.Contains(rmExact)) {
    CursorPosChanged();
    // Raised before any rotation, so the buffered rows keep their places when the record is gone.
    if (GetRecord(fetch, gmCurrent, true) != grOK) DatabaseError("Record not found", this);
  } else if (GetRecord(fetch, gmCurrent, false) != grOK &&
             GetRecord(fetch, gmNext, false) != grOK &&
             GetRecord(fetch, gmPrior, false) != grOK) {
    // Neither the current, the next nor the prior record could be read, so the dataset is treated
    // as empty.
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // The number of rows wanted above the record, taken before ActivateBuffers resets the active row
  // to 0. Centring in a window of 5 gives 2.
  int count = mode.Contains(rmCenter) ? (buffer_count_ - 1) / 2 : active_record_;
  MoveBuffer(record_count_, 0);
  ActivateBuffers();
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    // Near the end of the data the rows below run out; the rest of the window is filled from
    // above.
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange);
    throw;
  }
  DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
  Fire(BeforeRefresh);
  CheckBrowseMode();
  UpdateCursorPos();
  try {
    InternalRefresh();
  } catch (...) {
    // The window is re-read after a failure too, since InternalRefresh may have moved the cursor
    // or changed records before raising.
    Resync({});
    throw;
  }
  Resync({});
  Fire(AfterRefresh);
}

// ---------------------------------------------------------------------------
// Bookmarks

bool TDataSet::BookmarkAvailable() {
  return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty() &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  if (!BookmarkAvailable() || bookmark_size_ <= 0) return {};
  TBookmark bookmark(static_cast<size_t>(bookmark_size_), 0);
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  // Checked before the pending edit is touched, and necessary because InternalGotoBookmark
  // receives only a pointer, without a length.
  if (static_cast<int>(bookmark.size()) != bookmark_size_) {
    DatabaseError("Invalid bookmark", this);
  }
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const uint8_t*) { return false; }

int TDataSet::CompareBookmarks(const uint8_t*, const uint8_t*) { return 0; }

// ---------------------------------------------------------------------------
// Editing

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // Lets the links write their pending values before modified_ is tested; otherwise an edit
      // present only in a control would be cancelled.
      UpdateRecord();
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) {
    DatabaseError("Dataset not in edit or insert mode", this);
  }
  DataEvent(deUpdateRecord);
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (record_count_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  // If this raises, the state has not changed yet and the dataset goes on browsing.
  CheckOperation([this] { InternalEdit(); });
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Fire(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // Done while the new row's bookmark flag still tells where the cursor belongs; the Resync
    // below then replaces that row with stored records.
    UpdateCursorPos();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  // Defaults written by OnNewRecord do not count as changes, so a new record left untouched is
  // cancelled, not posted, by CheckBrowseMode.
  modified_ = false;
  DataEvent(deDataSetChange);
  Fire(AfterInsert);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the buffers move, because afterwards the active buffer is the new row.
  const TBookmark old_current = GetBookmark();
  // The spare buffer becomes the new row and the old active record moves below it. In a full
  // window A B C with B active, the result is A, new, B, and C's buffer becomes the spare.
  MoveBuffer(record_count_, active_record_);
  uint8_t* buffer = ActiveBuffer();
  InitRecord(buffer);
  if (record_count_ == 0) {
    SetBookmarkFlag(buffer, bfBOF);
  } else if (!old_current.empty()) {
    SetBookmarkData(buffer, old_current.data());
  }
  if (record_count_ < buffer_count_) ++record_count_;
  // The buffers after the new one moved down a row: the cursor's buffer is
  // unknown now.
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  uint8_t* buffer = Buffer(0);
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  record_count_ = 1;
  // ClearBuffers left both flags true; clearing this one keeps IsEmpty false during the insert,
  // while Eof stays true.
  bof_ = false;
  // The bfEOF flag sends the cursor to InternalLast, so the last stored records are put above the
  // new row, and the active index moves down with it.
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::FreeFieldBuffers() {
  for (int i = 0; i < fields_.Count(); ++i) {
    if (fields_[i].IsBlob()) static_cast<TBlobField&>(fields_[i]).SetModified(false);
  }
}

void TDataSet::FinishEdit() {
  FreeFieldBuffers();
  // Must precede Resync, since GetNextRecord treats the active row specially while the state is
  // dsInsert.
  SetState(dsBrowse);
  Resync({});
}

void TDataSet::Post() {
  UpdateRecord();
  // In dsSetKey only the pending values are collected here; ending that state is up to a
  // descendant's override.
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  Fire(BeforePost);
  // An exception here or in BeforePost skips FinishEdit, so the dataset stays in its edit state
  // with the entered values.
  CheckOperation([this] { InternalPost(); });
  FinishEdit();
  Fire(AfterPost);
}

void TDataSet::InternalPost() {
  for (int i = 0; i < fields_.Count(); ++i) {
    TField& field = fields_[i];
    // Read-only fields are exempt, as are calculated ones. A descendant that overrides
    // InternalPost has to call this one to keep the check.
    if (field.Required() && !field.ReadOnly() && field.FieldKind() == fkData && field.IsNull()) {
      DatabaseError("Field '" + field.DisplayName() + "' must have a value", this);
    }
  }
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  Fire(BeforeCancel);
  // Remembered now because FinishEdit changes the state before the scroll event is due.
  const bool inserting = state_ == dsInsert;
  if (inserting) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  FinishEdit();
  Fire(AfterCancel);
  if (inserting) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (record_count_ == 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
  RunDelete([this] { InternalDelete(); });
}

void TDataSet::RunDelete(const std::function<void()>& internal_delete) {
  DataEvent(deCheckBrowseMode);
  Fire(BeforeDelete);
  DoBeforeScroll();
  CheckOperation(internal_delete);
  // The Resync in here chooses the new active record: the one now at the cursor, else the next,
  // else the prior, as after deleting the last record.
  FinishEdit();
  Fire(AfterDelete);
  DoAfterScroll();
}

// ---------------------------------------------------------------------------
// Searches

bool TDataSet::Locate(std::string_view, const Variant&, TLocateOptions) { return false; }

// The base has no search of its own: Locate answers False and Lookup Null without raising, so
// without an override every key looks absent.
Variant TDataSet::Lookup(std::string_view, const Variant&, std::string_view) {
  return Variant::Null();
}

}  // namespace vl
