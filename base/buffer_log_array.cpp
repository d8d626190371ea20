#include "base/buffer_log_array.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "base/abstract_file.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/memory_status.h"

namespace vl {
namespace {

int64_t ByteLimit() {
  const uint64_t limit = AvailablePhysicalMemory() / 20 + 1;
  return static_cast<int64_t>(
      std::min<uint64_t>(limit, static_cast<uint64_t>(std::numeric_limits<int64_t>::max())));
}

}  // namespace

TtvBufferLogArray::TtvBufferLogArray(TAbstractFile* data_file, TAbstractFile* blob_file,
                                     int32_t block_size, int64_t data_offset)
    : data_file_(data_file),
      blob_file_(blob_file),
      block_size_(block_size),
      data_offset_(data_offset),
      max_bytes_(ByteLimit()) {}

void TtvBufferLogArray::SetFiles(TAbstractFile* data_file, TAbstractFile* blob_file) {
  data_file_ = data_file;
  blob_file_ = blob_file;
}

void TtvBufferLogArray::AddEntry(const uint8_t* record, int32_t size, int32_t rec_no) {
  if (record == nullptr || size <= 0 || rec_no < 0) {
    throw EInternalError("TtvBufferLogArray.AddEntry - invalid record entry, RecNo = " +
                         std::to_string(rec_no) + ", size = " + std::to_string(size));
  }
  if (entries_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw EInternalError("TtvBufferLogArray.AddEntry - too many entries");
  }
  ReserveOneMore();  // nothing below may fail after the buffer is added
  TBufferLogEntry entry;
  entry.Tick = GetTickCount();
  entry.RecNo = rec_no;
  entry.Kind = kLogEntryRecord;
  entry.BufferIndex = buffers_.Add(record, static_cast<size_t>(size));
  try {
    newest_.insert_or_assign(rec_no, Count());
  } catch (...) {
    buffers_.SetCount(Count());
    throw;
  }
  entries_.push_back(std::move(entry));
}

void TtvBufferLogArray::AddEntry(std::vector<uint8_t> data, std::span<const TBLOBPart> parts) {
  auto list = std::make_unique<TtvBLOBPartsArray>();
  list->AppendParts(parts);
  CheckBLOBParts("AddEntry", *list, data.size());
  if (entries_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw EInternalError("TtvBufferLogArray.AddEntry - too many entries");
  }
  ReserveOneMore();
  TBufferLogEntry entry;
  entry.Tick = GetTickCount();
  entry.RecNo = -1;
  entry.Kind = kLogEntryBLOB;
  entry.BufferIndex = buffers_.Add(std::move(data));
  entry.Parts = std::move(list);
  entries_.push_back(std::move(entry));
}

// Room for one more entry, growing geometrically: reserving exactly one more
// each time would move every entry on every append.
void TtvBufferLogArray::ReserveOneMore() {
  if (entries_.size() == entries_.capacity()) {
    entries_.reserve(std::max<size_t>(16, entries_.capacity() * 2));
  }
}

void TtvBufferLogArray::CheckBLOBParts(const char* method, const TtvBLOBPartsArray& parts,
                                       size_t data_size) const {
  int64_t blocks = 0;
  for (const TBLOBPart& part : parts.Items()) {
    if (part.FirstBlock < 0 || part.BlockCount < 0) {
      throw Exception(std::string("TtvBufferLogArray.") + method +
                      " - invalid BLOB part, FirstBlock = " + std::to_string(part.FirstBlock) +
                      ", BlockCount = " + std::to_string(part.BlockCount));
    }
    blocks += part.BlockCount;
  }
  if (blocks > 0 && block_size_ <= 0) {
    throw Exception(std::string("TtvBufferLogArray.") + method + " - invalid block size " +
                    std::to_string(block_size_));
  }
  const int64_t bytes = blocks * std::max<int64_t>(block_size_, 0);
  if (bytes > static_cast<int64_t>(data_size)) {
    throw Exception(std::string("TtvBufferLogArray.") + method +
                    " - BLOB parts exceed the logged data, blocks = " + std::to_string(blocks) +
                    ", size = " + std::to_string(data_size));
  }
}

const uint8_t* TtvBufferLogArray::FindRecordBuffer(int32_t rec_no) const {
  if (newest_.empty()) return nullptr;
  const auto it = newest_.find(rec_no);
  if (it == newest_.end()) return nullptr;
  return buffers_.Buffer(entries_[static_cast<size_t>(it->second)].BufferIndex).data();
}

bool TtvBufferLogArray::FlushIfDue() {
  if (entries_.empty()) return false;
  const uint32_t age = GetTickCount() - entries_.front().Tick;  // wraps like the tick count
  const bool due = buffers_.Total() >= max_bytes_ || Count() >= kMaxEntries || age > kMaxAgeMs;
  if (!due) return false;
  FlushBuffers();
  return true;
}

// One stretch of bytes to write: what it came from names it in errors.
struct TtvBufferLogArray::TWriteRun {
  int64_t position;
  const uint8_t* bytes;
  int64_t size;
  int32_t rec_no;  // record runs: the first record; BLOB runs: -1
};

namespace {

// Joined writes stop at this size (the staging buffer's).
constexpr int64_t kJoinBytes = int64_t{1} << 20;

}  // namespace

// Writes runs (sorted by position, none overlapping) to file, joining
// contiguous ones into one write each, so that the file below sees each of
// its pages once per flush however many small entries fall in it.
void TtvBufferLogArray::WriteRuns(TAbstractFile* file, const std::vector<TWriteRun>& runs,
                                  bool records) {
  int64_t file_position = -1;  // where the file stands, when known
  size_t i = 0;
  while (i < runs.size()) {
    // The longest contiguous stretch from run i, up to kJoinBytes.
    size_t j = i + 1;
    int64_t size = runs[i].size;
    while (j < runs.size() && runs[j].position == runs[i].position + size &&
           size + runs[j].size <= kJoinBytes) {
      size += runs[j].size;
      ++j;
    }
    const uint8_t* bytes = runs[i].bytes;
    if (j > i + 1) {
      staging_.resize(static_cast<size_t>(size));
      int64_t at = 0;
      for (size_t k = i; k < j; ++k) {
        std::memcpy(staging_.data() + at, runs[k].bytes, static_cast<size_t>(runs[k].size));
        at += runs[k].size;
      }
      bytes = staging_.data();
    }
    if (file_position < 0) file_position = file->GetPosition();
    if (file_position != runs[i].position) {
      file_position = file->Seek(runs[i].position, TAbstractFile::soBeginning);
    }
    const int64_t written = file->Write(bytes, size);
    if (written != size) {
      std::string message = std::string("TtvBufferLogArray.FlushBuffers - error writing data to ") +
                            (records ? "data" : "blob") + " file, xx = " +
                            std::to_string(written) + ", bc = " + std::to_string(size);
      if (records) message += ", RecNo = " + std::to_string(runs[i].rec_no);
      throw Exception(message);
    }
    file_position += size;
    i = j;
  }
}

void TtvBufferLogArray::FlushBuffers() {
  if (entries_.empty()) {
    SetCount(0);
    return;
  }
  // The file ends as writing every entry in logging order would leave it:
  // the newest image of each record, and every BLOB run, where a later run
  // wins over an earlier one that it overlaps. Written sorted by position.
  std::vector<TWriteRun> records;
  std::vector<TWriteRun> blobs;
  bool blobs_overlap = false;
  for (const auto& [rec_no, index] : newest_) {
    const TBufferLogEntry& entry = entries_[static_cast<size_t>(index)];
    const std::vector<uint8_t>& buffer = buffers_.Buffer(entry.BufferIndex);
    const auto size = static_cast<int64_t>(buffer.size());
    records.push_back({data_offset_ + size * rec_no, buffer.data(), size, rec_no});
  }
  for (const TBufferLogEntry& entry : entries_) {
    if (entry.Kind != kLogEntryBLOB) continue;
    const std::vector<uint8_t>& buffer = buffers_.Buffer(entry.BufferIndex);
    CheckBLOBParts("FlushBuffers", *entry.Parts, buffer.size());
    int64_t offset = 0;
    for (const TBLOBPart& part : entry.Parts->Items()) {
      const int64_t n = int64_t{part.BlockCount} * block_size_;
      if (n == 0) continue;  // a write of 0 bytes would cut the file
      blobs.push_back({int64_t{part.FirstBlock} * block_size_, buffer.data() + offset, n, -1});
      offset += n;
    }
  }
  if (!records.empty() && data_file_ == nullptr) {
    throw Exception("TtvBufferLogArray.FlushBuffers - data file is not opened.");
  }
  if (!blobs.empty() && blob_file_ == nullptr) {
    throw Exception("TtvBufferLogArray.FlushBuffers - blob file is not opened.");
  }
  auto by_position = [](const TWriteRun& a, const TWriteRun& b) { return a.position < b.position; };
  std::sort(records.begin(), records.end(), by_position);
  std::vector<TWriteRun> sorted_blobs = blobs;
  std::stable_sort(sorted_blobs.begin(), sorted_blobs.end(), by_position);
  for (size_t i = 1; i < sorted_blobs.size(); ++i) {
    const TWriteRun& before = sorted_blobs[i - 1];
    if (before.position + before.size > sorted_blobs[i].position) blobs_overlap = true;
  }
  WriteRuns(data_file_, records, true);
  // Blocks written twice in one flush (freed and taken again) keep the
  // logging order, so that the later value stays.
  WriteRuns(blob_file_, blobs_overlap ? blobs : sorted_blobs, false);
  SetCount(0);
}

void TtvBufferLogArray::SetCount(int32_t count) {
  if (count < 0 || count > Count()) {
    throw EInternalError("TtvBufferLogArray.SetCount - count out of range, count = " +
                         std::to_string(count));
  }
  if (count == 0) {
    std::vector<TBufferLogEntry>().swap(entries_);
    newest_.clear();
    buffers_.SetCount(0);
    return;
  }
  entries_.resize(static_cast<size_t>(count));
  buffers_.SetCount(count);
  newest_.clear();
  for (int32_t i = 0; i < count; ++i) {
    const TBufferLogEntry& e = entries_[static_cast<size_t>(i)];
    if (e.Kind == kLogEntryRecord) newest_.insert_or_assign(e.RecNo, i);
  }
}

}  // namespace vl
