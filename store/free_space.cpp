/*
 * Hands out and takes back the pages of a store by holding one bit per page (PFS) and two bits per
 * extent (GAM for wholly free, SGAM for mixed) in memory and writing the changed map pages back.
 * GetPages, FreePages and MarkInUse share one frame: take a snapshot, empty the undo list and the
 * changed flags, flip bits through SetBit, save the flagged map pages, and roll memory back if
 * that throws. SetBit needs flags of the right length and Rollback needs an undo list that begins
 * at the snapshot, so new changing calls must keep that frame.
 */
#include "store/free_space.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "store/corruption.h"

namespace vl {

namespace {

std::string PageText(int64_t page_no) { return std::to_string(page_no); }

}  // namespace

TFreeSpaceManager::TFreeSpaceManager(TPageFileManager& page_file) : pf_(page_file) {
  const TStoreHeader& h = pf_.Header();
  g_ = TMapGeometry::Compute(h.PageSize, h.ExtentPageCount);
  // A tail shorter than an extent is left out: with 30 pages, first data page 1 and 8-page
  // extents, 29 / 8 gives 3 extents and the last 5 pages belong to none.
  extent_count_ = (h.PageCount - h.FirstDataPage) / g_.X;
  // The counts are checked before loading because the loaders take their number of map pages from
  // them. The products are formed in 64 bits, so a damaged count cannot wrap round and pass.
  if (int64_t{h.PFSPageCount} * g_.E < extent_count_) {
    RaiseCorrupted(0, 32, "TFreeSpaceManager.Create - PFSPageCount * FPageSize < FExtentCount!");
  }
  if (int64_t{h.GAMPageCount} * g_.G < extent_count_) {
    RaiseCorrupted(0, 28, "TFreeSpaceManager.Create - GAMPageCount * FPageSize < FExtentCount!");
  }
  // Growth adds a map page exactly when an extent opens a new region, so a
  // sound store has one per region reached, no more; a surplus would make
  // the next growth place a map page where one already is.
  if (h.PFSPageCount != (int64_t{extent_count_} + g_.E - 1) / g_.E) {
    RaiseCorrupted(0, 32, "TFreeSpaceManager.Create - PFSPageCount does not match FExtentCount!");
  }
  if (h.GAMPageCount != (int64_t{extent_count_} + g_.G - 1) / g_.G) {
    RaiseCorrupted(0, 28, "TFreeSpaceManager.Create - GAMPageCount does not match FExtentCount!");
  }
  pf_.InitPageBuffer(scratch_);
  LoadPFS();
  LoadGAM();
  // The two counters are not stored; they are rebuilt from the bits here and must afterwards move
  // with every change of an extent's state.
  for (int32_t j = 0; j < extent_count_; ++j) {
    if (ExtentFree(j)) ++free_extent_count_;
    if (ExtentMixed(j)) ++mixed_extent_count_;
  }
}

// ---- bit addressing ---------------------------------------------------------

TFreeSpaceManager::BitIndex TFreeSpaceManager::PfsIndex(int64_t r) const {
  // The map pages' bytes lie end to end in memory, lowest bit first. If a map page had 1000 bytes
  // for 8000 pages, relative page 8011 would be bit 11 of map page 1: byte 1001, mask 8.
  const int64_t region = g_.PFSRegionPages();
  const int64_t k = r / region;
  const int64_t bit = r % region;
  return {k * g_.PB + bit / 8, static_cast<uint8_t>(1u << (bit % 8)), static_cast<int32_t>(k)};
}

TFreeSpaceManager::BitIndex TFreeSpaceManager::GamIndex(int64_t j) const {
  // GAM and SGAM have the same layout, so one index serves both bits of an extent.
  const int64_t k = j / g_.G;
  const int64_t bit = j % g_.G;
  return {k * g_.GB + bit / 8, static_cast<uint8_t>(1u << (bit % 8)), static_cast<int32_t>(k)};
}

std::vector<uint8_t>& TFreeSpaceManager::Bytes(Map map) {
  return map == Map::kPFS ? pfs_ : map == Map::kGAM ? gam_ : sgam_;
}

const std::vector<uint8_t>& TFreeSpaceManager::Bytes(Map map) const {
  return map == Map::kPFS ? pfs_ : map == Map::kGAM ? gam_ : sgam_;
}

bool TFreeSpaceManager::Bit(Map map, const BitIndex& at) const {
  const std::vector<uint8_t>& bytes = Bytes(map);
  if (at.byte < 0 || at.byte >= static_cast<int64_t>(bytes.size())) {
    throw EInternalError("TFreeSpaceManager - bit outside the maps");
  }
  return (bytes[static_cast<size_t>(at.byte)] & at.mask) != 0;
}

// Changes one bit, noting the byte's old value for Rollback and flagging its map page for saving.
// A bit that already has the value leaves no trace, so untouched map pages are not written. GAM
// and SGAM share a flag because SaveGAM writes them as a pair.
void TFreeSpaceManager::SetBit(Map map, const BitIndex& at, bool value) {
  std::vector<uint8_t>& bytes = Bytes(map);
  if (at.byte < 0 || at.byte >= static_cast<int64_t>(bytes.size())) {
    throw EInternalError("TFreeSpaceManager - bit outside the maps");
  }
  uint8_t& byte = bytes[static_cast<size_t>(at.byte)];
  const uint8_t next = value ? static_cast<uint8_t>(byte | at.mask)
                             : static_cast<uint8_t>(byte & ~at.mask);
  if (next == byte) return;
  undo_.push_back({map, at.byte, byte});
  byte = next;
  if (map == Map::kPFS) {
    changed_pfs_[static_cast<size_t>(at.map_page)] = 1;
  } else {
    changed_gam_[static_cast<size_t>(at.map_page)] = 1;
  }
}

void TFreeSpaceManager::SetPageFree(int64_t r, bool value) { SetBit(Map::kPFS, PfsIndex(r), value); }

// GAM set alone means a wholly free extent, SGAM set means a mixed one with pages on offer, and
// both clear means that scans pass the extent by, because it is full or was given out as uniform.
void TFreeSpaceManager::SetExtentBits(int64_t j, bool gam, bool sgam) {
  const BitIndex at = GamIndex(j);
  SetBit(Map::kGAM, at, gam);
  SetBit(Map::kSGAM, at, sgam);
}

// Pages before the first data page are never free, while a page past the loaded maps counts as
// free because no bit says otherwise.
bool TFreeSpaceManager::PageFree(int32_t page_no) const {
  const int64_t r = int64_t{page_no} - TStoreHeader::kFirstDataPage;
  if (r < 0) return false;
  const BitIndex at = PfsIndex(r);
  if (at.byte >= static_cast<int64_t>(pfs_.size())) return true;
  return Bit(Map::kPFS, at);
}

// Each PFS region starts with its PFS page, and each GAM region has its GAM and SGAM pages at
// relative pages 1 and 2. The test against the number of loaded map pages keeps the same positions
// in regions not yet opened from counting.
bool TFreeSpaceManager::IsMapPage(int32_t page_no) const {
  const int64_t r = int64_t{page_no} - TStoreHeader::kFirstDataPage;
  if (r < 0) return false;
  if (r % g_.PFSRegionPages() == 0 && r / g_.PFSRegionPages() < pfs_pages_.Count()) return true;
  const int64_t in_gam = r % g_.GAMRegionPages();
  return (in_gam == 1 || in_gam == 2) && r / g_.GAMRegionPages() < gam_pages_.Count();
}

// Searches downwards from the store's last page for a clear bit; 0 means that no page from the
// first data page on is in use. Map pages count as used, since their own bits are clear.
int32_t TFreeSpaceManager::LastUsedPage() const {
  for (int64_t page = int64_t{pf_.Header().PageCount} - 1; page >= TStoreHeader::kFirstDataPage;) {
    const BitIndex at = PfsIndex(page - TStoreHeader::kFirstDataPage);
    if (at.byte >= static_cast<int64_t>(pfs_.size())) {
      --page;
      continue;
    }
    // A whole byte of free pages is passed in one step.
    const int64_t bit = (page - TStoreHeader::kFirstDataPage) % g_.PFSRegionPages();
    // The jump is right only from a byte's top bit: relative page 23 on a byte of 0xFF goes to 15,
    // whereas from 21 the pages are tested one at a time.
    if (pfs_[static_cast<size_t>(at.byte)] == 0xFF && bit % 8 == 7) {
      page -= 8;
      continue;
    }
    if (!Bit(Map::kPFS, at)) return static_cast<int32_t>(page);
    --page;
  }
  return 0;
}

// ---- map I/O ------------------------------------------------------------------

void TFreeSpaceManager::LoadPFS() {
  const int32_t count = pf_.Header().PFSPageCount;
  for (int32_t k = 0; k < count; ++k) {
    // The place of a map page follows from its index alone, so no list of map pages is kept on
    // disk.
    const int64_t page = 1 + k * g_.PFSRegionPages();
    if (!pf_.ReadPage(scratch_, static_cast<int32_t>(page), g_.PB, {}, false, kPageTypePFS)) {
      RaiseCorrupted(page, -1, "TFreeSpaceManager.LoadPFS - can not load page, pageNo = " + PageText(page));
    }
    pfs_pages_.Add(static_cast<int32_t>(page));
    // Exactly this many bytes are kept from each map page, which is the stride that PfsIndex
    // counts with.
    pfs_.insert(pfs_.end(), scratch_.Data.begin(), scratch_.Data.begin() + g_.PB);
  }
}

void TFreeSpaceManager::LoadGAM() {
  const int32_t count = pf_.Header().GAMPageCount;
  for (int32_t k = 0; k < count; ++k) {
    const int64_t page = 2 + k * g_.GAMRegionPages();
    if (!pf_.ReadPage(scratch_, static_cast<int32_t>(page), g_.GB, {}, false, kPageTypeGAM)) {
      RaiseCorrupted(page, -1, "TFreeSpaceManager.LoadGAM - can not load page, pageNo = " + PageText(page));
    }
    gam_pages_.Add(static_cast<int32_t>(page));
    gam_.insert(gam_.end(), scratch_.Data.begin(), scratch_.Data.begin() + g_.GB);
    // The SGAM page directly follows its GAM page, so gam_pages_ records only the first of the
    // two.
    if (!pf_.ReadPage(scratch_, static_cast<int32_t>(page + 1), g_.GB, {}, false, kPageTypeSGAM)) {
      RaiseCorrupted(page + 1, -1,
                     "TFreeSpaceManager.LoadGAM - can not load SGAM page, pageNo = " + PageText(page));
    }
    sgam_.insert(sgam_.end(), scratch_.Data.begin(), scratch_.Data.begin() + g_.GB);
  }
}

void TFreeSpaceManager::SavePFS(const std::vector<uint8_t>& changed) {
  // There must be one flag per map page; AddExtents therefore extends the flags together with the
  // page list.
  if (changed.size() != static_cast<size_t>(pfs_pages_.Count())) {
    throw EInternalError("TFreeSpaceManager.SavePFS - pages.ItemCount <> PFSPageMap.ItemCount!");
  }
  for (int32_t k = 0; k < pfs_pages_.Count(); ++k) {
    if (changed[static_cast<size_t>(k)] == 0) continue;
    // The scratch page still holds whatever was read or written last, so its header is reset
    // before each write.
    scratch_.Header = TPageHeader();
    scratch_.Header.PageType = kPageTypePFS;
    std::memcpy(scratch_.Data.data(), pfs_.data() + int64_t{k} * g_.PB, static_cast<size_t>(g_.PB));
    if (!pf_.WritePage(scratch_, pfs_pages_[k], g_.PB, {})) {
      throw Exception("TFreeSpaceManager.SavePFS - can not save page, pageNo = " + PageText(pfs_pages_[k]));
    }
  }
}

void TFreeSpaceManager::SaveGAM(const std::vector<uint8_t>& changed) {
  if (changed.size() != static_cast<size_t>(gam_pages_.Count())) {
    throw EInternalError("TFreeSpaceManager.SaveGAM - pages.ItemCount <> GAMPageMap.ItemCount!");
  }
  for (int32_t k = 0; k < gam_pages_.Count(); ++k) {
    if (changed[static_cast<size_t>(k)] == 0) continue;
    const int32_t page = gam_pages_[k];
    scratch_.Header = TPageHeader();
    scratch_.Header.PageType = kPageTypeGAM;
    std::memcpy(scratch_.Data.data(), gam_.data() + int64_t{k} * g_.GB, static_cast<size_t>(g_.GB));
    if (!pf_.WritePage(scratch_, page, g_.GB, {})) {
      throw Exception("TFreeSpaceManager.SaveGAM - can not save page, pageNo = " + PageText(page));
    }
    scratch_.Header = TPageHeader();
    scratch_.Header.PageType = kPageTypeSGAM;
    std::memcpy(scratch_.Data.data(), sgam_.data() + int64_t{k} * g_.GB, static_cast<size_t>(g_.GB));
    if (!pf_.WritePage(scratch_, page + 1, g_.GB, {})) {
      throw Exception("TFreeSpaceManager.SaveGAM - can not save SGAM page, pageNo = " + PageText(page));
    }
  }
}

// ---- undo -----------------------------------------------------------------------

TFreeSpaceManager::Snapshot TFreeSpaceManager::Take() const {
  // Only counters and lengths are copied; the bytes themselves come back through the undo list,
  // which keeps a snapshot cheap for large maps.
  return {extent_count_,     free_extent_count_, mixed_extent_count_, pfs_pages_.Count(),
          gam_pages_.Count(), pfs_.size(),        gam_.size()};
}

void TFreeSpaceManager::Rollback(const Snapshot& before) {
  // Going backwards matters when a byte changed more than once: its oldest value is written last
  // and stays. It must also come before the resizing below, because entries may point into bytes
  // that AddExtents added.
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    Bytes(it->map)[static_cast<size_t>(it->byte)] = it->old;
  }
  undo_.clear();
  pfs_.resize(before.pfs_bytes);
  gam_.resize(before.gam_bytes);
  sgam_.resize(before.gam_bytes);
  pfs_pages_.SetCount(before.pfs_pages);
  gam_pages_.SetCount(before.gam_pages);
  extent_count_ = before.extent_count;
  free_extent_count_ = before.free_extents;
  mixed_extent_count_ = before.mixed_extents;
}

