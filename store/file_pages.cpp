/*
 * Collects what one file's map chain says and reports damage through complete, so that a caller
 * still gets every page number read before or around the damaged spot.
 */
#include "store/file_pages.h"

#include <cstring>
#include <set>

namespace vl {

TFilePages ReadFilePages(TPageFileManager& pf, const TDIRItem& item) {
  TFilePages out;
  if (item.FirstMapPageNo == -1) {
    out.complete = item.Size == 0;
    return out;
  }
  const int64_t d = pf.PageDataSize();
  const int32_t page_count = pf.Header().PageCount;
  const int64_t needed = item.Size < 0 ? -1 : (item.Size + d - 1) / d;
  // Page 0 is never a data page, so a file needing as many pages as the store has is already
  // impossible.
  if (needed < 0 || needed >= page_count) {
    out.complete = false;
    return out;
  }
  out.data_pages.assign(static_cast<size_t>(needed), -1);
  const int32_t per_map = pf.PageDataSize() / 4;
  TPageBuffer map;
  pf.InitPageBuffer(map);
  std::set<int32_t> seen;
  int32_t page_no = item.FirstMapPageNo;
  for (int64_t taken = 0; taken < needed;) {
    // A link back to a map page already taken ends the walk, keeping the entries gathered so far.
    if (page_no < TStoreHeader::kFirstDataPage || page_no >= page_count ||
        !seen.insert(page_no).second ||
        !pf.ReadPage(map, page_no, -1, {}, false, kPageTypeFileMap)) {
      out.complete = false;
      return out;
    }
    out.map_pages.push_back(page_no);
    const int64_t take = std::min<int64_t>(per_map, needed - taken);
    for (int64_t e = 0; e < take; ++e, ++taken) {
      int32_t entry;
      std::memcpy(&entry, map.Data.data() + 4 * e, 4);
      // One bad entry keeps its -1 while the rest of the map page is still read.
      if (entry < TStoreHeader::kFirstDataPage || entry >= page_count) {
        out.complete = false;
        continue;
      }
      out.data_pages[static_cast<size_t>(taken)] = entry;
    }
    page_no = map.Header.NextPageNo;
  }
  return out;
}

}  // namespace vl
