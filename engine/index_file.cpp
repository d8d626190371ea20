#include "engine/index_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/stored_bytes.h"

namespace vl {

namespace {

constexpr size_t kOldNameSlot = 21;
constexpr size_t kNameSlot = 256;
constexpr double kVersionWithOptions = 2.2;

size_t NameSlot(double table_version) {
  return table_version <= 4.499 ? kOldNameSlot : kNameSlot;
}

bool HasOptionsByte(double table_version) { return table_version + 0.001 > kVersionWithOptions; }

bool IsTemporary(const IndexHeaderType& header) {
  return !header.Name.empty() && header.Name[0] == '$';
}

// Reads stored index headers from [p, end), checking every field before it
// is taken.
class HeaderReader {
 public:
  HeaderReader(const std::vector<uint8_t>& bytes, size_t offset) : bytes_(bytes), at_(offset) {}

  std::optional<IndexHeaderType> Next(const TTableFile& table) {
    const double version = table.Header.Version;
    const size_t slot = NameSlot(version);
    if (!Has(slot + 4)) return std::nullopt;
    auto name = stored::GetShortString(bytes_.data(), at_, slot);
    if (!name || name->empty()) return std::nullopt;
    at_ += slot;
    IndexHeaderType header;
    header.Name = std::move(*name);
    header.FieldCount = stored::Get<int32_t>(bytes_.data(), at_);
    at_ += 4;
    const int64_t fields = table.Header.FieldCount;
    if (header.FieldCount < 1 || header.FieldCount > 10 * (fields + 1) * (fields + 1)) {
      return std::nullopt;
    }
    const auto count = static_cast<size_t>(header.FieldCount);
    const size_t bit_bytes = (count + 7) / 8;
    const size_t options = HasOptionsByte(version) ? 1 : 0;
    if (!Has(count * 4 + 2 * bit_bytes + 2 + options)) return std::nullopt;
    for (size_t k = 0; k < count; ++k, at_ += 4) {
      header.FieldNumbers.push_back(stored::Get<int32_t>(bytes_.data(), at_));
    }
    header.AscendingBits.assign(bytes_.begin() + static_cast<ptrdiff_t>(at_),
                                bytes_.begin() + static_cast<ptrdiff_t>(at_ + bit_bytes));
    at_ += bit_bytes;
    header.CaseInsensitiveBits.assign(bytes_.begin() + static_cast<ptrdiff_t>(at_),
                                      bytes_.begin() + static_cast<ptrdiff_t>(at_ + bit_bytes));
    at_ += bit_bytes;
    header.AllCaseInsensitive = bytes_[at_++] != 0;
    header.AllDescending = bytes_[at_++] != 0;
    if (options != 0) header.IndexOptions = bytes_[at_++];
    if (!IndexHeaderFitsTable(header, table.Layout)) return std::nullopt;
    return header;
  }

