// TQuorDataManager::ReadBLOBValuesInFileOrder (engine/blob_file_order.h).
//
// The values of one block run each (almost all: a value is written in one
// run unless the free list split it) are sorted by their first block and
// read in that order, so that the store fetches and checks each of its
// pages once for all of them, and deciphers only the values' own bytes
// (after folding the page's blocks before them into the chain). Values whose
// bytes lie at most kMaxGap bytes apart share one read of at most kMaxSpan
// bytes: deciphering a block's padding costs about what a read of its own
// would, and more than that costs more. Values of several runs, or none,
// are read by ReadBLOBValue itself.
//
// A span whose read fails (a damaged page, blocks past the end of the file)
// is read again value by value, each with ReadBLOBValue's own read of its
// bytes, so that exactly the values that ReadBLOBValue could not read fail,
// each with its error.
#include "engine/blob_file_order.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/secure_wipe.h"
#include "engine/blob_value.h"
#include "engine/data_manager.h"
#include "engine/table_corruption.h"
#include "platform/exception.h"

namespace vl {

namespace {

// Bytes between two values that still share a read.
constexpr int64_t kMaxGap = 512;
constexpr int64_t kMaxSpan = 1 << 20;

struct StoredValue {
  int64_t offset;  // of its first block in the .bdf file
  int64_t size;    // stored bytes read (the padding of the last block is not)
  size_t index;    // in the caller's list

  bool operator<(const StoredValue& other) const {
    return offset != other.offset ? offset < other.offset : index < other.index;
  }
};

// Wipes the bytes read when the read ends, however it ends.
struct WipeOnExit {
  std::vector<uint8_t>& span;
  TBLOBReadBuffers& buffers;
  ~WipeOnExit() {
    SecureWipe(span.data(), span.size());
    buffers.Wipe();
  }
};

}  // namespace

void TQuorDataManager::ReadBLOBValuesInFileOrder(int32_t field_no,
                                                 std::span<const int32_t> rec_nos,
                                                 TBLOBValueVisitor& visitor) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const auto all_empty = [&] {
    for (size_t i = 0; i < rec_nos.size(); ++i) {
      if (visitor.Wanted(i) && !visitor.Value(i, {})) return;
    }
  };
  if (!active_ || !table_.Layout.HasBLOBs()) return all_empty();
  // The directory is read at its first use; a damaged one fails every
  // value, as each value's own read would.
  try {
    LoadBLOBs();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    for (size_t i = 0; i < rec_nos.size(); ++i) {
      if (visitor.Wanted(i) && !visitor.Failed(i, error)) return;
    }
    return;
  }
  if (blob_directory_.RecordCount() == 0) return all_empty();
  const int32_t j = BLOBFieldIndex(field_no);

  // Which values have blocks at all; the others read as empty.
  std::vector<size_t> stored;
  for (size_t i = 0; i < rec_nos.size(); ++i) {
    if (!visitor.Wanted(i)) continue;
    bool empty;
    try {
      empty = blob_directory_.Row(blob_directory_.RowOf(rec_nos[i], j)).PartCount == 0;
    } catch (...) {
      if (!visitor.Failed(i, std::current_exception())) return;
      continue;
    }
    if (empty) {
      if (!visitor.Value(i, {})) return;
    } else {
      stored.push_back(i);
    }
  }
  if (stored.empty()) return;
  if (log_->Count() > 0) {
    // As in ReadBLOBValue: the blocks may still be in the log, and writing
    // the directory renumbers its rows, which are taken below.
    try {
      log_->FlushBuffers();
      WriteHeaders();
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      for (size_t i : stored) {
        if (!visitor.Failed(i, error)) return;
      }
      return;
    }
  }

  const int64_t block = blob_directory_.Header().BlockSize;
  std::vector<StoredValue> values;
  std::vector<size_t> others;  // values of several runs
  values.reserve(stored.size());
  for (size_t i : stored) {
    const int32_t row = blob_directory_.RowOf(rec_nos[i], j);
    const TBLOBPartList& parts = blob_directory_.Parts(row);
    if (parts.size() != 1) {
      others.push_back(i);
      continue;
    }
    const int64_t size =
        std::clamp<int64_t>(blob_directory_.Row(row).StoredSize, 0, parts[0].BlockCount * block);
    values.push_back({parts[0].FirstBlock * block, size, i});
  }
  std::vector<int32_t> bucket;
  SortBySmallKey(values, blob_directory_.BlockTotal(),
                 [block](const StoredValue& v) { return v.offset / block; }, bucket);

  std::vector<uint8_t> span;
  WipeOnExit wipe{span, blob_read_};
  for (size_t first = 0; first < values.size();) {
    const int64_t start = values[first].offset;
    int64_t end = start + values[first].size;
    size_t last = first + 1;
    while (last < values.size() && values[last].offset - end <= kMaxGap &&
           std::max(end, values[last].offset + values[last].size) - start <= kMaxSpan) {
      end = std::max(end, values[last].offset + values[last].size);
      ++last;
    }
    const bool wanted = std::any_of(values.begin() + static_cast<ptrdiff_t>(first),
                                    values.begin() + static_cast<ptrdiff_t>(last),
                                    [&](const StoredValue& v) { return visitor.Wanted(v.index); });
    bool whole = false;
    if (wanted) {
      span.resize(static_cast<size_t>(end - start));
      try {
        bdf_->SetPosition(start);
        whole = bdf_->Read(span.data(), end - start) == end - start;
      } catch (...) {
        whole = false;
      }
    }
    for (size_t k = first; wanted && k < last; ++k) {
      const StoredValue& value = values[k];
      if (!visitor.Wanted(value.index)) continue;
      std::vector<uint8_t>& bytes = blob_read_.Stored(static_cast<size_t>(value.size));
      try {
        if (whole) {
          std::memcpy(bytes.data(), span.data() + (value.offset - start),
                      static_cast<size_t>(value.size));
        } else if (value.size > 0) {
          ReadBLOBBytes(value.offset, value.size, bytes.data());
        }
        DecodeStoredBLOB(bytes, blob_directory_.Row(blob_directory_.RowOf(rec_nos[value.index], j)));
      } catch (...) {
        blob_read_.Wipe();
        if (!visitor.Failed(value.index, std::current_exception())) return;
        continue;
      }
      const bool go = visitor.Value(value.index, blob_read_.plain);
      blob_read_.Wipe();
      if (!go) return;
    }
    SecureWipe(span.data(), span.size());
    first = last;
  }

  TMemoryStream other;
  for (size_t i : others) {
    if (!visitor.Wanted(i)) continue;
    try {
      ReadBLOBValue(&other, field_no, rec_nos[i]);
    } catch (...) {
      other.Clear();
      if (!visitor.Failed(i, std::current_exception())) return;
      continue;
    }
    struct ClearOnExit {
      TMemoryStream& stream;
      ~ClearOnExit() { stream.Clear(); }
    } clear{other};
    if (!visitor.Value(i, {other.Memory(), static_cast<size_t>(other.Length())})) return;
  }
}

}  // namespace vl
