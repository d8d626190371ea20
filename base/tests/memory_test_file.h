// Table files for tests: TMemoryTestFile keeps its bytes in a vector;
// TFaultyTestFile is one that fails a chosen write (short, or by raising),
// once or for good, counting every write it is asked for.
//
// Ownership: the test owns the file; the code under test holds plain pointers.
// Thread use: one thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/abstract_file.h"
#include "platform/exception.h"

namespace vl::testing {

class TMemoryTestFile : public TAbstractFile {
 public:
  explicit TMemoryTestFile(std::string name = "test.dat")
      : TAbstractFile(nullptr, std::move(name), false, false) {}

  void SetSize(int64_t size) override { bytes_.resize(static_cast<size_t>(size)); }
  void Close() override {}
  void Flush() override {}
  void Open(bool) override {}
  int64_t Read(void* buffer, int64_t count) override {
    ++reads_;
    const int64_t size = static_cast<int64_t>(bytes_.size());
    const int64_t n = std::clamp<int64_t>(size - position_, 0, count);
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  int64_t Seek(int64_t offset, uint16_t origin) override {
    ++seeks_;
    int64_t base = origin == soBeginning ? 0
                   : origin == soCurrent ? position_
                                         : static_cast<int64_t>(bytes_.size());
    if (base + offset < 0) throw Exception("TMemoryTestFile.Seek - negative position");
    position_ = base + offset;
    return position_;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count == 0) {
      bytes_.resize(static_cast<size_t>(position_));
      return 0;
    }
    return Store(buffer, count);
  }

  std::vector<uint8_t>& bytes() { return bytes_; }
  int64_t reads() const { return reads_; }
  int64_t seeks() const { return seeks_; }

 protected:
  int64_t Store(const void* buffer, int64_t count) {
    const size_t end = static_cast<size_t>(position_ + count);
    if (bytes_.size() < end) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
  }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
  int64_t reads_ = 0;
  int64_t seeks_ = 0;
};

class TFaultyTestFile : public TMemoryTestFile {
 public:
  enum class Fault { kShort, kRaise };

  // Writes number n (1-based, counted from now) fails; with for_good every
  // later write fails too. A short write stores half of the bytes (rounded
  // down) and reports that count; a raising one stores nothing.
  void FailWrite(int64_t n, Fault fault, bool for_good = false) {
    fail_at_ = writes_ + n;
    fault_ = fault;
    for_good_ = for_good;
  }
  void Heal() { fail_at_ = 0; }

  int64_t Write(const void* buffer, int64_t count) override {
    if (count == 0) return TMemoryTestFile::Write(buffer, count);
    ++writes_;
    if (fail_at_ != 0 && (writes_ == fail_at_ || (for_good_ && writes_ > fail_at_))) {
      if (fault_ == Fault::kRaise) throw Exception("TFaultyTestFile.Write - disk full");
      return Store(buffer, count / 2);
    }
    return Store(buffer, count);
  }

  int64_t writes() const { return writes_; }

 private:
  int64_t writes_ = 0;
  int64_t fail_at_ = 0;
  Fault fault_ = Fault::kShort;
  bool for_good_ = false;
};

}  // namespace vl::testing