  size_t Offset() const { return at_; }
  bool Has(size_t count) const { return at_ <= bytes_.size() && count <= bytes_.size() - at_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_;
};

void AppendHeader(std::vector<uint8_t>& out, const IndexHeaderType& header, double version) {
  const size_t slot = NameSlot(version);
  const size_t count = header.FieldNumbers.size();
  const size_t bit_bytes = (count + 7) / 8;
  const size_t start = out.size();
  const size_t options = HasOptionsByte(version) ? 1 : 0;
  out.resize(start + slot + 4 + count * 4 + 2 * bit_bytes + 2 + options, 0);
  uint8_t* p = out.data() + start;
  stored::PutShortString(p, 0, slot, header.Name);
  p += slot;
  stored::Put<int32_t>(p, 0, static_cast<int32_t>(count));
  p += 4;
  for (int32_t number : header.FieldNumbers) {
    stored::Put<int32_t>(p, 0, number);
    p += 4;
  }
  for (size_t i = 0; i < bit_bytes; ++i) *p++ = i < header.AscendingBits.size() ? header.AscendingBits[i] : 0;
  for (size_t i = 0; i < bit_bytes; ++i) {
    *p++ = i < header.CaseInsensitiveBits.size() ? header.CaseInsensitiveBits[i] : 0;
  }
  *p++ = header.AllCaseInsensitive ? 1 : 0;
  *p++ = header.AllDescending ? 1 : 0;
  if (options != 0) *p = header.IndexOptions;
}

std::vector<uint8_t> ReadWhole(TAbstractFile& idx) {
  const int64_t size = idx.GetSize();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  idx.SetPosition(0);
  bytes.resize(static_cast<size_t>(idx.Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
  return bytes;
}

// The last step of every save: once the arrays are on disk, the real
// counter makes them current; the arrays are then as the file holds them.
void FinishSave(TAbstractFile& idx, int32_t counter, int32_t stored_count,
                TTableIndexes& indexes, TIndexFileHeader& file_header) {
  idx.Flush();
  idx.SetPosition(0);
  idx.WriteBuffer(&counter, sizeof counter);
  file_header.ChangeCounter = counter;
  file_header.IndexCount = stored_count;
  for (int32_t i = 0; i < indexes.Count(); ++i) indexes.Array(i).MarkStored();
}

}  // namespace

TIndexFileHeader LoadIndexes(TAbstractFile& idx, const TTableFile& table, TTableIndexes& indexes,
                             bool read_only, TIndexLoadReport* report) {
  TIndexLoadReport unused;
  if (report == nullptr) report = &unused;
  *report = TIndexLoadReport{};
  TIndexFileHeader file_header{table.Header.ChangeCounter, 0, table.Header.Version};
  const std::vector<uint8_t> bytes = ReadWhole(idx);
  if (bytes.size() >= static_cast<size_t>(kIndexFileHeaderSize)) {
    TIndexFileHeader stored_header{stored::Get<int32_t>(bytes.data(), 0),
                                   stored::Get<int32_t>(bytes.data(), 4),
                                   stored::Get<double>(bytes.data(), 8)};
    if (stored_header.IndexCount > 0) file_header = stored_header;
  }
  indexes.Clear();

  // The headers, all or nothing.
  std::vector<IndexHeaderType> headers;
  bool readable = file_header.IndexCount > 0;
  HeaderReader reader(bytes, kIndexFileHeaderSize);
  for (int32_t i = 0; readable && i < file_header.IndexCount; ++i) {
    auto header = reader.Next(table);
    if (!header) {
      readable = false;
      break;
    }
    headers.push_back(std::move(*header));
  }

  if (readable) {
    const int32_t records = table.Header.RecordCount;
    const bool current = file_header.ChangeCounter == table.Header.ChangeCounter;
    const size_t array_bytes = static_cast<size_t>(std::max(records, 0)) * 4;
    size_t at = reader.Offset();
    std::vector<int32_t> entries;
    for (IndexHeaderType& header : headers) {
      entries.clear();
      if (current && at <= bytes.size() && array_bytes <= bytes.size() - at) {
        entries.resize(static_cast<size_t>(records));
        if (array_bytes > 0) std::memcpy(entries.data(), bytes.data() + at, array_bytes);
        at += array_bytes;
      }  // stale or short: no entries, so the index is sorted again
      const bool stored = !entries.empty() || records == 0;
      // An array taken as the file holds it needs no rewrite until it changes.
      if (indexes.AddLoadedIndex(std::move(header), entries) && stored) {
        indexes.Array(indexes.Count() - 1).MarkStored();
      }
    }
    report->ArraysCurrent = current;
    return file_header;
  }

  int32_t auto_indexes = 0;
  for (const IndexHeaderType& header : headers) {
    if (header.Name.rfind('@', 0) == 0) {
      ++auto_indexes;
    } else {
      report->LostIndexNames.push_back(header.Name);
    }
  }
  report->Rebuilt = true;
  report->UnreadHeaders =
      std::max(0, file_header.IndexCount - static_cast<int32_t>(headers.size()));
  indexes.Clear();
  file_header.IndexCount = 0;
  indexes.CreateAutoIndexes(auto_indexes > 1);
  indexes.RebuildIndexes();
  if (!read_only) SaveIndexes(idx, table, indexes, file_header);
  return file_header;
}

void SaveIndexes(TAbstractFile& idx, const TTableFile& table, TTableIndexes& indexes,
                 TIndexFileHeader& file_header) {
  const double version = table.Header.Version;
  const int32_t counter = table.Header.ChangeCounter;
  int32_t stored_count = 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(kIndexFileHeaderSize), 0);
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    if (IsTemporary(indexes.Header(i))) continue;
    AppendHeader(bytes, indexes.Header(i), version);
    ++stored_count;
  }
  // A counter that cannot be the table's marks the file stale until the
  // arrays are complete.
  stored::Put<int32_t>(bytes.data(), 0, ~counter);
  stored::Put<int32_t>(bytes.data(), 4, stored_count);
  stored::Put<double>(bytes.data(), 8, file_header.Version);