// ---- allocation -------------------------------------------------------------------

void TFreeSpaceManager::TakeExtentPages(int32_t j, int32_t count, bool uniform,
                                        TIntegerArray& pages) {
  // Takes the extent's free pages in ascending order until pages holds count entries in all, so
  // count is the total of the whole request and not the share of this extent.
  const int64_t first = int64_t{j} * g_.X;
  for (int32_t i = 0; i < g_.X && pages.Count() < count; ++i) {
    const int64_t r = first + i;
    if (!Bit(Map::kPFS, PfsIndex(r))) continue;
    SetPageFree(r, false);
    pages.Add(static_cast<int32_t>(r + TStoreHeader::kFirstDataPage));
    // The first page decides what the extent becomes. If 3 pages are taken from a free 8-page
    // extent, 5 are left: a uniform request clears both bits, so later scans pass them by, while
    // any other sets SGAM and offers them to the next mixed request.
    if (i == 0) {
      if (ExtentFree(j) && !ExtentMixed(j)) --free_extent_count_;
      if (uniform) {
        SetExtentBits(j, false, false);
      } else {
        SetExtentBits(j, false, true);
        ++mixed_extent_count_;
      }
    }
    // Since pages are taken in ascending order, none before the last is still free, so the extent
    // is full. This also takes back the mixed mark set above when one request uses up the whole
    // extent.
    if (i == g_.X - 1) {
      if (ExtentMixed(j)) --mixed_extent_count_;
      SetExtentBits(j, false, false);
    }
  }
}

