// A table's .idx file from untrusted bytes, loaded for a small fixed table:
// whatever the bytes, loading ends with every index holding each record
// exactly once. (A stored array is taken without reading records, so its key
// order is repair's business, not the open's.) The engine's own exceptions are expected answers; anything
// else fails.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/collation.h"
#include "base/tests/memory_test_file.h"
#include "engine/index_file.h"
#include "engine/tests/index_test_table.h"
#include "platform/exception.h"

namespace {

struct Table {
  vl::testing::TIndexTestTable records{{vl::MakeFieldHeader("Name", vl::ftString, 8, false),
                                        vl::MakeFieldHeader("Amount", vl::ftInteger, 0, false),
                                        vl::MakeFieldHeader("Wide", vl::ftWideString, 6, false)}};
  vl::TTableFile table;

  Table() {
    vl::InitCollation("en_US");
    table.Fields = records.fields();
    table.Layout = records.layout();
    table.Header.RecordIdFieldName = "RecNo";
    table.Header.FieldCount = 3;
    table.Header.ChangeCounter = 5;
    for (int i = 0; i < 6; ++i) {
      auto record = records.NewRecord(static_cast<uint32_t>(i + 1));
      if (i % 3) records.SetString(record, 0, std::string(1, static_cast<char>('a' + i % 4)));
      records.Set<int32_t>(record, 1, i / 2);
      records.Append(std::move(record));
    }
    table.Header.RecordCount = 6;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Table fixture;
  vl::testing::TMemoryTestFile idx;
  idx.bytes().assign(data, data + size);
  try {
    vl::TTableIndexes indexes(fixture.table, fixture.records);
    vl::LoadIndexes(idx, fixture.table, indexes, false);
    for (int32_t i = 0; i < indexes.Count(); ++i) {
      const vl::TIndexArray& array = indexes.Array(i);
      std::vector<int32_t> records = array.ToVector();
      std::sort(records.begin(), records.end());
      if (!array.Sorted() || records != std::vector<int32_t>{0, 1, 2, 3, 4, 5}) __builtin_trap();
    }
  } catch (const vl::Exception&) {
  }
  return 0;
}
