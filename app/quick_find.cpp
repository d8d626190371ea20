/*
 * Finds a record by the beginning of one field's text, either in a sorted in-memory list of
 * upper-cased names or by stepping a second cursor. Find first tests the record under the cursor,
 * then has Sync bring the names up to date, takes the run of names with the prefix by binary
 * search and turns that run into one visible position. The last step is a short walk, a lookup per
 * name, or the map that SyncPositions builds. Names and map are checked for staleness separately,
 * so the map can be rebuilt while the names stay.
 */
#include "app/quick_find.h"

#include <algorithm>
#include <stdexcept>

#include "app/app_table.h"
#include "app/data_module.h"
#include "app/field_text_reader.h"
#include "engine/data_manager.h"
#include "engine/record_layout.h"
#include "lib/char_tables.h"
#include "lib/char_text.h"
#include "lib/text_compare.h"
#include "platform/field.h"
#include "platform/field_type.h"

namespace vl {

TQuickFindNames::TQuickFindNames(TAppTable& table, std::string field_name, size_t place_limit)
    : table_(table), field_name_(std::move(field_name)), place_limit_(place_limit) {}

void TQuickFindNames::Clear() {
  chars_.clear();
  chars_.shrink_to_fit();
  entries_.clear();
  entries_.shrink_to_fit();
  entry_of_.clear();
  entry_of_.shrink_to_fit();
  position_of_.clear();
  position_of_.shrink_to_fit();
  // Managers are compared by address alone, so a new one allocated where the old one stood would
  // pass for it. Nulling all three pointers forces the names, the positions and the field number
  // to be fetched afresh.
  positions_manager_ = nullptr;
  manager_ = nullptr;
  field_manager_ = nullptr;
  record_count_ = -1;
}

// NextChar moves pos past the character it returns, which ends the loop. Find and
// CurrentStartsWith fold their text the same way; if one of the three changed alone, equal names
// would stop matching.
void TQuickFindNames::AppendUpper(std::string_view name) {
  size_t pos = 0;
  while (pos < name.size()) chars_.push_back(UpperChar(NextChar(name, pos)));
}

void TQuickFindNames::Sync() {
  TQuorDataManager* manager = table_.DataManager();
  const int64_t counter = manager->ViewStamp();
  const int32_t count = manager->RecordCount();
  if (manager == manager_ && counter == change_counter_ && count == record_count_) return;
  // Clear leaves manager_ null until the last lines of this method, so when reading throws midway
  // the next call starts over instead of trusting a half-filled list.
  Clear();
  const TRecordLayout& layout = manager->Layout();
  const int32_t field_no = table_.InternalGetFieldNo(field_name_);
  // A string field is read from the record image as it is stored (its
  // bytes up to the first zero); any other type through its field.
  const bool raw = field_no >= 0 && layout.FieldType(field_no) == ftString;
  TField& field = table_.FieldByName(field_name_);
  entries_.reserve(static_cast<size_t>(count));
  entry_of_.assign(static_cast<size_t>(count), 0);
  for (int32_t rec_no = 0; rec_no < count; ++rec_no) {
    const size_t offset = chars_.size();
    try {
      if (raw) {
        AppendUpper(StoredString(layout, manager->GetRecord(rec_no), field_no));
      } else {
        std::string name;
        table_.ReadRecord(rec_no, [&] { name = field.AsString(); });
        AppendUpper(name);
      }
    } catch (const std::exception&) {
      // A record on a damaged page has no name to find (the grid reports
      // the damage and shows it empty).
      chars_.resize(offset);
    }
    // Entry holds 32-bit offsets into chars_, so the total length of all names so far is checked
    // before the casts below could cut it.
    if (chars_.size() > UINT32_MAX) throw std::length_error("quick find names");
    entries_.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(chars_.size() - offset),
                        rec_no});
  }
  names_read_ += count;
  // The keys are views into chars_, which has stopped growing by now. Equal names are ordered by
  // record number, which makes the order the same on each run.
  std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
    const int c = Key(a).compare(Key(b));
    return c != 0 ? c < 0 : a.rec_no < b.rec_no;
  });
  // Inverts the sorted order: if record 7 became entry 2, entry_of_[7] is 2, and the walk in Find
  // gets from a record to its name without a search.
  for (size_t i = 0; i < entries_.size(); ++i)
    entry_of_[static_cast<size_t>(entries_[i].rec_no)] = static_cast<uint32_t>(i);
  manager_ = manager;
  change_counter_ = counter;
  record_count_ = count;
}

