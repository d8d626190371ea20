// TQuorDataset: the visible-record list: building it from the dataset's
// conditions, keeping it in step with the dataset's own changes, and the
// per-record test that agrees with the build.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/tbl_exception.h"
#include "engine/data_manager.h"
#include "engine/index_key_compare.h"
#include "engine/quor_dataset.h"
#include "engine/session.h"
#include "engine/where_condition.h"
#include "platform/exception.h"

namespace vl {

// The list ------------------------------------------------------------------

void TQuorDataset::SyncVisibleRecords() {
  // TakeChangeCounter adopts the table's stamp without a build, so a list edited in place is not
  // rebuilt here. While updates are suspended, BuildVisibleRecords returns at once and the list
  // stays as it was.
  if (!table_open_ || data_manager_ == nullptr) return;
  if (!visible_list_built_ || change_counter_seen_ != data_manager_->ViewStamp())
    BuildVisibleRecords();
}

// Calls nest, and just the outermost one copies the index: the old count must be 0. Two Begins
// need two Ends, or one End with reset.
void TQuorDataset::BeginVisibleUpdate() {
  if (visible_update_count_++ == 0 && list_is_index_ && table_open_ && data_manager_ != nullptr) {
    // The index moves with every change to the table; a suspended list
    // must not.
    list_.Assign(data_manager_->Indexes().Array(current_index_).ToVector());
    list_is_index_ = false;
  }
}

// An End without a Begin is ignored. The count is lowered before the build, because
// BuildVisibleRecords does nothing while it is above 0.
void TQuorDataset::EndVisibleUpdate(bool reset) {
  if (visible_update_count_ <= 0) return;
  visible_update_count_ = reset ? 0 : visible_update_count_ - 1;
  if (visible_update_count_ == 0) BuildVisibleRecords();
}

// A text of spaces and control characters counts as no filter. The cast keeps bytes above 127,
// negative where char is signed, counting as text.
bool TQuorDataset::FilterActive() const {
  if (!Filtered()) return false;
  const std::string& text = Filter();
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) > 32; });
}

// Filtered() counts here even when the filter text is blank, unlike in FilterActive.
bool TQuorDataset::HasVisibleConditions() const {
  return Filtered() || range_active_ || where_expression_ != nullptr || top_row_count_ != -1 ||
         MasterLinkActive();
}

// Nothing restricts or reorders the records: the current index is the list.
bool TQuorDataset::ListIsIndexNow() const {
  // An OnFilterRecord handler alone does not prevent this, since the build does not call it;
  // RecordPassesConditions does, on request.
  return current_index_ >= 0 && !FilterActive() && !range_active_ &&
         where_expression_ == nullptr && top_row_count_ < 0 && top_start_row_ < 0 &&
         distinct_fields_.empty() && !MasterLinkActive();
}

const IndexHeaderType& TQuorDataset::CurrentIndexHeader() const {
  return data_manager_->Indexes().Header(current_index_);
}

// Although const, this may sort the current index: in index mode the count is read from the index
// itself, not from list_.
int32_t TQuorDataset::VisibleCount() const {
  if (!table_open_ || data_manager_ == nullptr) return 0;
  if (!list_is_index_) return list_.Count();
  TTableIndexes& indexes = data_manager_->Indexes();
  if (!indexes.Array(current_index_).Sorted()) indexes.SortIndex(current_index_, 1);
  return indexes.Array(current_index_).Count();
}

