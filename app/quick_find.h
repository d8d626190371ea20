// The main window's quick find: the record whose account name starts with
// the typed text, nearest the current record in grid order.
//
// A name matches as the text compare method Starts With compares: character
// by character, each upper-cased on its own (lib/text_compare.h), whatever
// the collation. The engine's "Account Name" index cannot give the
// candidates, since its collating order need not keep the names of one
// prefix together (Czech "ch" sorts after "h"; ignorable characters sort as
// if absent). TQuickFindNames keeps instead the table's names upper-cased
// and sorted by code point, where every prefix is one run: a keystroke is
// two binary searches, then a short walk from the start record (a long run
// has a name every few records); when the walk does not meet one, each
// name of the run is placed in the grid's order: a short run by looking up
// each position (O(log n) each, by physical record number), a long one
// through the position of every record, built once for the grid's order
// and filter. Switching the sort order or the filter costs nothing until
// then.

// The names are read again, all of them, when the table changed since they
// were read (its change counter, record count or data manager differ).
//
// QuickFindScan is the record-by-record search over the second cursor that
// the key search replaces; it defines the results the key search must give
// (the differential test and the benchmark run both).
//
// Ownership: the table outlives the TQuickFindNames made on it.
// Thread use: the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class TAppTable;

class TQuickFindNames {
 public:
  // Runs of more than place_limit names are placed through the positions
  // of every record (the tests set it to try both ways).
  TQuickFindNames(TAppTable& table, std::string field_name, size_t place_limit = 512);

  // The visible position (0-based) of the record whose name starts with
  // text: forward the first at or after position from, backward the last at
  // or before it; when there is none and wrap is set, the first (forward) or
  // the last (backward) of the whole list. -1 when none (also when the table
  // is closed). An empty text matches every record.
  int32_t Find(std::string_view text, int32_t from, bool forward, bool wrap);
  // Forgets the names (the table was closed or another file opened).
  void Clear();
  // Reads the names again if the table changed, and places them in the
  // grid's order if a long run would need it: what the first Find after a
  // change, a sort switch or a filter would do (nothing when the table is
  // closed or shows no record).
  void Prepare();
  // The number of names read since creation (for the tests and benchmarks).
  long NamesRead() const { return names_read_; }

 private:
  struct Entry {
    uint32_t offset;  // into chars_
    uint32_t length;  // in characters
    int32_t rec_no;   // physical record number
  };
  std::u32string_view Key(const Entry& e) const { return {chars_.data() + e.offset, e.length}; }
  void AppendUpper(std::string_view name);
  // Whether the cursor's current record's name starts with prefix (false
  // when it cannot tell without the names).
  bool CurrentStartsWith(std::u32string_view prefix);
  void Sync();
  // The visible position of every record, for the grid as it is now.
  void SyncPositions();

  TAppTable& table_;
  std::string field_name_;
  std::u32string chars_;        // every name's upper-cased characters, back to back
  std::vector<Entry> entries_;  // sorted by key, then record number
  std::vector<uint32_t> entry_of_;  // by physical record number: its entry
  size_t place_limit_;
  // By physical record number: its visible position, -1 when hidden; built
  // for the list described by the members after it.
  std::vector<int32_t> position_of_;
  std::string positions_index_, positions_filter_;
  bool positions_filtered_ = false;
  int64_t positions_counter_ = 0;
  int32_t positions_visible_ = -1;
  const void* positions_manager_ = nullptr;
  const void* manager_ = nullptr;
  int64_t change_counter_ = 0;
  int32_t record_count_ = -1;
  long names_read_ = 0;
  std::u32string prefix_;  // the text upper-cased, kept from call to call
  const void* field_manager_ = nullptr;  // raw_field_no_ belongs to it
  int32_t raw_field_no_ = -1;            // the string field read from images
};

// The record-by-record quick find over search_table, the second cursor on
// table's file: it takes table's index and filter, moves to table's current
// record (and one record on when from_next), tests each record in the
// direction until the end, and, unless from_next, goes round from the first
// (forward) or the last (backward) record once. Returns the visible
// position found, -1 when none; search_table is closed again.
int32_t QuickFindScan(TAppTable& table, TAppTable& search_table, std::string_view field_name,
                      std::string_view text, bool forward, bool from_next);

}  // namespace vl
