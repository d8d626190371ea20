/*
 * Keeps a list of index headers with their sorted record arrays, where an index's number is simply
 * its place in the list. Adding, loading and rebuilding all end in SortIndexes, which sorts only
 * arrays marked unsorted, so marking an array is how the rest of the code asks for a new sort. A
 * record change first passes through PrepareForChange and then through one of the Record methods,
 * which either move the record in an array or mark that array for later. The deferral flags, the
 * burst counter and the current index number together decide which of the two happens.
 */
#include "engine/table_indexes.h"

#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <utility>

#include "platform/clock.h"
#include "platform/exception.h"

namespace vl {

namespace {
constexpr uint32_t kMaxTemporaryNumber = 2147483646u;
}  // namespace

// The seed is forced odd because the xorshift steps in CreateTemporaryIndex would stay at zero for
// good if they started from zero.
TTableIndexes::TTableIndexes(const TTableFile& table, TIndexRecords& records)
    : table_(table),
      records_(records),
      last_change_tick_(GetTickCount()),
      random_state_(std::random_device{}() | 1u) {}

// A number of -1 becomes a huge size_t in the cast, so at() throws for it as for any other number
// out of range.
TIndexOrder TTableIndexes::Order(int32_t index_no) const {
  return TIndexOrder{table_.Layout, indexes_.at(static_cast<size_t>(index_no)).header, records_};
}

int32_t TTableIndexes::IndexNo(std::string_view name) const {
  for (size_t i = 0; i < indexes_.size(); ++i) {
    if (SameName(indexes_[i].header.Name, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

std::vector<IndexHeaderType> TTableIndexes::Headers() const {
  std::vector<IndexHeaderType> headers;
  headers.reserve(indexes_.size());
  for (const Index& index : indexes_) headers.push_back(index.header);
  return headers;
}

void TTableIndexes::AddIndex(std::string_view name, std::string_view fields, TIndexOptions options,
                             std::string_view desc_fields, std::string_view case_ins_fields,
                             bool signed_record_id) {
  // The header is made, and checked against the existing ones, before the list grows, so a refused
  // definition leaves the list as it was.
  IndexHeaderType header = MakeIndexHeader(name, fields, options, desc_fields, case_ins_fields,
                                           table_.Fields, table_.Header.RecordIdFieldName,
                                           table_.Header.Version, Headers(), signed_record_id);
  indexes_.push_back(Index{std::move(header), TIndexArray()});
  SortIndex(Count() - 1, 1);
}

bool TTableIndexes::AddLoadedIndex(IndexHeaderType header, std::span<const int32_t> entries) {
  indexes_.push_back(Index{std::move(header), TIndexArray()});
  const int32_t index_no = Count() - 1;
  TIndexArray& array = indexes_.back().array;
  // No record is read here: whether the arrays are current is the file's
  // change counter's business (engine/index_file.h); an array that is not a
  // permutation of the records is plainly damaged.
  if (headers_only_) {
    array.MarkUnsorted();
    return false;
  }
  // The count is compared first: 4 stored entries for 5 records are rejected without trying
  // Assign, and the index is then sorted from the records.
  const bool usable = static_cast<int64_t>(entries.size()) == records_.IndexRecordCount() &&
                      array.Assign(entries);
  if (!usable) {
    array.MarkUnsorted();
    SortIndex(index_no, 1);
  }
  return usable;
}

std::string TTableIndexes::CreateTemporaryIndex(std::string_view fields,
                                                std::string_view desc_fields,
                                                std::string_view case_ins_fields) {
  std::string name;
  do {
    // One xorshift step per try; a nonzero state never turns into zero. The remainder keeps the
    // number from 0 to 2147483646, so a state of 2147483650 gives "$_IDX_3". A name already taken
    // just leads to another step.
    random_state_ ^= random_state_ << 13;
    random_state_ ^= random_state_ >> 17;
    random_state_ ^= random_state_ << 5;
    name = "$_IDX_" + std::to_string(random_state_ % (kMaxTemporaryNumber + 1));
  } while (IndexExists(name));
  // Never stored, so free to order the id as its values compare.
  AddIndex(name, fields, {}, desc_fields, case_ins_fields, true);
  return name;
}

// All refusals come before the erase, so a failed call changes nothing. Later indexes move down by
// one: deleting number 1 of 0, 1, 2 turns the old 2 into 1, and callers holding index numbers must
// adjust them.
int32_t TTableIndexes::DeleteIndex(std::string_view name) {
  if (name.empty()) throw Exception("Error in TQuorDataManager.DeleteIndex - name is empty.");
  const int32_t index_no = IndexNo(name);
  if (index_no < 0) {
    throw Exception("Error in TQuorDataManager.DeleteIndex - index \"" + std::string(name) +
                    "\" doesn't exist!");
  }
  if (Count() == 1) throw Exception("TQuorDataManager.DeleteIndex - last index deleted!");
  indexes_.erase(indexes_.begin() + index_no);
  return index_no;
}

// With A, $T, B before and B, A, C loaded, the result is A, $T, B, C: the old order is walked
// first, then whatever is left is appended. Only $T, at number 1, then needs sorting.
void TTableIndexes::KeepNumbersOf(std::span<const IndexHeaderType> before) {
  std::vector<Index> loaded = std::move(indexes_);
  std::vector<bool> placed(loaded.size(), false);
  indexes_.clear();
  std::vector<int32_t> temporaries;
  for (const IndexHeaderType& header : before) {
    if (header.Name.starts_with('$')) {
      indexes_.push_back(Index{header, TIndexArray()});
      temporaries.push_back(Count() - 1);
      continue;
    }
    for (size_t i = 0; i < loaded.size(); ++i) {
      // The placed flag is tested before the name because a placed entry has been moved from and
      // its header no longer holds its values.
      if (!placed[i] && SameName(loaded[i].header.Name, header.Name)) {
        indexes_.push_back(std::move(loaded[i]));
        placed[i] = true;
        break;
      }
    }
  }
  for (size_t i = 0; i < loaded.size(); ++i) {
    if (!placed[i]) indexes_.push_back(std::move(loaded[i]));
  }
  if (temporaries.empty() || headers_only_) return;
  try {
    SortIndexes(temporaries, static_cast<int32_t>(temporaries.size()));
  } catch (const std::exception&) {
    // Unsorted: the next use sorts again and reports what stopped it.
  }
}

// The record-id index is added first, so it gets number 0 in an empty list. With per_field, a text
// field Name then gets "@@Name" followed by "@Name", while an integer field Age gets "@Age" alone.
void TTableIndexes::CreateAutoIndexes(bool per_field) {
  const std::string& id_name = table_.Header.RecordIdFieldName;
  AddIndex("@" + id_name, id_name, {ixUnique}, "", "");
  if (!per_field) return;
  for (const TFieldHeader& field : table_.Fields) {
    if (field.DataType == ftBytes || IsBlobFieldType(field.DataType)) continue;
    if (field.DataType == ftString || field.DataType == ftWideString) {
      AddIndex("@@" + field.Name, field.Name, {ixCaseInsensitive}, "", "");
    }
    AddIndex("@" + field.Name, field.Name, {}, "", "");
  }
}

void TTableIndexes::SortIndex(int32_t index_no, int32_t count) {
  const int32_t list[] = {index_no};
  SortIndexes(list, count);
}

// Works in two stages: one pass over the records collects sort keys for the indexes due, then each
// array is sorted on its keys, or by comparing records if its keys were given up.
void TTableIndexes::SortIndexes(std::span<const int32_t> index_nos, int32_t count) {
  std::vector<int32_t> due;
  for (const int32_t index_no : index_nos)
    if (!Array(index_no).Sorted()) due.push_back(index_no);
  if (due.empty()) return;
  const int32_t n = records_.IndexRecordCount();
  // Progress depends on the count passed in, not on how many indexes are due: SortDirtyIndexes
  // passes 1 with the whole list, so each index sorted there reports its own progress.
  const bool show = !suppress_progress_ && count == 1 && progress_ && n > 0;
  if (show) progress_(true, false, 0);
  // One read of the records computes the keys of every index due; the
  // memory bound is shared among them.
  std::vector<std::unique_ptr<TIndexSortKeys>> keys;
  if (n > 1) {
    // The early return above guarantees a nonzero divisor. With four indexes due, each may use a
    // quarter of the key memory.
    const size_t share = TIndexArray::kMaxSortKeyBytes / due.size();
    for (const int32_t index_no : due)
      keys.push_back(std::make_unique<TIndexSortKeys>(table_.Layout, Header(index_no), share));
    ForEachIndexRecord(records_, table_.Layout, [&keys](const uint8_t* record) {
      for (auto& index_keys : keys) index_keys->Add(record);
    });
    if (show) progress_(false, false, 50);
  }
  // Indexes whose keys outgrew their share compare the records: copied
  // once for all of them when that is worth its memory.
  std::optional<TRecordImages> images;
  TIndexRecords* records = &records_;
  for (size_t i = 0; i < due.size(); ++i) {
    const int32_t index_no = due[i];
    // The first index was announced before the records were read, so only the later ones announce
    // their start here.
    if (show && i > 0) progress_(true, false, 0);
    if (!keys.empty() && !keys[i]->GivenUp()) {
      Array(index_no).SortOnKeys(*keys[i]);
    } else {
      // Once the copy exists, records points at it and the remaining indexes reuse it. The
      // optional is declared outside the loop so that the copy outlives each pass.
      if (!images && records == &records_ && TRecordImages::Worthwhile(n, table_.Layout.RecordSize())) {
        images.emplace(records_, table_.Layout);
        records = &*images;
      }
      std::function<void(double)> pass_done;
      if (show && n > 1) pass_done = [this](double share) { progress_(false, false, share * 100); };
      Array(index_no).Sort(TIndexOrder{table_.Layout, Header(index_no), *records}, pass_done);
    }
    if (show) progress_(false, true, 100);
  }
}

std::vector<int32_t> TTableIndexes::AllIndexNumbers() const {
  std::vector<int32_t> all(indexes_.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
  return all;
}

void TTableIndexes::SortDirtyIndexes() { SortIndexes(AllIndexNumbers(), 1); }

void TTableIndexes::EndDeferredUpkeep(bool sort) {
  // The flags are cleared even when nothing is sorted, so later changes follow the normal upkeep
  // rules again while unsorted arrays wait for their next use.
  deferred_ = false;
  keep_keyed_ = false;
  if (!sort) return;
  // Sorted together: no progress window per index.
  SortIndexes(AllIndexNumbers(), Count());
}

void TTableIndexes::RebuildIndexes() {
  if (headers_only_) {
    for (int32_t i = 0; i < Count(); ++i) Array(i).MarkUnsorted();
    return;
  }
  const bool suppressed = suppress_progress_;
  suppress_progress_ = true;
  // SortIndexes skips sorted arrays, so each one has to be marked first for the rebuild to reach
  // it.
  for (int32_t i = 0; i < Count(); ++i) Array(i).MarkUnsorted();
  SortIndexes(AllIndexNumbers(), Count());
  suppress_progress_ = suppressed;
  if (Count() > 1 && progress_) progress_(false, true, 100);
}

// Flags are only ever switched on here; one already set stays set even if its option bit is
// absent.
void TTableIndexes::TakeFlagsFromOptions() {
  for (Index& index : indexes_) {
    IndexHeaderType& header = index.header;
    if ((header.IndexOptions & (1u << ixCaseInsensitive)) != 0) header.AllCaseInsensitive = true;
    if ((header.IndexOptions & (1u << ixDescending)) != 0) header.AllDescending = true;
  }
}

void TTableIndexes::SortOutOfOrderIndexes() {
  if (headers_only_) return;
  for (int32_t i = 0; i < Count(); ++i) {
    TIndexArray& array = Array(i);
    // An unsorted array is passed over, since it gets sorted before its next use anyway.
    if (!array.Sorted() || array.IsInKeyOrder(Order(i))) continue;
    array.MarkUnsorted();
    SortIndex(i, 1);
  }
}

bool TTableIndexes::IsIndexUpdateDue() {
  if (records_.IndexRecordCount() > kSmallTable) return true;
  const uint32_t now = GetTickCount();
  bool due = true;
  // Unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 10 is 16 ms.
  // In a burst, the 100th change inside the window is still due and the 101st is not; a gap of
  // 1000 ms or more resets the count and is due again.
  if (now - last_change_tick_ < kBurstWindowMs) {
    ++burst_count_;
    due = burst_count_ <= kBurstLimit;
  } else {
    burst_count_ = 0;
  }
  last_change_tick_ = now;
  return due;
}

// Has to run before the change, because a record can be moved only within an array that is already
// in order. Without the sort of the current index, Maintained would refuse it and the caller would
// get -1 for the position.
void TTableIndexes::PrepareForChange(int32_t current) {
  if (records_.IndexRecordCount() > kSmallTable && !deferred_) SortDirtyIndexes();
  if (current >= 0 && current < Count()) SortIndex(current, 1);
}

// An unsorted array is never maintained, not even the current one. During a deferral with
// keep_keyed, a unique index that is not current still follows each change that is due, while a
// plain one is marked unsorted.
bool TTableIndexes::Maintained(int32_t index_no, int32_t current, bool due) const {
  const auto keyed = [&] {
    const uint32_t options = Header(index_no).IndexOptions;
    return (options & ((1u << ixUnique) | (1u << ixPrimary))) != 0;
  };
  return (index_no == current || (due && (!deferred_ || (keep_keyed_ && keyed())))) &&
         Array(index_no).Sorted();
}

int32_t TTableIndexes::RecordAdded(int32_t current, int32_t rec_no, const uint8_t* buffer) {
  // Asked once per change and outside the loop: the call counts the change, so asking per index
  // would use up the burst limit several times too fast.
  const bool due = IsIndexUpdateDue();
  int32_t result = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!Maintained(i, current, due)) {
      Array(i).MarkUnsorted();
      continue;
    }
    const int32_t position = Array(i).Add(Order(i), rec_no, buffer);
    if (i == current) result = position;
  }
  return result;
}

int32_t TTableIndexes::RecordUpdated(int32_t current, int32_t rec_no, const uint8_t* new_buffer,
                                     const uint8_t* old_record) {
  const bool due = IsIndexUpdateDue();
  int32_t result = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!Maintained(i, current, due)) {
      Array(i).MarkUnsorted();
      continue;
    }
    const TIndexMove move = Array(i).Update(Order(i), rec_no, new_buffer, old_record, i == current);
    if (i == current) result = move.InsertionPoint();
  }
  return result;
}

int32_t TTableIndexes::RecordDeleted(int32_t current, int32_t rec_no) {
  // As with an add or update, the throttle is asked once. An array not maintained still lists the
  // deleted record, so marking it unsorted is what keeps it from being used as it stands.
  const bool due = IsIndexUpdateDue();
  int32_t result = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!Maintained(i, current, due)) {
      Array(i).MarkUnsorted();
      continue;
    }
    const int32_t position = Array(i).Delete(rec_no, i == current);
    if (i == current) result = position;
  }
  return result;
}

// The sort comes first because positions in an unsorted array mean nothing.
int32_t TTableIndexes::FindIndexPosition(int32_t index_no, int32_t rec_no) {
  SortIndex(index_no, 1);
  return Array(index_no).PositionOf(rec_no);
}

bool TTableIndexes::HoldsDuplicateKeys(int32_t index_no) {
  const IndexHeaderType& header = Header(index_no);
  if ((header.IndexOptions & ((1u << ixUnique) | (1u << ixPrimary))) == 0) return false;
  // A lone field number of -1 stands for the record id, which is exempt from this check.
  if (header.FieldNumbers.size() == 1 && header.FieldNumbers[0] == -1) return false;
  SortIndex(index_no, 1);
  // Sorting puts equal keys side by side, so comparing neighbours is enough to find a duplicate.
  return Array(index_no).HasEqualNeighbours(Order(index_no));
}

std::string KeyViolationText(std::string_view method, std::string_view table,
                             std::string_view index) {
  return std::string(method) + " - key violation.\r\nTable name = \"" + std::string(table) +
         "\".\r\nUnique index name = \"" + std::string(index) + "\".";
}

}  // namespace vl
