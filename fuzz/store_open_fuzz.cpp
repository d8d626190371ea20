// Fuzz target: opening a single-file store from untrusted bytes, down to
// the free-space maps and one file's page map and data pages.
//
// Input: 4 bytes first map page and 8 bytes size of a file (as a directory
// item would name it, little-endian), then the bytes of the store's first
// part file. The store is opened with the password "fuzz" (which the seed
// stores that are encrypted use). The engine's own exceptions are expected;
// anything else (or a sanitizer report) is a failure.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/temp_folder.h"
#include "platform/exception.h"
#include "store/file_page_map.h"
#include "store/free_space.h"
#include "store/page_file.h"

namespace {

void Exercise(const std::string& path, int32_t first_map, int64_t size) {
  vl::TPageFileManager pf(path, 0x12, "fuzz", "", "", false, 544, 2, -1);
  vl::TFreeSpaceManager fsm(pf);
  vl::TUserFilePageMapManager maps(pf, fsm);
  vl::TIntegerArray pages(0, 1, 100);
  if (first_map != -1 && maps.GetFilePages(first_map, size, false, pages, size, 0)) {
    vl::TPageBuffer page;
    pf.InitPageBuffer(page);
    for (int32_t i = 0; i < pages.Count() && i < 64; ++i) {
      pf.ReadPage(page, pages[i], -1, {}, false, vl::kPageTypeFileData);
    }
  }
  // A small allocation and release on top of whatever the maps say, where
  // growing (should the maps be full) stays small.
  const bool small_growth = int64_t{pf.PageSize()} * pf.Header().ExtentPageCount <= 65536 &&
                            pf.File().MaxPartSize() >= (1 << 20);
  if (small_growth && fsm.GetPages(3, 1, false, pages)) fsm.FreePages(pages);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  int32_t first_map;
  int64_t file_size;
  std::memcpy(&first_map, data, 4);
  std::memcpy(&file_size, data + 4, 8);
  const std::string path = vl::fuzz::Folder().File("input.vltlgr");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 12), static_cast<std::streamsize>(size - 12));
  }
  try {
    Exercise(path, first_map, file_size);
  } catch (const vl::Exception&) {
    // the engine's own errors are expected
  }
  // Part files that the run made beside the input go with it.
  vl::fuzz::Folder().Empty();
  return 0;
}
