/*
 * Converts the 256-byte store header between raw bytes and fields, computes its check word and
 * judges whether its numbers are usable. Encode and Decode copy the same fields at the same fixed
 * offsets and judge nothing, so signature, check word and geometry each need their own test before
 * a decoded count is relied on.
 */
#include "store/store_header.h"

#include <cstring>
#include <limits>

#include "store/corruption.h"
#include "store/map_geometry.h"

namespace vl {

namespace {

// Copies in the machine's own byte order, so the little-endian layout rests on a little-endian
// machine; memcpy needs no alignment of the buffer.
template <class T>
void Put(uint8_t* out, size_t offset, const T& value) {
  std::memcpy(out + offset, &value, sizeof value);
}

template <class T>
void Get(const uint8_t* in, size_t offset, T& value) {
  std::memcpy(&value, in + offset, sizeof value);
}

[[noreturn]] void BadField(size_t offset) { RaiseCorrupted(0, static_cast<int64_t>(offset), kCorruptedHeaderMessage); }

}  // namespace

// 52 + 172 + 1 + 31 = 256. A password record of another size would move the Encrypted byte, which
// Encode and Decode address as a literal 224.
static_assert(TStoreHeader::kSize == 52 + TPasswordRecord::kSize + 1 + 31);

// CheckWord is written as it stands. A matching one comes from ComputeCheckWord over the encoded
// bytes, which skips offsets 0 to 11, so storing the result at offset 8 does not change it.
void TStoreHeader::Encode(uint8_t (&out)[kSize]) const {
  std::memset(out, 0, kSize);
  std::memcpy(out + 0, Signature, 8);
  Put(out, 8, CheckWord);
  Put(out, 12, Version);
  Put(out, 16, PageSize);
  Put(out, 20, ExtentPageCount);
  Put(out, 24, FirstDataPage);
  Put(out, 28, GAMPageCount);
  Put(out, 32, PFSPageCount);
  Put(out, 36, DIRPageCount);
  Put(out, 40, FirstDIRPageNo);
  Put(out, 44, DIRItemCount);
  Put(out, 48, PageCount);
  PasswordRecord.WriteTo(out + 52);
  out[224] = Encrypted;
}

TStoreHeader TStoreHeader::Decode(const uint8_t (&in)[kSize]) {
  TStoreHeader h;
  std::memcpy(h.Signature, in + 0, 8);
  Get(in, 8, h.CheckWord);
  Get(in, 12, h.Version);
  Get(in, 16, h.PageSize);
  Get(in, 20, h.ExtentPageCount);
  Get(in, 24, h.FirstDataPage);
  Get(in, 28, h.GAMPageCount);
  Get(in, 32, h.PFSPageCount);
  Get(in, 36, h.DIRPageCount);
  Get(in, 40, h.FirstDIRPageNo);
  Get(in, 44, h.DIRItemCount);
  Get(in, 48, h.PageCount);
  h.PasswordRecord = TPasswordRecord::ReadFrom(in + 52);
  h.Encrypted = in[224];
  return h;
}

uint32_t TStoreHeader::ComputeCheckWord(const uint8_t (&raw)[kSize]) {
  uint32_t word = 0;
  for (size_t offset = 12; offset + 4 <= kSize; offset += 4) {
    uint32_t w;
    std::memcpy(&w, raw + offset, 4);
    word ^= w;
  }
  return word;
}

bool TStoreHeader::SignatureValid() const { return std::memcmp(Signature, kSignature.data(), 8) == 0; }

void TStoreHeader::CheckGeometry() const {
  if (PageSize < kMinPageSize || PageSize > kMaxPageSize) BadField(16);
  if (ExtentPageCount < 1 || ExtentPageCount > kMaxExtentPageCount) BadField(20);
  // Computed only after both sizes have passed their range checks, since they are its inputs.
  const TMapGeometry g = TMapGeometry::Compute(PageSize, ExtentPageCount);
  if (g.E < 1) BadField(20);
  if (FirstDataPage != kFirstDataPage) BadField(24);
  if (PageCount < 1) BadField(48);
  // Map pages sit at the start of their regions: no more of them than the
  // regions that the page count reaches.
  const int64_t data_pages = int64_t{PageCount} - FirstDataPage;
  // Rounds up, so a partly filled region counts. With PageCount 1 there are 0 data pages and (0 +
  // R - 1) / R = 0 regions, so both map counts must be 0.
  const int64_t pfs_regions = (data_pages + g.PFSRegionPages() - 1) / g.PFSRegionPages();
  const int64_t gam_regions = (data_pages + g.GAMRegionPages() - 1) / g.GAMRegionPages();
  if (PFSPageCount < 0 || PFSPageCount > pfs_regions) BadField(32);
  if (GAMPageCount < 0 || GAMPageCount > gam_regions) BadField(28);
  if (DIRPageCount < 0 || DIRPageCount >= PageCount) BadField(36);
  if (FirstDIRPageNo < 0 || FirstDIRPageNo >= PageCount ||
      (DIRPageCount > 0 && FirstDIRPageNo < FirstDataPage)) {
    BadField(40);
  }
  if (DIRItemCount < 0 || int64_t{DIRItemCount} > int64_t{DIRPageCount} * g.DirItemsPerPage()) {
    BadField(44);
  }
}

}  // namespace vl
