// Test support: the record numbers of an open plain table whose stored
// image does not carry the CRC text of its data part, read from its .dat
// file as stored once its write log is flushed. Every writer of records
// must leave this empty.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/abstract_file.h"
#include "engine/data_manager.h"
#include "engine/record_cipher.h"

namespace vl::testing {

inline std::vector<int32_t> RecordsWithoutCheck(TQuorDataManager& m) {
  m.FlushBuffers();
  const TRecordLayout& layout = m.Layout();
  const auto size = static_cast<size_t>(layout.RecordSize());
  std::vector<uint8_t> record(size);
  uint8_t expected[TRecordLayout::kCrcSlotSize];
  std::vector<int32_t> missing;
  TAbstractFile* dat = m.DataFile();
  for (int32_t r = 0; r < m.RecordCount(); ++r) {
    dat->SetPosition(m.HeaderSize() + int64_t{r} * static_cast<int64_t>(size));
    dat->ReadBuffer(record.data(), static_cast<int64_t>(size));
    CountBufferCrc(record.data(), static_cast<size_t>(layout.DataSize()), expected);
    if (std::memcmp(record.data() + layout.CrcOffset(), expected, sizeof expected) != 0)
      missing.push_back(r);
  }
  return missing;
}

}  // namespace vl::testing
