// ReadFilePages: the pages that a file's map chain names, read straight
// from the map pages, trusting neither the free-space maps nor the page-map
// caches (store/file_page_map.h): for the opening path's check of the maps
// and for the repair, which must get what it can out of a damaged chain.
//
// A file of Size bytes needs ceil(Size / (page size - 32)) data pages; the
// chain from its first map page is followed for the map pages those need,
// never further (so it cannot loop), each read as a map page (type 5).
//
// Thread use: one thread at a time (it reads through the page file).
#pragma once

#include <cstdint>
#include <vector>

#include "store/dir_item.h"
#include "store/page_file.h"

namespace vl {

struct TFilePages {
  std::vector<int32_t> map_pages;
  // One entry per data page the size needs; -1 where the chain could not
  // say (an unreadable map page, a broken link, an entry outside the
  // store). Empty when the size itself cannot be right (more pages than the
  // store has).
  std::vector<int32_t> data_pages;
  // Every entry known.
  bool complete = true;
};

TFilePages ReadFilePages(TPageFileManager& pf, const TDIRItem& item);

}  // namespace vl
