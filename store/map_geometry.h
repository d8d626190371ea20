// TMapGeometry: the sizes of the free-space maps of a store, derived from
// its page size and extent size (see store/free_space.h for their use).
//
//   D  = page size - 32          data bytes per page
//   B  = 8 * D                   bits per page
//   X  = pages per extent
//   PB = (B - B mod X) div 8     bitmap bytes of one PFS page
//   E  = 8 * PB div X            extents covered by one PFS page
//   GB = (B - B mod E) div 8     bitmap bytes of one GAM (and SGAM) page
//   G  = 8 * GB                  extents covered by one GAM page
//
// G = E * (B div E) is always a multiple of E, so every GAM region begins
// where a PFS region begins. Valid for 544 <= page size and 1 <= X <= B.
//
// Thread use: plain values.
#pragma once

#include <cstdint>

namespace vl {

struct TMapGeometry {
  int32_t D = 0;
  int32_t PB = 0;
  int32_t E = 0;
  int32_t GB = 0;
  int32_t G = 0;
  int32_t X = 0;

  static TMapGeometry Compute(int32_t page_size, int32_t extent_page_count) {
    TMapGeometry g;
    g.D = page_size - 32;
    const int32_t bits = 8 * g.D;
    g.X = extent_page_count;
    g.PB = (bits - bits % g.X) / 8;
    g.E = 8 * g.PB / g.X;
    g.GB = (bits - bits % g.E) / 8;
    g.G = 8 * g.GB;
    return g;
  }

  // Pages covered by one PFS page (and the distance between PFS pages).
  int64_t PFSRegionPages() const { return int64_t{E} * X; }
  int64_t GAMRegionPages() const { return int64_t{G} * X; }
  // Directory items per directory page.
  int32_t DirItemsPerPage() const { return D / 512; }
};

}  // namespace vl
