// Test support: operating-system files that refuse what a test asks them to
// refuse: a writable open (as for a file we may not write), every open, or
// a flush. Built on the write-fault part of fault_file.h, so writes can be
// cut too. Every open asked for is counted, refused or not.
#pragma once

#include <memory>

#include "store/huge_file.h"
#include "store/tests/fault_file.h"

namespace vl::faults {

struct TOpenRules {
  bool refuse_writable = false;
  bool refuse_all = false;
  bool refuse_flush = false;
  int opens = 0;
  std::shared_ptr<TFaultInjector> writes = std::make_shared<TFaultInjector>();
};

class TRefusingFile : public TFaultFile {
 public:
  TRefusingFile(std::unique_ptr<TQSFSAbstractFile> inner, std::shared_ptr<TOpenRules> rules)
      : TFaultFile(std::move(inner), rules->writes), rules_(std::move(rules)) {}

  bool Open(bool create) override {
    ++rules_->opens;
    if (rules_->refuse_all || (rules_->refuse_writable && !ReadOnly())) return false;
    return TFaultFile::Open(create);
  }
  bool Flush() override { return !rules_->refuse_flush && TFaultFile::Flush(); }

 private:
  std::shared_ptr<TOpenRules> rules_;
};

inline TPartFileFactory RefusingFactory(std::shared_ptr<TOpenRules> rules) {
  return [rules](const std::string& name, bool read_only, bool exclusive, bool in_memory) {
    return std::unique_ptr<TQSFSAbstractFile>(std::make_unique<TRefusingFile>(
        MakeDefaultPartFile(name, read_only, exclusive, in_memory), rules));
  };
}

}  // namespace vl::faults
