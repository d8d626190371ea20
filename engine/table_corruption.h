// ETableCorrupted and RaiseTableCorrupted: the one way the table engine
// reports that bytes read from a table file cannot be right (a header cut
// short, a count, size, type or version out of range). Every such check of
// engine/ ends in RaiseTableCorrupted, so one breakpoint catches them all.
//
// The message names the routine that met it (the open unless said), the
// file and what was wrong:
//   Error in TQuorDataManager.OpenTable - table file "<file>" is corrupted:
//   <what> (offset <offset>).
// A read that comes short names the store's reason when it met a damaged
// page (a page failing its checksum) rather than an early end of the file.
// The data manager turns it, like any failure while opening, into its
// status -4.
//
// Thread use: immutable after construction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/abstract_file.h"
#include "platform/exception.h"

namespace vl {

class ETableCorrupted : public Exception {
 public:
  ETableCorrupted(std::string message, std::string detail, std::string file_name, int64_t offset)
      : Exception(std::move(message)),
        detail_(std::move(detail)),
        file_name_(std::move(file_name)),
        offset_(offset) {}

  // The message without its routine: "table file "<file>" is corrupted:
  // <what> (offset <offset>)." for a caller that reports it as its own.
  const std::string& Detail() const { return detail_; }
  const std::string& FileName() const { return file_name_; }
  // Byte offset in the file of the bad value.
  int64_t Offset() const { return offset_; }

 private:
  std::string detail_;
  std::string file_name_;
  int64_t offset_;
};

inline constexpr std::string_view kOpenTableRoutine = "TQuorDataManager.OpenTable";

[[noreturn]] void RaiseTableCorrupted(std::string_view file_name, int64_t offset,
                                      std::string_view what,
                                      std::string_view routine = kOpenTableRoutine);

// A read at offset of file came short: what (the file ends early), unless
// the file says why it stopped (TAbstractFile::ReadFailure).
[[noreturn]] void RaiseShortRead(const TAbstractFile& file, int64_t offset, std::string_view what,
                                 std::string_view routine = kOpenTableRoutine);

}  // namespace vl
