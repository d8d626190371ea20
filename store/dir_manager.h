// TDIRManager: the directory of a single-file store on disk. All items are
// loaded at open into a TDIRArray (store/dir_array.h); every change writes
// back the one directory page that holds the item.
//
// Directory pages: page type 1, checksum type 0, enciphered under the master
// key when the store is encrypted, chained by NextPageNo from the header's
// FirstDIRPageNo for DIRPageCount pages (the last page's link is not
// followed); P = (page size - 32) div 512 items per page, and only P * 512
// bytes of a page are written, checksummed and read. DIRItemCount items
// exist, deleted ones included.
//
// Crash safety (each step is one page write; a cut between steps leaves a
// directory that loads, at worst with a page that nothing names):
//   1. A new directory page is written whole, with its item, before the last
//      page is linked to it, and the header counts it last.
//   2. An item added to an existing page is written before the header
//      counts it.
//   3. A changed item is written once, in its final form (a rename never
//      passes through a deleted state). Only a file's growth may wait in
//      memory (UpdateItemLater) until WriteDirty; any write of its page
//      takes it along.
//
// Load: pages must chain without repeats, read as directory pages and hold
// plausible items whose parents are live folders without cycles; anything
// else raises EStoreCorrupted. A tolerant load (for the repair) instead
// skips pages it cannot read and drops items it cannot place, and reports
// them in Skipped().
//
// Ownership: uses the page file and the free-space manager, which outlive it.
// Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/dir_array.h"
#include "store/free_space.h"
#include "store/integer_array.h"
#include "store/page_file.h"

namespace vl {

// The extent page count of the single-file store opened most recently
// through the plain file system (8 until one is): a directory longer than
// this many pages takes its new pages from wholly free extents.
int32_t LastExtentPageCount();
void SetLastExtentPageCount(int32_t count);

class TDIRManager {
 public:
  TDIRManager(TPageFileManager& page_file, TFreeSpaceManager* free_space, bool tolerant = false);

  // True when the first directory page (if any) holds plausible items under
  // the master key: a false result for an encrypted store whose password
  // record accepted the password means the key is wrong after all. Raises
  // nothing for unreadable pages (true: damage is not a key question; the
  // load reports it).
  static bool FirstPagePlausible(TPageFileManager& page_file);

  // Adds an item in the lowest deleted slot or at the end (a new page when
  // the last is full); its number, or -1 (LastError -17) when no page could
  // be had.
  int32_t AddItem(const TDIRItem& item);
  // Replaces item index and writes its page.
  void WriteItem(int32_t index, const TDIRItem& item);
  // Replaces a live item in memory only, for a change the page on disk may
  // lag behind (a file's growth: until the item is written, its map on disk
  // still serves the old size); WriteDirty writes such pages.
  void UpdateItemLater(int32_t index, const TDIRItem& item);
  void WriteDirty();
  bool HasDirty() const { return !dirty_pages_.empty(); }
  const TDIRItem& ReadItem(int32_t index) const { return array_.ReadItem(index); }

  // -1 the root, -2 invalid, -3 not found.
  int32_t FindItem(std::string_view path) const { return array_.ResolvePath(path, current_); }
  std::string GetFullPath(int32_t index) const { return array_.GetFullPath(index); }

  // A new file item (no check for an existing one); its number or -1.
  int32_t CreateFileItem(std::string_view path, std::string_view password,
                         std::string_view question, std::string_view answer);
  // Fills item as a new file item of path (parent resolved, name, times,
  // password record); false when the path or its folder is invalid.
  bool PrepareFileItem(std::string_view path, std::string_view password,
                       std::string_view question, std::string_view answer, TDIRItem& item) const;
  bool CreateDirectory(std::string_view path);
  bool DirectoryExists(std::string_view path) const;
  bool ForceDirectories(std::string_view path);

  // Opens a file item: its number, or -1 for a missing item, a folder or a
  // password that its record refuses. file_key receives the file's own key.
  int32_t OpenItem(std::string_view path, std::string_view password, std::string& file_key);
  void CloseItem(int32_t index);
  int32_t OpenCount(int32_t index) const;

  bool RenameItem(std::string_view old_path, std::string_view new_path);
  bool CheckItemPassword(std::string_view path, std::string_view password) const;

  int32_t FindFirst(std::string_view path, int32_t attr, TSearchRec& rec) {
    return array_.FindFirst(path, attr, current_, rec);
  }
  int32_t FindNext(TSearchRec& rec) { return array_.FindNext(rec); }
  void FindClose(TSearchRec& rec) { array_.FindClose(rec); }

  int32_t ItemCount() const { return array_.Count(); }
  const TDIRArray& Array() const { return array_; }
  int32_t LastError() const { return last_error_; }
  const TIntegerArray& Pages() const { return pages_; }
  // Tolerant load: pages that could not be read, items dropped.
  const std::vector<int32_t>& SkippedPages() const { return skipped_pages_; }
  const std::vector<int32_t>& DroppedItems() const { return dropped_items_; }
  // Tolerant load: damaged pages (failing their checksum) whose items were
  // taken one by one, those that still looked like items.
  const std::vector<int32_t>& SalvagedPages() const { return salvaged_pages_; }

 private:
  void Load(bool tolerant);
  void WritePage(int32_t page_index);

  TPageFileManager& pf_;
  TFreeSpaceManager* fsm_;  // null for a read-only look (no additions)
  int32_t per_page_;
  TIntegerArray pages_{0, 10, 100};
  TDIRArray array_;
  std::vector<int32_t> open_counts_;
  std::set<int32_t> deleted_;
  std::set<int32_t> dirty_pages_;
  int32_t last_error_ = 0;
  int32_t current_ = -1;
  std::vector<int32_t> skipped_pages_;
  std::vector<int32_t> dropped_items_;
  std::vector<int32_t> salvaged_pages_;
  TPageBuffer page_;
};

}  // namespace vl
