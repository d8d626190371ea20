// Reading many BLOB values of one field in the order their blocks lie in
// the table's .bdf file (TQuorDataManager::ReadBLOBValuesInFileOrder,
// engine/blob_file_order.cpp).
//
// A scan that reads the values of records in some other order (a grid's
// sort order) would fetch each store page of the .bdf file, check and
// decipher it, once for every value on it; read in file order, values that
// lie close together are fetched in one read of the file, so that each page
// is read once.
//
// Each value reaches the visitor exactly as ReadBLOBValue gives it (its
// plain bytes; empty for a value never written), or with the error that
// ReadBLOBValue would raise for it; the failure of one value does not stop
// the others.
//
// Ownership: the bytes passed to Value are the reader's and are wiped once
// Value returns; a visitor keeps nothing of them. Thread use: the data
// manager's; the visitor must not change the table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

namespace vl {

// Sorts items by key(item), a number in [0, limit), ties by operator<. A
// list that is a good part of limit is put in order through a slot per key
// (bucket is that room, kept by the caller between calls), at a cost that
// grows with limit alone; a short list, or one with a key out of range or
// twice, by compares.
template <class T, class Key>
void SortBySmallKey(std::vector<T>& items, int64_t limit, Key key, std::vector<int32_t>& bucket) {
  if (limit <= 0 || limit > INT32_MAX || static_cast<int64_t>(items.size()) < limit / 8 ||
      items.size() > static_cast<size_t>(INT32_MAX)) {
    std::sort(items.begin(), items.end());
    return;
  }
  bucket.assign(static_cast<size_t>(limit), -1);
  for (size_t i = 0; i < items.size(); ++i) {
    const int64_t k = key(items[i]);
    if (k < 0 || k >= limit || bucket[static_cast<size_t>(k)] >= 0) {
      std::sort(items.begin(), items.end());
      return;
    }
    bucket[static_cast<size_t>(k)] = static_cast<int32_t>(i);
  }
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const int32_t i : bucket) {
    if (i >= 0) sorted.push_back(items[static_cast<size_t>(i)]);
  }
  items.swap(sorted);
}

class TBLOBValueVisitor {
 public:
  virtual ~TBLOBValueVisitor() = default;
  // Whether the value of the index-th record is still of use; asked again
  // just before each value is decoded, so that a visitor that has seen
  // enough spares the rest. A value no longer wanted is not passed on.
  virtual bool Wanted(size_t /*index*/) { return true; }
  // The plain bytes of the index-th record's value, valid during the call.
  // False stops the read.
  virtual bool Value(size_t index, std::span<const uint8_t> plain) = 0;
  // The read of the index-th record's value raised error. False stops the
  // read.
  virtual bool Failed(size_t index, std::exception_ptr error) = 0;
};

}  // namespace vl
