// Table file headers from untrusted bytes: the .dat header, its field headers
// and the record layout they give. The engine's own exceptions are expected
// answers; anything else (a crash, a sanitizer report, another exception)
// fails.
#include <cstdint>
#include <cstring>

#include "base/tests/memory_test_file.h"
#include "engine/table_file.h"
#include "platform/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vl::testing::TMemoryTestFile dat;
  dat.bytes().assign(data, data + size);
  try {
    vl::TTableFile table = vl::OpenTable(dat, "Fuzz", true);
    // What was read must write back and read again the same way.
    vl::testing::TMemoryTestFile copy;
    vl::SaveTableHeaders(copy, table.Header, table.Fields);
    copy.bytes().resize(static_cast<size_t>(vl::TableFileSize(table, table.Header.RecordCount)));
    vl::TTableFile again = vl::OpenTable(copy, "Fuzz", true);
    if (!(again.Fields == table.Fields) || again.HeaderSize != table.HeaderSize) __builtin_trap();
  } catch (const vl::Exception&) {
  }
  return 0;
}