// The position must be within 0 .. VisibleCount() - 1. In index mode the last position read and
// its record are kept in index_step_, so that reading row after row moves to a neighbour instead
// of searching by position: after ListAt(7), ListAt(8) is the array's Next of the record
// remembered for 7.
int32_t TQuorDataset::ListAt(int32_t position) const {
  if (!list_is_index_) return list_.At(position);
  TTableIndexes& indexes = data_manager_->Indexes();
  if (!indexes.Array(current_index_).Sorted()) {
    indexes.SortIndex(current_index_, 1);
    // The remembered step belongs to the order before the sort; a neighbour taken from it could be
    // the wrong row.
    index_step_ = IndexStep();
  }
  const TIndexArray& array = indexes.Array(current_index_);
  if (array.DirectPositions()) {
    index_step_ = IndexStep();
    return array.At(position);
  }
  IndexStep& step = index_step_;
  // The step holds just for the same array, index, entry count and table stamp. Any difference
  // means that the remembered record may have moved, and the position is looked up afresh.
  const bool same = step.array == &array && step.index_no == current_index_ &&
                    step.count == array.Count() &&
                    step.change_counter == data_manager_->ViewStamp();
  int32_t rec_no;
  if (same && position == step.position) {
    rec_no = step.rec_no;
  } else if (same && position == step.position + 1) {
    rec_no = array.Next(step.rec_no);
  } else if (same && position == step.position - 1) {
    rec_no = array.Prior(step.rec_no);
  } else {
    rec_no = array.At(position);
  }
  // A neighbour step that found no record falls back to the lookup by position.
  if (rec_no < 0) rec_no = array.At(position);
  step = IndexStep{position, rec_no, current_index_, array.Count(),
                   data_manager_->ViewStamp(), &array};
  return rec_no;
}

// The caller first selects the record under test, by number (where_by_record_no_) or by buffer
// (where_by_buffer_). The null test precedes the type test, so a null of another type is False and
// not an error; code is the error number raised for a non-null value that is not Boolean.
bool TQuorDataset::EvaluateWhere(int32_t code) {
  TQTblValue result;
  where_expression_->Evaluate(*this, result);
  if (result.IsNull()) return false;
  if (result.FieldType() != ftBoolean)
    throw QTblException::Fmt(code, {int64_t{result.FieldType()}});
  return result.Size() > 0 && result.Data()[0] != 0;
}

