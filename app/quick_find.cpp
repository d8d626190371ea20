#include "app/quick_find.h"

#include <algorithm>
#include <stdexcept>

#include "app/app_table.h"
#include "app/data_module.h"
#include "engine/data_manager.h"
#include "lib/char_text.h"
#include "lib/text_compare.h"
#include "platform/field.h"

namespace vl {

TQuickFindNames::TQuickFindNames(TAppTable& table, std::string field_name)
    : table_(table), field_name_(std::move(field_name)) {}

void TQuickFindNames::Clear() {
  chars_.clear();
  chars_.shrink_to_fit();
  entries_.clear();
  entries_.shrink_to_fit();
  manager_ = nullptr;
  record_count_ = -1;
}

void TQuickFindNames::Sync() {
  TQuorDataManager* manager = table_.DataManager();
  const int32_t counter = manager->Header().ChangeCounter;
  const int32_t count = manager->RecordCount();
  if (manager == manager_ && counter == change_counter_ && count == record_count_) return;
  Clear();
  TField& field = table_.FieldByName(field_name_);
  entries_.reserve(static_cast<size_t>(count));
  for (int32_t rec_no = 0; rec_no < count; ++rec_no) {
    std::string name;
    try {
      table_.ReadRecord(rec_no, [&] { name = field.AsString(); });
    } catch (const std::exception&) {
      // A record on a damaged page has no name to find (the grid reports
      // the damage and shows it empty).
      name.clear();
    }
    const TCharText upper = SplitChars(name, true);
    if (chars_.size() + upper.size() > UINT32_MAX) throw std::length_error("quick find names");
    entries_.push_back({static_cast<uint32_t>(chars_.size()), static_cast<uint32_t>(upper.size()),
                        rec_no});
    chars_.append(upper.chars.begin(), upper.chars.end());
  }
  names_read_ += count;
  std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
    const int c = Key(a).compare(Key(b));
    return c != 0 ? c < 0 : a.rec_no < b.rec_no;
  });
  manager_ = manager;
  change_counter_ = counter;
  record_count_ = count;
}

int32_t TQuickFindNames::Find(std::string_view text, int32_t from, bool forward, bool wrap) {
  if (!table_.Active() || table_.DataManager() == nullptr) return -1;
  const int32_t visible = table_.VisibleCount();
  if (visible <= 0) return -1;
  Sync();
  const std::u32string upper = [&] {
    const TCharText t = SplitChars(text, true);
    return std::u32string(t.chars.begin(), t.chars.end());
  }();
  const std::u32string_view prefix(upper);
  // The run of names that start with the prefix.
  const auto first = std::lower_bound(
      entries_.begin(), entries_.end(), prefix,
      [this](const Entry& e, std::u32string_view p) { return Key(e) < p; });
  const auto last = std::partition_point(first, entries_.end(), [&](const Entry& e) {
    return Key(e).substr(0, prefix.size()) == prefix;
  });
  // The nearest in the direction, and the first or last overall for the
  // way round.
  int32_t nearest = -1;
  int32_t round = -1;
  for (auto it = first; it != last; ++it) {
    const int32_t pos = table_.FindVisiblePosition(it->rec_no);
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
  search_table.SetIndexName(table.IndexName());
  search_table.SetFilter(table.Filter());
  search_table.SetFiltered(table.Filtered());
  search_table.Open();
  struct CloseAgain {
    TAppTable& t;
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
  if (!found && !from_next) {
    forward ? search_table.First() : search_table.Last();
    found = scan();
  }
  return found ? search_table.RecNo() - 1 : -1;
}

}  // namespace vl
