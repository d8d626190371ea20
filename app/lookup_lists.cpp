/*
 * Keeps named lists of lines as records of a table, one memo per list, with definitions in memory
 * that say how each list is treated. Reads go through FindListRecord, which moves the table's
 * cursor to the record, after which the memo is split into lines. Changes are made on such a copy,
 * and SaveList writes the whole memo back. The free functions filter, trim or sort a list by
 * collecting its lines and refilling it. Records and definitions are matched by name only, so
 * either can exist without the other.
 */
#include "app/lookup_lists.h"

#include <algorithm>

#include "base/collation.h"
#include "lib/string_manager.h"
#include "platform/text.h"

namespace vl {

TBrxLookupListDef& TBrxLookupListDefs::Add(TBrxLookupListDef def) {
  // Each definition has its own allocation, so the returned reference stays valid when later
  // additions make the vector grow. Names are not checked for duplicates; FindDef returns the one
  // added first.
  defs_.push_back(std::make_unique<TBrxLookupListDef>(std::move(def)));
  return *defs_.back();
}

TBrxLookupListDef* TBrxLookupListDefs::FindDef(std::string_view name) const {
  for (const auto& def : defs_)
    if (StringManager.SameText(def->ListName, name)) return def.get();
  return nullptr;
}

void TBrxLookupListDefs::AddDefaultLines(const TBrxLookupListDef& def, TBrxStringList& list) {
  for (const std::string& line : def.DefaultList) list.Add(line);
}

// With a, b, c and n = 2, keep_last gives b, c and otherwise a, b. The early return guarantees
// more than n lines, so lines.end() - n stays inside the vector. n = 0 empties the list.
void TrimListCount(TBrxStringList& list, int32_t n, bool keep_last) {
  if (n < 0 || list.Count() <= static_cast<size_t>(n)) return;
  std::vector<std::string> lines = list.Lines();
  if (keep_last)
    lines.erase(lines.begin(), lines.end() - n);
  else
    lines.resize(static_cast<size_t>(n));
  list.Clear();
  for (std::string& line : lines) list.Add(std::move(line));
}

// Trimming comes first, so a line with only blanks before "=" counts as nameless. " a=1 " becomes
// "a=1", while "=x" and "abc" are dropped.
void CleanNameValueList(TBrxStringList& list) {
  std::vector<std::string> lines;
  for (const std::string& line : list.Lines()) {
    std::string trimmed(Trim(line));
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    lines.push_back(std::move(trimmed));
  }
  list.Clear();
  for (std::string& line : lines) list.Add(std::move(line));
}

// The text before the first "=" is the name: "a=1", "b", "=c" leave just "a".
void NameValueNames(TBrxStringList& list) {
  std::vector<std::string> names;
  for (const std::string& line : list.Lines()) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0) names.push_back(line.substr(0, eq));
  }
  list.Clear();
  for (std::string& name : names) list.Add(std::move(name));
}

// Works on a copy because the list is cleared before it is refilled. Lines that differ only in
// case keep their relative order.
void SortListText(TBrxStringList& list) {
  std::vector<std::string> lines = list.Lines();
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return CollateStrIComp(a, b) < 0;
  });
  list.Clear();
  for (std::string& line : lines) list.Add(std::move(line));
}

TBrxQuorDbLookupLists::TBrxQuorDbLookupLists(TComponent* owner) : TAppTable(owner) {}

bool TBrxQuorDbLookupLists::HasLookupList(std::string_view name) {
  return defs_.FindDef(name) != nullptr;
}

// On success the table stands on the list's record, and callers rely on that when they use
// FieldByName next. The Active test comes first so that Locate is not called on a closed table.
bool TBrxQuorDbLookupLists::FindListRecord(std::string_view name) {
  if (!Active()) return false;
  return Locate(ListNameFieldName, Variant(name), {loCaseInsensitive});
}

void TBrxQuorDbLookupLists::GetLookupList(std::string_view name, TBrxStringList& strings,
                                          bool add_blank, std::string_view first_item) {
  if (!Active()) return;
  Refresh();
  First();
  // strings is emptied before the lookup, so it is empty when the exception is raised. With a
  // closed table it was left untouched above.
  strings.Clear();
  if (!FindListRecord(name))
    throw Exception("TBrxQuorDbLookupLists.GetLookupList - ListName: '" + std::string(name) +
                    "' not found");
  strings.SetText(FieldByName(ListFieldName).AsString());
  // A record without a definition is shown as stored, neither reduced to names nor sorted.
  if (const TBrxLookupListDef* def = defs_.FindDef(name)) {
    if (def->IsNameValueList) {
      CleanNameValueList(strings);
      NameValueNames(strings);
    }
    if (def->Sorted) SortListText(strings);
  }
  std::vector<std::string> lines = strings.Lines();
  // Added after sorting, so that these lines stay on top. Stored b, a in a sorted list with
  // first_item "x" and add_blank gives "", "x", "a", "b".
  if (!first_item.empty()) lines.insert(lines.begin(), std::string(first_item));
  if (add_blank) lines.insert(lines.begin(), std::string());
  strings.Clear();
  for (std::string& line : lines) strings.Add(std::move(line));
}

void TBrxQuorDbLookupLists::LoadList(TBrxStringList& strings, std::string_view name) {
  if (!FindListRecord(name)) return;
  strings.SetText(FieldByName(ListFieldName).AsString());
}

void TBrxQuorDbLookupLists::SaveList(const TBrxStringList& strings, std::string_view name,
                                     bool create) {
  if (!Active()) return;
  // Leaves the table in edit or insert state on the right record, as the field write and Post
  // below require.
  if (FindListRecord(name)) {
    Edit();
  } else {
    if (!create) return;
    Append();
    FieldByName(ListNameFieldName).SetAsString(name);
  }
  try {
    FieldByName(ListFieldName).SetAsString(strings.Text());
    Post();
  } catch (...) {
    // Drops the pending change so that the table does not stay in edit or insert state, then
    // passes the error on.
    Cancel();
    throw;
  }
}

