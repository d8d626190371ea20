// TQuorDataset: searches by key in an index or in the visible list,
// positioning on a record or a record id, range bounds, choosing and
// switching the current index, and FindFirst/Next/Prior/Last.
//
// Every search is a descent of an order-statistics tree (the index array or
// the visible list) with CompareIndexKeys; a record's place is read from its
// node (PositionOf), so positioning never scans.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/tbl_exception.h"
#include "engine/data_manager.h"
#include "engine/index_key_compare.h"
#include "engine/quor_dataset.h"
#include "engine/session.h"
#include "platform/exception.h"

namespace vl {

namespace {

// Returns a copy of the header whose FieldCount is cut to the key columns in use, so a search can
// match on a prefix. With 1 of 3 columns, records that share the first column compare as level.
// The count is clamped: 5 on a 3-column index becomes 3, a negative one 0. Working on a copy
// leaves the index's own header untouched.
IndexHeaderType LoweredHeader(const IndexHeaderType& header, int32_t field_count) {
  IndexHeaderType lowered = header;
  lowered.FieldCount = std::clamp(field_count, 0, static_cast<int32_t>(header.FieldNumbers.size()));
  return lowered;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsTextType(TFieldType type) { return type == ftString || type == ftWideString; }

}  // namespace

// Compares and key searches ----------------------------------------------------

int TQuorDataset::CompareRecordsByIndex(const uint8_t* rec1, const uint8_t* rec2, int32_t index_no,
                                        int32_t field_count) {
  const IndexHeaderType header = LoweredHeader(data_manager_->Indexes().Header(index_no), field_count);
  return CompareIndexKeys(data_manager_->Layout(), header, rec1, rec2, false, false, true);
}

int TQuorDataset::CompareKeyAtPosition(const uint8_t* key, int32_t index_no, int32_t position,
                                       int32_t field_count) {
  // A position means nothing until the array is in key order, so the sort comes before the read.
  // The position itself must lie within the array.
  EnsureIndexSorted(index_no);
  const int32_t rec_no = data_manager_->Indexes().Array(index_no).At(position);
  return CompareRecordsByIndex(key, data_manager_->GetRecord(rec_no), index_no, field_count);
}

namespace {

// What both key searches over n entries return: the level position (first
// or last of the run), else the insertion point, else n - 1.
template <class Tree>
int32_t SearchKey(const Tree& tree, int32_t n, bool last, bool exact_only,
                  const std::function<int(int32_t)>& cmp, const std::function<int32_t(int32_t)>& at) {
  // With no entries there is no nearest position either, so even an inexact search can return -1.
  if (n <= 0) return -1;
  if (last) {
    // UpperBound is the first position past the run level with the key, so the one before it ends
    // the run if there is one. For keys 10, 20, 20, 30 and key 20 it gives 3 - 1 = 2, while
    // LowerBound below gives 1. For key 25 it also gives 2, but that entry holds 20, so the
    // compare rejects it.
    const int32_t p = tree.UpperBound(cmp) - 1;
    if (p >= 0 && cmp(at(p)) == 0) return p;
  } else {
    const int32_t p = tree.LowerBound(cmp);
    if (p < n && cmp(at(p)) == 0) return p;
  }
  if (exact_only) return -1;
  // No level entry was found. In 10, 20, 20, 30 the key 25 gives position 3, the next larger
  // entry. Key 40 gives 4, which is past the end and is pulled back to 3.
  const int32_t p = tree.LowerBound(cmp);
  return p >= n ? n - 1 : p;
}

}  // namespace

// Searches the whole index, whatever the filter or range leaves visible. The result is a position
// in that index's array, not a record number; FindKeyInVisible gives the place in the visible
// list.
int32_t TQuorDataset::FindKeyInIndex(const uint8_t* key, int32_t index_no, int32_t field_count,
                                     bool last, bool exact_only) {
  EnsureIndexSorted(index_no);
  TTableIndexes& indexes = data_manager_->Indexes();
  const IndexHeaderType header = LoweredHeader(indexes.Header(index_no), field_count);
  const TRecordLayout& layout = data_manager_->Layout();
  const TIndexArray& array = indexes.Array(index_no);
  const std::function<int(int32_t)> cmp = [&](int32_t rec_no) {
    // The key is the left operand, so a negative result means the key sorts before the record. The
    // tree searches depend on that direction.
    return CompareIndexKeys(layout, header, key, data_manager_->GetRecord(rec_no), false, false, true);
  };
  return SearchKey(array, array.Count(), last, exact_only, cmp,
                   [&](int32_t p) { return array.At(p); });
}

int32_t TQuorDataset::FindKeyInVisible(const uint8_t* key, int32_t field_count, bool last,
                                       bool exact_only) {
  SyncVisibleRecords();
  // Without a current index the list follows no key order, so there is nothing to descend.
  if (current_index_ < 0) return -1;
  const IndexHeaderType header = LoweredHeader(CurrentIndexHeader(), field_count);
  const TRecordLayout& layout = data_manager_->Layout();
  const std::function<int(int32_t)> cmp = [&](int32_t rec_no) {
    return CompareIndexKeys(layout, header, key, data_manager_->GetRecord(rec_no), false, false, true);
  };
  const std::function<int32_t(int32_t)> at = [&](int32_t p) { return ListAt(p); };
  // When list_is_index_ is set, the current index's array serves as the visible list and list_ is
  // not consulted. Both trees order their entries by the current index, so the same compare serves
  // either.
  if (list_is_index_) {
    const TIndexArray& array = data_manager_->Indexes().Array(current_index_);
    return SearchKey(array, array.Count(), last, exact_only, cmp, at);
  }
  return SearchKey(list_, list_.Count(), last, exact_only, cmp, at);
}

int32_t TQuorDataset::FindVisiblePosition(int32_t rec_no) {
  SyncVisibleRecords();
  // Record numbers outside the table are turned away here, before PositionOf looks for their node.
  if (data_manager_ == nullptr || rec_no < 0 || rec_no >= data_manager_->RecordCount()) return -1;
  if (list_is_index_) return data_manager_->Indexes().Array(current_index_).PositionOf(rec_no);
  return list_.PositionOf(rec_no);
}

// Moves the cursor to a physical record number. The record must be in the visible list; if it is
// not, the exception leaves current_pos_ unchanged.
void TQuorDataset::SetTablePositionByPhysRecNo(int32_t rec_no) {
  const int32_t pos = FindVisiblePosition(rec_no);
  if (pos < 0) {
    throw Exception("TQuorDataSet.SetTablePositionByPhysRecNo - record not found, physRecNo = " +
                    std::to_string(rec_no) + ", result = " + std::to_string(pos) +
                    ", recCount = " + std::to_string(VisibleCount()));
  }
  current_pos_ = pos;
}

// Turns a record id into a physical record number, or -1 when no record has it. It descends index
// 0 when that index is led by the id in unsigned order, and otherwise reads the records one by
// one. The result says nothing about visibility.
int32_t TQuorDataset::PhysRecNoOfId(uint32_t record_id) {
  if (data_manager_ == nullptr || data_manager_->RecordCount() == 0) return -1;
  TTableIndexes& indexes = data_manager_->Indexes();
  const TRecordLayout& layout = data_manager_->Layout();
  if (indexes.Count() > 0 && LedByUnsignedRecordId(indexes.Header(0))) {
    EnsureIndexSorted(0);
    const TIndexArray& array = indexes.Array(0);
    const int32_t p = array.LowerBound([&](int32_t rec_no) {
      const uint32_t id = layout.RecordId(data_manager_->GetRecord(rec_no));
      // The ids are compared rather than subtracted, because the difference of two unsigned 32-bit
      // ids need not fit an int: 4000000000 against 1 would not.
      return record_id < id ? -1 : (id < record_id ? 1 : 0);
    });
    if (p >= array.Count()) return -1;
    const int32_t rec_no = array.At(p);
    // LowerBound stops at the first id not below the wanted one, so a missing id lands on its
    // successor. With ids 3 and 7, a search for 5 stops at 7, and this test turns that into -1.
    return layout.RecordId(data_manager_->GetRecord(rec_no)) == record_id ? rec_no : -1;
  }
  for (int32_t rec_no = 0; rec_no < data_manager_->RecordCount(); ++rec_no)
    if (layout.RecordId(data_manager_->GetRecord(rec_no)) == record_id) return rec_no;
  return -1;
}

// The result has two meanings. With raw_result it is the position in index 0, or the physical
// record number when the table has no indexes; otherwise it is the position in the visible list.
// The two must not be mixed, since a filter, a range or another current index makes them differ.
int32_t TQuorDataset::FindRecordById(uint32_t record_id, bool /*search_first_index*/,
                                     bool raw_result) {
  if (data_manager_ == nullptr) return -1;
  // During an edit or insert the list is not synchronised, so the positions used below are those
  // of the list as it stands.
  if (State() != dsEdit && State() != dsInsert) SyncVisibleRecords();
  // While rebuilding is suspended a position is only good when the list
  // is current.
  if (visible_update_count_ > 0 && change_counter_seen_ != data_manager_->ViewStamp())
    throw QTblException(1089, Name());
  // The cursor's own record answers most calls (every fetch while
  // scrolling) without a search.
  if (!raw_result && current_pos_ >= 0 && current_pos_ < VisibleCount() &&
      data_manager_->Layout().RecordId(data_manager_->GetRecord(ListAt(current_pos_))) == record_id)
    return current_pos_;
  const int32_t rec_no = PhysRecNoOfId(record_id);
  if (rec_no < 0) return -1;
  if (raw_result) return data_manager_->Indexes().Count() > 0
                             ? data_manager_->Indexes().FindIndexPosition(0, rec_no)
                             : rec_no;
  if (list_is_index_) return data_manager_->Indexes().Array(current_index_).PositionOf(rec_no);
  return list_.PositionOf(rec_no);
}

// Sets start and end to the first and last positions of the range in the current index, both
// inclusive. An empty range comes out as end below start, which is why an empty table gives 0 and
// -1. Nothing here sorts the array, so the current index must already be chosen and in key order.
void TQuorDataset::ComputeRangeBounds(int32_t& start, int32_t& end) {
  const int32_t n = data_manager_->RecordCount();
  start = 0;
  end = -1;
  if (n == 0) return;
  const TIndexArray& array = data_manager_->Indexes().Array(current_index_);
  const TRecordLayout& layout = data_manager_->Layout();
  auto bound = [&](const KeyBuffer& key, bool upper) {
    // Each bound is cut to its own key's field count, so the start may fix two columns while the
    // end fixes only one.
    const IndexHeaderType header = LoweredHeader(CurrentIndexHeader(), key.field_count);
    auto cmp = [&](int32_t rec_no) {
      return CompareIndexKeys(layout, header, key.record.Data(), data_manager_->GetRecord(rec_no),
                              false, false, true);
    };
    return upper ? array.UpperBound(cmp) : array.LowerBound(cmp);
  };
  const KeyBuffer& s = key_buffers_[1];
  const KeyBuffer& e = key_buffers_[2];
  // An inclusive bound keeps the records level with its key, an exclusive
  // one drops them.
  start = bound(s, s.exclusive);
  // For keys 10, 20, 20, 30 and the range 20 to 20, inclusive bounds give start 1 and end 3 - 1 =
  // 2, both 20s. Exclusive bounds give start 3 and end 1 - 1 = 0, an empty range.
  end = bound(e, !e.exclusive) - 1;
}

// Indexes ------------------------------------------------------------------------

void TQuorDataset::EnsureIndexSorted(int32_t index_no) {
  // An index number out of range is ignored without an error, so callers that need a valid index
  // must check it themselves. Sorting is put off until a search needs the order.
  if (data_manager_ == nullptr || index_no < 0 || index_no >= data_manager_->Indexes().Count()) return;
  if (!data_manager_->Indexes().Array(index_no).Sorted()) data_manager_->Indexes().SortIndex(index_no, 1);
}

int32_t TQuorDataset::GetIndexFieldCount() const {
  if (!index_selected_ || data_manager_ == nullptr || current_index_ < 0) return 0;
  return CurrentIndexHeader().FieldCount;
}

// Returns the number of the first index whose leading columns are the given fields in the same
// order, or -1. The index may have further columns: one on A;B;C serves a request for A;B. An
// unknown field name also gives -1 rather than an exception.
int32_t TQuorDataset::FindIndexForFields(std::string_view fields, std::string_view desc_fields,
                                         bool case_sensitive) {
  if (!table_open_ || data_manager_ == nullptr || fields.empty()) return -1;
  std::vector<std::string> names;
  const int32_t c = SplitFieldNames(fields, names);
  std::vector<int32_t> numbers;
  for (const std::string& name : names) {
    try {
      numbers.push_back(InternalGetFieldNo(name));
    } catch (const Exception&) {
      return -1;
    }
  }
  TTableIndexes& indexes = data_manager_->Indexes();
  const TRecordLayout& layout = data_manager_->Layout();
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    const IndexHeaderType& header = indexes.Header(i);
    if (static_cast<int32_t>(header.FieldNumbers.size()) < c) continue;
    bool fits = true;
    bool any_descending = false;
    // The loop runs past the requested columns because a descending column further along still
    // counts for any_descending. The checks on field and case stop at column c.
    for (int32_t k = 0; k < static_cast<int32_t>(header.FieldNumbers.size()); ++k) {
      const int32_t f = header.FieldNumbers[static_cast<size_t>(k)];
      if (f >= 0 && (header.AllDescending || !header.AscendingBit(k))) any_descending = true;
      if (k >= c) continue;
      if (f != numbers[static_cast<size_t>(k)]) {
        fits = false;
        break;
      }
      // Each leading text field by its own case bit.
      if (f >= 0 && IsTextType(layout.FieldType(f))) {
        const bool insensitive = header.AllCaseInsensitive || header.CaseInsensitiveBit(k);
        // The case setting must match exactly: a case-sensitive request refuses a case-insensitive
        // text column, and the other way round. Columns of other types are not tested.
        if (insensitive != !case_sensitive) {
          fits = false;
          break;
        }
      }
    }
    if (!fits) continue;
    // A star accepts any direction, while an empty list demands that no field column is
    // descending.
    if (desc_fields == "*" || (desc_fields.empty() && !any_descending)) return i;
    // The descending list is compared as text, so order and letter case count. Reading index_defs_
    // by index number relies on ReloadIndexDefs adding one definition per index in the same order.
    if (!desc_fields.empty() && i < index_defs_.Count() &&
        index_defs_[i].DescFields() == desc_fields)
      return i;
  }
  return -1;
}

// Finds a definition whose three field lists equal the given ones as text, ignoring letter case,
// and returns its place in index_defs_ or -1. With value_order set, definitions whose index holds
// the record id in unsigned order are passed over, as their order is not that of signed values.
int32_t TQuorDataset::FindMatchingIndexDef(std::string_view fields, std::string_view desc_fields,
                                           std::string_view case_ins_fields, bool value_order) {
  const std::string f = Lower(fields), d = Lower(desc_fields), ci = Lower(case_ins_fields);
  auto keys_id_unsigned = [&](const TIndexDef& def) {
    if (data_manager_ == nullptr) return false;
    const TTableIndexes& indexes = data_manager_->Indexes();
    const int32_t no = indexes.IndexNo(def.Name());
    // A definition without an index of that name has no header to inspect, so it is not passed
    // over.
    if (no < 0) return false;
    const IndexHeaderType& header = indexes.Header(no);
    return !header.SignedRecordId &&
           std::find(header.FieldNumbers.begin(), header.FieldNumbers.end(), -1) !=
               header.FieldNumbers.end();
  };
  for (int i = 0; i < index_defs_.Count(); ++i) {
    const TIndexDef& def = index_defs_[i];
    if (Lower(def.Fields()) == f && Lower(def.DescFields()) == d &&
        Lower(def.CaseInsFields()) == ci && !(value_order && keys_id_unsigned(def)))
      return i;
  }
  return -1;
}

std::string TQuorDataset::CreateTemporaryIndex(std::string_view fields, std::string_view desc_fields,
                                               std::string_view case_ins_fields) {
  if (!table_open_) throw Exception("Error in TQuorDataset.CreateTemporaryIndex - table is not opened.");
  TQuorDataManager& manager = *data_manager_;
  // The lock is released by hand, so both the normal and the throwing path must unlock. The new
  // index is only created here; the current index stays as it is.
  manager.Lock();
  try {
    std::string name = manager.Indexes().CreateTemporaryIndex(fields, desc_fields, case_ins_fields);
    manager.Unlock();
    return name;
  } catch (...) {
    manager.Unlock();
    throw;
  }
}

void TQuorDataset::OpenIndex(std::string_view name, int32_t number) {
  TSessionLock lock(GetSession());
  if (!table_open_ || data_manager_ == nullptr)
    throw Exception("Error in TQuorDataSet.OpenIndex - table is not opened.");
  TTableIndexes& indexes = data_manager_->Indexes();
  if (indexes.Count() == 0) throw Exception("Error in TQuorDataSet.OpenIndex - empty index header list.");
  // A number of -1 means search by name; with any other number the name is ignored.
  int32_t index_no = number;
  if (number == -1) {
    index_no = indexes.IndexNo(name);
    if (index_no < 0)
      throw Exception("Error in TQuorDataSet.OpenIndex - index \"" + std::string(name) + "\" not found!");
  } else if (number < 0 || number >= indexes.Count()) {
    throw Exception("Error in TQuorDataSet.OpenIndex - index number \"" + std::to_string(number) +
                    "\" not found!");
  }
  // The choice changes only after all checks have passed, so a failed call leaves the current
  // index in place.
  current_index_ = index_no;
  index_selected_ = true;
  // Inside a visible update the list is not rebuilt here. SetIndexName depends on this: it
  // brackets the call and refreshes once at the end.
  if (Active() && visible_update_count_ == 0) {
    BuildVisibleRecords();
    RefreshActiveBuffer();
    Resync({});
  }
}

void TQuorDataset::ResetIndex() {
  TSessionLock lock(GetSession());
  index_selected_ = true;
  // Index 0 is the default order, and -1 stands for a table without indexes.
  current_index_ = data_manager_ != nullptr && data_manager_->Indexes().Count() > 0 ? 0 : -1;
  if (Active() && range_active_) CancelRange();
  range_active_ = false;
  BuildVisibleRecords();
  if (Active() && visible_update_count_ == 0) {
    RefreshActiveBuffer();
    Resync({});
  }
}

void TQuorDataset::SetIndexName(std::string_view name) {
  if (!table_open_ || data_manager_ == nullptr) {
    // On a closed table the name is only noted, without checking that such an index exists.
    // index_name_ and index_field_names_ exclude each other, so setting one clears the other.
    index_name_ = name;
    index_field_names_.clear();
    return;
  }
  TSessionLock lock(GetSession());
  // The index is already current, so only the names change and the list is not rebuilt.
  if (current_index_ >= 0 && Lower(CurrentIndexHeader().Name) == Lower(name)) {
    index_name_ = name;
    index_field_names_.clear();
    return;
  }
  if (Active()) CheckBrowseMode();
  const std::string old_name = index_name_, old_fields = index_field_names_;
  const int32_t old_index = current_index_;
  index_name_ = name;
  index_field_names_.clear();
  if (name.empty()) {
    ResetIndex();
    return;
  }
  // ResetIndex and OpenIndex each switch the index. The bracket keeps visible_update_count_ above
  // zero, so neither resynchronises the buffers on the intermediate order.
  BeginVisibleUpdate();
  try {
    ResetIndex();
    OpenIndex(name, -1);
  } catch (...) {
    // The old choice stays.
    index_name_ = old_name;
    index_field_names_ = old_fields;
    current_index_ = old_index;
    // The update must be closed on this path too, or the count would stay raised and later
    // switches would not refresh.
    EndVisibleUpdate(false);
    throw;
  }
  EndVisibleUpdate(false);
  if (Active() && visible_update_count_ == 0) {
    UpdateCursorPos();
    RefreshActiveBuffer();
    Resync({});
  }
}

void TQuorDataset::SetIndexFieldNames(std::string_view names) {
  if (!table_open_ || data_manager_ == nullptr) {
    index_field_names_ = names;
    index_name_.clear();
    return;
  }
  TSessionLock lock(GetSession());
  if (Active()) CheckBrowseMode();
  // Empty names select index 0. The search runs before anything is assigned, so a failure leaves
  // the old names and index in force.
  int32_t index_no = 0;
  if (!names.empty()) {
    // Either case option will do for ordering; a case-sensitive index first.
    index_no = FindIndexForFields(names, "*", true);
    if (index_no < 0) index_no = FindIndexForFields(names, "*", false);
    if (index_no < 0)
      throw Exception("Index for fields \"" + std::string(names) + "\" does not exist.");
  }
  index_field_names_ = names;
  index_name_.clear();
  if (Active() && range_active_) CancelRange();
  BeginVisibleUpdate();
  current_index_ = data_manager_->Indexes().Count() > 0 ? index_no : -1;
  index_selected_ = true;
  range_active_ = false;
  EndVisibleUpdate(false);
  if (Active()) {
    UpdateCursorPos();
    RefreshActiveBuffer();
    Resync({});
  }
}

void TQuorDataset::ReloadIndexDefs() {
  TSessionLock lock(GetSession());
  index_defs_.Clear();
  restructure_index_defs_.Clear();
  if (data_manager_ == nullptr) return;
  TTableIndexes& indexes = data_manager_->Indexes();
  const auto& fields = data_manager_->Table().Fields;
  const std::string& id_name = data_manager_->Header().RecordIdFieldName;
  const bool id_shown = data_manager_->Header().RecordIdMode == kRecordIdShown;
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    const IndexHeaderType& h = indexes.Header(i);
    TIndexOptions options;
    if (h.AllCaseInsensitive) options.Include(ixCaseInsensitive);
    if (h.AllDescending) options.Include(ixDescending);
    if (h.IndexOptions & (1u << ixPrimary)) options.Include(ixPrimary);
    const bool first_is_id = !h.FieldNumbers.empty() && h.FieldNumbers[0] == -1;
    // An index led by a hidden record id is not reported as unique, since its leading column is
    // one the user does not see.
    if ((h.IndexOptions & (1u << ixUnique)) && (id_shown || !first_is_id)) options.Include(ixUnique);
    std::string names, desc, case_ins;
    auto join = [](std::string& list, const std::string& name) {
      if (!list.empty()) list += ";";
      list += name;
    };
    for (size_t k = 0; k < h.FieldNumbers.size(); ++k) {
      const int32_t f = h.FieldNumbers[k];
      // The record id has no entry in the field table, so it is listed under its header name and
      // never joins the descending or case-insensitive lists.
      if (f < 0 || static_cast<size_t>(f) >= fields.size()) {
        join(names, id_name);
        continue;
      }
      const std::string& name = fields[static_cast<size_t>(f)].Name;
      join(names, name);
      if (!h.AscendingBit(static_cast<int32_t>(k))) join(desc, name);
      if (h.CaseInsensitiveBit(static_cast<int32_t>(k))) join(case_ins, name);
    }
    TIndexDef& def = index_defs_.Add(h.Name, names, options);
    def.SetDescFields(desc);
    def.SetCaseInsFields(case_ins);
    // Indexes whose names are empty or start with @ or $ stay out of the restructure definitions,
    // though index_defs_ lists them.
    if (!h.Name.empty() && h.Name[0] != '@' && h.Name[0] != '$') {
      TIndexDef& copy = restructure_index_defs_.Add(h.Name, names, options);
      copy.SetDescFields(desc);
      copy.SetCaseInsFields(case_ins);
    }
  }
}

