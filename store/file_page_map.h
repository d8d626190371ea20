// TUserFilePageMapManager: the data pages of every file inside a
// single-file store. A file is a list of data pages kept on disk as a chain
// of map pages from the file's first map page (which its directory item
// holds); the lists are cached in memory, grown and shrunk through the
// free-space manager, and asked which pages cover a byte range.
//
// Map page layout (page type 5, never enciphered, checksum type 0):
//   header NextPageNo  the file's next map page, -1 for the last
//   data area          EntriesPerMapPage = (page size - 32) div 4 32-bit
//                      page numbers, the file's data pages in file order;
//                      map page k holds data pages k * EntriesPerMapPage on;
//                      slots past the file's page count are not read
// A file of n data pages has ceil(n / EntriesPerMapPage) map pages; one
// without pages has none (first map page -1). Data page k holds bytes
// k * D .. (k + 1) * D - 1 of the file, D = page size - 32.
//
// A file is named to this class by its first map page and its size, the two
// fields of its directory item that the maps depend on; calls that change
// the map take the first map page by reference and update it, and leave the
// size to the caller.
//
// Damage: map pages are read as type 5 only, the chain must hold as many
// entries as the size needs, and every entry must be a page of the store
// that the free-space maps mark in use; anything else raises EStoreCorrupted
// (store/corruption.h). A chain cannot loop: it is followed for the number
// of pages the size needs, no further.
//
// Failure: allocation failure returns false with LastError() -17 and gives
// back the pages that the call took, so that the file is as before.
//
// Ownership: uses the page file and free-space manager, which must outlive
// it; owns its caches. Lists returned by GetMaps stay valid until the next
// call of this object that changes or reloads a map.
// Thread use: one thread at a time.
#pragma once

#include <cstdint>

#include "store/free_space.h"
#include "store/integer_array.h"
#include "store/page_file.h"
#include "store/sorted_ptr_array.h"

namespace vl {

class TUserFilePageMapManager {
 public:
  struct Maps {
    TIntegerArray* map_pages;
    TIntegerArray* data_pages;
  };

  // Caches are emptied when they pass this many files.
  static constexpr int32_t kMaxCachedFiles = 100;

  TUserFilePageMapManager(TPageFileManager& page_file, TFreeSpaceManager& free_space);

  // The lists of a file (read from its chain when not cached). Raises
  // "TUserFilePageMapManager.GetMaps - Invalid parameter FileRec.FirstMapPageNo"
  // for first_map_page_no -1, EStoreCorrupted for a damaged chain or size.
  Maps GetMaps(int32_t first_map_page_no, int64_t size);
  // Adds count data pages at the end of the file (count <= 0 raises); with
  // write_empty they are written zero-filled. False (-17) when the store
  // cannot grow.
  bool AppendPages(int32_t& first_map_page_no, int64_t size, int32_t count, bool write_empty);
  // Releases the last count data pages and the map pages no longer needed;
  // the first map page becomes -1 when none remain.
  void DeletePagesFromEOF(int32_t& first_map_page_no, int64_t size, int32_t count);
  // Gives the file the data pages that new_size needs (a negative size
  // raises). False (-17) when the store cannot grow.
  bool SetFileSize(int32_t& first_map_page_no, int64_t size, bool write_empty, int64_t new_size);
  // pages := the data pages holding bytes position .. position + count - 1
  // (as far as the file has pages); with grow, a range ending past the size
  // first grows the file with zero-filled pages. Negative positions and
  // counts raise. False (-17) when the store cannot grow.
  bool GetFilePages(int32_t& first_map_page_no, int64_t size, bool grow, TIntegerArray& pages,
                    int64_t count, int64_t position);

  int64_t PageCountForSize(int64_t size) const;
  int32_t EntriesPerMapPage() const { return entries_per_map_page_; }
  int32_t LastError() const { return last_error_; }

 private:
  // Writes map pages first .. first + count - 1 of the file from its lists.
  void WriteMaps(int32_t first, int32_t count, const TIntegerArray& data_pages,
                 const TIntegerArray& map_pages);
  void DropFromCaches(int32_t first_map_page_no);
  void Trim();

  TPageFileManager& pf_;
  TFreeSpaceManager& fsm_;
  int32_t entries_per_map_page_;
  int32_t last_error_ = 0;
  TSortedPtrArray<TIntegerArray> map_cache_{10, 25};
  TSortedPtrArray<TIntegerArray> data_cache_{10, 25};
  TIntegerArray scratch_{0, 1, 100};
  TPageBuffer page_;
};

}  // namespace vl
