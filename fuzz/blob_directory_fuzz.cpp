// A table's .bif file (its BLOB directory) from untrusted bytes: the first
// byte picks the number of BLOB fields (1..4) and whether the table is old
// enough to store the image uncompressed; the next four give the size of
// the .bdf file; the rest is the .bif. Whatever the bytes, loading either
// refuses them with the engine's own error or gives a directory whose every
// run lies inside the data file, which then saves (twice, the second time
// over the first) and loads back alike.
#include <cstdint>
#include <cstring>

#include "base/tests/memory_test_file.h"
#include "engine/blob_directory.h"
#include "platform/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int32_t fields = 1 + (data[0] & 3);
  const double version = (data[0] & 0x80) != 0 ? 1.2 : 4.5;
  uint32_t bdf_size;
  std::memcpy(&bdf_size, data + 1, 4);
  vl::testing::TMemoryTestFile bif("fuzz.bif");
  bif.bytes().assign(data + 5, data + size);
  vl::TBLOBDirectory directory;
  try {
    directory.Load(bif, version, fields, bdf_size % (1u << 26), "fuzz");
  } catch (const vl::Exception&) {
    return 0;
  }
  const int32_t records = directory.RecordCount();
  for (int32_t r = 0; r < records; ++r) {
    for (int32_t j = 0; j < fields; ++j) {
      for (const vl::TBLOBPart& part : directory.Parts(directory.RowOf(r, j))) {
        if (part.FirstBlock < 0 || part.BlockCount <= 0 ||
            int64_t{part.FirstBlock} + part.BlockCount > directory.BlockTotal()) {
          __builtin_trap();
        }
      }
    }
  }
  if (records > 0) directory.DeleteRecord(0);
  directory.AddRecord();
  vl::testing::TMemoryTestFile saved("saved.bif");
  vl::testing::TMemoryTestFile bdf("saved.bdf");
  bdf.bytes().resize(static_cast<size_t>(directory.BlockTotal()) * directory.Header().BlockSize);
  directory.Save(saved, &bdf);
  // A second save over the first writes only what changed since.
  directory.AddRecord();
  directory.Save(saved, &bdf);
  vl::TBLOBDirectory again;
  again.Load(saved, 4.5, fields, static_cast<int64_t>(bdf.bytes().size()), "fuzz");
  if (again.RecordCount() != directory.RecordCount()) __builtin_trap();
  return 0;
}
