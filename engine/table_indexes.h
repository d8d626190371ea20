// TTableIndexes: all indexes of one open table, each an IndexHeaderType with
// its TIndexArray, and the upkeep that keeps them in step with record
// changes. The data manager owns one per open table and calls it under its
// lock; it stores and loads the headers and arrays (the .idx file) itself.
//
// Upkeep of a record change, in the data manager's order:
//   1. PrepareForChange(current): with more than 10 records every unsorted
//      index is sorted; the current index is always sorted.
//   2. The change itself in the record cache (an add appends first; an
//      update and a delete change the cache only after step 3).
//   3. RecordAdded / RecordUpdated / RecordDeleted: each sorted index that
//      is the current one or is due (IsIndexUpdateDue) moves the record;
//      any other index is marked unsorted and is sorted again before use.
// The lazy marking spares small tables that take bursts of changes: a table
// of at most 10 records that takes more than 100 changes, each within
// 1000 ms of the one before, keeps only its current index in order.
//
// Ownership: the table description and the records must outlive this object.
// Thread use: none; under the data manager's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index_array.h"
#include "engine/index_header.h"
#include "engine/table_file.h"

namespace vl {

class TTableIndexes {
 public:
  // Index-building progress, shown by the datasets of the table: (start,
  // finish, percent done).
  using TProgress = std::function<void(bool start, bool finish, double percent)>;

  TTableIndexes(const TTableFile& table, TIndexRecords& records);

  int32_t Count() const { return static_cast<int32_t>(indexes_.size()); }
  const IndexHeaderType& Header(int32_t index_no) const { return indexes_.at(index_no).header; }
  TIndexArray& Array(int32_t index_no) { return indexes_.at(index_no).array; }
  const TIndexArray& Array(int32_t index_no) const { return indexes_.at(index_no).array; }
  TIndexOrder Order(int32_t index_no) const;

  // The number of the index of that name (compared without case), or -1.
  int32_t IndexNo(std::string_view name) const;
  bool IndexExists(std::string_view name) const { return IndexNo(name) >= 0; }

  // Adds an index (the checks of MakeIndexHeader) and sorts it.
  void AddIndex(std::string_view name, std::string_view fields, TIndexOptions options,
                std::string_view desc_fields, std::string_view case_ins_fields,
                bool signed_record_id = false);
  // Appends a header read from the .idx file with its array; the array is
  // used when it holds a permutation of the records (no record is read),
  // and sorted again otherwise. Returns whether it was used as it stood.
  bool AddLoadedIndex(IndexHeaderType header, std::span<const int32_t> entries);
  // Adds a temporary index named "$_IDX_" and a number that no index has;
  // returns the name. It orders the record id signed (SignedRecordId).
  std::string CreateTemporaryIndex(std::string_view fields, std::string_view desc_fields,
                                   std::string_view case_ins_fields);
  // Deletes an index and returns its number. Refuses an empty name ("Error in
  // TQuorDataManager.DeleteIndex - name is empty."), an unknown one ("... -
  // index "<name>" doesn't exist!") and the last index ("TQuorDataManager.
  // DeleteIndex - last index deleted!").
  int32_t DeleteIndex(std::string_view name);
  void Clear() { indexes_.clear(); }
  // Every index's header, in index-number order.
  std::vector<IndexHeaderType> Headers() const;
  // After the stored indexes were loaded again in place of indexes whose
  // headers were `before` (the table read back from its files): each index
  // takes the number it had in `before`, so that open datasets keep theirs;
  // the temporary indexes of `before` ("$" names, never stored, so not
  // loaded) come back at their numbers, sorted over the records now
  // loaded; a loaded index that `before` lacks follows them. An index of
  // `before` that was not loaded is left out, and those after it move down
  // by one. A sort that fails leaves its index unsorted, to be sorted (and
  // fail again) when next used.
  void KeepNumbersOf(std::span<const IndexHeaderType> before);

  // "@" + the record-id field name, unique, on the record id; with
  // per_field, for each field but bytes and BLOBs, "@@" + its name
  // (case-insensitive) for text fields and "@" + its name.
  void CreateAutoIndexes(bool per_field);

  // Sorts one index unless it is sorted; count is the number of indexes
  // built together (progress shows for a lone one only).
  void SortIndex(int32_t index_no, int32_t count);
  // Sorts each listed index that is not sorted; one read of the records
  // computes the keys of all of them (TIndexSortKeys), so that each record
  // is read once however many indexes are built; count as for SortIndex.
  void SortIndexes(std::span<const int32_t> index_nos, int32_t count);
  void SortDirtyIndexes();
  // Sorts every index again, without progress but a closing one.
  void RebuildIndexes();
  // Gives every index the flags its creation options imply (ixCaseInsensitive
  // all fields without case, ixDescending all descending), for headers of old
  // tables that carry the options alone.
  void TakeFlagsFromOptions();
  // Sorts again every sorted index whose records are not in this compare's
  // key order (arrays written by another writer of an old format); reads
  // every record. Nothing while headers only are loaded.
  void SortOutOfOrderIndexes();

