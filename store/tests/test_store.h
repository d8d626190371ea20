// Test support: a single-file store's lower layers (page file, free-space
// maps, file page maps) opened together, with files named by their first
// map page and size as a directory would keep them, and byte reads and
// writes through their data pages.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/file_page_map.h"
#include "store/free_space.h"
#include "store/page_file.h"

namespace vl::faults {

struct TTestFile {
  int32_t FirstMapPageNo = -1;
  int64_t Size = 0;
};

class TTestStore {
 public:
  // page_size 0 opens an existing store.
  TTestStore(std::string path, std::string password, int32_t page_size, int32_t extent,
             int64_t max_part_size = -1)
      : path_(std::move(path)), password_(std::move(password)) {
    if (page_size == 0) {
      Reopen();
    } else {
      Build(std::make_unique<TPageFileManager>(path_, TPageFileManager::kCreateMode, password_, "",
                                               "", false, page_size, extent, max_part_size));
    }
  }

  void Reopen() {
    ufpm_.reset();
    fsm_.reset();
    pf_.reset();
    Build(std::make_unique<TPageFileManager>(path_, 0x12, password_, "", "", false, 544, 2, -1));
  }

  // Writes bytes at position through the file's pages, growing it.
  void Write(TTestFile& file, int64_t position, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    TIntegerArray pages(0, 1, 100);
    if (!ufpm_->GetFilePages(file.FirstMapPageNo, file.Size, true, pages,
                             static_cast<int64_t>(bytes.size()), position)) {
      throw Exception("test store: cannot grow");
    }
    const int64_t d = pf_->PageDataSize();
    TPageBuffer page;
    pf_->InitPageBuffer(page);
    size_t done = 0;
    for (int32_t i = 0; i < pages.Count(); ++i) {
      const int64_t start = i == 0 ? position % d : 0;
      const size_t len = std::min<size_t>(static_cast<size_t>(d - start), bytes.size() - done);
      if (start > 0 || static_cast<int64_t>(len) < d) {
        if (!pf_->ReadPage(page, pages[i], -1, {}, false, kPageTypeFileData)) {
          throw Exception("test store: read failed " + std::to_string(pf_->LastError()));
        }
      }
      std::memcpy(page.Data.data() + start, bytes.data() + done, len);
      page.Header = TPageHeader();
      page.Header.PageType = kPageTypeFileData;
      page.Header.EncryptionType = pf_->Encrypted() ? kEncryptionRijndael : kEncryptionNone;
      if (!pf_->WritePage(page, pages[i], -1, {})) throw Exception("test store: write failed");
      done += len;
    }
    file.Size = std::max<int64_t>(file.Size, position + static_cast<int64_t>(bytes.size()));
  }

  // Up to count bytes at position (as far as the file reaches).
  std::vector<uint8_t> Read(TTestFile& file, int64_t position, int64_t count) {
    std::vector<uint8_t> out;
    count = std::min(count, file.Size - position);
    if (count <= 0) return out;
    TIntegerArray pages(0, 1, 100);
    ufpm_->GetFilePages(file.FirstMapPageNo, file.Size, false, pages, count, position);
    const int64_t d = pf_->PageDataSize();
    TPageBuffer page;
    pf_->InitPageBuffer(page);
    for (int32_t i = 0; i < pages.Count(); ++i) {
      if (!pf_->ReadPage(page, pages[i], -1, {}, false, kPageTypeFileData)) {
        throw Exception("test store: read failed " + std::to_string(pf_->LastError()));
      }
      const int64_t start = i == 0 ? position % d : 0;
      const int64_t len = std::min<int64_t>(d - start, count - static_cast<int64_t>(out.size()));
      out.insert(out.end(), page.Data.begin() + start, page.Data.begin() + start + len);
    }
    return out;
  }

  std::vector<uint8_t> ReadAll(TTestFile& file) { return Read(file, 0, file.Size); }

  // Sets the size; a cut inside a page zeroes the rest of that page, so
  // that growing again shows zeros, not the old bytes.
  bool Resize(TTestFile& file, int64_t new_size) {
    if (!ufpm_->SetFileSize(file.FirstMapPageNo, file.Size, true, new_size)) return false;
    const int64_t d = pf_->PageDataSize();
    if (new_size < file.Size && new_size % d != 0) {
      auto maps = ufpm_->GetMaps(file.FirstMapPageNo, new_size);
      const int32_t last = maps.data_pages->Last();
      TPageBuffer page;
      pf_->InitPageBuffer(page);
      if (!pf_->ReadPage(page, last, -1, {}, false, kPageTypeFileData)) {
        throw Exception("test store: read failed " + std::to_string(pf_->LastError()));
      }
      std::fill(page.Data.begin() + new_size % d, page.Data.end(), 0);
      if (!pf_->WritePage(page, last, -1, {})) throw Exception("test store: write failed");
    }
    file.Size = new_size;
    return true;
  }

  TPageFileManager& pf() { return *pf_; }
  TFreeSpaceManager& fsm() { return *fsm_; }
  TUserFilePageMapManager& ufpm() { return *ufpm_; }

 private:
  void Build(std::unique_ptr<TPageFileManager> pf) {
    pf_ = std::move(pf);
    fsm_ = std::make_unique<TFreeSpaceManager>(*pf_);
    ufpm_ = std::make_unique<TUserFilePageMapManager>(*pf_, *fsm_);
  }

  std::string path_;
  std::string password_;
  std::unique_ptr<TPageFileManager> pf_;
  std::unique_ptr<TFreeSpaceManager> fsm_;
  std::unique_ptr<TUserFilePageMapManager> ufpm_;
};

}  // namespace vl::faults
