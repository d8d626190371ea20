// TQuorDataset: BLOB streams and the BLOB cache of the record being edited.
//
// The cache holds, per field, the value of the record under edit (dsEdit,
// dsInsert or a direct insert) that a stream opened, and whether the edit
// wrote it. It belongs to that record alone: a stream opened on another
// row's buffer meanwhile (a grid drawing its rows) reads that row's stored
// value into a stream of its own and leaves the cache alone. The post
// writes only the fields written in the edit.
#include <algorithm>
#include <cstring>

#include "base/tbl_exception.h"
#include "engine/data_manager.h"
#include "engine/quor_blob_stream.h"
#include "engine/quor_dataset.h"
#include "engine/session.h"
#include "platform/blob_fields.h"
#include "platform/exception.h"

namespace vl {

// The stream -------------------------------------------------------------------

TQuorBlobStream::TQuorBlobStream(TQuorDataset& dataset, TField& field, TBlobStreamMode mode)
    : dataset_(dataset), field_(field), mode_(mode) {
  if (mode != bmRead && dataset.ReadOnly())
    throw Exception("Error in TQuorBlobStream.Create - Dataset is read only!");
  field_index_ = dataset.BlobFieldIndex(field);
  stream_ = dataset.InternalCreateBLOBStream(field_index_, mode, cached_);
  opened_ = stream_ != nullptr;
}

TQuorBlobStream::~TQuorBlobStream() {
  if (!opened_ || !cached_) return;
  try {
    if (modified_) {
      if (auto* blob = dynamic_cast<TBlobField*>(&field_)) blob->SetModified(true);
      dataset_.DataEvent(deFieldChange, {0, &field_});
    }
    dataset_.CloseBlob(field_);
  } catch (...) {
    // A destructor never throws; the value itself is in the cache.
  }
}

size_t TQuorBlobStream::Read(void* buffer, size_t count) {
  return opened_ ? stream_->Read(buffer, count) : 0;
}

size_t TQuorBlobStream::Write(const void* buffer, size_t count) {
  if (mode_ == bmRead) throw Exception("Error in TQuorBlobStream.Write - blob stream is read only!");
  if (!opened_) return 0;
  const size_t written = stream_->Write(buffer, count);
  Written();
  return written;
}

int64_t TQuorBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
  return opened_ ? stream_->Seek(offset, origin) : 0;
}

void TQuorBlobStream::SetSize(int64_t size) {
  if (mode_ == bmRead) throw Exception("Error in TQuorBlobStream.Write - blob stream is read only!");
  if (!opened_) return;
  stream_->SetSize(size);
  Written();
}

void TQuorBlobStream::Truncate() {
  if (opened_) SetSize(stream_->Position());
}

void TQuorBlobStream::Written() {
  modified_ = true;
  if (cached_) dataset_.BlobStreamWritten(field_index_);
}

// The dataset's side ------------------------------------------------------------

std::unique_ptr<TStream> TQuorDataset::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  TSessionLock lock(GetSession());
  if (mode != bmRead && read_only_)
    throw Exception("Error in TQuorDataset.CreateBlobStream - Dataset is read only!");
  return std::make_unique<TQuorBlobStream>(*this, field, mode);
}

int32_t TQuorDataset::BlobFieldIndex(const TField& field) const { return TableFieldOf(field); }

void TQuorDataset::ClearBlobCache() {
  for (BlobCacheEntry& entry : blob_cache_) entry = BlobCacheEntry{};
}

bool TQuorDataset::IsEditBuffer(const uint8_t* buffer) const {
  const bool editing = direct_insert_ || State() == dsEdit || State() == dsInsert;
  return editing && buffer != nullptr && data_manager_->Layout().RecordId(buffer) == edit_record_id_;
}

void TQuorDataset::ReadBlobOfRecord(TMemoryStream& stream, int32_t field_index, const uint8_t* record) {
  stream.SetSize(0);
  int32_t rec_no;
  if (where_by_record_no_)
    rec_no = where_record_no_;
  else
    rec_no = PhysRecNoOfId(data_manager_->Layout().RecordId(record));
  if (rec_no >= 0) data_manager_->ReadBLOBValue(&stream, field_index, rec_no);
  stream.SetPosition(0);
}

std::shared_ptr<TMemoryStream> TQuorDataset::InternalCreateBLOBStream(int32_t field_index,
                                                                      TBlobStreamMode mode,
                                                                      bool& cached) {
  TSessionLock lock(GetSession());
  cached = false;
  uint8_t* buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) return nullptr;
  if (!table_open_ || data_manager_ == nullptr)
    throw Exception("Error in TQuorDataSet.InternalCreateBLOBStream - table is not opened.");
  const TRecordLayout& layout = data_manager_->Layout();
  if (field_index < 0 || field_index >= layout.FieldCount() ||
      !IsBlobFieldType(layout.FieldType(field_index)))
    throw Exception("Error in TQuorDataSet.InternalCreateBLOBStream - not a BLOB field.");
  if (!IsEditBuffer(buffer)) {
    // Another row, or no edit at all: that record's stored value, for this
    // stream alone.
    if (mode != bmRead) throw QTblException(1085, Name());
    auto stream = std::make_shared<TMemoryStream>();
    ReadBlobOfRecord(*stream, field_index, buffer);
    return stream;
  }
  if (blob_cache_.size() < static_cast<size_t>(layout.FieldCount()))
    blob_cache_.resize(static_cast<size_t>(layout.FieldCount()));
  BlobCacheEntry& entry = blob_cache_[static_cast<size_t>(field_index)];
  if (!entry.stream) {
    entry.stream = std::make_shared<TMemoryStream>();
    // A new record has no stored value yet.
    if (mode != bmWrite && !appending_) ReadBlobOfRecord(*entry.stream, field_index, buffer);
  }
  if (mode == bmWrite) {
    entry.stream->SetSize(0);
    entry.written = true;
  }
  entry.mode = mode;
  entry.stream->SetPosition(0);
  cached = true;
  return entry.stream;
}

void TQuorDataset::BlobStreamWritten(int32_t field_index) {
  if (field_index >= 0 && static_cast<size_t>(field_index) < blob_cache_.size())
    blob_cache_[static_cast<size_t>(field_index)].written = true;
}

void TQuorDataset::CloseBlob(TField& field) {
  TSessionLock lock(GetSession());
  if (!table_open_ || data_manager_ == nullptr) return;
  const int32_t f = BlobFieldIndex(field);
  uint8_t* buffer = GetActiveRecordBuffer();
  if (f < 0 || static_cast<size_t>(f) >= blob_cache_.size() || !IsEditBuffer(buffer)) return;
  const BlobCacheEntry& entry = blob_cache_[static_cast<size_t>(f)];
  if (entry.stream) data_manager_->Layout().SetNull(buffer, f, entry.stream->Size() == 0);
}

void TQuorDataset::WriteBlobCache(int32_t rec_no, uint8_t* buffer) {
  const TRecordLayout& layout = data_manager_->Layout();
  for (size_t f = 0; f < blob_cache_.size(); ++f) {
    BlobCacheEntry& entry = blob_cache_[f];
    if (!entry.stream || !entry.written) continue;
    data_manager_->WriteBLOBValue(entry.stream.get(), static_cast<int32_t>(f), rec_no);
    layout.SetNull(buffer, static_cast<int32_t>(f), entry.stream->Size() == 0);
  }
}

}  // namespace vl