// Appends extents in memory until they offer the needed pages or page numbers would pass
// INT32_MAX, and returns how many were added, which may be too few. Saving the maps and growing
// the file are left to GetPages.
int32_t TFreeSpaceManager::AddExtents(int32_t needed, bool uniform) {
  int32_t appended = 0;
  int64_t offered = 0;
  while (offered < needed) {
    const int64_t j = int64_t{extent_count_} + appended;
    // An extent opens a region when its index equals the number of extents that the present map
    // pages cover. A new GAM region is taken to start a PFS region too, so it costs three pages:
    // PFS, GAM and SGAM.
    const bool need_pfs = j == int64_t{g_.E} * pfs_pages_.Count();
    const bool need_gam = j == int64_t{g_.G} * gam_pages_.Count();
    const int64_t map_pages = need_gam ? 3 : need_pfs ? 1 : 0;
    // Rounded up: three map pages fit in one 8-page extent, but need two extents of 2 pages or
    // three of 1 page.
    const int64_t extents = map_pages == 0 ? 1 : (map_pages + g_.X - 1) / g_.X;
    if (1 + (j + extents) * g_.X > INT32_MAX) break;
    if (map_pages == 0) {
      // Extents past the old end lie in a region whose maps were made all
      // free; they are set again in case a damaged file says otherwise.
      for (int64_t r = j * g_.X; r < (j + 1) * g_.X; ++r) SetPageFree(r, true);
      SetExtentBits(j, true, false);
      ++free_extent_count_;
      offered += g_.X;
      ++appended;
      continue;
    }
    const int64_t region_start = j * g_.X;  // relative page of the new PFS page
    // The maps must grow before SetPageFree can address the new region. The added bytes need no
    // undo entries, because Rollback cuts them off.
    pfs_.insert(pfs_.end(), static_cast<size_t>(g_.PB), 0xFF);
    changed_pfs_.push_back(0);
    pfs_pages_.Add(static_cast<int32_t>(region_start + TStoreHeader::kFirstDataPage));
    changed_pfs_.back() = 1;
    SetPageFree(region_start, false);
    if (need_gam) {
      gam_.insert(gam_.end(), static_cast<size_t>(g_.GB), 0xFF);
      sgam_.insert(sgam_.end(), static_cast<size_t>(g_.GB), 0);
      changed_gam_.push_back(1);
      gam_pages_.Add(static_cast<int32_t>(region_start + 1 + TStoreHeader::kFirstDataPage));
      SetPageFree(region_start + 1, false);
      SetPageFree(region_start + 2, false);
    }
    // Extents filled by map pages alone have nothing to offer; only the last one can have pages
    // left over.
    for (int64_t e = 0; e + 1 < extents; ++e) SetExtentBits(j + e, false, false);
    const int64_t last = j + extents - 1;
    // With 8-page extents and three map pages, 5 pages are left as mixed space. A uniform request
    // cannot use them, so they are not counted as offered and the loop appends a further extent.
    if (map_pages % g_.X != 0) {
      SetExtentBits(last, false, true);
      ++mixed_extent_count_;
      if (!uniform) offered += g_.X - map_pages % g_.X;
    } else {
      SetExtentBits(last, false, false);
    }
    appended += static_cast<int32_t>(extents);
  }
  extent_count_ += appended;
  return appended;
}