void TQuorDataset::UpdateIndexDefs() {
  TSessionLock lock(GetSession());
  if (table_open_) {
    ReloadIndexDefs();
    return;
  }
  // A closed table is opened just for the reading and closed again on both paths, so the caller
  // finds it closed as before.
  OpenTable();
  try {
    ReloadIndexDefs();
  } catch (...) {
    CloseTable();
    throw;
  }
  CloseTable();
}

void TQuorDataset::GetIndexNames(std::vector<std::string>& list) {
  UpdateIndexDefs();
  list.clear();
  for (int i = 0; i < index_defs_.Count(); ++i) list.push_back(index_defs_[i].Name());
}

// Find ---------------------------------------------------------------------------

void TQuorDataset::MakeFindList() {
  // The bits are indexed by physical record number, while the walk follows the visible list. The
  // matches therefore come out in display order and without hidden records. Record numbers are
  // stored rather than positions, so FindRecord can look up the current place of each.
  TBitsArray& bits = find_parser_.Parse();
  find_list_.clear();
  const int32_t count = VisibleCount();
  for (int32_t p = 0; p < count; ++p) {
    const int32_t rec_no = VisibleRecordAt(p);
    if (rec_no >= 0 && bits.GetBit(rec_no) != 0) find_list_.push_back(rec_no);
  }
}

