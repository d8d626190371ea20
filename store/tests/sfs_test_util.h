// Test support: single-file stores of the small geometry (544-byte pages,
// 512 data bytes, one directory item per directory page), made in a
// temporary folder, with whole-file reads and writes by path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/single_file_system.h"

namespace vl::faults {

inline constexpr int32_t kSmallPage = 544;
inline constexpr int64_t kSmallData = 512;

inline std::unique_ptr<TQSingleFileSystem> MakeStore(const std::string& path,
                                                     const std::string& password = {},
                                                     TPartFileFactory factory = {},
                                                     int64_t max_part_size = -1) {
  return std::make_unique<TQSingleFileSystem>(path, TQSingleFileSystem::kCreateMode, false,
                                              password, "", "", kSmallPage, 2, max_part_size,
                                              std::move(factory));
}

inline std::unique_ptr<TQSingleFileSystem> OpenStore(const std::string& path,
                                                     const std::string& password = {},
                                                     uint16_t mode = 0x22,
                                                     TPartFileFactory factory = {}) {
  return std::make_unique<TQSingleFileSystem>(path, mode, false, password, "", "", kSmallPage, 2,
                                              -1, std::move(factory));
}

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return out;
}

// Creates (or replaces) path with bytes; the number of bytes written.
inline int32_t PutFile(TQSingleFileSystem& fs, const std::string& path,
                       const std::vector<uint8_t>& bytes, const std::string& password = {}) {
  const int32_t h = fs.FileOpen(path, TQSingleFileSystem::kCreateMode, password);
  if (h < 0) return -1;
  const int32_t put = bytes.empty() ? 0 : fs.FileWrite(h, bytes.data(), static_cast<int32_t>(bytes.size()));
  fs.FileClose(h);
  return put;
}

// The whole file, or nullopt-like empty vector plus ok false.
inline bool GetFile(TQSingleFileSystem& fs, const std::string& path, std::vector<uint8_t>& out,
                    const std::string& password = {}) {
  out.clear();
  const int32_t h = fs.FileOpen(path, 0, password);
  if (h < 0) return false;
  const int64_t size = fs.FileSize(h);
  out.resize(static_cast<size_t>(size));
  const int32_t got = size == 0 ? 0 : fs.FileRead(h, out.data(), static_cast<int32_t>(size));
  fs.FileClose(h);
  return got == size && fs.LastError() == 0;
}

}  // namespace vl::faults
