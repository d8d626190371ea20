// Filter, find and locate texts from untrusted bytes applied to a real
// dataset: a memory table of every kind of field the search compares
// (strings, a wide string, numbers, a date, a flag, a memo, the record id),
// with nulls among its values and indexes to read it by, so that the
// parser's conditions reach the dataset's own value conversion, its record
// matching over the whole table and record by record, and its key
// searches.
//
// Byte 0 chooses: bit 0 case-insensitive, bit 1 no partial compare (the
// filter options, and for Locate its options); bits 2-3 the use of the
// text: 0 the filter, walked both ways; 1 FindFirst / FindNext / FindLast
// with the text as the filter; 2 Locate and Lookup, where the text is the
// key field names, a line break, then the values separated by tabs (a
// value "#" is null, a whole number is an Integer, anything else a String);
// 3 the filter, then a record appended, one edited and one deleted under
// it, each of which the dataset matches on its own; bits 4-5 the index the
// table is read by. The rest is the text.
//
// The walk forward and the walk back must see the same number of records.
// The engine's own errors are expected; an internal error or any other
// exception is a failure, and so is a crash or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/collation.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "platform/exception.h"
#include "platform/field.h"
#include "platform/field_def.h"
#include "platform/index_def.h"
#include "platform/variant.h"

