// Fuzz target: a single-file store image from untrusted bytes, opened
// through the file-system interface, every file found by searching every
// folder read back, one small file written and deleted; when the store
// does not open, its repair (tolerant open and copy) runs instead.
//
// Input: the bytes of the store's first part file, opened with the
// password "fuzz" (which the encrypted seeds use). The engine's own
// exceptions are expected; anything else (or a sanitizer report) is a
// failure.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "store/single_file_system.h"

namespace {

struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlfuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

const std::string& FolderPath() {
  static const Folder folder;
  return folder.path;
}

constexpr int64_t kReadCap = 1 << 16;  // bytes read per file
constexpr int kVisitCap = 200;         // files and folders visited

void ReadTree(vl::TQSingleFileSystem& fs, const std::string& folder, int& visits) {
  vl::TSearchRec rec;
  std::vector<std::string> folders;
  for (int32_t r = fs.FindFirst(folder + "\\*", 63, rec); r == 0 && visits < kVisitCap;
       r = fs.FindNext(rec)) {
    ++visits;
    const std::string path = folder + "\\" + rec.Name;
    if ((rec.Attr & vl::kFileAttributeDirectory) != 0) {
      folders.push_back(path);
      continue;
    }
    const int32_t h = fs.FileOpen(path, 0);
    if (h < 0) continue;
    std::vector<uint8_t> buffer(4096);
    for (int64_t done = 0; done < kReadCap;) {
      const int32_t got = fs.FileRead(h, buffer.data(), static_cast<int32_t>(buffer.size()));
      if (got <= 0) break;
      done += got;
    }
    fs.FileClose(h);
  }
  fs.FindClose(rec);
  for (const auto& sub : folders) ReadTree(fs, sub, visits);
}

bool SmallGrowth(vl::TQSingleFileSystem& fs) {
  vl::TPageFileManager& pf = fs.PageFile();
  return int64_t{pf.PageSize()} * pf.Header().ExtentPageCount <= 65536 &&
         pf.File().MaxPartSize() >= (1 << 20);
}

void Exercise(const std::string& path) {
  std::unique_ptr<vl::TQSingleFileSystem> fs;
  try {
    fs = std::make_unique<vl::TQSingleFileSystem>(path, 0x12, false, "fuzz", "", "", 544, 2, -1);
  } catch (const vl::Exception&) {
    auto damaged = vl::TQSingleFileSystem::OpenForRepair(path, "fuzz");
    if (!SmallGrowth(*damaged)) return;
    std::string log;
    damaged->Repair(log, true);
    return;
  }
  int visits = 0;
  ReadTree(*fs, "", visits);
  if (!SmallGrowth(*fs)) return;
  const int32_t h = fs->FileOpen("fuzz.new", vl::TQSingleFileSystem::kCreateMode);
  if (h >= 0) {
    const std::vector<uint8_t> bytes(700, 0x5A);
    fs->FileWrite(h, bytes.data(), static_cast<int32_t>(bytes.size()));
    fs->FileSetSize(h, 100);
    fs->FileClose(h);
    fs->DeleteFile("fuzz.new");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FolderPath() + "/input.vltlgr";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    Exercise(path);
  } catch (const vl::Exception&) {
    // the engine's own errors are expected
  }
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(FolderPath(), ignored)) {
    std::filesystem::remove(entry.path(), ignored);
  }
  return 0;
}