// Master link, filter and WHERE narrow the candidates, DISTINCT then thins them, and a last walk
// in index order applies the range and TOP. The cursor follows its physical record number into the
// new list. Does nothing while updates are suspended.
void TQuorDataset::BuildVisibleRecords() {
  if (!table_open_ || data_manager_ == nullptr || visible_update_count_ > 0) return;
  // Read from the old list before it is cleared. The position is checked first, as the old list
  // may be shorter than the cursor supposes.
  const int32_t remembered =
      current_pos_ >= 0 && current_pos_ < VisibleCount() ? ListAt(current_pos_) : -1;
  // Should a condition below throw, this state remains: an empty list without a current row.
  list_.Clear();
  list_is_index_ = false;
  visible_list_built_ = true;
  current_pos_ = -1;
  const int32_t count = data_manager_->RecordCount();
  if (current_index_ >= 0) EnsureIndexSorted(current_index_);
  if (ListIsIndexNow()) {
    list_is_index_ = true;
  } else {
    // Candidate marks, one per physical record; empty = every record.
    std::vector<uint8_t> marks;
    // The marks are made at the first condition that needs them; a build without one walks the
    // records with no array at all.
    auto mark_all = [&] {
      if (marks.empty()) marks.assign(static_cast<size_t>(count), 1);
    };
    // Marks are just cleared here, so the conditions combine as AND: marks 1,1,1 with bits 1,0,1
    // leave 1,0,1.
    auto and_bits = [&](TBitsArray& bits) {
      mark_all();
      for (int32_t r = 0; r < count; ++r)
        if (bits.GetBit(r) == 0) marks[static_cast<size_t>(r)] = 0;
    };
    if (MasterLinkActive()) {
      BuildMasterFilter();
      and_bits(master_parser_.Parse());
    }
    if (FilterActive()) {
      // The prepared expression is reused from build to build until the filter text changes.
      if (filter_parser_.Text() != Filter() || filter_parser_.OperationCount() == 0)
        filter_parser_.PrepareExpression(Filter());
      and_bits(filter_parser_.Parse());
    }
    // The WHERE test of one stored record.
    auto where_holds = [&](int32_t r) {
      // Field reads of the condition are answered from record r while the flag is on. It must go
      // off on an exception too, or later reads would still come from r.
      where_by_record_no_ = true;
      where_record_no_ = r;
      try {
        const bool holds = EvaluateWhere(54);
        where_by_record_no_ = false;
        return holds;
      } catch (...) {
        where_by_record_no_ = false;
        throw;
      }
    };
    // The records that passed the WHERE test in current-index order, when
    // the condition named its candidates and nothing else shapes the list:
    // the list is then built from them alone, without a walk of the table.
    std::vector<int32_t> passed;
    bool list_from_passed = false;
    // A TOP range over the index without DISTINCT needs only the records
    // the walk reaches before the range is full: those are tested as the
    // walk meets them.
    bool where_in_walk = false;
    if (where_expression_ != nullptr && count > 0) {
      std::vector<int32_t> candidates;
      int32_t candidates_index = -1;
      bool tested = false;
      const bool narrowed =
          where_expression_->CandidateRecords(*this, candidates, candidates_index, tested);
      if (narrowed) {
        passed.reserve(candidates.size());
        for (const int32_t r : candidates) {
          // Numbers outside the table are dropped, and so are records the master link or filter
          // already excluded, which saves their WHERE test.
          if (r < 0 || r >= count || (!marks.empty() && marks[static_cast<size_t>(r)] == 0))
            continue;
          if (tested || where_holds(r)) passed.push_back(r);
        }
        // DISTINCT works on marks, and a range on index positions, so with either of them the
        // passed records go into the marks for the full walk below.
        list_from_passed = distinct_fields_.empty() && !(range_active_ && current_index_ >= 0);
        // Candidates already in the current index's order need no sorting; skipping some of them
        // kept that order.
        if (list_from_passed && !(current_index_ >= 0 && candidates_index == current_index_)) {
          if (current_index_ >= 0) {
            const TIndexArray& array = data_manager_->Indexes().Array(current_index_);
            const std::vector<int32_t>& fields = CurrentIndexHeader().FieldNumbers;
            // An index led by the record id orders by the id (in the
            // index's own way), which one read of each record gives: cheaper
            // than climbing the index tree for every record's position.
            // Equal ids (only a damaged file holds them) leave the order to
            // the positions.
            std::vector<std::pair<int64_t, int32_t>> placed;
            placed.reserve(passed.size());
            bool by_id = !fields.empty() && fields[0] == -1;
            if (by_id) {
              const TRecordLayout& layout = data_manager_->Layout();
              const auto record_size = static_cast<size_t>(layout.RecordSize());
              for (const int32_t r : passed) {
                const uint8_t* record = data_manager_->GetRecord(r);
                placed.emplace_back(RecordIdOrderValue(layout, CurrentIndexHeader(), 0, record), r);
                // The rows are read whole next, scattered over the table:
                // the fetch of the parts the test did not touch starts now,
                // for all of them at once.
                for (size_t at = 0; at < record_size; at += 64) __builtin_prefetch(record + at);
              }
              std::sort(placed.begin(), placed.end());
              // After the sort equal ids are neighbours, so one pass finds them; by_id then turns
              // false and the records are placed again by position.
              for (size_t k = 1; k < placed.size() && by_id; ++k)
                by_id = placed[k].first != placed[k - 1].first;
            }
            // Also the way for an index not led by the record id. Records 4, 9, 2 at index
            // positions 7, 0, 3 come out as 9, 2, 4.
            if (!by_id) {
              placed.clear();
              for (const int32_t r : passed)
                placed.emplace_back(array.PositionOf(r), r);
              std::sort(placed.begin(), placed.end());
            }
            for (size_t k = 0; k < placed.size(); ++k) passed[k] = placed[k].second;
          } else {
            // Without an index the order is physical, as in the plain walk below.
            std::sort(passed.begin(), passed.end());
          }
        } else {
          // The earlier marks can be overwritten: a record they excluded did not get into passed.
          marks.assign(static_cast<size_t>(count), 0);
          for (const int32_t r : passed) marks[static_cast<size_t>(r)] = 1;
        }
      } else if (top_row_count_ >= 0 && distinct_fields_.empty() && current_index_ >= 0) {
        where_in_walk = true;
      } else {
        mark_all();
        for (int32_t r = 0; r < count; ++r)
          if (!where_holds(r)) marks[static_cast<size_t>(r)] = 0;
      }
    }
    if (!distinct_fields_.empty() && count > 0) {
      // ApplyDistinct reads a mark for every record it meets, so the array must exist even when no
      // condition came before. DISTINCT follows the conditions so that a record they excluded
      // cannot stand for its duplicates.
      mark_all();
      ApplyDistinct(marks);
    }
    // Both bounds are inclusive index positions; start > end gives an empty list, as does an empty
    // table, where end is -1.
    int32_t start = 0, end = count - 1;
    if (range_active_ && current_index_ >= 0) ComputeRangeBounds(start, end);
    std::vector<int32_t> entries;
    if (list_from_passed)
      entries.reserve(passed.size());
    else if (end >= start)
      entries.reserve(static_cast<size_t>(top_row_count_ >= 0 ? std::min(top_row_count_, end - start + 1)
                                                               : end - start + 1));
    int32_t accepted = 0;
    // Returns false just when TOP is full, which ends the walk; a record passed over returns true.
    // top_start_row_ counts accepted records from 1: with start 3 and count 2, accepted records 1
    // and 2 are skipped, 3 and 4 are entered, and the next one offered stops the walk before its
    // WHERE test.
    auto offer = [&](int32_t rec_no) {
      if (top_row_count_ >= 0 && static_cast<int32_t>(entries.size()) >= top_row_count_) return false;
      if (!marks.empty() && marks[static_cast<size_t>(rec_no)] == 0) return true;
      if (where_in_walk && !where_holds(rec_no)) return true;
      ++accepted;
      if (top_start_row_ >= 0 && accepted < top_start_row_) return true;
      entries.push_back(rec_no);
      return true;
    };
    if (list_from_passed) {
      for (const int32_t rec_no : passed)
        if (!offer(rec_no)) break;
    } else if (current_index_ >= 0) {
      const TIndexArray& array = data_manager_->Indexes().Array(current_index_);
      // One lookup by position, then neighbour steps; a negative record number ends the walk as
      // well.
      int32_t rec_no = start <= end ? array.At(start) : -1;
      for (int32_t k = start; k <= end && rec_no >= 0; ++k, rec_no = array.Next(rec_no))
        if (!offer(rec_no)) break;
    } else {
      // A table without indexes (only a damaged index file leaves one so)
      // shows its records in physical order.
      for (int32_t rec_no = 0; rec_no < count; ++rec_no)
        if (!offer(rec_no)) break;
    }
    list_.Assign(entries);
  }
  // The table may have shrunk below the remembered number. In a list of its own, a record that no
  // longer passes leaves the cursor at -1.
  if (remembered >= 0 && remembered < count) {
    current_pos_ = list_is_index_ ? data_manager_->Indexes().Array(current_index_).PositionOf(remembered)
                                  : list_.PositionOf(remembered);
  }
  // Noted last, so that a stamp moved by the build's own work, such as making an index, does not
  // cause another build.
  change_counter_seen_ = data_manager_->ViewStamp();
}

