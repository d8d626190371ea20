// Status codes of the single-file store: the negative integers that the page,
// map and directory layers keep in their last-error fields instead of
// raising. They are never stored in a file, but callers compare them by
// value, so the numbers stay as they are.
//
// Thread use: constants only.
#pragma once

#include <cstdint>

namespace vl {

inline constexpr int32_t kStatusOk = 0;
inline constexpr int32_t kStatusNoHandle = -6;         // no open file has this handle
inline constexpr int32_t kStatusHeaderRead = -7;       // short read of a page header
inline constexpr int32_t kStatusHeaderWrite = -8;      // short write of a page header
inline constexpr int32_t kStatusDataRead = -9;         // short read of a data area
inline constexpr int32_t kStatusDataWrite = -10;       // short write of a data area
inline constexpr int32_t kStatusChecksum = -11;        // checksum mismatch
inline constexpr int32_t kStatusDecipher = -12;        // deciphering failed
inline constexpr int32_t kStatusEncipher = -13;        // enciphering failed
inline constexpr int32_t kStatusRepairBuffer = -14;    // repair could not allocate its buffer
inline constexpr int32_t kStatusRepairRename = -15;    // repaired store could not take the name
inline constexpr int32_t kStatusFileOpen = -16;        // an open file was not replaced
inline constexpr int32_t kStatusNoSpace = -17;         // no pages could be allocated
inline constexpr int32_t kStatusRepairMap = -18;       // repair could not read a page map
inline constexpr int32_t kStatusRepairData = -19;      // repair could not read a data page
// A page number outside the store (below 1, or at or past the page count
// for a read): a damaged reference, refused before any arithmetic.
inline constexpr int32_t kStatusBadPageNo = -20;
// The page read is not of the kind its caller asked for (a chain link that
// points at a page of another structure).
inline constexpr int32_t kStatusWrongPageType = -21;

}  // namespace vl