// Sync must have run first: the map is sized by record_count_, and the size test below also
// catches a map that no longer fits the names.
void TQuickFindNames::SyncPositions() {
  TQuorDataManager* manager = table_.DataManager();
  const int64_t counter = manager->ViewStamp();
  const int32_t visible = table_.VisibleCount();
  if (manager == positions_manager_ && counter == positions_counter_ &&
      visible == positions_visible_ && table_.IndexName() == positions_index_ &&
      table_.Filter() == positions_filter_ && table_.Filtered() == positions_filtered_ &&
      position_of_.size() == static_cast<size_t>(record_count_))
    return;
  // Each record starts as hidden, and those in the visible list then get their place. With visible
  // records 5, 2, 9, position_of_[2] becomes 1 and position_of_[3] stays -1.
  position_of_.assign(static_cast<size_t>(record_count_), -1);
  const std::vector<int32_t> records = table_.VisibleRecords();
  const auto n = static_cast<int32_t>(std::min<size_t>(records.size(), static_cast<size_t>(visible)));
  for (int32_t pos = 0; pos < n; ++pos) {
    const int32_t rec_no = records[static_cast<size_t>(pos)];
    if (rec_no >= 0 && rec_no < record_count_) position_of_[static_cast<size_t>(rec_no)] = pos;
  }
  positions_manager_ = manager;
  positions_counter_ = counter;
  positions_visible_ = visible;
  positions_index_ = table_.IndexName();
  positions_filter_ = table_.Filter();
  positions_filtered_ = table_.Filtered();
}

void TQuickFindNames::Prepare() {
  if (!table_.Active() || table_.DataManager() == nullptr || table_.VisibleCount() <= 0) return;
  Sync();
  SyncPositions();
}

// False can mean "no match" or "cannot tell", as for a field that is not a string. Find then goes
// on to the full search, so a false costs time but does not change the result.
bool TQuickFindNames::CurrentStartsWith(std::u32string_view prefix) {
  const uint8_t* record = table_.CurrentRecordImage();
  TQuorDataManager* manager = table_.DataManager();
  if (record == nullptr || manager == nullptr) return false;
  if (manager != field_manager_) {
    field_manager_ = manager;
    const int32_t field_no = table_.InternalGetFieldNo(field_name_);
    raw_field_no_ = field_no >= 0 && manager->Layout().FieldType(field_no) == ftString ? field_no : -1;
  }
  if (raw_field_no_ < 0) return false;
  const std::string_view name = StoredString(manager->Layout(), record, raw_field_no_);
  size_t pos = 0;
  // For prefix "AB" the name "abc" gives true before its c is read, while "a" fails in the second
  // round because pos has reached the end. An empty prefix is true at once.
  for (const char32_t c : prefix) {
    if (pos >= name.size() || UpperChar(NextChar(name, pos)) != c) return false;
  }
  return true;
}

