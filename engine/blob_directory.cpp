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

constexpr int64_t kRowSize = static_cast<int64_t>(TBLOBHeader::kStoredSize);
constexpr int64_t kPartSize = static_cast<int64_t>(TBLOBPart::kStoredSize);
constexpr double kOldestReadableVersion = 2.199;
// An image larger than this is refused before anything is allocated.
constexpr int64_t kMaxImageSize = std::numeric_limits<int32_t>::max();

int64_t ReadAll(TAbstractFile& file, std::vector<uint8_t>& out) {
  const int64_t size = file.GetSize();
  if (size < 0 || size > kMaxImageSize + 4) {
    RaiseTableCorrupted(file.FileName(), 0, "BLOB directory too large");
  }
  out.resize(static_cast<size_t>(size));
  file.SetPosition(0);
  if (file.Read(out.data(), size) != size) RaiseShortRead(file, 0, "BLOB directory cut short");
  return size;
}

bool RunFits(const TBLOBPart& part, int32_t block_total) {
  return part.FirstBlock >= 0 && part.BlockCount > 0 &&
         static_cast<int64_t>(part.FirstBlock) + part.BlockCount <= block_total;
}

}  // namespace

TBLOBFileHeader TBLOBFileHeader::LoadFrom(const uint8_t* p) {
  TBLOBFileHeader h;
  h.BlockSize = stored::Get<int32_t>(p, 0);
  h.FreePartCount = stored::Get<int32_t>(p, 4);
  h.BLOBFieldCount = stored::Get<int32_t>(p, 8);
  h.RecordCount = stored::Get<int32_t>(p, 12);
  h.Version = stored::Get<double>(p, 16);
  return h;
}

void TBLOBFileHeader::StoreTo(uint8_t* p) const {
  stored::Put<int32_t>(p, 0, BlockSize);
  stored::Put<int32_t>(p, 4, FreePartCount);
  stored::Put<int32_t>(p, 8, BLOBFieldCount);
  stored::Put<int32_t>(p, 12, RecordCount);
  stored::Put<double>(p, 16, Version);
}