// Walks an index over the distinct fields, where equal keys are neighbours, and keeps the first
// marked record of each run. marks must hold an entry for every record.
void TQuorDataset::ApplyDistinct(std::vector<uint8_t>& marks) {
  distinct_index_no_ = FindMatchingIndexDef(distinct_fields_, "", "");
  if (distinct_index_no_ < 0) {
    CreateTemporaryIndex(distinct_fields_, "", "");
    ReloadIndexDefs();
    distinct_index_no_ = FindMatchingIndexDef(distinct_fields_, "", "");
  }
  if (distinct_index_no_ < 0) throw QTblException::Fmt(32, {table_name_, distinct_fields_}, Name());
  EnsureIndexSorted(distinct_index_no_);
  TTableIndexes& indexes = data_manager_->Indexes();
  const IndexHeaderType& header = indexes.Header(distinct_index_no_);
  const TRecordLayout& layout = data_manager_->Layout();
  const TIndexArray& array = indexes.Array(distinct_index_no_);
  std::vector<uint8_t> previous;
  for (int32_t rec_no = array.First(); rec_no >= 0; rec_no = array.Next(rec_no)) {
    // Excluded records are not remembered as previous: of keys A, A, B with the first A excluded,
    // the second A and B stay.
    if (marks[static_cast<size_t>(rec_no)] == 0) continue;
    const uint8_t* record = data_manager_->GetRecord(rec_no);
    if (!previous.empty() &&
        CompareIndexKeys(layout, header, record, previous.data(), false, false, true) == 0) {
      marks[static_cast<size_t>(rec_no)] = 0;
    }
    previous.assign(record, record + layout.RecordSize());
  }
}