namespace {

constexpr int kWalkCap = 100;

constexpr const char* kIndexes[] = {"", "ByName", "ByKindCount", "ByDayDesc"};

struct Row {
  const char* name;   // nullptr: null
  const char* kind;
  int count;          // < -100: null
  double amount;
  double day;         // 0: null
  int flag;           // < 0: null
  const char* notes;
  const char16_t* wide;
};

constexpr Row kRows[] = {
    {"Mail", "Web", 3, 12.5, 45000.25, 1, "first note", u"w\u00e9b"},
    {"mail", "Web", -7, -0.125, 45001, 0, nullptr, u"mail"},
    {"Bank", "Money", 0, 1e10, 44000, 1, "a note with %% and _ in it", nullptr},
    {nullptr, nullptr, -1000, 0, 0, -1, nullptr, nullptr},
    {"", "", 2147483647, 3, 1, 0, "", u""},
    {"Zebra crossing", "Web Site", 12, 7.75, 45500.5, 1, "last", u"zz"},
    {"\xC3\xA9t\xC3\xA9", "News", 12, 7.75, 45500.5, -1, "\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"},
};

void Define(vl::TQuorTable& table) {
  vl::TFieldDefs& f = table.FieldDefs();
  f.Add("Name", vl::ftString, 20, false);
  f.Add("Kind", vl::ftString, 10, false);
  f.Add("Count", vl::ftInteger, 0, false);
  f.Add("Amount", vl::ftFloat, 0, false);
  f.Add("Day", vl::ftDate, 0, false);
  f.Add("Flag", vl::ftBoolean, 0, false);
  f.Add("Notes", vl::ftMemo, 0, false);
  f.Add("Wide", vl::ftWideString, 10, false);
  f.Add("Id", vl::ftAutoInc, 0, false);
  vl::TIndexDefs& x = table.IndexDefs();
  x.Add("ById", "Id", vl::TIndexOptions{vl::ixPrimary, vl::ixUnique});
  x.Add("ByName", "Name", vl::TIndexOptions{vl::ixCaseInsensitive});
  x.Add("ByKindCount", "Kind;Count", vl::TIndexOptions{});
  x.Add("ByDayDesc", "Day", vl::TIndexOptions{vl::ixDescending});
}

void Fill(vl::TQuorTable& table) {
  for (const Row& row : kRows) {
    table.Append();
    if (row.name != nullptr) table.FieldByName("Name").SetAsString(row.name);
    if (row.kind != nullptr) table.FieldByName("Kind").SetAsString(row.kind);
    if (row.count >= -100) table.FieldByName("Count").SetAsInteger(row.count);
    if (row.count >= -100) table.FieldByName("Amount").SetAsFloat(row.amount);
    if (row.day != 0) table.FieldByName("Day").SetAsFloat(row.day);
    if (row.flag >= 0) table.FieldByName("Flag").SetAsBoolean(row.flag != 0);
    if (row.notes != nullptr) table.FieldByName("Notes").SetAsString(row.notes);
    if (row.wide != nullptr) table.FieldByName("Wide").SetValue(vl::Variant(row.wide));
    table.Post();
  }
}

void ReadFields(vl::TQuorTable& table) {
  for (int i = 0; i < table.FieldCount(); ++i) table.Fields()[i].AsString();
}

// Walks the visible records forward and back; both must see as many.
void Walk(vl::TQuorTable& table) {
  int forward = 0;
  for (table.First(); !table.Eof() && forward < kWalkCap; table.Next(), ++forward) ReadFields(table);
  int back = 0;
  for (table.Last(); !table.Bof() && back < kWalkCap; table.Prior(), ++back) ReadFields(table);
  if (forward < kWalkCap && back < kWalkCap && forward != back) __builtin_trap();
}

void Filter(vl::TQuorTable& table, std::string_view text) {
  table.SetFilter(text);
  table.SetFiltered(true);
  Walk(table);
}

void Find(vl::TQuorTable& table, std::string_view text) {
  table.SetFilter(text);
  int found = 0;
  for (bool more = table.FindFirst(); more && found < kWalkCap; more = table.FindNext(), ++found) {
    ReadFields(table);
  }
  if (table.FindLast()) ReadFields(table);
}

vl::Variant KeyValue(std::string_view text) {
  if (text == "#") return vl::Variant::Null();
  if (!text.empty() && text.size() < 10) {
    size_t i = text[0] == '-' ? 1 : 0;
    bool digits = i < text.size();
    for (; i < text.size(); ++i) digits = digits && text[i] >= '0' && text[i] <= '9';
    if (digits) return vl::Variant(static_cast<int32_t>(std::stol(std::string(text))));
  }
  return vl::Variant(text);
}

void Locate(vl::TQuorTable& table, std::string_view text, uint8_t options) {
  const size_t line = text.find('\n');
  const std::string_view fields = text.substr(0, line);
  std::vector<vl::Variant> values;
  if (line != std::string_view::npos) {
    std::string_view rest = text.substr(line + 1);
    for (;;) {
      const size_t tab = rest.find('\t');
      values.push_back(KeyValue(rest.substr(0, tab)));
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
  }
  const vl::Variant key = values.size() == 1 ? values.front() : vl::Variant::Array(values);
  vl::TLocateOptions locate;
  if ((options & 1) != 0) locate.Include(vl::loCaseInsensitive);
  if ((options & 2) != 0) locate.Include(vl::loPartialKey);
  if (table.Locate(fields, key, locate)) ReadFields(table);
  (void)table.Lookup(fields, key, "Name;Notes;Id");
}

void Edit(vl::TQuorTable& table, std::string_view text) {
  table.SetFilter(text);
  table.SetFiltered(true);
  table.Append();
  table.FieldByName("Name").SetAsString("Mail");
  table.FieldByName("Count").SetAsInteger(3);
  table.FieldByName("Notes").SetAsString("added");
  table.Post();
  Walk(table);
  table.First();
  if (!table.Eof()) {
    table.Edit();
    table.FieldByName("Kind").SetAsString("Changed");
    table.FieldByName("Count").Clear();
    table.Post();
  }
  Walk(table);
  table.First();
  if (!table.Eof()) table.Delete();
  Walk(table);
}

void Run(uint8_t mode, std::string_view text) {
  vl::TQuorDatabase database;
  database.SetDatabaseName("MEMORY");
  database.SetInMemory(true);
  database.Open();
  vl::TQuorTable table;
  table.SetDatabaseName("MEMORY");
  table.SetInMemory(true);
  table.SetTableName("Filter");
  Define(table);
  table.CreateTable();
  table.Open();
  Fill(table);
  table.SetIndexName(kIndexes[(mode >> 4) & 3]);
  vl::TFilterOptions options;
  if ((mode & 1) != 0) options.Include(vl::foCaseInsensitive);
  if ((mode & 2) != 0) options.Include(vl::foNoPartialCompare);
  table.SetFilterOptions(options);
  try {
    switch ((mode >> 2) & 3) {
      case 0: Filter(table, text); break;
      case 1: Find(table, text); break;
      case 2: Locate(table, text, mode); break;
      default: Edit(table, text); break;
    }
  } catch (const vl::EInternalError&) {
    throw;
  } catch (const vl::Exception&) {
    // The engine's own error: the text was refused.
  }
  table.Close();
  table.DeleteTable();
  database.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool collation = (vl::InitCollation("en_US"), true);
  (void)collation;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1,
                              size - 1 < 1024 ? size - 1 : 1024);
  try {
    Run(data[0], text);
  } catch (const vl::EInternalError&) {
    throw;
  } catch (const vl::Exception&) {
  }
  vl::ShutDownTableEngine();
  return 0;
}
