// TQuorDataset: choosing the current index of an open table (by name, by
// number, by leading fields) and the index definitions read back from the
// table's index headers.
#include <algorithm>
#include <cctype>

#include "engine/data_manager.h"
#include "engine/quor_dataset.h"
#include "engine/session.h"
#include "engine/table_definitions.h"
#include "platform/exception.h"

namespace vl {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative char values other
// than EOF.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// A number of -1 means the index is looked up by name; otherwise the name is ignored. Every check
// throws before current_index_ is assigned, so a refused call leaves the previous index current.
void TQuorDataset::OpenIndex(std::string_view name, int32_t number) {
  TSessionLock lock(GetSession());
  if (!table_open_) throw Exception("Error in TQuorDataSet.OpenIndex - table is not opened.");
  TTableIndexes& indexes = data_manager_->Indexes();
  if (indexes.Count() == 0)
    throw Exception("Error in TQuorDataSet.OpenIndex - empty index header list.");
  int32_t chosen = number;
  if (number == -1) {
    chosen = indexes.IndexNo(name);
    if (chosen < 0)
      throw Exception("Error in TQuorDataSet.OpenIndex - index \"" + std::string(name) +
                      "\" not found!");
  } else if (number < 0 || number >= indexes.Count()) {
    throw Exception("Error in TQuorDataSet.OpenIndex - index number \"" + std::to_string(number) +
                    "\" not found!");
  }
  current_index_ = chosen;
  // During a visible update, or while the dataset is inactive, only the index number changes; the
  // records are not rebuilt here.
  if (Active() && !InVisibleUpdate()) {
    BuildVisibleRecords();
    Resync({});
  }
}

void TQuorDataset::ResetIndex() {
  TSessionLock lock(GetSession());
  // Position 0 is the first index in the list; -1 stands for no current index, when the table is
  // closed or has none.
  current_index_ = table_open_ && data_manager_->Indexes().Count() > 0 ? 0 : -1;
  BuildVisibleRecords();
  if (Active() && !InVisibleUpdate()) Resync({});
}

// Returns the position in index_defs_ of the first definition that starts with the wanted fields
// in the same order, or -1. Wanted "A;B" matches an index on "A;B;C" but not one on "B;A".
int32_t TQuorDataset::FindIndexForFields(std::string_view fields, std::string_view desc_fields,
                                         bool case_sensitive) {
  if (!table_open_ || fields.empty()) return -1;
  const std::vector<std::string> wanted = SplitFieldList(fields);
  if (wanted.empty()) return -1;
  if (!index_defs_.Updated()) ReloadIndexDefs();
  for (int i = 0; i < index_defs_.Count(); ++i) {
    const TIndexDef& def = index_defs_[i];
    const std::vector<std::string> names = SplitFieldList(def.Fields());
    if (names.size() < wanted.size()) continue;
    bool leading = true;
    bool all_text = true;
    for (size_t k = 0; k < wanted.size() && leading; ++k) {
      leading = SameText(names[k], wanted[k]);
      const TFieldDef* field = FieldDefs().FindDef(names[k]);
      all_text = all_text && field != nullptr &&
                 (field->DataType() == ftString || field->DataType() == ftWideString);
    }
    if (!leading) continue;
    // The case option is compared only when every wanted field is text; one number or date among
    // them turns this test off.
    if (all_text && def.Options().Contains(ixCaseInsensitive) != !case_sensitive) continue;
    // "*" accepts any direction. Otherwise the two lists must be the same string, so case, spacing
    // and order count, and an empty list matches only a definition without descending fields.
    if (desc_fields == "*" || desc_fields == def.DescFields()) return i;
  }
  return -1;
}

void TQuorDataset::ReloadIndexDefs() {
  TSessionLock lock(GetSession());
  index_defs_.Clear();
  restructure_index_defs_.Clear();
  // A closed table is opened just for the reading and closed again on both the normal and the
  // failing path; a table that was already open stays open.
  const bool opened_here = !table_open_;
  if (opened_here) OpenTable();
  try {
    ReadIndexDefs(*data_manager_, index_defs_);
    ReadIndexDefs(*data_manager_, restructure_index_defs_);
  } catch (...) {
    if (opened_here) CloseTable();
    throw;
  }
  if (opened_here) CloseTable();
  // Reached only when both lists were read, so a failed read does not mark the definitions as
  // current.
  index_defs_.SetUpdated(true);
}

}  // namespace vl