  const int32_t records = table.Header.RecordCount;
  if (records > 0) {
    // Indexes left unsorted are built over one read of the records.
    indexes.SortDirtyIndexes();
    const size_t array_bytes = static_cast<size_t>(records) * 4;
    // Room for every array at once, and one buffer for each in turn: a
    // large table's arrays are not copied again as the file image grows.
    bytes.reserve(bytes.size() + static_cast<size_t>(stored_count) * array_bytes);
    std::vector<int32_t> entries(static_cast<size_t>(records));
    for (int32_t i = 0; i < indexes.Count(); ++i) {
      indexes.SortIndex(i, 1);
      if (IsTemporary(indexes.Header(i))) continue;
      const size_t start = bytes.size();
      bytes.resize(start + array_bytes);
      std::fill(entries.begin(), entries.end(), 0);
      indexes.Array(i).CopyTo(entries);
      std::memcpy(bytes.data() + start, entries.data(), array_bytes);
    }
  }
  idx.SetPosition(0);
  idx.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  idx.Write(nullptr, 0);  // the file ends here
  FinishSave(idx, counter, stored_count, indexes, file_header);
}

namespace {

// Brings a file whose headers and sizes still fit the indexes up to date
// by writing only the stretches of the arrays that changed since they were
// stored (after record updates, which move a record within each index
// without changing the count). The same steps as SaveIndexes: a counter
// that cannot match first, the changed entries, a flush, the counter. False,
// with nothing written, when the file must be written whole.
bool SaveChangedStretches(TAbstractFile& idx, const TTableFile& table, TTableIndexes& indexes,
                          TIndexFileHeader& file_header) {
  const int32_t records = table.Header.RecordCount;
  std::vector<uint8_t> head(static_cast<size_t>(kIndexFileHeaderSize), 0);
  int32_t stored_count = 0;
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    if (IsTemporary(indexes.Header(i))) continue;
    const TIndexArray& array = indexes.Array(i);
    if (!array.Sorted() || array.Count() != records || !array.ChangedWithinCount()) return false;
    AppendHeader(head, indexes.Header(i), table.Header.Version);
    ++stored_count;
  }
  stored::Put<int32_t>(head.data(), 4, stored_count);
  stored::Put<double>(head.data(), 8, file_header.Version);
  const int64_t arrays_at = static_cast<int64_t>(head.size());
  const int64_t array_bytes = records > 0 ? int64_t{records} * 4 : 0;
  if (idx.GetSize() != arrays_at + stored_count * array_bytes) return false;
  // The stored headers must be the ones the arrays were stored under.
  std::vector<uint8_t> on_file(head.size());
  idx.SetPosition(0);
  if (idx.Read(on_file.data(), static_cast<int64_t>(on_file.size())) !=
          static_cast<int64_t>(on_file.size()) ||
      !std::equal(head.begin() + 4, head.end(), on_file.begin() + 4)) {
    return false;
  }

  const int32_t counter = table.Header.ChangeCounter;
  const int32_t unmatched = ~counter;
  idx.SetPosition(0);
  idx.WriteBuffer(&unmatched, sizeof unmatched);
  std::vector<int32_t> entries;
  int64_t at = arrays_at;
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    if (IsTemporary(indexes.Header(i))) continue;
    TIndexArray& array = indexes.Array(i);
    const TIndexArray::TChangedRange changed = array.Changed();
    if (changed.lo < changed.hi) {
      entries.resize(static_cast<size_t>(changed.hi - changed.lo));
      array.CopyRangeTo(changed.lo, entries);
      idx.SetPosition(at + int64_t{changed.lo} * 4);
      idx.WriteBuffer(entries.data(), static_cast<int64_t>(entries.size() * 4));
    }
    at += array_bytes;
  }
  FinishSave(idx, counter, stored_count, indexes, file_header);
  return true;
}

}  // namespace

void MarkIndexesStale(TAbstractFile& idx, const TTableFile& table) {
  if (idx.GetSize() < kIndexFileHeaderSize) return;  // reads as missing anyway
  // Counters only grow: the one before the table's is never reached again
  // (short of 2^32 changes) until SaveIndexes writes the real one.
  const int32_t stale =
      static_cast<int32_t>(static_cast<uint32_t>(table.Header.ChangeCounter) - 1u);
  idx.SetPosition(0);
  idx.WriteBuffer(&stale, sizeof stale);
  idx.Flush();
}

void SaveIndexesIfChanged(TAbstractFile& idx, const TTableFile& table, TTableIndexes& indexes,
                          TIndexFileHeader& file_header) {
  int32_t stored_counter = 0;
  bool differs = true;
  if (idx.GetSize() >= kIndexFileHeaderSize) {
    idx.SetPosition(0);
    idx.ReadBuffer(&stored_counter, sizeof stored_counter);
    differs = stored_counter != table.Header.ChangeCounter;
  }
  if (differs && !SaveChangedStretches(idx, table, indexes, file_header)) {
    SaveIndexes(idx, table, indexes, file_header);
  }
}

}  // namespace vl