// Neither the cursor nor the stamp is touched: if the table's stamp has moved since it was last
// noted, the next SyncVisibleRecords replaces this list unless TakeChangeCounter is called.
void TQuorDataset::SetVisibleRecords(const std::vector<int32_t>& list) {
  list_is_index_ = false;
  list_.Assign(list);
  visible_list_built_ = true;
}

bool TQuorDataset::VisibleListCurrent() const {
  return visible_list_built_ && data_manager_ != nullptr &&
         change_counter_seen_ == data_manager_->ViewStamp();
}

// Declares the list in step with the table without checking it. Call it after the list has been
// brought up to date, or a stale list will pass as current.
void TQuorDataset::TakeChangeCounter() {
  if (data_manager_ != nullptr) change_counter_seen_ = data_manager_->ViewStamp();
}

int32_t TQuorDataset::VisibleRecordAt(int32_t position) {
  if (!visible_list_built_) BuildVisibleRecords();
  SyncVisibleRecords();
  // Checked after the sync, since a rebuild can change the count.
  if (position < 0 || position >= VisibleCount()) return -1;
  return ListAt(position);
}

// After true, field reads come from this record until EndPositionReads; a list build that tests
// WHERE record by record also ends this. After false nothing was switched. An OnFilterRecord
// handler rules this way out, because the list does not reflect its verdict.
bool TQuorDataset::ReadAtPosition(int32_t position) {
  TSessionLock lock(GetSession());
  if (!table_open_ || data_manager_ == nullptr || (Filtered() && OnFilterRecord)) return false;
  const int32_t rec_no = VisibleRecordAt(position);
  if (rec_no < 0) return false;
  where_by_record_no_ = true;
  where_record_no_ = rec_no;
  return true;
}

void TQuorDataset::EndPositionReads() {
  where_by_record_no_ = false;
  where_record_no_ = -1;
}

std::vector<int32_t> TQuorDataset::VisibleRecords() {
  if (!table_open_ || data_manager_ == nullptr) return {};
  if (!visible_list_built_) BuildVisibleRecords();
  SyncVisibleRecords();
  if (!list_is_index_) return list_.ToVector();
  TTableIndexes& indexes = data_manager_->Indexes();
  if (!indexes.Array(current_index_).Sorted()) indexes.SortIndex(current_index_, 1);
  return indexes.Array(current_index_).ToVector();
}

