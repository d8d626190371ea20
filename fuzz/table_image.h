// The input format of the table fuzz target, shared with the seed maker:
// one table's four files in one byte string.
//
//   byte 0        options (kTableImage* bits)
//   bytes 1-12    the sizes of the .dat, .idx and .bif files (uint32
//                 little-endian each); a size with the top bit set means
//                 the file is absent, a size past the end takes what is left
//   the rest      the three files one after the other, then the .bdf (the
//                 rest of the input, absent when kTableImageNoBdf is set)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vl::fuzz {

inline constexpr uint8_t kTableImagePassword = 1;  // the dataset brings "fuzz"
inline constexpr uint8_t kTableImageReadOnly = 2;  // read only: nothing added
inline constexpr uint8_t kTableImageNoBdf = 4;

inline constexpr std::array<std::string_view, 4> kTableExtensions = {".dat", ".idx", ".bif",
                                                                     ".bdf"};

struct TableImage {
  uint8_t options = 0;
  std::array<std::optional<std::vector<uint8_t>>, 4> files;
};

inline TableImage SplitTableImage(const uint8_t* data, size_t size) {
  TableImage image;
  if (size < 13) return image;
  image.options = data[0];
  size_t at = 13;
  for (size_t i = 0; i < 3; ++i) {
    const uint32_t stored = uint32_t{data[1 + 4 * i]} | uint32_t{data[2 + 4 * i]} << 8 |
                            uint32_t{data[3 + 4 * i]} << 16 | uint32_t{data[4 + 4 * i]} << 24;
    if ((stored & 0x80000000u) != 0) continue;
    const size_t take = stored < size - at ? stored : size - at;
    image.files[i].emplace(data + at, data + at + take);
    at += take;
  }
  if ((image.options & kTableImageNoBdf) == 0) image.files[3].emplace(data + at, data + size);
  return image;
}

inline std::vector<uint8_t> JoinTableImage(const TableImage& image) {
  std::vector<uint8_t> out{image.options};
  for (size_t i = 0; i < 3; ++i) {
    const uint32_t stored =
        image.files[i] ? static_cast<uint32_t>(image.files[i]->size()) : 0x80000000u;
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(stored >> (8 * b)));
  }
  for (const auto& file : image.files) {
    if (file) out.insert(out.end(), file->begin(), file->end());
  }
  if (!image.files[3]) out[0] |= kTableImageNoBdf;
  return out;
}

}  // namespace vl::fuzz