// Creates a record with only the name set; an existing record is not touched.
void TBrxQuorDbLookupLists::EnsureListRecord(std::string_view name) {
  if (!Active() || FindListRecord(name)) return;
  Append();
  try {
    FieldByName(ListNameFieldName).SetAsString(name);
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

// Writes the defaults only when the record is missing, so lines the user has changed survive. A
// name without a definition gets a record with no lines.
void TBrxQuorDbLookupLists::EnsureList(std::string_view name) {
  if (!Active() || FindListRecord(name)) return;
  TBrxStringList lines;
  if (const TBrxLookupListDef* def = defs_.FindDef(name)) TBrxLookupListDefs::AddDefaultLines(*def, lines);
  SaveList(lines, name, true);
}

void TBrxQuorDbLookupLists::EnsureAllLists() {
  for (size_t i = 0; i < defs_.Count(); ++i) EnsureList(defs_[i].ListName);
}

// Unlike EnsureList, this overwrites the lines of an existing record.
void TBrxQuorDbLookupLists::RestoreDefaultList(std::string_view name) {
  TBrxStringList lines;
  if (const TBrxLookupListDef* def = defs_.FindDef(name)) TBrxLookupListDefs::AddDefaultLines(*def, lines);
  SaveList(lines, name, true);
}

void TBrxQuorDbLookupLists::RestoreAllDefaultLists() {
  for (size_t i = 0; i < defs_.Count(); ++i) RestoreDefaultList(defs_[i].ListName);
}

const std::vector<std::string>& TBrxQuorDbLookupLists::GetDefaultList(std::string_view name) {
  const TBrxLookupListDef* def = defs_.FindDef(name);
  if (def == nullptr)
    throw Exception("TBrxQuorDbLookupLists.GetDefaultList - ListName: '" + std::string(name) +
                    "' not defined");
  // The reference points into the definition, so a change to its DefaultList shows through it.
  return def->DefaultList;
}

void TBrxQuorDbLookupLists::GetListNames(std::vector<std::string>& list,
                                         bool include_hidden) const {
  for (size_t i = 0; i < defs_.Count(); ++i)
    if (include_hidden || !defs_[i].Hidden) list.push_back(defs_[i].ListName);
}

void TBrxQuorDbLookupLists::GetListValue(std::string_view list_name, std::string_view name,
                                         std::string& value, std::string_view default_value) {
  // Set first, so that a closed table, a missing record and a missing name all give the default.
  value = default_value;
  if (!FindListRecord(list_name)) return;
  TBrxStringList lines;
  lines.SetText(FieldByName(ListFieldName).AsString());
  if (lines.IndexOfName(name) >= 0) value = lines.GetNameValue(name, default_value);
}

void TBrxQuorDbLookupLists::SetListValue(std::string_view list_name, std::string_view name,
                                         std::string_view value) {
  if (!Active()) return;
  EnsureListRecord(list_name);
  TBrxStringList lines;
  // The memo is stored as a whole, so the other lines are loaded too and written back with the
  // changed one.
  LoadList(lines, list_name);
  lines.SetNameValue(name, value);
  SaveList(lines, list_name, true);
}

// Adds a trimmed item as the list's type demands. Blank items and lists without a record are
// ignored, and an item already present returns before SaveList, so nothing is written. extra is
// used only for name=value lists.
void TBrxQuorDbLookupLists::AddListItem(std::string_view name, std::string_view value,
                                        std::string_view extra) {
  const std::string item(Trim(value));
  if (item.empty() || !FindListRecord(name)) return;
  TBrxStringList lines;
  lines.SetText(FieldByName(ListFieldName).AsString());
  const TBrxLookupListDef* def = defs_.FindDef(name);
  // A record without a definition is treated as a plain list.
  const TLookupListType type = def != nullptr ? def->LookupListType : TLookupListType::lltList;
  auto has_line = [&] {
    for (const std::string& line : lines.Lines())
      if (StringManager.SameText(line, item)) return true;
    return false;
  };
  switch (type) {
    case TLookupListType::lltNameValue:
      // Only the name is compared, so an existing name keeps its old value.
      if (lines.IndexOfName(item) >= 0) return;
      lines.Add(item + "=" + std::string(extra));
      break;
    case TLookupListType::lltList:
      if (has_line()) return;
      lines.Add(item);
      break;
    case TLookupListType::lltRecentList: {
      if (has_line()) return;
      std::vector<std::string> all = lines.Lines();
      all.insert(all.begin(), item);
      lines.Clear();
      for (std::string& line : all) lines.Add(std::move(line));
      // New items go on top, so keeping the first lines drops the oldest: with MaxItems 3, adding
      // d to a, b, c leaves d, a, b.
      if (def != nullptr && def->MaxItems > 0) TrimListCount(lines, def->MaxItems, false);
      break;
    }
  }
  SaveList(lines, name, true);
}

void TBrxQuorDbLookupLists::SetMaxItems(std::string_view name, int32_t n) {
  TBrxLookupListDef* def = defs_.FindDef(name);
  if (def == nullptr) return;
  def->MaxItems = n;
  // The definition already has the new limit here, so AddListItem uses it later even if no record
  // was found now.
  if (def->LookupListType != TLookupListType::lltRecentList || !FindListRecord(name)) return;
  TBrxStringList lines;
  LoadList(lines, name);
  TrimListCount(lines, n, true);
  SaveList(lines, name, true);
}

}  // namespace vl
