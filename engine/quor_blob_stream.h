// TQuorBlobStream: the stream a BLOB field of a TQuorDataset reads and
// writes its value through (CreateBlobStream). It works on a memory stream
// that it shares with the dataset: for the record being edited, the
// dataset's BLOB cache entry of the field (so a value written but not yet
// posted is read back, and the post writes it); for any other record
// buffer, a copy of that record's stored value read for this stream alone.
//
// Ownership: the caller owns the stream. The memory stream is shared, so
// it stays valid while this stream lives even when the dataset drops its
// cache (the cursor moves, the edit ends, a second stream opens). The
// dataset must outlive the stream.
// Thread use: under the dataset's session lock, one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/data_set_types.h"
#include "platform/stream.h"

namespace vl {

class TField;
class TQuorDataset;

class TQuorBlobStream : public TStream {
 public:
  TQuorBlobStream(TQuorDataset& dataset, TField& field, TBlobStreamMode mode);
  ~TQuorBlobStream() override;
  TQuorBlobStream(const TQuorBlobStream&) = delete;
  TQuorBlobStream& operator=(const TQuorBlobStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  // Cuts the value at the position.
  void Truncate();

 private:
  void Written();

  TQuorDataset& dataset_;
  TField& field_;
  TBlobStreamMode mode_;
  std::shared_ptr<TMemoryStream> stream_;
  int32_t field_index_ = -1;
  bool opened_ = false;
  bool cached_ = false;
  bool modified_ = false;
};

}  // namespace vl
