/*
 * Keeps a table's BLOB directory in memory and turns it to and from its stored image. Load reads
 * and checks an image in local variables, commits it to the members and, if the stream came in
 * slots, takes over the stored layout. AddRecord, DeleteRecord, DeleteValue and Allocate then edit
 * rows, runs and the free list, noting touched rows while that layout is known. Save puts rows in
 * record order, finds new places for outgrown part lists or lays the image out afresh, and hands
 * the packer a callback that produces byte ranges on demand. The row numbers in the map,
 * capacities, list places and change list must stay in step.
 */
#include "engine/blob_directory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "base/compression.h"
#include "engine/blob_inflater.h"
#include "engine/stored_bytes.h"
#include "engine/table_corruption.h"
#include "platform/exception.h"

namespace vl {

namespace {

// Both sizes are 64-bit so that offset products such as i * kRowSize are computed in 64 bits even
// when the index is an int32_t.
constexpr int64_t kRowSize = static_cast<int64_t>(TBLOBHeader::kStoredSize);
constexpr int64_t kPartSize = static_cast<int64_t>(TBLOBPart::kStoredSize);
constexpr double kOldestReadableVersion = 2.199;
// An image larger than this is refused before anything is allocated.
constexpr int64_t kMaxImageSize = std::numeric_limits<int32_t>::max();

int64_t ReadAll(TAbstractFile& file, std::vector<uint8_t>& out) {
  const int64_t size = file.GetSize();
  // The extra 4 bytes allow for the size prefix that stands before a compressed image.
  if (size < 0 || size > kMaxImageSize + 4) {
    RaiseTableCorrupted(file.FileName(), 0, "BLOB directory too large");
  }
  out.resize(static_cast<size_t>(size));
  file.SetPosition(0);
  if (file.Read(out.data(), size) != size) RaiseShortRead(file, 0, "BLOB directory cut short");
  return size;
}

// The sum is taken in 64 bits, so a run near the int32 limit cannot wrap and pass. With
// block_total 10, FirstBlock 8 and BlockCount 2 fit exactly, while BlockCount 3 does not.
bool RunFits(const TBLOBPart& part, int32_t block_total) {
  return part.FirstBlock >= 0 && part.BlockCount > 0 &&
         static_cast<int64_t>(part.FirstBlock) + part.BlockCount <= block_total;
}

}  // namespace

// Needs 24 readable bytes at p; Load checks the image size before calling it.
TBLOBFileHeader TBLOBFileHeader::LoadFrom(const uint8_t* p) {
  TBLOBFileHeader h;
  h.BlockSize = stored::Get<int32_t>(p, 0);
  h.FreePartCount = stored::Get<int32_t>(p, 4);
  h.BLOBFieldCount = stored::Get<int32_t>(p, 8);
  h.RecordCount = stored::Get<int32_t>(p, 12);
  h.Version = stored::Get<double>(p, 16);
  return h;
}

// The offsets must mirror those in LoadFrom, or a saved header no longer reads back.
void TBLOBFileHeader::StoreTo(uint8_t* p) const {
  stored::Put<int32_t>(p, 0, BlockSize);
  stored::Put<int32_t>(p, 4, FreePartCount);
  stored::Put<int32_t>(p, 8, BLOBFieldCount);
  stored::Put<int32_t>(p, 12, RecordCount);
  stored::Put<double>(p, 16, Version);
}

// A block size of zero or less becomes 512. Forgetting the layout makes the next save build the
// whole image again instead of patching one that described other rows.
void TBLOBDirectory::Reset(int32_t block_size, int32_t blob_field_count, double version) {
  header_ = TBLOBFileHeader{block_size > 0 ? block_size : 512, 0, blob_field_count, 0, version};
  rows_.SetCount(0);
  rows_.SetBlockTotal(0);
  free_.SetCount(0);
  map_.clear();
  ForgetLayout();
}

// Header, rows, free list and map are replaced only after the last check has passed, so a load
// that throws leaves those four as they were. The layout is forgotten earlier, which makes a save
// after a failed load a whole one.
void TBLOBDirectory::Load(TAbstractFile& bif, double table_version, int32_t blob_field_count,
                          int64_t bdf_size, std::string_view table_name) {
  const std::string& file = bif.FileName();
  std::vector<uint8_t> raw;
  const int64_t raw_size = ReadAll(bif, raw);
  // The image, inflated into room that is not zero-filled first (the
  // stream fills it whole or the load fails); old tables store it plain.
  std::unique_ptr<uint8_t[]> inflated;
  const uint8_t* p = raw.data();
  int64_t size = raw_size;
  ForgetLayout();
  bool sliced = false;
  // Three ranges result: below 1.249 the file is the plain image, from 1.249 up to but not
  // including 2.199 it is refused, and from 2.199 on it is a size prefix and a packed image.
  if (table_version >= kCompressedBLOBDirectoryVersion) {
    if (table_version < kOldestReadableVersion) {
      throw Exception(
          "Unsupported table format. Please have this table converted to the current format "
          "before opening it.");
    }
    if (raw_size < 4) RaiseTableCorrupted(file, 0, "BLOB directory size cut short");
    const int32_t plain = stored::Get<int32_t>(raw.data(), 0);
    const auto packed = static_cast<size_t>(raw_size - 4);
    // The lower bound comes first, so a negative size never reaches the cast to size_t, and both
    // tests come before the allocation that the size controls.
    bool inflated_ok = plain >= kBLOBFileHeaderSize &&
                       TBLOBInflater::CanHold(packed, static_cast<size_t>(plain));
    if (inflated_ok) {
      inflated.reset(new uint8_t[static_cast<size_t>(plain) + 1]);
      // A stream laid out in slots reads segment by segment and keeps its
      // slots for the next save; any other is inflated whole.
      sliced = packed_.Parse(raw.data() + 4, packed, inflated.get(), static_cast<size_t>(plain));
      if (!sliced) {
        TBLOBInflater inflater;
        inflated_ok = inflater.Inflate(raw.data() + 4, packed, inflated.get(),
                                       static_cast<size_t>(plain));
      }
    }
    if (!inflated_ok) {
      throw Exception("Table is corrupted - blob headers cannot be decompressed. TableName = " +
                      std::string(table_name));
    }
    p = inflated.get();
    size = plain;
  }
  if (size < kBLOBFileHeaderSize) RaiseTableCorrupted(file, 0, "BLOB directory header cut short");
  const TBLOBFileHeader h = TBLOBFileHeader::LoadFrom(p);
  if (h.BlockSize <= 0 || h.BlockSize > kMaxBlockSize) {
    RaiseTableCorrupted(file, 0, "BLOB block size " + std::to_string(h.BlockSize));
  }
  if (h.BLOBFieldCount != blob_field_count) {
    RaiseTableCorrupted(file, 8, "BLOB field count " + std::to_string(h.BLOBFieldCount));
  }
  // End of the row area, and the lowest offset a part list may have. For example, 3 records of 2
  // fields give 24 + 6 * 32 = 216.
  const int64_t rows_end =
      kBLOBFileHeaderSize + static_cast<int64_t>(h.RecordCount) * h.BLOBFieldCount * kRowSize;
  if (h.RecordCount < 0 || rows_end > size) {
    RaiseTableCorrupted(file, 12, "BLOB record count " + std::to_string(h.RecordCount));
  }
  if (h.FreePartCount < 0 || rows_end + h.FreePartCount * kPartSize > size) {
    RaiseTableCorrupted(file, 4, "free part count " + std::to_string(h.FreePartCount));
  }
  // A partial block at the end of the data file is not counted: 1300 bytes at block size 512 give
  // 2 blocks, and a run reaching block 2 is refused.
  const int64_t blocks = bdf_size / h.BlockSize;
  if (blocks > std::numeric_limits<int32_t>::max()) {
    RaiseTableCorrupted(file, 0, "BLOB data file too large");
  }
  const auto block_total = static_cast<int32_t>(blocks);

  // The product fits 32 bits because the rows were just shown to lie inside the image.
  const int32_t row_count = h.RecordCount * h.BLOBFieldCount;
  TtvBLOBHeadersArray rows(row_count);
  for (int32_t i = 0; i < row_count; ++i) {
    const int64_t at = kBLOBFileHeaderSize + i * kRowSize;
    TBLOBHeader row = TBLOBHeader::LoadFrom(p + at);
    auto& parts = rows.PartList(i);
    parts.clear();
    if (row.PartCount < 0) RaiseTableCorrupted(file, at, "BLOB part count");
    // A row without a value may carry a leftover part count and offset; zeroing the count here
    // keeps them from being followed. A negative count is still refused, since that test comes
    // first.
    if (row.StoredSize <= 0) {
      row.PartCount = 0;
      row.StoredSize = 0;
    }
    if (row.PartCount > 0) {
      const int64_t list = row.PartListOffset;
      // Lists may lie in any order and with holes between them, as long as they are past the rows
      // and inside the image. Whether they overlap is left to TakeLayoutFromLoad, because overlap
      // rules out patching but not reading.
      if (list < rows_end || list + row.PartCount * kPartSize > size) {
        RaiseTableCorrupted(file, at + 4, "BLOB part list offset");
      }
      int64_t covered = 0;
      parts.reserve(static_cast<size_t>(row.PartCount));
      for (int32_t k = 0; k < row.PartCount; ++k) {
        const TBLOBPart part = TBLOBPart::LoadFrom(p + list + k * kPartSize);
        if (!RunFits(part, block_total)) {
          RaiseTableCorrupted(file, list + k * kPartSize, "BLOB block run");
        }
        covered += static_cast<int64_t>(part.BlockCount) * h.BlockSize;
        parts.push_back(part);
      }
      // The runs must have room for the stored bytes. Runs of 3 and 1 blocks at 512 bytes cover
      // 2048, so a StoredSize of 2049 is refused.
      if (row.StoredSize > covered || row.PlainSize < 0) {
        RaiseTableCorrupted(file, at + 8, "BLOB stored size");
      }
    } else if (row.StoredSize > 0) {
      RaiseTableCorrupted(file, at + 8, "BLOB value without blocks");
    }
    rows[i] = row;
  }
  TtvBLOBPartsArray free_parts;
  // The free list is found by counting back from the end of the image, since gaps and abandoned
  // list places make its start impossible to derive from the rows.
  const int64_t free_at = size - h.FreePartCount * kPartSize;
  std::vector<TBLOBPart> loaded_free;
  loaded_free.reserve(static_cast<size_t>(h.FreePartCount));
  for (int32_t k = 0; k < h.FreePartCount; ++k) {
    const TBLOBPart part = TBLOBPart::LoadFrom(p + free_at + k * kPartSize);
    if (!RunFits(part, block_total)) {
      RaiseTableCorrupted(file, free_at + k * kPartSize, "free BLOB block run");
    }
    loaded_free.push_back(part);
  }
  free_parts.AppendParts(loaded_free);

  header_ = h;
  rows_ = std::move(rows);
  rows_.SetBlockTotal(block_total);
  free_ = std::move(free_parts);
  map_.resize(static_cast<size_t>(h.RecordCount));
  // Loaded rows are in record order, so with 2 fields the map is 0, 2, 4 and so on, which is the
  // order Compact looks for.
  for (int32_t r = 0; r < h.RecordCount; ++r) map_[r] = r * h.BLOBFieldCount;
  if (sliced) {
    TakeLayoutFromLoad(size);
  } else {
    packed_.Forget();
  }
}

// With layout_known_ false, RowChanged records nothing and Save lays out the whole image, so the
// change list can be dropped without losing an edit.
void TBLOBDirectory::ForgetLayout() {
  layout_known_ = false;
  capacity_.clear();
  capacity_.shrink_to_fit();
  places_.clear();
  places_.shrink_to_fit();
  changed_rows_.clear();
  free_changed_ = false;
}

// Rebuilds the places and capacities from the offsets the rows were loaded with, so that the next
// save can patch the image. A list's capacity is its present part count; spare room left by an
// earlier shrink is not recovered.
void TBLOBDirectory::TakeLayoutFromLoad(int64_t image_size) {
  const int32_t row_count = rows_.Count();
  capacity_.assign(static_cast<size_t>(row_count), 0);
  places_.clear();
  for (int32_t i = 0; i < row_count; ++i) {
    if (rows_[i].PartCount > 0) {
      places_.push_back({rows_[i].PartListOffset, i});
      capacity_[static_cast<size_t>(i)] = rows_[i].PartCount;
    }
  }
  auto by_offset = [](const TListPlace& a, const TListPlace& b) { return a.offset < b.offset; };
  if (!std::is_sorted(places_.begin(), places_.end(), by_offset)) {
    std::sort(places_.begin(), places_.end(), by_offset);
  }
  const int64_t free_at = image_size - int64_t{free_.Count()} * kPartSize;
  // Without lists the list area is empty and starts at the free list. Otherwise it starts at the
  // first list in use, and anything between the rows and that point counts as gap.
  int64_t end = places_.empty() ? free_at : places_.front().offset;
  const int64_t base = end;
  // Lists that share bytes (or reach into the free list) cannot be
  // rewritten one at a time.
  bool apart = true;
  // Each list must start at or after the end of the one before. A list of 2 parts at 5000 ends at
  // 5016, so a next list at 5016 is accepted and one at 5008 gives up the layout.
  for (const TListPlace& place : places_) {
    apart = apart && place.offset >= end;
    end = place.offset + int64_t{capacity_[static_cast<size_t>(place.row)]} * kPartSize;
  }
  if (!apart || end > free_at) {
    ForgetLayout();
    packed_.Forget();
    return;
  }
  lists_base_ = base;
  lists_end_ = end;
  laid_out_lists_ = end - base;
  stored_free_at_ = free_at;
  stored_size_ = image_size;
  layout_known_ = true;
}

// Row numbers change here when it returns true. With 2 fields and the map 0, 4, rows 4 and 5
// become 2 and 3, and the map becomes 0, 2.
bool TBLOBDirectory::Compact() {
  const int32_t fields = header_.BLOBFieldCount;
  const int32_t records = header_.RecordCount;
  if (rows_.Count() == records * fields) {
    bool in_order = true;
    for (int32_t r = 0; r < records && in_order; ++r) in_order = map_[r] == r * fields;
    if (in_order) return false;
  }
  TtvBLOBHeadersArray rows(records * fields);
  for (int32_t r = 0; r < records; ++r) {
    for (int32_t j = 0; j < fields; ++j) {
      const int32_t from = map_[r] + j;
      const int32_t to = r * fields + j;
      rows[to] = rows_[from];
      rows.PartList(to) = std::move(rows_.PartList(from));
    }
  }
  rows.SetBlockTotal(rows_.BlockTotal());
  rows_ = std::move(rows);
  for (int32_t r = 0; r < records; ++r) map_[r] = r * fields;
  return true;
}

namespace {

// Room left after the rows for the rows of records added later: about 3%
// more records, and at least 4 KiB.
int64_t GapAfterRows(int64_t rows_bytes) { return rows_bytes / 32 + 4096; }

// Copies the part of an item of n bytes at image offset `at` that falls in [begin, end); out[0]
// stands for offset begin. An 8-byte item at 60 in the window 64 to 128 copies its last 4 bytes to
// out[0]. An item wholly outside copies nothing, so callers may pass neighbours freely.
void PutOverlap(int64_t at, const uint8_t* bytes, int64_t n, int64_t begin, int64_t end,
                uint8_t* out) {
  const int64_t from = std::max(at, begin);
  const int64_t to = std::min(at + n, end);
  if (from < to) std::memcpy(out + (from - begin), bytes + (from - at), static_cast<size_t>(to - from));
}

}  // namespace

// PartCount is taken from the list in memory because FillImage writes that list, so the stored
// count and the stored parts agree.
TBLOBHeader& TBLOBDirectory::SettleRow(int32_t i) {
  TBLOBHeader& row = rows_[i];
  if (row.StoredSize <= 0) {
    rows_.ClearItem(i);
    row.StoredSize = 0;
  }
  row.PartCount = static_cast<int32_t>(rows_.PartList(i).size());
  return row;
}

int64_t TBLOBDirectory::LayOut() {
  const int32_t row_count = rows_.Count();
  const int64_t rows_end = kBLOBFileHeaderSize + row_count * kRowSize;
  capacity_.assign(static_cast<size_t>(row_count), 0);
  places_.clear();
  changed_rows_.clear();
  // For 1000 rows the rows take 32000 bytes, the gap is 32000 / 32 + 4096 = 5096, and the first
  // list goes to 24 + 32000 + 5096 = 37120.
  int64_t list_at = rows_end + GapAfterRows(rows_end - kBLOBFileHeaderSize);
  lists_base_ = list_at;
  for (int32_t i = 0; i < row_count; ++i) {
    TBLOBHeader& row = SettleRow(i);
    // The clamp keeps the cast from wrapping when the image grows too large. Such offsets never
    // reach the file, because Save throws on the returned size.
    row.PartListOffset = static_cast<int32_t>(std::min<int64_t>(list_at, kMaxImageSize));
    if (row.PartCount > 0) {
      places_.push_back({row.PartListOffset, i});
      capacity_[static_cast<size_t>(i)] = row.PartCount;
    }
    list_at += row.PartCount * kPartSize;
  }
  lists_end_ = list_at;
  laid_out_lists_ = lists_end_ - lists_base_;
  layout_known_ = true;
  return ImageSize();
}

bool TBLOBDirectory::PlaceChangedLists() {
  const int32_t row_count = rows_.Count();
  if (kBLOBFileHeaderSize + row_count * kRowSize > lists_base_) return false;  // gap used up
  // A row may be noted several times, and rows noted before a deletion may no longer exist.
  // Sorting brings the repeats together and puts the vanished numbers at the back, where they are
  // popped.
  std::sort(changed_rows_.begin(), changed_rows_.end());
  changed_rows_.erase(std::unique(changed_rows_.begin(), changed_rows_.end()),
                      changed_rows_.end());
  while (!changed_rows_.empty() && changed_rows_.back() >= row_count) changed_rows_.pop_back();
  for (int32_t i : changed_rows_) {
    TBLOBHeader& row = SettleRow(i);
    int32_t& capacity = capacity_[static_cast<size_t>(i)];
    // With a capacity of 2 parts, a list of 1 or 2 stays in place and keeps that capacity for
    // later growth; a list of 3 goes to lists_end_.
    if (row.PartCount > capacity) {
      if (capacity > 0) MoveListPlace(row.PartListOffset, i, -1);
      if (lists_end_ > kMaxImageSize) return false;
      row.PartListOffset = static_cast<int32_t>(lists_end_);
      // lists_end_ lies past the existing lists, so appending keeps places_ sorted by offset,
      // which the binary searches depend on.
      places_.push_back({row.PartListOffset, i});
      capacity = row.PartCount;
      lists_end_ += row.PartCount * kPartSize;
    } else if (capacity == 0) {
      row.PartListOffset = static_cast<int32_t>(lists_base_);
    }
  }
  // Moved lists leave holes, so growth is limited to a quarter plus 64 KiB. If 100000 bytes were
  // laid out, the list area may reach 100000 + 25000 + 65536 = 190536 before a whole layout is
  // asked for.
  return layout_known_ && lists_end_ - lists_base_ <= laid_out_lists_ + laid_out_lists_ / 4 + 65536 &&
         ImageSize() <= kMaxImageSize;
}

// Finds the place by binary search and accepts it only if the expected row owns it. A mismatch
// means the bookkeeping no longer describes the image, so it falls back to a whole layout.
void TBLOBDirectory::MoveListPlace(int32_t offset, int32_t row, int32_t new_row) {
  if (!layout_known_) return;
  auto it = std::lower_bound(places_.begin(), places_.end(), offset,
                             [](const TListPlace& p, int32_t o) { return p.offset < o; });
  if (it == places_.end() || it->offset != offset || it->row != row) {
    ForgetLayout();
    return;
  }
  it->row = new_row;
}

void TBLOBDirectory::FillImage(int64_t begin, int64_t end, uint8_t* out) const {
  // Zeros first: the gap and the abandoned list places are never written below, and they must not
  // carry whatever the buffer held.
  std::memset(out, 0, static_cast<size_t>(end - begin));
  uint8_t bytes[std::max<int64_t>({kBLOBFileHeaderSize, kRowSize, kPartSize})];
  if (begin < kBLOBFileHeaderSize) {
    header_.StoreTo(bytes);
    PutOverlap(0, bytes, kBLOBFileHeaderSize, begin, end, out);
  }
  const int32_t row_count = rows_.Count();
  // The first row is rounded down and the stop rounded up, so rows cut by either edge are
  // included. For the window 64 to 128 this gives rows 1 to 3, which cover 56 to 152; PutOverlap
  // trims the ends.
  const int64_t first_row = std::max<int64_t>(0, (begin - kBLOBFileHeaderSize) / kRowSize);
  const int64_t rows_stop =
      std::min<int64_t>(row_count, (end - kBLOBFileHeaderSize + kRowSize - 1) / kRowSize);
  for (int64_t i = first_row; i < rows_stop; ++i) {
    const auto row = static_cast<int32_t>(i);
    rows_[row].StoreTo(bytes);
    PutOverlap(kBLOBFileHeaderSize + i * kRowSize, bytes, kRowSize, begin, end, out);
  }
  // Lists do not overlap: only the one before the first starting in range
  // can reach into it.
  auto it = std::upper_bound(places_.begin(), places_.end(), begin,
                             [](int64_t b, const TListPlace& p) { return b < p.offset; });
  if (it != places_.begin()) --it;
  for (; it != places_.end() && it->offset < end; ++it) {
    if (it->row < 0) continue;
    int64_t at = it->offset;
    for (const TBLOBPart& part : rows_.PartList(it->row)) {
      part.StoreTo(bytes);
      PutOverlap(at, bytes, kPartSize, begin, end, out);
      at += kPartSize;
    }
  }
  const int64_t free_at = lists_end_;
  // Before the free list the difference is negative and is raised to 0; a window ending before it
  // gives a stop of 0 or less, so the loop does not run.
  const int64_t first_free = std::max<int64_t>(0, (begin - free_at) / kPartSize);
  const int64_t free_stop =
      std::min<int64_t>(free_.Count(), (end - free_at + kPartSize - 1) / kPartSize);
  for (int64_t k = first_free; k < free_stop; ++k) {
    free_.Items()[static_cast<size_t>(k)].StoreTo(bytes);
    PutOverlap(free_at + k * kPartSize, bytes, kPartSize, begin, end, out);
  }
}

// Settles the layout first and produces bytes only inside Write, so rows, lists and header counts
// must be final by then. A total above the image limit throws before anything is written to the
// file.
void TBLOBDirectory::Save(TAbstractFile& bif, TAbstractFile* bdf) {
  const int32_t fields = header_.BLOBFieldCount;
  const int32_t records = header_.RecordCount;
  std::vector<int64_t> changed;
  int64_t image_size = kBLOBFileHeaderSize;
  if (records > 0 && fields > 0) {
    // Rows in record order, with no abandoned rows between them.
    if (Compact()) ForgetLayout();
    // The order of the tests matters: PlaceChangedLists relies on a known layout. If it returns
    // false halfway, the places it has already moved do no harm, since LayOut assigns them all
    // again.
    const bool whole = !layout_known_ || !packed_.Known() || !PlaceChangedLists();
    if (whole) {
      image_size = LayOut();
      packed_.Forget();
    } else {
      image_size = ImageSize();
      constexpr int64_t kSegment = TPackedImage::kSegmentSize;
      auto mark = [&](int64_t from, int64_t to) {
        // `to` is exclusive, hence to - 1: a range ending exactly on a segment boundary does not
        // mark the next segment.
        for (int64_t k = from / kSegment; k <= (to - 1) / kSegment; ++k) changed.push_back(k);
      };
      // The header's counts may differ after any edit, so its segment is written on each patching
      // save.
      mark(0, kBLOBFileHeaderSize);
      for (int32_t i : changed_rows_) {
        mark(kBLOBFileHeaderSize + i * kRowSize, kBLOBFileHeaderSize + (i + 1) * kRowSize);
        const TBLOBHeader& row = rows_[i];
        if (row.PartCount > 0) mark(row.PartListOffset, row.PartListOffset + row.PartCount * kPartSize);
      }
      // Lists moved to the end and the free list after them.
      if (free_changed_ || lists_end_ != stored_free_at_ || image_size != stored_size_) {
        // Starting at the lower of the old and new list ends takes in the moved lists. With no
        // free runs the image ends at lists_end_, and the + 1 keeps the range from being empty.
        mark(std::min(lists_end_, stored_free_at_), std::max(image_size, lists_end_ + 1));
      }
      std::sort(changed.begin(), changed.end());
      changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    }
    if (image_size > kMaxImageSize) throw Exception("BLOB directory too large");
    header_.FreePartCount = free_.Count();
  } else {
    header_.FreePartCount = 0;
    free_.SetCount(0);
    rows_.SetCount(0);
    rows_.SetBlockTotal(0);
    map_.clear();
    ForgetLayout();
    packed_.Forget();
    // The image is now the header alone, so both list bounds sit right after it and FillImage
    // finds no list or free run to add.
    lists_base_ = lists_end_ = kBLOBFileHeaderSize;
    if (bdf != nullptr) bdf->SetSize(0);
  }
  // The gap's segments are to take rows: their slots get room for them.
  const int64_t rows_end = kBLOBFileHeaderSize + int64_t{rows_.Count()} * kRowSize;
  const int64_t gap_end = layout_known_ ? lists_base_ : rows_end;
  packed_.Write(
      bif, image_size, changed,
      [this](int64_t begin, int64_t end, uint8_t* out) { FillImage(begin, end, out); },
      [&](int64_t k) {
        constexpr int64_t kSegment = TPackedImage::kSegmentSize;
        return (k + 1) * kSegment > rows_end && k * kSegment < gap_end;
      });
  // Reached only when Write has returned: if it throws, rows placed by a patching save are still
  // noted for the next one.
  changed_rows_.clear();
  free_changed_ = false;
  stored_free_at_ = lists_end_;
  stored_size_ = image_size;
}

// Goes through the map, so it also holds while rows are out of record order. With the map in order
// and 2 fields, record 3 and field 1 give row 7.
int32_t TBLOBDirectory::RowOf(int32_t rec_no, int32_t j) const {
  if (rec_no < 0 || rec_no >= static_cast<int32_t>(map_.size()) || j < 0 ||
      j >= header_.BLOBFieldCount) {
    throw EInternalError("TBLOBDirectory.RowOf - record " + std::to_string(rec_no) +
                         ", BLOB field " + std::to_string(j) + " out of range");
  }
  return map_[static_cast<size_t>(rec_no)] + j;
}

void TBLOBDirectory::AddRecord() {
  if (static_cast<int64_t>(map_.size()) != header_.RecordCount) {
    throw Exception(
        "TQuorDataManager.tvAddBLOBRecord - blobMap.ItemCount <> blobFileHeader.RecordCount");
  }
  const int32_t first = rows_.Count();
  rows_.SetCount(first + header_.BLOBFieldCount);
  for (int32_t i = first; i < rows_.Count(); ++i) {
    rows_.ClearItem(i);
    rows_[i].CrcText.fill(0);
    rows_[i].PartListOffset = 0;
  }
  map_.push_back(first);
  ++header_.RecordCount;
  // Capacity 0 means that the row has no list place yet; its first list gets one at the end of the
  // lists during the next save.
  if (layout_known_) {
    capacity_.resize(static_cast<size_t>(rows_.Count()), 0);
    for (int32_t i = first; i < rows_.Count(); ++i) RowChanged(i);
  }
}

// With 5 records of 2 fields, deleting record 1 frees the values in rows 2 and 3, moves rows 8 and
// 9 there and cuts the array to 8 rows. Deleting the last record moves nothing, as from equals to.
// The former last record is afterwards known by rec_no.
void TBLOBDirectory::DeleteRecord(int32_t rec_no) {
  const int32_t fields = header_.BLOBFieldCount;
  for (int32_t j = 0; j < fields; ++j) {
    const int32_t row = RowOf(rec_no, j);
    if (rows_[row].StoredSize > 0) DeleteValue(row);
  }
  // The last record takes the deleted one's place. Its rows are moved there
  // too (instead of only its map entry), so that the rows stay in record
  // order: the next save has nothing to reorder, and no abandoned rows
  // linger in memory.
  const auto last = static_cast<size_t>(header_.RecordCount - 1);
  const int32_t from = map_[last];
  const int32_t to = map_[static_cast<size_t>(rec_no)];
  // The deleted rows' list places are left unreferenced; the moved rows
  // keep theirs.
  for (int32_t j = 0; j < fields && layout_known_; ++j) {
    if (capacity_[static_cast<size_t>(to + j)] > 0) {
      MoveListPlace(rows_[to + j].PartListOffset, to + j, -1);
    }
    capacity_[static_cast<size_t>(to + j)] = 0;
  }
  if (from != to) {
    for (int32_t j = 0; j < fields; ++j) {
      if (layout_known_) {
        const int32_t moved = capacity_[static_cast<size_t>(from + j)];
        // The list keeps its offset in the image; just its owner changes, and its capacity goes
        // along with it.
        if (moved > 0) MoveListPlace(rows_[from + j].PartListOffset, from + j, to + j);
        // MoveListPlace may have forgotten the layout, which leaves capacity_ empty, so it has to
        // be tested again before indexing.
        if (layout_known_) {
          capacity_[static_cast<size_t>(to + j)] = moved;
          capacity_[static_cast<size_t>(from + j)] = 0;
          RowChanged(to + j);
        }
      }
      // This overwrites the PartListOffset of the deleted row, by which its place was looked up
      // above, so it must come after that.
      rows_[to + j] = rows_[from + j];
      rows_.PartList(to + j).swap(rows_.PartList(from + j));
      rows_.ClearItem(from + j);
    }
  }
  map_.pop_back();
  --header_.RecordCount;
  // The moved rows were the last ones (always so while the map is in
  // order): they leave the array.
  if (from + fields == rows_.Count()) {
    rows_.SetCount(from);
    if (layout_known_) capacity_.resize(static_cast<size_t>(from));
  } else {
    // Abandoned rows remain inside the array here, so the next save has to compact and lay out
    // everything.
    ForgetLayout();
  }
}

void TBLOBDirectory::DeleteValue(int32_t row) {
  auto& parts = rows_.PartList(row);
  if (!parts.empty()) {
    // The runs must reach the free list before the row is cleared, or their blocks would belong to
    // nothing. The row's capacity is left alone, so a later value with no more parts can reuse the
    // list's place.
    free_.AppendParts(parts);
    header_.FreePartCount = free_.Count();
    free_changed_ = true;
  }
  rows_.ClearItem(row);
  RowChanged(row);
}

// With free runs {10, 3} and {40, 5}, a request for 7 takes {40, 5} whole and {10, 2}, leaving
// {12, 1} free. A request for 9 takes both runs and adds one new block at BlockTotal. Zero blocks
// leave the row without parts.
void TBLOBDirectory::Allocate(int32_t row, int32_t blocks) {
  auto& parts = rows_.PartList(row);
  parts.clear();
  // Edits made through Row or Parts alone are not noted. Noting the row here is enough for values
  // the caller fills in afterwards, because the save reads the row as it then stands.
  RowChanged(row);
  int32_t needed = blocks;
  if (needed > 0 && free_.Count() > 0) free_changed_ = true;
  // Going backwards lets Delete(k) remove an entry without shifting those still to be visited.
  for (int32_t k = free_.Count() - 1; k >= 0 && needed > 0; --k) {
    TBLOBPart& run = free_[k];
    // Strictly greater: a run of exactly the needed length is removed whole, so no run of zero
    // blocks stays behind.
    if (run.BlockCount > needed) {
      parts.push_back({run.FirstBlock, needed});
      run.FirstBlock += needed;
      run.BlockCount -= needed;
      needed = 0;
    } else {
      parts.push_back(run);
      needed -= run.BlockCount;
      free_.Delete(k);
    }
  }
  if (needed > 0) {
    if (static_cast<int64_t>(rows_.BlockTotal()) + needed > std::numeric_limits<int32_t>::max()) {
      throw Exception("Error in TQuorDataManager.tvWriteBLOBValue - BLOB data file full");
    }
    // The new run starts at the old total, which is then raised past it, so the run lies below
    // BlockTotal as Load demands.
    parts.push_back({rows_.BlockTotal(), needed});
    rows_.SetBlockTotal(rows_.BlockTotal() + needed);
  }
  header_.FreePartCount = free_.Count();
  rows_[row].PartCount = static_cast<int32_t>(parts.size());
}

}  // namespace vl