// Looks first in the extent of near_page, then through the existing extents, then grows the store,
// and delivers either count pages or an empty list. False means that page numbers ran out or that
// AddPages refused; other failures are thrown.
bool TFreeSpaceManager::GetPages(int32_t count, int32_t near_page, bool uniform,
                                 TIntegerArray& pages) {
  pages.Clear();
  if (count <= 0) return true;
  const Snapshot before = Take();
  undo_.clear();
  changed_pfs_.assign(static_cast<size_t>(pfs_pages_.Count()), 0);
  changed_gam_.assign(static_cast<size_t>(gam_pages_.Count()), 0);
  TStoreHeader& header = pf_.Header();
  const int32_t old_page_count = header.PageCount;
  const int32_t old_pfs = header.PFSPageCount;
  const int32_t old_gam = header.GAMPageCount;
  // The header counts are put back along with the maps because they are set before AddPages is
  // known to succeed.
  auto undo_all = [&] {
    header.PageCount = old_page_count;
    header.PFSPageCount = old_pfs;
    header.GAMPageCount = old_gam;
    Rollback(before);
    pages.Clear();
  };
  try {
    // Division truncates towards zero, so near_page 0 would give -1 / 8 = 0, a real extent; that
    // is why the page number is tested as well.
    const int64_t near_extent = (int64_t{near_page} - TStoreHeader::kFirstDataPage) / g_.X;
    if (near_page >= TStoreHeader::kFirstDataPage && near_extent < extent_count_) {
      TakeExtentPages(static_cast<int32_t>(near_extent), count, uniform, pages);
    }
    int32_t scan = 0;
    auto scan_extents = [&] {
      for (; scan < extent_count_ && pages.Count() < count; ++scan) {
        const BitIndex at = GamIndex(scan);
        // Eight extents with neither bit set are passed in one step.
        if (at.mask == 1 && scan + 8 <= extent_count_ &&
            (gam_[static_cast<size_t>(at.byte)] | (uniform ? 0 : sgam_[static_cast<size_t>(at.byte)])) == 0) {
          scan += 7;
          continue;
        }
        if (Bit(Map::kGAM, at) || (!uniform && Bit(Map::kSGAM, at))) {
          TakeExtentPages(scan, count, uniform, pages);
        }
      }
    };
    // The counters spare a full store the scan. Mixed extents serve only requests that are not
    // uniform.
    if (pages.Count() < count &&
        ((uniform && free_extent_count_ > 0) ||
         (!uniform && (mixed_extent_count_ > 0 || free_extent_count_ > 0)))) {
      scan_extents();
    }
    int64_t new_page_count = pf_.Header().PageCount;
    if (pages.Count() < count) {
      const int32_t old_extents = extent_count_;
      if (AddExtents(count - pages.Count(), uniform) == 0) {
        undo_all();
        if (1 + (int64_t{old_extents} + 1) * g_.X > INT32_MAX) return false;
        throw Exception("TFreeSpaceManager.GetPages - AddExtents does not append any extents.");
      }
      new_page_count = std::max<int64_t>(new_page_count, 1 + int64_t{extent_count_} * g_.X);
      // The scan goes on at the new extents, or starts from extent 0 if the first scan was
      // skipped.
      scan = std::min(scan, old_extents);
      scan_extents();
      if (pages.Count() < count) {
        undo_all();
        if (1 + (int64_t{extent_count_} + 1) * g_.X > INT32_MAX) return false;
        throw Exception("TFreeSpaceManager.GetPages - AddExtents appends too small pages.");
      }
    }
    int32_t highest = 0;
    for (int32_t i = 0; i < pages.Count(); ++i) highest = std::max(highest, pages[i]);
    new_page_count = std::max<int64_t>(new_page_count, int64_t{highest} + 1);

    SaveGAM(changed_gam_);
    SavePFS(changed_pfs_);
    if (new_page_count > header.PageCount) {
      header.PFSPageCount = pfs_pages_.Count();
      header.GAMPageCount = gam_pages_.Count();
      if (!pf_.AddPages(static_cast<int32_t>(new_page_count - header.PageCount))) {
        undo_all();
        return false;
      }
    }
  } catch (...) {
    undo_all();
    throw;
  }
  undo_.clear();
  pf_.NoteAllocated(pages);
  return true;
}

