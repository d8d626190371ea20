// EStoreCorrupted and RaiseCorrupted: the one way the store reports that bytes
// read from its file cannot be right (a size, count, offset, name or page
// number out of range, a broken chain, a page of the wrong kind).
//
// Every corruption check in store/ ends in RaiseCorrupted, so a debugger
// breakpoint on it catches them all. The message is the text the store has
// always shown for that situation where there is one (for a damaged header:
// "TQSingleFileSystem.LoadHeader - Invalid QSFS file, header is corrupted.");
// the page number and the byte offset inside that page (or inside the part
// file, for part headers) travel with the exception for logs and tests.
//
// Thread use: immutable after construction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exception.h"

namespace vl {

class EStoreCorrupted : public Exception {
 public:
  EStoreCorrupted(std::string message, int64_t page_no, int64_t offset)
      : Exception(std::move(message)), page_no_(page_no), offset_(offset) {}

  // The page (0: the store header) and the byte offset where the bad value
  // was found; -1 when not known.
  int64_t PageNo() const { return page_no_; }
  int64_t Offset() const { return offset_; }

 private:
  int64_t page_no_;
  int64_t offset_;
};

// The store header's own message, shown for any bad header field.
inline constexpr std::string_view kCorruptedHeaderMessage =
    "TQSingleFileSystem.LoadHeader - Invalid QSFS file, header is corrupted.";

[[noreturn]] void RaiseCorrupted(int64_t page_no, int64_t offset, std::string_view message);

}  // namespace vl