bool TQuorDataset::FindRecord(bool restart, bool go_forward) {
  TSessionLock lock(GetSession());
  CheckBrowseMode();
  DoBeforeScroll();
  UpdateCursorPos();
  CursorPosChanged();
  SyncVisibleRecords();
  bool found = false;
  // Without a filter to search by, finding is plain navigation, and reaching the end or the
  // beginning means nothing was found.
  if (Filter().empty() || (bde_like_filter_ && !Filtered())) {
    if (restart) {
      go_forward ? First() : Last();
    } else {
      go_forward ? Next() : Prior();
    }
    found = go_forward ? !Eof() : !Bof();
    if (found) DoAfterScroll();
    return found;
  }
  int32_t p = -1;
  if (restart) {
    find_list_stale_ = false;
    TFilterOptions options = FilterOptions();
    const std::string& text = Filter();
    // Partial compare stays allowed only when a star is the last character but one, as in Name =
    // 'Sm*' where the closing quote follows it.
    if (!options.Contains(foNoPartialCompare) && !(text.size() >= 2 && text[text.size() - 2] == '*'))
      options.Include(foNoPartialCompare);
    find_parser_.SetOptions(options);
    find_parser_.PrepareExpression(text);
    MakeFindList();
    if (!find_list_.empty()) {
      find_list_position_ = go_forward ? 0 : static_cast<int32_t>(find_list_.size()) - 1;
      p = FindVisiblePosition(find_list_[static_cast<size_t>(find_list_position_)]);
      found = p >= 0;
    }
  } else {
    if (find_list_stale_) {
      find_list_stale_ = false;
      MakeFindList();
      // The rebuilt list may be shorter. A position of 7 in a list now 4 long becomes 4, one past
      // the end: going back continues at entry 3, going forward stops.
      find_list_position_ = std::min(find_list_position_, static_cast<int32_t>(find_list_.size()));
    }
    const auto n = static_cast<int32_t>(find_list_.size());
    while (!found) {
      // At either end the position stays put, so a later call in the opposite direction continues
      // from there. Entries that have left the visible list are skipped by the loop.
      if (go_forward ? find_list_position_ >= n - 1 : find_list_position_ < 1) break;
      find_list_position_ += go_forward ? 1 : -1;
      p = FindVisiblePosition(find_list_[static_cast<size_t>(find_list_position_)]);
      found = p >= 0;
    }
  }
  if (found) {
    current_pos_ = p;
    if (Active()) Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
  }
  return found;
}

void TQuorDataset::InternalRefresh() {
  TSessionLock lock(GetSession());
  if (table_open_ && Active()) {
    DataEvent(deDataSetChange);
    BuildVisibleRecords();
  }
}

}  // namespace vl