// Marks the pages free, turns extents that became wholly free back into free ones, and cuts the
// file if its last used pages went. Pages outside the store and map pages are passed over
// silently. The caller's list comes back sorted.
void TFreeSpaceManager::FreePages(TIntegerArray& pages) {
  const int32_t last_used = LastUsedPage();
  pages.Sort(false);
  const Snapshot before = Take();
  undo_.clear();
  changed_pfs_.assign(static_cast<size_t>(pfs_pages_.Count()), 0);
  changed_gam_.assign(static_cast<size_t>(gam_pages_.Count()), 0);
  const int32_t page_count = pf_.Header().PageCount;
  int64_t cut = last_used;
  std::vector<int64_t> extents;
  try {
    for (int32_t i = 0; i < pages.Count(); ++i) {
      const int32_t p = pages[i];
      if (p < TStoreHeader::kFirstDataPage || p >= page_count || IsMapPage(p)) continue;
      // cut is the last page to keep, and this relies on the highest page coming first: with last
      // used page 20 and pages 20, 19 and 15 freed, it goes to 19, then 18, and 15 leaves it
      // there.
      if (p >= cut) cut = int64_t{p} - 1;
      const int64_t r = int64_t{p} - TStoreHeader::kFirstDataPage;
      SetPageFree(r, true);
      pf_.NoteFreed(p);
      const int64_t extent = r / g_.X;
      if (extents.empty() || extents.back() != extent) extents.push_back(extent);
    }
    for (int64_t j : extents) {
      // Pages in a tail shorter than an extent have no counted extent whose state could change.
      if (j >= extent_count_) continue;
      bool all_free = true;
      for (int64_t r = j * g_.X; r < (j + 1) * g_.X && all_free; ++r) {
        all_free = Bit(Map::kPFS, PfsIndex(r));
      }
      // A partly freed extent keeps its state, so one with both bits clear is offered to scans
      // again only when all its pages are free.
      if (!all_free) continue;
      // An extent already marked free must not be counted a second time.
      if (ExtentFree(static_cast<int32_t>(j)) && !ExtentMixed(static_cast<int32_t>(j))) continue;
      if (ExtentMixed(static_cast<int32_t>(j))) --mixed_extent_count_;
      SetExtentBits(j, true, false);
      ++free_extent_count_;
    }
    SaveGAM(changed_gam_);
    SavePFS(changed_pfs_);
  } catch (...) {
    Rollback(before);
    throw;
  }
  undo_.clear();
  if (cut < last_used) {
    try {
      // The length is one more than the last page kept: a cut of 18 leaves 19 pages, 0 to 18.
      pf_.CutFile((cut + 1) * pf_.PageSize());
    } catch (const Exception&) {
      // The cut only saves disk space; the pages stay free in the maps.
    }
  }
}

