/*
 * Keeps track of which store pages hold the data of a user file. The page numbers stand in file
 * order in a chain of map pages, and GetMaps reads and checks that chain and caches it as two
 * arrays under the number of its first page. AppendPages and DeletePagesFromEOF edit the cached
 * arrays in place and write changed map pages back; SetFileSize chooses between them, and
 * GetFilePages turns a byte range into pages. The file size is not stored here: the caller passes
 * the current one in and must keep it, and first_map_page_no, up to date.
 */
#include "store/file_page_map.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "store/corruption.h"
#include "store/store_status.h"

namespace vl {

namespace {

constexpr std::string_view kChainError = "TUserFilePageMapManager.GetMaps - Invalid page No in map chain.";

// Needs a >= 0 and b > 0. With 1000 data bytes per page, 2001 bytes give 3 pages and 0 bytes give
// 0.
int64_t DivUp(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

TUserFilePageMapManager::TUserFilePageMapManager(TPageFileManager& page_file,
                                                 TFreeSpaceManager& free_space)
    : pf_(page_file),
      fsm_(free_space),
      entries_per_map_page_(page_file.PageDataSize() / 4) {
  pf_.InitPageBuffer(page_);
}

int64_t TUserFilePageMapManager::PageCountForSize(int64_t size) const {
  return DivUp(size, pf_.PageDataSize());
}

void TUserFilePageMapManager::DropFromCaches(int32_t first_map_page_no) {
  if (map_cache_.IndexOf(first_map_page_no) >= 0) map_cache_.Delete(first_map_page_no);
  if (data_cache_.IndexOf(first_map_page_no) >= 0) data_cache_.Delete(first_map_page_no);
}

// Empties a cache that has grown past the limit, which ends the life of arrays returned by earlier
// GetMaps calls, so it must run before new pointers are taken. Both caches are filled and dropped
// together.
void TUserFilePageMapManager::Trim() {
  if (map_cache_.Count() > kMaxCachedFiles) map_cache_.Clear();
  if (data_cache_.Count() > kMaxCachedFiles) data_cache_.Clear();
}

TUserFilePageMapManager::Maps TUserFilePageMapManager::GetMaps(int32_t first_map_page_no,
                                                               int64_t size) {
  if (first_map_page_no == -1) {
    throw Exception("TUserFilePageMapManager.GetMaps - Invalid parameter FileRec.FirstMapPageNo");
  }
  Trim();
  TIntegerArray* map_pages = map_cache_.Find(first_map_page_no);
  TIntegerArray* data_pages = data_cache_.Find(first_map_page_no);
  if (map_pages == nullptr) {
    DropFromCaches(first_map_page_no);
    const int32_t page_count = pf_.Header().PageCount;
    if (first_map_page_no < TStoreHeader::kFirstDataPage || first_map_page_no >= page_count ||
        size < 0 || PageCountForSize(size) >= page_count) {
      RaiseCorrupted(first_map_page_no, -1,
                     "TUserFilePageMapManager.GetMaps - file size or first map page out of range");
    }
    const int32_t n = static_cast<int32_t>(PageCountForSize(size));
    const int32_t m = static_cast<int32_t>(DivUp(n, entries_per_map_page_));
    auto maps = std::make_unique<TIntegerArray>(0, 10, 25);
    auto data = std::make_unique<TIntegerArray>(0, 10, 25);
    if (m == 0) {
      maps->Add(first_map_page_no);
    } else {
      int32_t page_no = first_map_page_no;
      // The number of steps comes from the size, so a chain that loops cannot run on forever, and
      // one that ends early is reported. With 1000 entries per map page, 2500 data pages take 3
      // steps, the last reading 500 entries.
      for (int32_t k = 0; k < m; ++k) {
        if (page_no == -1) RaiseCorrupted(maps->Last(), 0, kChainError);
        if (!pf_.ReadPage(page_, page_no, -1, {}, false, kPageTypeFileMap)) {
          RaiseCorrupted(page_no, -1, "TUserFilePageMapManager.GetMaps - Error on reading map page.");
        }
        maps->Add(page_no);
        const int32_t take = std::min(entries_per_map_page_, n - data->Count());
        for (int32_t e = 0; e < take; ++e) {
          int32_t entry;
          std::memcpy(&entry, page_.Data.data() + 4 * e, 4);
          // An entry outside the data area, marked free or belonging to the free-space manager
          // would let this file overwrite pages that are not its own.
          if (entry < TStoreHeader::kFirstDataPage || entry >= page_count || fsm_.PageFree(entry) ||
              fsm_.IsMapPage(entry)) {
            RaiseCorrupted(page_no, int64_t{TPageHeader::kSize} + 4 * e,
                           "TUserFilePageMapManager.GetMaps - Invalid data page No in map page.");
          }
          data->Add(entry);
        }
        page_no = page_.Header.NextPageNo;
      }
    }
    // Cached only after the whole chain has passed its checks, so a broken chain leaves no partial
    // entry.
    map_pages = map_cache_.Add(first_map_page_no, std::move(maps));
    data_pages = data_cache_.Add(first_map_page_no, std::move(data));
  }
  if (data_pages == nullptr) {
    throw EInternalError("TUserFilePageMapManager.GetMaps - Cannot find user file page map");
  }
  if (map_pages->Count() == 0 || (*map_pages)[0] != first_map_page_no) {
    throw EInternalError("TUserFilePageMapManager.GetMaps - UFPMMap.Items[0] <> FirstMapPageNo");
  }
  return {map_pages, data_pages};
}

// Builds each map page entirely from the arrays, so both must have their final content first. With
// 1000 entries per map page and 2500 data pages, index 2 gets entries 2000 to 2499, then zeros,
// and -1 as its next page.
void TUserFilePageMapManager::WriteMaps(int32_t first, int32_t count,
                                        const TIntegerArray& data_pages,
                                        const TIntegerArray& map_pages) {
  for (int32_t k = first; k < first + count; ++k) {
    page_.Header = TPageHeader();
    page_.Header.PageType = kPageTypeFileMap;
    page_.Header.NextPageNo = k + 1 < map_pages.Count() ? map_pages[k + 1] : -1;
    std::fill(page_.Data.begin(), page_.Data.end(), 0);
    const int64_t from = int64_t{k} * entries_per_map_page_;
    const int64_t take = std::clamp<int64_t>(data_pages.Count() - from, 0, entries_per_map_page_);
    if (take > 0) {
      std::memcpy(page_.Data.data(), data_pages.Data() + from, static_cast<size_t>(take) * 4);
    }
    if (!pf_.WritePage(page_, map_pages[k], -1, {})) {
      throw Exception("TUserFilePageMapManager.WriteMaps - can not save page, pageNo = " +
                      std::to_string(map_pages[k]));
    }
  }
}

// Returns false with kStatusNoSpace in last_error_ when pages run out, and the file's map is then
// unchanged. For a file without a map, success sets first_map_page_no.
bool TUserFilePageMapManager::AppendPages(int32_t& first_map_page_no, int64_t size, int32_t count,
                                          bool write_empty) {
  if (count <= 0) throw Exception("TUserFilePageMapManager.AppendPages - PageCount <= 0.");
  last_error_ = kStatusOk;
  const bool had_map = first_map_page_no != -1;
  TIntegerArray* map_pages;
  TIntegerArray* data_pages;
  int32_t write_from;
  TIntegerArray new_maps(0, 1, 100);
  if (!had_map) {
    if (!fsm_.GetPages(static_cast<int32_t>(DivUp(count, entries_per_map_page_)), 1, false, new_maps)) {
      last_error_ = kStatusNoSpace;
      return false;
    }
    Trim();
    first_map_page_no = new_maps[0];
    DropFromCaches(first_map_page_no);
    map_pages = map_cache_.Add(first_map_page_no, std::make_unique<TIntegerArray>(0, 10, 25));
    data_pages = data_cache_.Add(first_map_page_no, std::make_unique<TIntegerArray>(0, 10, 25));
    for (int32_t i = 0; i < new_maps.Count(); ++i) map_pages->Add(new_maps[i]);
    write_from = 0;
  } else {
    Maps maps = GetMaps(first_map_page_no, size);
    map_pages = maps.map_pages;
    data_pages = maps.data_pages;
    if (int64_t{data_pages->Count()} + count > INT32_MAX) {
      last_error_ = kStatusNoSpace;
      return false;
    }
    const int64_t extra =
        DivUp(int64_t{data_pages->Count()} + count, entries_per_map_page_) - map_pages->Count();
    // The last existing map page is rewritten too, as it may have room for entries and needs the
    // link to a new map page. With 1000 entries per map page, growing from 900 to 1100 data pages
    // adds one map page and rewrites from index 0.
    write_from = map_pages->Count() - 1;
    if (extra > 0) {
      if (!fsm_.GetPages(static_cast<int32_t>(extra), map_pages->Last() + 1, false, new_maps)) {
        last_error_ = kStatusNoSpace;
        return false;
      }
      for (int32_t i = 0; i < new_maps.Count(); ++i) map_pages->Add(new_maps[i]);
    }
  }
  const int32_t old_data = data_pages->Count();
  // Becomes true once the file's total exceeds one extent: with 8 pages per extent, 5 + 3 gives
  // false and 5 + 4 gives true.
  const bool uniform = pf_.Header().ExtentPageCount < int64_t{old_data} + count;
  const int32_t near = old_data == 0 ? 1 : data_pages->Last() + 1;
  if (!fsm_.GetPages(count, near, uniform, scratch_)) {
    // Give back the map pages taken for this call: the file stays as it was.
    map_pages->SetCount(map_pages->Count() - new_maps.Count());
    if (!had_map) {
      DropFromCaches(first_map_page_no);
      first_map_page_no = -1;
    }
    fsm_.FreePages(new_maps);
    last_error_ = kStatusNoSpace;
    return false;
  }
  for (int32_t i = 0; i < scratch_.Count(); ++i) data_pages->Add(scratch_[i]);
  if (write_empty) {
    TPageBuffer empty;
    pf_.InitPageBuffer(empty);
    empty.Header.PageType = kPageTypeFileData;
    for (int32_t i = old_data; i < data_pages->Count(); ++i) {
      if (!pf_.WritePage(empty, (*data_pages)[i], -1, {})) {
        throw Exception("TUserFilePageMapManager.AppendPages - can not save page, pageNo = " +
                        std::to_string((*data_pages)[i]));
      }
    }
  }
  // The map pages go last: a crash before leaves the old map, which names
  // no page of this call.
  WriteMaps(write_from, map_pages->Count() - write_from, *data_pages, *map_pages);
  return true;
}

// A count above the number of data pages removes them all, along with the map, and sets
// first_map_page_no to -1. With 1000 entries per map page, removing 1600 of 2500 data pages keeps
// 900 and one map page, and releases two map pages.
void TUserFilePageMapManager::DeletePagesFromEOF(int32_t& first_map_page_no, int64_t size,
                                                 int32_t count) {
  if (first_map_page_no == -1) {
    throw Exception("TUserFilePageMapManager.DeletePagesFromEOF - File map not exists.");
  }
  Maps maps = GetMaps(first_map_page_no, size);
  TIntegerArray& map_pages = *maps.map_pages;
  TIntegerArray& data_pages = *maps.data_pages;
  count = std::clamp(count, 0, data_pages.Count());
  const int32_t remaining = data_pages.Count() - count;
  const int32_t keep = static_cast<int32_t>(DivUp(remaining, entries_per_map_page_));
  TIntegerArray released(0, 1, 100);
  for (int32_t k = keep; k < map_pages.Count(); ++k) released.Add(map_pages[k]);
  for (int32_t i = remaining; i < data_pages.Count(); ++i) released.Add(data_pages[i]);
  map_pages.SetCount(keep);
  data_pages.SetCount(remaining);
  // The shortened map is written before its pages are released, so that no
  // map on disk names a free page.
  if (keep == 0) {
    // map_pages and data_pages refer to cached arrays and must not be used after this call.
    DropFromCaches(first_map_page_no);
    first_map_page_no = -1;
  } else {
    // Only the last kept map page changes, losing entries and its link; the ones before it are
    // still right on disk.
    WriteMaps(keep - 1, 1, data_pages, map_pages);
  }
  fsm_.FreePages(released);
}

// Touches pages only when their number changes: with 1000 data bytes per page, going from 1500 to
// 1900 bytes stays at 2 pages and writes nothing. A new size of 0 gives up the whole map.
bool TUserFilePageMapManager::SetFileSize(int32_t& first_map_page_no, int64_t size,
                                          bool write_empty, int64_t new_size) {
  if (new_size < 0) throw Exception("TUserFilePageMapManager.SetFileSize - negative file size");
  last_error_ = kStatusOk;
  const int64_t wanted = PageCountForSize(new_size);
  if (wanted > INT32_MAX) {
    last_error_ = kStatusNoSpace;
    return false;
  }
  if (first_map_page_no == -1) {
    if (new_size == 0) return true;
    return AppendPages(first_map_page_no, size, static_cast<int32_t>(wanted), write_empty);
  }
  if (new_size == size) return true;
  const int32_t have = GetMaps(first_map_page_no, size).data_pages->Count();
  if (wanted < have) {
    DeletePagesFromEOF(first_map_page_no, size, static_cast<int32_t>(have - wanted));
  } else if (wanted > have) {
    return AppendPages(first_map_page_no, size, static_cast<int32_t>(wanted - have), write_empty);
  }
  return true;
}

bool TUserFilePageMapManager::GetFilePages(int32_t& first_map_page_no, int64_t size, bool grow,
                                           TIntegerArray& pages, int64_t count,
                                           int64_t position) {
  pages.Clear();
  int64_t end;
  if (position < 0 || count < 0 || __builtin_add_overflow(position, count, &end)) {
    throw Exception("TUserFilePageMapManager.GetFilePages - negative position or count");
  }
  if (grow && (first_map_page_no == -1 || end > size)) {
    // Taking the larger value keeps a grow request from shrinking the file. size is a local copy,
    // so the caller must record the new size itself.
    if (!SetFileSize(first_map_page_no, size, true, std::max(end, size))) return false;
    size = std::max(end, size);
  }
  if (first_map_page_no == -1) return true;
  const TIntegerArray& data = *GetMaps(first_map_page_no, size).data_pages;
  const int64_t d = pf_.PageDataSize();
  // With 1000 data bytes per page, position 1500 and count 1000 end at 2500 and select the pages
  // at index 1 and 2. Parts of the range beyond the file's last page are left out without an
  // error.
  for (int64_t k = position / d; k < data.Count() && k * d < end; ++k) {
    pages.Add(data[static_cast<int32_t>(k)]);
  }
  return true;
}

}  // namespace vl
