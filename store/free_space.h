// TFreeSpaceManager: which pages of a single-file store are in use, and the
// allocation of pages to the directory, the file page maps and file data.
//
// Space is organised in extents of X consecutive pages with three bitmaps,
// kept in map pages of their own (geometry in store/map_geometry.h):
//   PFS   one bit per page: 1 free, 0 in use (data, map, directory pages)
//   GAM   one bit per extent: 1 wholly free
//   SGAM  one bit per extent: 1 mixed (shared by small objects) and not yet
//         full. GAM and SGAM both 0: full, uniform (owned by one object),
//         or holding map pages only.
// Bit k of a map is in byte k div 8 under mask 1 shl (k mod 8). Page numbers
// in the maps are relative to page 1: extent j is pages 1 + j*X .. j*X + X.
// PFS page k is page 1 + k*E*X, GAM page k is page 2 + k*G*X and its SGAM
// page the next one; map pages are type 4 (PFS), 2 (GAM), 3 (SGAM), never
// enciphered, and only their first PB (GB) data bytes are written and read.
//
// The store grows an extent at a time; pages released at the end of the
// file are cut off (the header's PageCount and the maps keep them, free).
//
// Failure and crash safety:
//   1. An allocation changes the bitmaps in memory, writes the map pages it
//      changed, and only then grows the file and saves the header with the
//      new page and map counts. A crash in between leaves the old header,
//      which names only map pages that were complete before.
//   2. When growing fails (GetPages false) or a map page cannot be written
//      (raises), every bit, counter and count changed by the call is put
//      back, so memory again matches the header on disk.
//   3. Map pages are never released, whatever list the caller passes.
// FreeExtentCount and MixedExtentCount only decide whether a scan is
// worthwhile and may over-count.
//
// Ownership: uses the page file, which must outlive it.
// Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/integer_array.h"
#include "store/map_geometry.h"
#include "store/page_file.h"

namespace vl {

class TFreeSpaceManager {
 public:
  // Computes the geometry, checks the header's map counts against the page
  // count and loads the maps. Raises EStoreCorrupted for counts other than
  // one map page per region reached, or a map page that cannot be read as
  // its type.
  explicit TFreeSpaceManager(TPageFileManager& page_file);

  // Allocates count pages into pages (absolute numbers in the order taken),
  // preferring the extent of near_page; uniform takes pages of wholly free
  // extents only (beside the near extent). False, with nothing changed,
  // when the store cannot grow.
  bool GetPages(int32_t count, int32_t near_page, bool uniform, TIntegerArray& pages);
  // Releases the listed pages (sorted in place, descending). Pages outside
  // the store and map pages are skipped. Cuts released pages off the end of
  // the file.
  void FreePages(TIntegerArray& pages);

  // Marks in use every listed page that the maps call free (pages of the
  // store only), keeping the extent bits in step, and writes the map pages
  // it changed; the number of pages marked. For maps that disagree with
  // the pages that the directory and the file page maps use.
  int32_t MarkInUse(const std::vector<int32_t>& pages);

  // The highest page in use (0 when none).
  int32_t LastUsedPage() const;

  const TMapGeometry& Geometry() const { return g_; }
  int32_t ExtentCount() const { return extent_count_; }
  int32_t FreeExtentCount() const { return free_extent_count_; }
  int32_t MixedExtentCount() const { return mixed_extent_count_; }
  const TIntegerArray& PFSPageMap() const { return pfs_pages_; }
  const TIntegerArray& GAMPageMap() const { return gam_pages_; }
  // The map bits of a page (1 .. PageCount - 1) and of an extent.
  bool PageFree(int32_t page_no) const;
  bool ExtentFree(int32_t extent) const { return Bit(Map::kGAM, GamIndex(extent)); }
  bool ExtentMixed(int32_t extent) const { return Bit(Map::kSGAM, GamIndex(extent)); }
  // True for PFS, GAM and SGAM pages of existing map regions.
  bool IsMapPage(int32_t page_no) const;

 private:
  enum class Map : uint8_t { kPFS, kGAM, kSGAM };
  struct BitIndex {
    int64_t byte;
    uint8_t mask;
    int32_t map_page;  // which map page holds it
  };
  struct Undo {
    Map map;
    int64_t byte;
    uint8_t old;
  };
  struct Snapshot {
    int32_t extent_count, free_extents, mixed_extents, pfs_pages, gam_pages;
    size_t pfs_bytes, gam_bytes;
  };

  void LoadPFS();
  void LoadGAM();
  void SavePFS(const std::vector<uint8_t>& changed);
  void SaveGAM(const std::vector<uint8_t>& changed);

  BitIndex PfsIndex(int64_t relative_page) const;
  BitIndex GamIndex(int64_t extent) const;
  std::vector<uint8_t>& Bytes(Map map);
  const std::vector<uint8_t>& Bytes(Map map) const;
  bool Bit(Map map, const BitIndex& at) const;
  void SetBit(Map map, const BitIndex& at, bool value);
  // PFS bit of relative page r := value; flags its map page.
  void SetPageFree(int64_t relative_page, bool value);
  void SetExtentBits(int64_t extent, bool gam, bool sgam);

  void TakeExtentPages(int32_t extent, int32_t count, bool uniform, TIntegerArray& pages);
  // Appends extents until they offer `needed` free pages; the number
  // appended (0 when the page numbers would pass 2^31 - 1).
  int32_t AddExtents(int32_t needed, bool uniform);

  Snapshot Take() const;
  void Rollback(const Snapshot& before);

  TPageFileManager& pf_;
  TMapGeometry g_;
  std::vector<uint8_t> pfs_;
  std::vector<uint8_t> gam_;
  std::vector<uint8_t> sgam_;
  TIntegerArray pfs_pages_{0, 10, 25};
  TIntegerArray gam_pages_{0, 10, 25};
  int32_t extent_count_ = 0;
  int32_t free_extent_count_ = 0;
  int32_t mixed_extent_count_ = 0;

  // Per call: map pages to write (one flag per map page) and the undo log.
  std::vector<uint8_t> changed_pfs_;
  std::vector<uint8_t> changed_gam_;
  std::vector<Undo> undo_;
  TPageBuffer scratch_;
};

}  // namespace vl
