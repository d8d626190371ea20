#include "base/buffer_log_array.h"

#include <algorithm>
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

void TtvBufferLogArray::FlushBuffers() {
  if (entries_.empty()) {
    SetCount(0);
    return;
  }
  int64_t data_position = -1;  // where the data file stands, when known
  for (const TBufferLogEntry& entry : entries_) {
    const std::vector<uint8_t>& buffer = buffers_.Buffer(entry.BufferIndex);
    if (entry.Kind == kLogEntryBLOB) {
      if (blob_file_ == nullptr) {
        throw Exception("TtvBufferLogArray.FlushBuffers - blob file is not opened.");
      }
      CheckBLOBParts("FlushBuffers", *entry.Parts, buffer.size());
      int64_t offset = 0;
      for (const TBLOBPart& part : entry.Parts->Items()) {
        const int64_t n = int64_t{part.BlockCount} * block_size_;
        if (n == 0) continue;  // a write of 0 bytes would cut the file
        blob_file_->Seek(int64_t{part.FirstBlock} * block_size_, TAbstractFile::soBeginning);
        const int64_t written = blob_file_->Write(buffer.data() + offset, n);
        if (written != n) {
          throw Exception(
              "TtvBufferLogArray.FlushBuffers - error writing data to blob file, xx = " +
              std::to_string(written) + ", bc = " + std::to_string(n));
        }
        offset += n;
      }
    } else {
      if (data_file_ == nullptr) {
        throw Exception("TtvBufferLogArray.FlushBuffers - data file is not opened.");
      }
      const int64_t size = static_cast<int64_t>(buffer.size());
      const int64_t position = data_offset_ + size * entry.RecNo;
      if (data_position < 0) data_position = data_file_->GetPosition();
      if (data_position != position) {
        data_position = data_file_->Seek(position, TAbstractFile::soBeginning);
      }
      const int64_t written = data_file_->Write(buffer.data(), size);
      if (written != size) {
        throw Exception(
            "TtvBufferLogArray.FlushBuffers - error writing data to data file, xx = " +
            std::to_string(written) + ", bc = " + std::to_string(size) +
            ", RecNo = " + std::to_string(entry.RecNo));
      }
      data_position += size;
    }
  }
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
