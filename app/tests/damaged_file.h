// Damage to a user file on disk, for the tests of what the program does with
// a file it can only partly read: where a byte of a record page of the
// accounts table, or of a directory page, lies, and a byte flipped there.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "store/page_file.h"
#include "store/single_file_system.h"

namespace vl {

// Where the store keeps a damaged byte: a record page of the accounts table,
// a directory page, or the first page of the accounts table's BLOB
// directory.
enum class Damage { TablePage, DirectoryPage, BLOBDirectory };

// The offset of a byte inside a page of that kind (the file is closed; its
// password is "pw").
inline int64_t DamageOffset(const std::string& file_name, Damage damage) {
  TQSingleFileSystem store(file_name, 0x40, false, "pw", "", "", 4096, 2, -1);
  TPageFileManager& pages = store.PageFile();
  if (damage == Damage::DirectoryPage) {
    const TIntegerArray& dir = store.Directory().Pages();
    return pages.PageOffset(dir[dir.Count() - 1]) + 280 + 300;
  }
  // The largest file is the accounts table's records.
  TDIRManager& dir = store.Directory();
  int32_t chosen = -1;
  for (int32_t i = 0; i < dir.ItemCount(); ++i) {
    const TDIRItem& item = dir.ReadItem(i);
    if (item.Deleted || item.IsDirectory) continue;
    if (damage == Damage::BLOBDirectory) {
      if (item.FileName == "Accounts.bif") chosen = i;
    } else if (chosen < 0 || item.Size > dir.ReadItem(chosen).Size) {
      chosen = i;
    }
  }
  EXPECT_GE(chosen, 0);
  if (chosen < 0) return 0;
  const TDIRItem& item = dir.ReadItem(chosen);
  TPageBuffer map;
  pages.InitPageBuffer(map);
  EXPECT_TRUE(pages.ReadPage(map, item.FirstMapPageNo, -1, {}, false, kPageTypeFileMap));
  int32_t data_page;
  // Past the header's pages of the records; the BLOB directory's first.
  const int entry = damage == Damage::BLOBDirectory ? 0 : 3;
  std::memcpy(&data_page, map.Data.data() + 4 * entry, 4);
  return pages.PageOffset(data_page) + 280 + 40;
}

// Flips a byte at offset of the file.
inline void FlipByte(const std::string& file_name, int64_t offset) {
  std::fstream file(file_name, std::ios::binary | std::ios::in | std::ios::out);
  ASSERT_TRUE(file.is_open());
  file.seekg(0, std::ios::end);
  ASSERT_LT(offset, static_cast<int64_t>(file.tellg()));
  char byte = 0;
  file.seekg(offset);
  file.read(&byte, 1);
  byte = static_cast<char>(byte ^ 0x5A);
  file.seekp(offset);
  file.write(&byte, 1);
  ASSERT_TRUE(file.good());
}

}  // namespace vl