// Tests one record against master link, range, filter and WHERE, stopping at the first that fails.
// DISTINCT and TOP are not covered, as they depend on other records; callers rebuild for those.
bool TQuorDataset::RecordPassesConditions(const uint8_t* buffer, bool with_filter_event) {
  bool result = true;
  if (MasterLinkActive()) result = master_parser_.MatchRecord(buffer);
  if (result && range_active_ && current_index_ >= 0) {
    // The same bounds as the build: an exclusive key drops records level
    // with it.
    const KeyBuffer& start = key_buffers_[1];
    const KeyBuffer& end = key_buffers_[2];
    // With a start key of 10, a record of 10 gives s = 0: it passes an inclusive bound and fails
    // an exclusive one.
    const int s = CompareRecordsByIndex(buffer, start.record.Data(), current_index_, start.field_count);
    const int e = CompareRecordsByIndex(buffer, end.record.Data(), current_index_, end.field_count);
    result = (start.exclusive ? s > 0 : s >= 0) && (end.exclusive ? e < 0 : e <= 0);
  }
  if (result && FilterActive()) {
    if (filter_parser_.Text() != Filter() || filter_parser_.OperationCount() == 0)
      filter_parser_.PrepareExpression(Filter());
    result = filter_parser_.MatchRecord(buffer);
  }
  if (result && where_expression_ != nullptr) {
    // The former values are put back rather than cleared, so a test run inside another one returns
    // the outer test to its own buffer.
    const bool old_flag = where_by_buffer_;
    const uint8_t* old_buffer = where_buffer_;
    where_by_buffer_ = true;
    where_buffer_ = buffer;
    try {
      result = EvaluateWhere(1071);
    } catch (...) {
      where_by_buffer_ = old_flag;
      where_buffer_ = old_buffer;
      throw;
    }
    where_by_buffer_ = old_flag;
    where_buffer_ = old_buffer;
  }
  if (with_filter_event && result && Filtered() && OnFilterRecord) {
    // The handler sees a full record buffer: the stored fields, the record id at the bookmark's
    // place and the calculated fields, computed before the handler runs. Working on a copy leaves
    // the caller's buffer unchanged.
    TRecordBuffer copy(static_cast<size_t>(record_buffer_size_));
    std::memcpy(copy.Data(), buffer, static_cast<size_t>(RecordSize()));
    std::memcpy(copy.Data() + BookmarkOffset(), buffer + data_manager_->Layout().RecordIdOffset(), 4);
    GetCalcFields(copy.Data());
    result = DoFilterRecord(copy.Data());
  }
  return result;
}

// Own changes ----------------------------------------------------------------

int32_t TQuorDataset::VisibleInsertionPoint(const uint8_t* buffer) {
  // The upper bound puts a record after those with an equal key: a 20 going into 10, 20, 20, 30
  // lands at position 3. The list must be in the current index's order; without an index the
  // record goes to the end.
  if (current_index_ < 0) return list_.Count();
  const TIndexOrder order = data_manager_->Indexes().Order(current_index_);
  return list_.UpperBound(
      [&](int32_t rec_no) { return order.Compare(buffer, data_manager_->GetRecord(rec_no)); });
}

namespace {

// DISTINCT and TOP depend on the whole list, not on one record alone.
bool NeedsWholeRebuild(const std::string& distinct, int32_t top_start, int32_t top_count) {
  return !distinct.empty() || top_start >= 0 || top_count >= 0;
}

}  // namespace

void TQuorDataset::AddRecordAndUpdateVisible(const uint8_t* buffer) {
  // The list must match the table before the change, because the steps below edit it rather than
  // rebuild it.
  SyncVisibleRecords();
  // The place returned is a position in the current index, so it serves as the cursor just when
  // the index is the list. The new record's number is the table's last.
  const int32_t place = data_manager_->AddRecord(buffer, current_index_);
  const int32_t rec_no = data_manager_->RecordCount() - 1;
  find_list_stale_ = true;
  if (list_is_index_) {
    current_pos_ = place;
    return;
  }
  if (NeedsWholeRebuild(distinct_fields_, top_start_row_, top_row_count_)) {
    BuildVisibleRecords();
    const int32_t pos = list_.PositionOf(rec_no);
    if (pos >= 0) current_pos_ = pos;
    return;
  }
  // A record that fails the conditions is stored but not listed, and the cursor stays on its row.
  if (!RecordPassesConditions(buffer, false)) return;
  const int32_t q = VisibleInsertionPoint(buffer);
  list_.Insert(q, rec_no);
  current_pos_ = q;
}

