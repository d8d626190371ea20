// Test support: a table's whole content as stored (field names, index
// names, and each record's values and BLOB values by field name), read
// through a fresh data manager, for comparing a table before and after.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/data_manager.h"
#include "engine/table_rebuild.h"
#include "platform/stream.h"

namespace vl::testing {

struct StoredRecord {
  uint32_t id = 0;
  std::map<std::string, std::vector<uint8_t>> values;  // field name -> bytes, absent: null
  bool operator==(const StoredRecord&) const = default;
};

inline void PrintTo(const StoredRecord& record, std::ostream* os) {
  *os << "{id " << record.id;
  for (const auto& [name, bytes] : record.values) {
    *os << ", " << name << ":";
    for (size_t i = 0; i < std::min<size_t>(bytes.size(), 12); ++i) *os << ' ' << int{bytes[i]};
    if (bytes.size() > 12) *os << " ...(" << bytes.size() << ")";
  }
  *os << "}";
}

struct StoredTable {
  bool opened = false;
  std::vector<std::string> fields;
  // The automatic record-id index shows as "@" (its name is random).
  std::vector<std::string> indexes;
  // Sorted by id, then values (ids may repeat in a damaged table).
  std::vector<StoredRecord> records;
  bool operator==(const StoredTable&) const = default;
};

inline void PrintTo(const StoredTable& table, std::ostream* os) {
  *os << (table.opened ? "table" : "no table") << " fields";
  for (const auto& f : table.fields) *os << ' ' << f;
  *os << ", indexes";
  for (const auto& i : table.indexes) *os << ' ' << i;
  *os << ", " << table.records.size() << " records";
}

inline StoredTable ReadStoredTable(TTableFileHost& host, const std::string& name,
                                   const std::string& password = {}) {
  StoredTable table;
  TOpenedTable opened(host, name, {password, false, true, false, 1000});
  if (opened.Status() != 0) return table;
  table.opened = true;
  TQuorDataManager& m = opened.Manager();
  const TRecordLayout& layout = m.Layout();
  for (const TFieldHeader& field : m.Table().Fields) table.fields.push_back(field.Name);
  for (int32_t i = 0; i < m.Indexes().Count(); ++i) {
    const std::string& index = m.Indexes().Header(i).Name;
    table.indexes.push_back(index == "@" + m.Header().RecordIdFieldName ? "@" : index);
  }
  for (int32_t r = 0; r < m.RecordCount(); ++r) {
    const uint8_t* record = m.GetRecord(r);
    StoredRecord stored;
    stored.id = layout.RecordId(record);
    for (int32_t f = 0; f < layout.FieldCount(); ++f) {
      if (layout.IsNull(record, f)) continue;
      const std::string& field = m.Table().Fields[static_cast<size_t>(f)].Name;
      if (IsBlobFieldType(layout.FieldType(f))) {
        TMemoryStream stream;
        m.ReadBLOBValue(&stream, f, r);
        stored.values[field].assign(stream.Memory(), stream.Memory() + stream.Length());
        record = m.GetRecord(r);
      } else {
        const uint8_t* slot = record + layout.FieldOffset(f);
        stored.values[field].assign(slot, slot + layout.FieldSize(f));
      }
    }
    table.records.push_back(std::move(stored));
  }
  std::sort(table.records.begin(), table.records.end(),
            [](const StoredRecord& a, const StoredRecord& b) {
              return a.id != b.id ? a.id < b.id : a.values < b.values;
            });
  return table;
}

}  // namespace vl::testing