// Positions count from 0 and RecNo from 1, hence the subtraction in the shortcut below. That
// shortcut serves both directions, because from itself counts as the nearest possible match.
int32_t TQuickFindNames::Find(std::string_view text, int32_t from, bool forward, bool wrap) {
  if (!table_.Active() || table_.DataManager() == nullptr) return -1;
  const int32_t visible = table_.VisibleCount();
  if (visible <= 0) return -1;
  std::u32string& upper = prefix_;
  upper.clear();
  for (size_t pos = 0; pos < text.size();) upper.push_back(UpperChar(NextChar(text, pos)));
  const std::u32string_view prefix(upper);
  // The current record first: the commonest answer while a name is typed,
  // and one the cursor's own record gives without a search.
  if (from == table_.RecNo() - 1 && CurrentStartsWith(prefix)) return from;
  Sync();
  auto starts = [&](const Entry& e) { return Key(e).substr(0, prefix.size()) == prefix; };
  // The run of names that start with the prefix.
  const auto first = std::lower_bound(
      entries_.begin(), entries_.end(), prefix,
      [this](const Entry& e, std::u32string_view p) { return Key(e) < p; });
  // From first on, names with the prefix come before those without, as partition_point requires.
  // For "AN" over ADA, ANN, ANTON, BOB, first is ANN, last is BOB and run is 2.
  const auto last = std::partition_point(first, entries_.end(), starts);
  const auto run = static_cast<int64_t>(last - first);
  if (run == 0) return -1;
  // A long run is met soon when walking from the start record: walk a few
  // records first (about as many as lie between two of the run's names),
  // which is cheaper than placing every name of the run.
  const int64_t walk = std::min<int64_t>(visible, 16 + 4 * int64_t{visible} / run);
  // With 10000 visible records and a run of 400, walk is 16 + 40000 / 400 = 116, so walking is
  // tried; a run of 5 gives 8016 and goes straight to the lookups. Names hidden by the filter
  // count in run too, so the estimate can be off, which affects only the time taken.
  if (walk < run) {
    for (int64_t step = 0; step < walk; ++step) {
      const int64_t pos = forward ? int64_t{from} + step : int64_t{from} - step;
      // The walk stops at either end of the list without going round; wrapping is left to the code
      // below.
      if (pos < 0 || pos >= visible) break;
      const int32_t rec_no = table_.VisibleRecordAt(static_cast<int32_t>(pos));
      if (rec_no >= 0 && rec_no < record_count_ &&
          starts(entries_[entry_of_[static_cast<size_t>(rec_no)]]))
        return static_cast<int32_t>(pos);
    }
  }
  // Otherwise the nearest of the run's visible names in the direction, and
  // the first or last overall for the way round.
  const bool by_map = static_cast<size_t>(run) > place_limit_;
  if (by_map) SyncPositions();
  int32_t nearest = -1;
  int32_t round = -1;
  // The run is in name order, not grid order, so all of it is looked at. With matches at 3, 8 and
  // 12, going forward from 9 gives nearest 12 and round 3; from 13 nearest stays -1, and the
  // answer is 3 with wrap, -1 without.
  for (auto it = first; it != last; ++it) {
    const int32_t pos = by_map ? position_of_[static_cast<size_t>(it->rec_no)]
                               : table_.FindVisiblePosition(it->rec_no);
    if (pos < 0) continue;
    if (forward) {
      if (pos >= from && (nearest < 0 || pos < nearest)) nearest = pos;
      if (round < 0 || pos < round) round = pos;
    } else {
      if (pos <= from && pos > nearest) nearest = pos;
      round = std::max(round, pos);
    }
  }
  if (nearest >= 0) return nearest;
  return wrap ? round : -1;
}

int32_t QuickFindScan(TAppTable& table, TAppTable& search_table, std::string_view field_name,
                      std::string_view text, bool forward, bool from_next) {
  search_table.Close();
  // With the same index and filter both cursors list the records alike, so the RecNo reached here,
  // less one, is a position in table too.
  search_table.SetIndexName(table.IndexName());
  search_table.SetFilter(table.Filter());
  search_table.SetFiltered(table.Filtered());
  search_table.Open();
  struct CloseAgain {
    TAppTable& t;
    // Runs after the return value is computed, so RecNo is still read from the open table. Errors
    // are swallowed because an exception leaving a destructor ends the program.
    ~CloseAgain() {
      try {
        t.SetFiltered(false);
        t.SetFilter("");
        t.Close();
      } catch (...) {
      }
    }
  } close_again{search_table};
  TDM::SyncCursor(table, search_table);
  if (from_next) forward ? search_table.Next() : search_table.Prior();
  TField& field = search_table.FieldByName(field_name);
  auto scan = [&] {
    while (forward ? !search_table.Eof() : !search_table.Bof()) {
      if (CompareTextByMethod(text, field.AsString(), TTextCompareMethod::tcmStartsWith))
        return true;
      forward ? search_table.Next() : search_table.Prior();
    }
    return false;
  };
  bool found = scan();
  // The second pass covers the whole list, so it stops at the first match overall going forward
  // and the last going backward, as round does in Find.
  if (!found && !from_next) {
    forward ? search_table.First() : search_table.Last();
    found = scan();
  }
  return found ? search_table.RecNo() - 1 : -1;
}

}  // namespace vl
