// Fuzz target: a single-file store image from untrusted bytes, opened
// through the file-system interface, every file found by searching every
// folder read back, one small file written and deleted; when the store
// does not open, its repair (tolerant open and copy) runs instead.
//
// Input: the store's part files one after the other, opened with the
// password "fuzz" (which the encrypted seeds use). Every later part file
// begins with the part signature, which the first one holds once (after its
// store header): the input is cut before every further signature, and the
// pieces become "input.vltlgr", "input.vltlgr1", "input.vltlgr2" ... as the
// store names its parts. The engine's own exceptions are expected; anything
// else (or a sanitizer report) is a failure.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/temp_folder.h"
#include "platform/exception.h"
#include "store/huge_file.h"
#include "store/single_file_system.h"

namespace {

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

constexpr int kPartCap = 8;  // part files made from one input

// Writes the part files of the input (see the file comment).
void WriteParts(const std::string& path, std::string_view input) {
  const std::string_view signature = vl::TPartFileHeader::kSignature;
  size_t start = 0;
  size_t cut = input.find(signature);
  if (cut != std::string_view::npos) cut = input.find(signature, cut + 1);
  for (int part = 0; part < kPartCap; ++part) {
    const size_t end = part + 1 < kPartCap ? cut : std::string_view::npos;
    const std::string_view bytes = input.substr(start, end - start);  // npos: the rest
    std::ofstream out(part == 0 ? path : path + std::to_string(part),
                      std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (end == std::string_view::npos) break;
    start = end;
    cut = input.find(signature, start + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = vl::fuzz::Folder().File("input.vltlgr");
  WriteParts(path, std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    Exercise(path);
  } catch (const vl::Exception&) {
    // the engine's own errors are expected
  }
  vl::fuzz::Folder().Empty();
  return 0;
}
