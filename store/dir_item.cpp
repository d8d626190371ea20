/*
 * Turns directory items into their 512-byte stored form and back, and makes the file times that
 * items and search hits carry. Encode and Decode mirror each other offset by offset, so a field
 * moved in one must move in the other and in Plausible, which judges the raw bytes before a caller
 * relies on Decode. CutItemName gives stored names and looked-up names the same length limit.
 */
#include "store/dir_item.h"

#include <time.h>

#include <algorithm>
#include <cstring>

namespace vl {

namespace {

constexpr size_t kNameOffset = 224;
constexpr size_t kNameField = 260;
// The fields must fill the item exactly: 224 + 260 + 28 = 512, and below, 48 + 172 = 220, where
// the flags begin.
static_assert(kNameOffset + kNameField + 28 == TDIRItem::kSize);
static_assert(48 + TPasswordRecord::kSize == 220);

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

bool AllZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

}  // namespace

void TDIRItem::Encode(uint8_t* out) const {
  // Clearing first gives the reserved bytes and the rest of the name field the zeros that
  // Plausible demands.
  std::memset(out, 0, kSize);
  std::memcpy(out + 0, &FirstMapPageNo, 4);
  std::memcpy(out + 4, &Size, 8);
  std::memcpy(out + 12, &CreationTime, 8);
  std::memcpy(out + 20, &LastWriteTime, 8);
  std::memcpy(out + 28, &LastAccessTime, 8);
  std::memcpy(out + 36, &Attributes, 4);
  std::memcpy(out + 40, &ParentID, 4);
  PasswordRecord.WriteTo(out + 48);
  out[220] = IsDirectory;
  out[221] = Deleted;
  out[222] = Encrypted;
  // At most 259 of the 260 bytes are copied, so a terminating zero remains even for a full-length
  // name.
  std::memcpy(out + kNameOffset, FileName.data(), std::min(FileName.size(), kMaxNameLength));
}

TDIRItem TDIRItem::Decode(const uint8_t* in) {
  TDIRItem item;
  std::memcpy(&item.FirstMapPageNo, in + 0, 4);
  std::memcpy(&item.Size, in + 4, 8);
  std::memcpy(&item.CreationTime, in + 12, 8);
  std::memcpy(&item.LastWriteTime, in + 20, 8);
  std::memcpy(&item.LastAccessTime, in + 28, 8);
  std::memcpy(&item.Attributes, in + 36, 4);
  std::memcpy(&item.ParentID, in + 40, 4);
  item.PasswordRecord = TPasswordRecord::ReadFrom(in + 48);
  item.IsDirectory = in[220];
  item.Deleted = in[221];
  item.Encrypted = in[222];
  const auto* name = reinterpret_cast<const char*>(in + kNameOffset);
  // The length is bounded, so a field without a terminator still decodes without reading past it.
  item.FileName.assign(name, strnlen(name, kMaxNameLength));
  return item;
}

bool TDIRItem::Plausible(const uint8_t* in) {
  return in[220] <= 1 && in[221] <= 1 && in[222] <= 1 && in[223] == 0 && AllZero(in + 44, 4) &&
         AllZero(in + 484, 28) && std::memchr(in + kNameOffset, 0, kNameField) != nullptr;
}

std::string_view CutItemName(std::string_view name) {
  if (name.size() <= TDIRItem::kMaxNameLength) return name;
  // name[cut] is the first byte dropped. With a three-byte character at bytes 258 to 260, byte 259
  // is a continuation byte, so cut steps back to 258 and the whole character goes.
  size_t cut = TDIRItem::kMaxNameLength;
  // Do not split a UTF-8 sequence: step back over continuation bytes.
  while (cut > 0 && (static_cast<uint8_t>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

void TDIRItem::SetName(std::string_view name) { FileName.assign(CutItemName(name)); }

uint64_t CurrentFileTime() {
  int64_t seconds = static_cast<int64_t>(::time(nullptr));
  // An odd second is rounded down, 1001 to 1000, because a DOS time counts in steps of two
  // seconds.
  seconds -= seconds % 2;
  return static_cast<uint64_t>((seconds + kEpochDifference) * kTicksPerSecond);
}

int32_t FileTimeToLocalDosDateTime(uint64_t file_time) {
  const int64_t seconds = static_cast<int64_t>(file_time / kTicksPerSecond) - kEpochDifference;
  const time_t t = static_cast<time_t>(seconds);
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return 0;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) |
                                              local.tm_mday);
  const uint32_t time_part = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                                   (local.tm_sec / 2));
  // For 2024-03-15 13:45:30 the date is 44 * 512 + 3 * 32 + 15 = 22639 and the time 13 * 2048 + 45
  // * 32 + 15 = 28079. From 2044 on the top bit is set and the result is negative.
  return static_cast<int32_t>((date << 16) | time_part);
}

}  // namespace vl
