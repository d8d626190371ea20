// Test support: whole table files written and read through a plain file
// system, each opened and handed back again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/plain_file_system.h"

namespace vl::faults {

// Creates (or empties) name and writes bytes into it.
inline void PutTableFile(TAbstractPlainFileSystem& fs, const std::string& name,
                         const std::vector<uint8_t>& bytes) {
  TAbstractFile* file = fs.OpenFile(name, true, false, false);
  file->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  fs.CloseFile(file);
}

// The whole of name, opened read-only.
inline std::vector<uint8_t> TakeTableFile(TAbstractPlainFileSystem& fs, const std::string& name) {
  TAbstractFile* file = fs.OpenFile(name, false, false, true);
  std::vector<uint8_t> bytes(static_cast<size_t>(file->GetSize()));
  file->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  fs.CloseFile(file);
  return bytes;
}

}  // namespace vl::faults
