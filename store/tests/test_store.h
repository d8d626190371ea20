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

  std::vector<uint8_t> ReadAll(TTestFile& file) {
    std::vector<uint8_t> out;
    TIntegerArray pages(0, 1, 100);
    ufpm_->GetFilePages(file.FirstMapPageNo, file.Size, false, pages, file.Size, 0);
    TPageBuffer page;
    pf_->InitPageBuffer(page);
    for (int32_t i = 0; i < pages.Count(); ++i) {
      if (!pf_->ReadPage(page, pages[i], -1, {}, false, kPageTypeFileData)) {
        throw Exception("test store: read failed " + std::to_string(pf_->LastError()));
      }
      const size_t len = std::min<size_t>(page.Data.size(), static_cast<size_t>(file.Size) - out.size());
      out.insert(out.end(), page.Data.begin(), page.Data.begin() + static_cast<std::ptrdiff_t>(len));
    }
    return out;
  }

  bool Resize(TTestFile& file, int64_t new_size) {
    if (!ufpm_->SetFileSize(file.FirstMapPageNo, file.Size, true, new_size)) return false;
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
