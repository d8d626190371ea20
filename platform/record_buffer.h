// TRecordBuffer: one zero-filled block of record-buffer memory, owned by the
// dataset's buffer window. Record buffers hold field values (passwords among
// them), so the block is wiped before it is freed.
//
// Thread use: a move-only value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vl {

class TRecordBuffer {
 public:
  TRecordBuffer() = default;
  explicit TRecordBuffer(size_t size)
      : data_(size == 0 ? nullptr : std::make_unique<uint8_t[]>(size)), size_(size) {}
  ~TRecordBuffer() { Wipe(); }
  TRecordBuffer(TRecordBuffer&& other) noexcept
      : data_(std::move(other.data_)), size_(other.size_) {
    other.size_ = 0;
  }
  TRecordBuffer& operator=(TRecordBuffer&& other) noexcept {
    if (this != &other) {
      Wipe();
      data_ = std::move(other.data_);
      size_ = other.size_;
      other.size_ = 0;
    }
    return *this;
  }

  uint8_t* Data() const { return data_.get(); }
  size_t Size() const { return size_; }

 private:
  void Wipe() {
    volatile uint8_t* p = data_.get();
    for (size_t i = 0; i < size_; ++i) p[i] = 0;
  }

  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

}  // namespace vl