void TQuorDataset::UpdateRecordAndVisible(const uint8_t* buffer) {
  SyncVisibleRecords();
  // The number is taken before the update, which can move the record to another index position.
  const int32_t rec_no = ListAt(current_pos_);
  data_manager_->UpdateRecord(buffer, current_index_, rec_no);
  find_list_stale_ = true;
  if (list_is_index_) {
    current_pos_ = data_manager_->Indexes().Array(current_index_).PositionOf(rec_no);
    return;
  }
  if (NeedsWholeRebuild(distinct_fields_, top_start_row_, top_row_count_)) {
    const int32_t old_pos = current_pos_;
    BuildVisibleRecords();
    const int32_t pos = list_.PositionOf(rec_no);
    // If the record dropped out, the cursor keeps its place, limited to the last row: position 4
    // in a list now 4 long becomes 3, and an empty list gives -1.
    current_pos_ = pos >= 0 ? pos : std::min(old_pos, list_.Count() - 1);
    return;
  }
  // Erased before the search: the stored record already has its new key, and at its old place it
  // could break the order that the search by halves relies on.
  list_.Erase(current_pos_);
  if (RecordPassesConditions(buffer, false)) {
    current_pos_ = VisibleInsertionPoint(buffer);
    list_.Insert(current_pos_, rec_no);
  } else if (current_pos_ >= list_.Count()) {
    current_pos_ = list_.Count() - 1;
  }
}

void TQuorDataset::DeleteRecordAndVisible() {
  SyncVisibleRecords();
  const int32_t r = ListAt(current_pos_);
  const int32_t last = data_manager_->RecordCount() - 1;
  data_manager_->tvDeleteRecord(current_index_, r);
  find_list_stale_ = true;
  if (list_is_index_) {
    // The index renumbered the moved record itself.
  } else if (NeedsWholeRebuild(distinct_fields_, top_start_row_, top_row_count_)) {
    const int32_t old_pos = current_pos_;
    BuildVisibleRecords();
    // The build follows record number r, which may now belong to the moved last record. Restoring
    // the position puts the cursor on the row that followed the deleted one.
    current_pos_ = old_pos;
  } else {
    // Erased first because Renumber requires that the new number is not in the list. Deleting
    // record 3 of 0 .. 9 turns a listed 9 into 3; deleting 9 itself renumbers nothing.
    list_.Erase(current_pos_);
    // The table's last record took the deleted one's number: find it in
    // the list by its number, wherever the list holds it.
    if (r < last && list_.Contains(last)) list_.Renumber(last, r);
  }
  // After deleting the last row the cursor moves to the new last one, or to -1 in an empty list.
  const int32_t count = VisibleCount();
  if (count <= 0)
    current_pos_ = -1;
  else if (current_pos_ >= count)
    current_pos_ = count - 1;
}

void TQuorDataset::SetFiltered(bool value) {
  TSessionLock lock(GetSession());
  // Set before the checks below, since FilterActive reads it. On an inactive dataset just the flag
  // is stored.
  TDataSet::SetFiltered(value);
  if (!Active()) return;
  if (value) filter_parser_.SetOptions(FilterOptions());
  if (value && FilterActive()) {
    try {
      // Parsed here, ahead of the build, so that a bad text raises while the old list is still in
      // place.
      filter_parser_.PrepareExpression(Filter());
    } catch (...) {
      // A filter that does not parse must not stay on: every later read
      // would raise.
      TDataSet::SetFiltered(false);
      throw;
    }
  }
  BuildVisibleRecords();
  First();
}

}  // namespace vl
