// ETableCorrupted and RaiseTableCorrupted: the one way the table engine
// reports that bytes read from a table file cannot be right (a header cut
// short, a count, size, type or version out of range). Every such check of
// engine/ ends in RaiseTableCorrupted, so one breakpoint catches them all.
//
// The message names the file and what was wrong:
//   Error in TQuorDataManager.OpenTable - table file "<file>" is corrupted:
//   <what> (offset <offset>).
// The data manager turns it, like any failure while opening, into its
// status -4.
//
// Thread use: immutable after construction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exception.h"

namespace vl {

class ETableCorrupted : public Exception {
 public:
  ETableCorrupted(std::string message, std::string file_name, int64_t offset)
      : Exception(std::move(message)), file_name_(std::move(file_name)), offset_(offset) {}

  const std::string& FileName() const { return file_name_; }
  // Byte offset in the file of the bad value.
  int64_t Offset() const { return offset_; }

 private:
  std::string file_name_;
  int64_t offset_;
};

[[noreturn]] void RaiseTableCorrupted(std::string_view file_name, int64_t offset,
                                      std::string_view what);

}  // namespace vl