void TBLOBDirectory::Reset(int32_t block_size, int32_t blob_field_count, double version) {
  header_ = TBLOBFileHeader{block_size > 0 ? block_size : 512, 0, blob_field_count, 0, version};
  rows_.SetCount(0);
  rows_.SetBlockTotal(0);
  free_.SetCount(0);
  map_.clear();
}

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
  if (table_version >= kCompressedBLOBDirectoryVersion) {
    if (table_version < kOldestReadableVersion) {
      throw Exception(
          "Unsupported table format. Please have this table converted to the current format "
          "before opening it.");
    }
    if (raw_size < 4) RaiseTableCorrupted(file, 0, "BLOB directory size cut short");
    const int32_t plain = stored::Get<int32_t>(raw.data(), 0);
    const auto packed = static_cast<size_t>(raw_size - 4);
    bool inflated_ok = plain >= kBLOBFileHeaderSize &&
                       TBLOBInflater::CanHold(packed, static_cast<size_t>(plain));
    if (inflated_ok) {
      inflated.reset(new uint8_t[static_cast<size_t>(plain) + 1]);
      TBLOBInflater inflater;
      inflated_ok = inflater.Inflate(raw.data() + 4, packed, inflated.get(),
                                     static_cast<size_t>(plain));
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
  const int64_t rows_end =
      kBLOBFileHeaderSize + static_cast<int64_t>(h.RecordCount) * h.BLOBFieldCount * kRowSize;
  if (h.RecordCount < 0 || rows_end > size) {
    RaiseTableCorrupted(file, 12, "BLOB record count " + std::to_string(h.RecordCount));
  }
  if (h.FreePartCount < 0 || rows_end + h.FreePartCount * kPartSize > size) {
    RaiseTableCorrupted(file, 4, "free part count " + std::to_string(h.FreePartCount));
  }
  const int64_t blocks = bdf_size / h.BlockSize;
  if (blocks > std::numeric_limits<int32_t>::max()) {
    RaiseTableCorrupted(file, 0, "BLOB data file too large");
  }
  const auto block_total = static_cast<int32_t>(blocks);

  const int32_t row_count = h.RecordCount * h.BLOBFieldCount;
  TtvBLOBHeadersArray rows(row_count);
  for (int32_t i = 0; i < row_count; ++i) {
    const int64_t at = kBLOBFileHeaderSize + i * kRowSize;
    TBLOBHeader row = TBLOBHeader::LoadFrom(p + at);
    auto& parts = rows.PartList(i);
    parts.clear();
    if (row.PartCount < 0) RaiseTableCorrupted(file, at, "BLOB part count");
    if (row.StoredSize <= 0) {
      row.PartCount = 0;
      row.StoredSize = 0;
    }
    if (row.PartCount > 0) {
      const int64_t list = row.PartListOffset;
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
      if (row.StoredSize > covered || row.PlainSize < 0) {
        RaiseTableCorrupted(file, at + 8, "BLOB stored size");
      }
    } else if (row.StoredSize > 0) {
      RaiseTableCorrupted(file, at + 8, "BLOB value without blocks");
    }
    rows[i] = row;
  }
  TtvBLOBPartsArray free_parts;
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
  for (int32_t r = 0; r < h.RecordCount; ++r) map_[r] = r * h.BLOBFieldCount;
}

void TBLOBDirectory::Compact() {
  const int32_t fields = header_.BLOBFieldCount;
  const int32_t records = header_.RecordCount;
  if (rows_.Count() == records * fields) {
    bool in_order = true;
    for (int32_t r = 0; r < records && in_order; ++r) in_order = map_[r] == r * fields;
    if (in_order) return;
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
}

namespace {

// The directory image produced piece by piece into the deflater, so that it
// is never held whole: its bytes go through a small buffer, and the packed
// bytes go to the .bif file whenever kWriteSize of them wait, so that the
// packed image is not held whole either (the directory itself is already
// in memory once).
class TImageWriter {
 public:
  static constexpr size_t kWriteSize = 256 * 1024;

  TImageWriter(TBLOBDeflater& deflater, std::vector<uint8_t>& packed, TAbstractFile& bif)
      : deflater_(deflater), packed_(packed), bif_(bif) {}
  // Room for n (<= kSize) bytes, which the caller fills at once.
  uint8_t* Next(size_t n) {
    if (used_ + n > kSize) Drain();
    uint8_t* at = buffer_ + used_;
    used_ += n;
    return at;
  }
  void Drain() {
    if (used_ > 0 && !deflater_.Add(buffer_, used_)) Fail();
    used_ = 0;
    if (packed_.size() >= kWriteSize) WritePacked();
  }
  // Writes the packed bytes that wait, at the file's position.
  void WritePacked() {
    bif_.WriteBuffer(packed_.data(), static_cast<int64_t>(packed_.size()));
    written_ += static_cast<int64_t>(packed_.size());
    packed_.clear();
  }
  int64_t Written() const { return written_; }
  [[noreturn]] static void Fail() {
    throw Exception("Error in TQuorDataManager.SaveBLOBHeaders - compressing error");
  }

 private:
  static constexpr size_t kSize = 64 * 1024;
  TBLOBDeflater& deflater_;
  std::vector<uint8_t>& packed_;
  TAbstractFile& bif_;
  uint8_t buffer_[kSize];
  size_t used_ = 0;
  int64_t written_ = 0;
};

}  // namespace

void TBLOBDirectory::Save(TAbstractFile& bif, TAbstractFile* bdf) {
  const int32_t fields = header_.BLOBFieldCount;
  const int32_t records = header_.RecordCount;
  int32_t row_count = 0;
  int64_t image_size = kBLOBFileHeaderSize;
  if (records > 0 && fields > 0) {
    // Rows in record order, with no abandoned rows between them.
    Compact();
    row_count = records * fields;
    int64_t list_at = kBLOBFileHeaderSize + row_count * kRowSize;
    for (int32_t i = 0; i < row_count; ++i) {
      TBLOBHeader& row = rows_[i];
      if (row.StoredSize <= 0) {
        rows_.ClearItem(i);
        row.StoredSize = 0;
      }
      row.PartCount = static_cast<int32_t>(rows_.PartList(i).size());
      row.PartListOffset = static_cast<int32_t>(std::min<int64_t>(list_at, kMaxImageSize));
      list_at += row.PartCount * kPartSize;
    }
    image_size = list_at + free_.Count() * kPartSize;
    if (image_size > kMaxImageSize) throw Exception("BLOB directory too large");
    header_.FreePartCount = free_.Count();
  } else {
    header_.FreePartCount = 0;
    free_.SetCount(0);
    rows_.SetCount(0);
    rows_.SetBlockTotal(0);
    map_.clear();
    if (bdf != nullptr) bdf->SetSize(0);
  }
  // The image in stored order: header, rows, the rows' part lists, the free
  // list, after its size. It is deflated as it is produced and written out
  // in pieces as it is packed (the size is known before).
  if (!deflater_) deflater_ = std::make_unique<TBLOBDeflater>();
  std::vector<uint8_t> packed;
  packed.reserve(TImageWriter::kWriteSize + 64 * 1024);
  if (!deflater_->Start(packed, 4)) TImageWriter::Fail();
  stored::Put<int32_t>(packed.data(), 0, static_cast<int32_t>(image_size));
  bif.SetPosition(0);
  auto writer = std::make_unique<TImageWriter>(*deflater_, packed, bif);
  header_.StoreTo(writer->Next(kBLOBFileHeaderSize));
  for (int32_t i = 0; i < row_count; ++i) rows_[i].StoreTo(writer->Next(kRowSize));
  for (int32_t i = 0; i < row_count; ++i) {
    for (const TBLOBPart& part : rows_.PartList(i)) part.StoreTo(writer->Next(kPartSize));
  }
  for (const TBLOBPart& part : free_.Items()) part.StoreTo(writer->Next(kPartSize));
  writer->Drain();
  if (!deflater_->Finish()) TImageWriter::Fail();
  writer->WritePacked();
  const int64_t total = writer->Written();
  if (bif.GetSize() != total) bif.SetSize(total);
}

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
}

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
  if (from != to) {
    for (int32_t j = 0; j < fields; ++j) {
      rows_[to + j] = rows_[from + j];
      rows_.PartList(to + j).swap(rows_.PartList(from + j));
      rows_.ClearItem(from + j);
    }
  }
  map_.pop_back();
  --header_.RecordCount;
  // The moved rows were the last ones (always so while the map is in
  // order): they leave the array.
  if (from + fields == rows_.Count()) rows_.SetCount(from);
}

void TBLOBDirectory::DeleteValue(int32_t row) {
  auto& parts = rows_.PartList(row);
  if (!parts.empty()) {
    free_.AppendParts(parts);
    header_.FreePartCount = free_.Count();
  }
  rows_.ClearItem(row);
}

void TBLOBDirectory::Allocate(int32_t row, int32_t blocks) {
  auto& parts = rows_.PartList(row);
  parts.clear();
  int32_t needed = blocks;
  for (int32_t k = free_.Count() - 1; k >= 0 && needed > 0; --k) {
    TBLOBPart& run = free_[k];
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
    parts.push_back({rows_.BlockTotal(), needed});
    rows_.SetBlockTotal(rows_.BlockTotal() + needed);
  }
  header_.FreePartCount = free_.Count();
  rows_[row].PartCount = static_cast<int32_t>(parts.size());
}

}  // namespace vl
