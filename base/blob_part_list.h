// TBLOBPartList: the block runs of one BLOB row of a table's directory
// (base/blob_headers_array.h). Nearly every value lies in one run, so one
// run is held in the object itself and only longer lists take heap memory:
// 16 bytes per row instead of a vector and its allocation.
//
// Ownership: owns its runs; copyable and movable (a move leaves the source
// empty).
// Thread use: none; used under the lock of the owning table.
// Pointer invalidation: pointers into the runs are invalidated by push_back
// and reserve beyond the capacity, clear, swap, assignment and moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "base/blob_parts_array.h"

namespace vl {

class TBLOBPartList {
 public:
  using value_type = TBLOBPart;
  using iterator = TBLOBPart*;
  using const_iterator = const TBLOBPart*;

  TBLOBPartList() = default;
  TBLOBPartList(std::initializer_list<TBLOBPart> parts);
  TBLOBPartList(const TBLOBPartList& other);
  TBLOBPartList(TBLOBPartList&& other) noexcept;
  TBLOBPartList& operator=(const TBLOBPartList& other);
  TBLOBPartList& operator=(TBLOBPartList&& other) noexcept;
  ~TBLOBPartList();

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  TBLOBPart* begin() { return data(); }
  TBLOBPart* end() { return data() + size_; }
  const TBLOBPart* begin() const { return data(); }
  const TBLOBPart* end() const { return data() + size_; }
  const TBLOBPart& operator[](size_t i) const { return data()[i]; }

  void clear();
  void reserve(size_t count);
  void push_back(const TBLOBPart& part);
  void swap(TBLOBPartList& other) noexcept;

  operator std::span<const TBLOBPart>() const { return {data(), size_}; }

  friend bool operator==(const TBLOBPartList& a, const TBLOBPartList& b);
  friend bool operator==(const TBLOBPartList& a, const std::vector<TBLOBPart>& b);

 private:
  // Copying a union copies its bytes, whichever member they hold.
  union Storage {
    TBLOBPart inline_{};  // the one run while capacity_ <= 1
    TBLOBPart* heap_;     // capacity_ runs otherwise
  };

  bool OnHeap() const { return capacity_ > 1; }
  TBLOBPart* data() { return OnHeap() ? storage_.heap_ : &storage_.inline_; }
  const TBLOBPart* data() const { return OnHeap() ? storage_.heap_ : &storage_.inline_; }
  void Release();

  Storage storage_;
  uint32_t size_ = 0;
  uint32_t capacity_ = 1;
};

}  // namespace vl
