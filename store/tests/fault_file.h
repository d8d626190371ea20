// Test support: part files that stop writing after the N-th write, for
// crash and failure injection under the logical store file.
//
// A TFaultInjector is shared by every part that a TFaultInjector::Factory()
// makes. Each Write and SetSize of such a part counts as one write; the
// first `writes_allowed` go through to the wrapped part, every later one
// fails (Write writes nothing and returns 0, SetSize raises), so the files
// keep exactly what was written before the fault. Reads, seeks and opens are
// never affected. A test reopens the store through a plain factory to see
// what a crash at that point would have left.
//
// Ownership: parts hold the injector through a shared_ptr; the wrapped part
// is owned by its TFaultFile.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/exception.h"
#include "store/abstract_file.h"
#include "store/huge_file.h"

namespace vl::faults {

struct TFaultInjector : std::enable_shared_from_this<TFaultInjector> {
  int64_t writes_allowed = std::numeric_limits<int64_t>::max();
  int64_t writes_done = 0;    // writes that went through
  int64_t writes_failed = 0;  // writes refused

  // True (and counted) when the next write may go through.
  bool Admit() {
    if (writes_done >= writes_allowed) {
      ++writes_failed;
      return false;
    }
    ++writes_done;
    return true;
  }

  TPartFileFactory Factory();
};

class TFaultFile : public TQSFSAbstractFile {
 public:
  TFaultFile(std::unique_ptr<TQSFSAbstractFile> inner, std::shared_ptr<TFaultInjector> injector)
      : TQSFSAbstractFile(inner->FileName(), inner->ReadOnly(), inner->Exclusive()),
        inner_(std::move(inner)),
        injector_(std::move(injector)) {}

  void SetExclusive(bool value) override {
    TQSFSAbstractFile::SetExclusive(value);
    inner_->SetExclusive(value);
  }
  void SetReadOnly(bool value) override {
    TQSFSAbstractFile::SetReadOnly(value);
    inner_->SetReadOnly(value);
  }
  void SetPosition(int64_t position) override { inner_->SetPosition(position); }
  int64_t GetPosition() override { return inner_->GetPosition(); }
  void SetSize(int64_t size) override {
    if (!injector_->Admit()) throw Exception("injected fault: SetSize of " + FileName());
    inner_->SetSize(size);
  }
  int64_t GetSize() override { return inner_->GetSize(); }
  void Close() override { inner_->Close(); }
  bool Flush() override { return inner_->Flush(); }
  bool Open(bool create) override { return inner_->Open(create); }
  int64_t Read(void* buffer, int64_t count) override { return inner_->Read(buffer, count); }
  int64_t Seek(uint16_t origin, int64_t offset) override { return inner_->Seek(origin, offset); }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count > 0 && !injector_->Admit()) return 0;
    return inner_->Write(buffer, count);
  }
  // Changes the file's bytes (to zeros): a write, too.
  bool Discard(int64_t offset, int64_t count) override {
    return injector_->Admit() && inner_->Discard(offset, count);
  }

 private:
  std::unique_ptr<TQSFSAbstractFile> inner_;
  std::shared_ptr<TFaultInjector> injector_;
};

inline TPartFileFactory TFaultInjector::Factory() {
  std::shared_ptr<TFaultInjector> self = shared_from_this();
  return [self](const std::string& name, bool read_only, bool exclusive, bool in_memory) {
    return std::unique_ptr<TQSFSAbstractFile>(std::make_unique<TFaultFile>(
        MakeDefaultPartFile(name, read_only, exclusive, in_memory), self));
  };
}

}  // namespace vl::faults