// Sets pages in use that the maps call free and returns how many changed. Pages already in use,
// repeated in the list or outside the store are not counted.
int32_t TFreeSpaceManager::MarkInUse(const std::vector<int32_t>& pages) {
  const Snapshot before = Take();
  undo_.clear();
  changed_pfs_.assign(static_cast<size_t>(pfs_pages_.Count()), 0);
  changed_gam_.assign(static_cast<size_t>(gam_pages_.Count()), 0);
  const int32_t page_count = pf_.Header().PageCount;
  std::vector<int64_t> extents;
  int32_t marked = 0;
  try {
    for (int32_t p : pages) {
      if (p < TStoreHeader::kFirstDataPage || p >= page_count || !PageFree(p)) continue;
      const int64_t r = int64_t{p} - TStoreHeader::kFirstDataPage;
      SetPageFree(r, false);
      extents.push_back(r / g_.X);
      ++marked;
    }
    // The list may come in any order, so the extents are sorted and made unique; a repeat would
    // adjust the counters twice.
    std::sort(extents.begin(), extents.end());
    extents.erase(std::unique(extents.begin(), extents.end()), extents.end());
    for (int64_t j : extents) {
      if (j >= extent_count_) continue;
      const auto extent = static_cast<int32_t>(j);
      bool any_free = false;
      for (int64_t r = j * g_.X; r < (j + 1) * g_.X && !any_free; ++r) {
        any_free = Bit(Map::kPFS, PfsIndex(r));
      }
      // The old state is taken off the counters before the new one is set. A free 8-page extent
      // with 2 pages marked becomes mixed with 6 on offer; with all 8 marked, both bits end clear.
      if (ExtentFree(extent)) --free_extent_count_;
      if (ExtentMixed(extent)) --mixed_extent_count_;
      // Whoever shares it now, the rest of a partly used extent is offered
      // to small objects.
      SetExtentBits(j, false, any_free);
      if (any_free) ++mixed_extent_count_;
    }
    SaveGAM(changed_gam_);
    SavePFS(changed_pfs_);
  } catch (...) {
    Rollback(before);
    throw;
  }
  undo_.clear();
  return marked;
}

}  // namespace vl