  void SetProgress(TProgress progress) { progress_ = std::move(progress); }
  void SetSuppressIndexProgress(bool value) { suppress_progress_ = value; }
  // Loading only (a table opened for its repair, whose records may not all
  // read): loaded and rebuilt indexes are left unsorted instead of being
  // checked or sorted against the records.
  void SetHeadersOnly(bool value) { headers_only_ = value; }
  bool SuppressIndexProgress() const { return suppress_progress_; }

  // A table being filled in bulk (restructure, repair, an INSERT of many
  // rows into an empty table): while deferred, a change moves no record in
  // any index but the caller's current one (and, with keep_keyed, the
  // unique and primary indexes, which a dataset's key check searches), and
  // nothing is sorted before a change; each index is then sorted once, when
  // next used (EndDeferredUpkeep sorts them all). A sort keeps records of
  // equal keys in record order, as inserts one by one do: the arrays come
  // out the same.
  void BeginDeferredUpkeep(bool keep_keyed = false) {
    deferred_ = true;
    keep_keyed_ = keep_keyed;
  }
  void EndDeferredUpkeep(bool sort);
  bool DeferredUpkeep() const { return deferred_; }

  // The lazy-upkeep throttle: true with more than 10 records; otherwise
  // false once more than 100 changes came each within 1000 ms of the last.
  bool IsIndexUpdateDue();

  // Record upkeep (see the steps above). current is the caller's index
  // number, -1 for none. The results are for the current index, -1 when
  // there is none: the position of an added record; the insertion point of
  // an updated one counted before the move (TIndexMove::InsertionPoint), or
  // its unchanged position; the position the last record had before a
  // delete (0 when the deleted record was the last).
  void PrepareForChange(int32_t current);
  int32_t RecordAdded(int32_t current, int32_t rec_no, const uint8_t* buffer);
  int32_t RecordUpdated(int32_t current, int32_t rec_no, const uint8_t* new_buffer,
                        const uint8_t* old_record);
  int32_t RecordDeleted(int32_t current, int32_t rec_no);

  // The position of a record in an index (sorting it first when needed),
  // or -1.
  int32_t FindIndexPosition(int32_t index_no, int32_t rec_no);

  // Whether index index_no is unique or primary (but not the record-id
  // index, whose duplicates get fresh ids) and holds two records of equal
  // keys; sorts it first when needed.
  bool HoldsDuplicateKeys(int32_t index_no);

 private:
  struct Index {
    IndexHeaderType header;
    TIndexArray array;
  };
  static constexpr int32_t kSmallTable = 10;
  static constexpr uint32_t kBurstWindowMs = 1000;
  static constexpr int32_t kBurstLimit = 100;

  bool Maintained(int32_t index_no, int32_t current, bool due) const;
  std::vector<int32_t> AllIndexNumbers() const;

  const TTableFile& table_;
  TIndexRecords& records_;
  std::vector<Index> indexes_;
  TProgress progress_;
  bool deferred_ = false;
  bool keep_keyed_ = false;
  bool suppress_progress_ = true;
  bool headers_only_ = false;
  uint32_t last_change_tick_;
  int32_t burst_count_ = 0;
  uint32_t random_state_;
};

// Deferred upkeep for the length of a bulk fill: Finish sorts every index
// once; a fill that stops early (an exception) leaves them unsorted, to be
// sorted when next used.
class TDeferredIndexUpkeep {
 public:
  TDeferredIndexUpkeep(TTableIndexes& indexes, bool keep_keyed) : indexes_(indexes) {
    indexes_.BeginDeferredUpkeep(keep_keyed);
  }
  ~TDeferredIndexUpkeep() {
    if (!finished_) indexes_.EndDeferredUpkeep(false);
  }
  TDeferredIndexUpkeep(const TDeferredIndexUpkeep&) = delete;
  TDeferredIndexUpkeep& operator=(const TDeferredIndexUpkeep&) = delete;

  void Finish() {
    finished_ = true;
    indexes_.EndDeferredUpkeep(true);
  }

 private:
  TTableIndexes& indexes_;
  bool finished_ = false;
};

// The text of a key violation: method's "<method> - key violation.", then
// the table's and the index's names.
std::string KeyViolationText(std::string_view method, std::string_view table,
                             std::string_view index);

}  // namespace vl
