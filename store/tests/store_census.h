// Test support: what a single-file store holds, read without trusting its
// caches: every live file's bytes by full path, and a check that the
// free-space maps mark in use exactly the pages that the directory, the
// file page maps and the maps themselves use.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/free_space.h"
#include "store/single_file_system.h"

namespace vl::census {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;

// Every live file (not folder) by full path, with its bytes; a file that
// cannot be read in full appears with the bytes read and "!" appended to
// its name.
inline Files ReadFiles(TQSingleFileSystem& fs) {
  Files out;
  TDIRManager& dir = fs.Directory();
  for (int32_t i = 0; i < dir.ItemCount(); ++i) {
    const TDIRItem& item = dir.ReadItem(i);
    if (item.Deleted != 0 || item.IsDirectory != 0) continue;
    const std::string path = dir.GetFullPath(i);
    const int32_t h = fs.FileOpen(path, 0);
    if (h < 0) {
      out[path + "!"] = {};
      continue;
    }
    Bytes bytes(static_cast<size_t>(fs.FileSize(h)));
    const int32_t got =
        bytes.empty() ? 0 : fs.FileRead(h, bytes.data(), static_cast<int32_t>(bytes.size()));
    const bool whole = got == static_cast<int32_t>(bytes.size()) && fs.LastError() == 0;
    fs.FileClose(h);
    out[whole ? path : path + "!"] = bytes;
  }
  return out;
}

// Calls on_map for each map page of a file's item and on_data for each of
// its data pages, in file order. False (and a test failure) when a map page
// cannot be read.
template <class OnMap, class OnData>
bool FilePages(TPageFileManager& pf, const TDIRItem& item, OnMap on_map, OnData on_data) {
  if (item.FirstMapPageNo == -1) return true;
  const int64_t d = pf.PageDataSize();
  TPageBuffer map;
  pf.InitPageBuffer(map);
  const int64_t needed = (item.Size + d - 1) / d;
  int32_t map_no = item.FirstMapPageNo;
  int64_t taken = 0;
  do {
    on_map(map_no);
    if (!pf.ReadPage(map, map_no, -1, {}, false, kPageTypeFileMap)) {
      ADD_FAILURE() << "map page " << map_no << " unreadable";
      return false;
    }
    for (int32_t e = 0; e < pf.PageDataSize() / 4 && taken < needed; ++e, ++taken) {
      int32_t page;
      std::memcpy(&page, map.Data.data() + 4 * e, 4);
      on_data(page);
    }
    map_no = map.Header.NextPageNo;
  } while (taken < needed);
  return true;
}

// The pages in use by the directory, the maps and every live file.
inline std::set<int32_t> ReferencedPages(TQSingleFileSystem& fs, const TFreeSpaceManager& maps) {
  TPageFileManager& pf = fs.PageFile();
  std::set<int32_t> used;
  auto use = [&](int32_t page, const char* what) {
    EXPECT_TRUE(used.insert(page).second) << what << " page used twice: " << page;
  };
  for (int32_t i = 0; i < fs.Directory().Pages().Count(); ++i) use(fs.Directory().Pages()[i], "directory");
  for (int32_t i = 0; i < maps.PFSPageMap().Count(); ++i) use(maps.PFSPageMap()[i], "PFS");
  for (int32_t i = 0; i < maps.GAMPageMap().Count(); ++i) {
    use(maps.GAMPageMap()[i], "GAM");
    use(maps.GAMPageMap()[i] + 1, "SGAM");
  }
  for (int32_t i = 0; i < fs.Directory().ItemCount(); ++i) {
    const TDIRItem& item = fs.Directory().ReadItem(i);
    if (item.Deleted != 0) continue;
    if (!FilePages(pf, item, [&](int32_t page) { use(page, "file map"); },
                   [&](int32_t page) { use(page, "data"); })) {
      return used;
    }
  }
  return used;
}

// The maps on disk mark exactly the referenced pages in use.
inline void ExpectMapsAgree(TQSingleFileSystem& fs) {
  TFreeSpaceManager maps(fs.PageFile());
  const std::set<int32_t> used = ReferencedPages(fs, maps);
  const int32_t page_count = fs.PageFile().Header().PageCount;
  int disagreements = 0;
  for (int32_t p = 1; p < page_count; ++p) {
    const bool in_use = !maps.PageFree(p);
    if (in_use != used.contains(p) && ++disagreements <= 5) {
      ADD_FAILURE() << "page " << p << (in_use ? " marked in use but unused" : " used but marked free");
    }
  }
  EXPECT_EQ(disagreements, 0);
}

}  // namespace vl::census
