/*
 * Keeps a list of block runs in 16 bytes, holding one run inside the object and moving to a heap
 * array when a second arrives. Capacity alone tells which form is in use, so Release, reserve and
 * swap change storage and capacity together. Copies go through reserve and push_back; moves swap
 * with an empty list.
 */
#include "base/blob_part_list.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/exception.h"

namespace vl {

static_assert(sizeof(TBLOBPartList) == 16, "a row's runs take 16 bytes");

TBLOBPartList::TBLOBPartList(std::initializer_list<TBLOBPart> parts) {
  reserve(parts.size());
  for (const TBLOBPart& part : parts) push_back(part);
}

TBLOBPartList::TBLOBPartList(const TBLOBPartList& other) {
  reserve(other.size_);
  for (const TBLOBPart& part : other) push_back(part);
}

TBLOBPartList::TBLOBPartList(TBLOBPartList&& other) noexcept { swap(other); }

TBLOBPartList& TBLOBPartList::operator=(const TBLOBPartList& other) {
  if (this != &other) {
    // The copy is built first, so a failed allocation leaves this list unchanged; the old runs are
    // freed with the temporary.
    TBLOBPartList copy(other);
    swap(copy);
  }
  return *this;
}

TBLOBPartList& TBLOBPartList::operator=(TBLOBPartList&& other) noexcept {
  if (this != &other) {
    Release();
    swap(other);
  }
  return *this;
}

TBLOBPartList::~TBLOBPartList() { Release(); }

void TBLOBPartList::Release() {
  if (OnHeap()) delete[] storage_.heap_;
  // Only after the delete, because the inline run overlays the heap pointer.
  storage_.inline_ = TBLOBPart{};
  size_ = 0;
  capacity_ = 1;
}

void TBLOBPartList::clear() { Release(); }

void TBLOBPartList::reserve(size_t count) {
  if (count <= capacity_) return;
  if (count > std::numeric_limits<uint32_t>::max() / 2) {
    throw EInternalError("TBLOBPartList.reserve - too many parts");
  }
  auto* grown = new TBLOBPart[count];
  std::copy(begin(), end(), grown);
  // Saved because Release zeroes the size.
  const uint32_t size = size_;
  Release();
  storage_.heap_ = grown;
  size_ = size;
  capacity_ = static_cast<uint32_t>(count);
}

void TBLOBPartList::push_back(const TBLOBPart& part) {
  // Capacity goes 1, 4, 8, 16.
  if (size_ == capacity_) reserve(std::max<size_t>(4, size_t{capacity_} * 2));
  data()[size_++] = part;
}

void TBLOBPartList::swap(TBLOBPartList& other) noexcept {
  std::swap(storage_, other.storage_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

bool operator==(const TBLOBPartList& a, const TBLOBPartList& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const TBLOBPartList& a, const std::vector<TBLOBPart>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace vl
