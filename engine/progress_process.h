// The kinds of long operation that the engine reports through its progress
// events (the database component's TProgressEvent, a table's events).
// Handlers compare against these values; DO NOT CHANGE THEM.
#pragma once

#include <cstdint>

namespace vl {

enum TtvProgressProcess : uint8_t {
  tvppImport = 0,
  tvppExport = 1,
  tvppRestructure = 2,
  tvppRepair = 3,
  tvppChangeCompression = 4,
  tvppCompactDB = 5,
  tvppRepairDB = 6,
  tvppChangeEncryption = 7,
  tvppChangeEncryptionDB = 8,
  tvppAddingRecords = 9,
};

}  // namespace vl
