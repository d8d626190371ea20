/*
 * Maps one logical byte stream onto a chain of part files. Read, Write, View and Discard turn a
 * logical position into a part and offset with LocatePosition and clip each piece to PartCapacity;
 * all but View loop on into the next part. That arithmetic rests on part_data_size_ and
 * header_offset_, which opening takes from the first part's header, so it means nothing before a
 * successful Open. AddPartFile and DeleteLastPartFile change the chain while it is open, linking
 * parts through WritePartHeader; DeleteAllPartFiles and FinishRename walk closed files on disk,
 * reading each link from its header.
 */
#include "store/huge_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "platform/exception.h"
#include "store/disk_file.h"
#include "store/folder_sync.h"
#include "store/memory_file.h"

namespace vl {

namespace {

constexpr int64_t kHeaderSize = TPartFileHeader::kSize;
// Must follow the first part's header directly; FindHeaderOffset uses it to tell a real header
// from the same eight signature bytes occurring by chance in earlier data.
constexpr std::string_view kStoreSignature = "TVSFSSGN";

// lstat does not follow links, so a dangling symbolic link counts as existing and its name is not
// chosen for a new part. Any lstat failure reads as "does not exist".
bool FileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// ---- TPartFileHeader --------------------------------------------------------

bool TPartFileHeader::SignatureValid() const {
  return std::memcmp(Signature, kSignature.data(), 8) == 0;
}

void TPartFileHeader::Encode(uint8_t (&out)[kSize]) const {
  if (NextPartName.size() > static_cast<size_t>(kMaxNameLength)) {
    throw EInternalError("TPartFileHeader - part name too long");
  }
  // Zeroing first supplies the name's terminator and the reserved bytes: the longest name, 259
  // characters, ends at byte 274, so bytes 275 to 279 stay zero.
  std::memset(out, 0, sizeof out);
  std::memcpy(out + 0, Signature, 8);
  std::memcpy(out + 8, &MaxPartSize, 8);
  std::memcpy(out + 16, NextPartName.data(), NextPartName.size());
}

TPartFileHeader TPartFileHeader::Decode(const uint8_t (&in)[kSize]) {
  // Ties the fixed offsets 0, 8 and 16 used here and in Encode to the declared size; a changed
  // field width has to be changed in all three places.
  static_assert(kSize == 8 + 8 + 261 + 3);
  TPartFileHeader h;
  std::memcpy(h.Signature, in + 0, 8);
  std::memcpy(&h.MaxPartSize, in + 8, 8);
  const auto* name = reinterpret_cast<const char*>(in + 16);
  h.NextPartName.assign(name, strnlen(name, kMaxNameLength));
  return h;
}

// ---- helpers -----------------------------------------------------------------

std::unique_ptr<TQSFSAbstractFile> MakeDefaultPartFile(const std::string& file_name,
                                                       bool read_only, bool exclusive,
                                                       bool in_memory) {
  if (in_memory) return std::make_unique<TQSFSMemoryFile>(file_name, read_only, exclusive);
  return std::make_unique<TQSFSDiskFile>(file_name, read_only, exclusive);
}

std::string ExtractFilePath(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// With base "x.db", "x.db12" passes, while "x.db" (no digits) and "x.db1/y" (a slash is no digit)
// fail. The length test comes first, so that the loops index inside both strings. RenameFile and
// FinishRename also rely on it before they cut the base off a part name with substr.
bool IsValidPartName(std::string_view base, std::string_view name) {
  if (base.empty() || name.size() <= base.size() || name.size() > base.size() + 10 ||
      name.size() > static_cast<size_t>(TPartFileHeader::kMaxNameLength)) {
    return false;
  }
  for (size_t i = 0; i < base.size(); ++i) {
    if (AsciiLower(base[i]) != AsciiLower(name[i])) return false;
  }
  for (size_t i = base.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

int64_t MaxPartSizeForFileSystemType(int64_t fs_type) {
  constexpr int64_t kMsdosMagic = 0x4d44;  // FAT12/16/32 ("vfat", "msdos")
  constexpr int64_t kIsofsMagic = 0x9660;  // CD file system
  if (fs_type == kMsdosMagic) return 4294967295LL;
  if (fs_type == kIsofsMagic) return 0;
  return std::numeric_limits<int64_t>::max() - 1;
}

int64_t GetMaxFilePartSize(const std::string& file_name) {
  std::string folder = ExtractFilePath(file_name);
  if (folder.empty()) folder = ".";
  struct statfs fs;
  // The 0 makes the constructor fall back to 2147483647.
  if (::statfs(folder.c_str(), &fs) != 0) return 0;
  return MaxPartSizeForFileSystemType(static_cast<int64_t>(fs.f_type));
}

// Looks for the first four signature bytes in the chunk, then reads 288 bytes at each hit to
// compare the whole signature and the store signature behind the header. The result 0 also means
// "not found", so callers still check the signature of the header they read there; a new store
// whose data does not yet begin with the store signature is opened this way.
int64_t FindHeaderOffset(TQSFSAbstractFile& part) {
  int64_t saved = part.GetPosition();
  int64_t size = part.GetSize();
  int64_t found = -1;
  constexpr int64_t kChunk = 65535;
  std::vector<uint8_t> chunk(kChunk);
  uint8_t probe[kHeaderSize + 8];
  // Chunks overlap by three bytes so that a signature across a chunk border
  // is seen too.
  for (int64_t start = 0; found < 0 && start < size; start += kChunk - 3) {
    part.SetPosition(start);
    int64_t got = part.Read(chunk.data(), kChunk);
    if (got < 4) break;
    // The last start tested in a full chunk is 65531, and the next chunk begins at 65532, so each
    // offset is tested once and none is skipped.
    for (int64_t i = 0; i + 4 <= got; ++i) {
      if (std::memcmp(chunk.data() + i, TPartFileHeader::kSignature.data(), 4) != 0) continue;
      int64_t at = start + i;
      // A hit this near the end has no room for a header plus the store signature.
      if (size - at < kHeaderSize + 8) continue;
      part.SetPosition(at);
      if (part.Read(probe, sizeof probe) != static_cast<int64_t>(sizeof probe)) continue;
      if (std::memcmp(probe, TPartFileHeader::kSignature.data(), 8) == 0 &&
          std::memcmp(probe + kHeaderSize, kStoreSignature.data(), 8) == 0) {
        found = at;
        break;
      }
    }
    if (got < kChunk) break;
  }
  part.SetPosition(saved);
  return found < 0 ? 0 : found;
}

// ---- TQSFSHugeFile -----------------------------------------------------------

TQSFSHugeFile::TQSFSHugeFile(std::string file_name, bool read_only, bool exclusive,
                             bool in_memory, int64_t max_part_size, TPartFileFactory factory)
    : file_name_(std::move(file_name)),
      read_only_(read_only),
      exclusive_(exclusive),
      in_memory_(in_memory),
      factory_(factory ? std::move(factory) : TPartFileFactory(MakeDefaultPartFile)) {
  // The part size given here shapes new files only. Opening an existing chain replaces both
  // max_part_size_ and part_data_size_ with the values from its first header.
  if (max_part_size == -1) {
    max_part_size = GetMaxFilePartSize(file_name_);
    if (max_part_size <= 0) max_part_size = 2147483647;
  }
  if (max_part_size < kMinPartSize) {
    throw Exception("File part size is too small. Minimal part size is " +
                    std::to_string(kMinPartSize));
  }
  max_part_size_ = max_part_size;
  part_data_size_ = max_part_size - kHeaderSize;
}

TQSFSHugeFile::~TQSFSHugeFile() {
  in_memory_ = false;  // so that Close frees the parts of an in-memory file too
  // An exception leaving a destructor would end the program, so a failing Close is swallowed.
  try {
    Close();
  } catch (...) {
  }
}

std::unique_ptr<TQSFSAbstractFile> TQSFSHugeFile::MakePart(const std::string& name,
                                                           bool read_only, bool exclusive,
                                                           bool in_memory) const {
  auto part = factory_(name, read_only, exclusive, in_memory);
  if (!part) throw EInternalError("TQSFSHugeFile - part factory returned nothing");
  return part;
}

bool TQSFSHugeFile::Open(bool create, bool force) { return InternalOpen(create, force); }

bool TQSFSHugeFile::InternalOpen(bool create, bool force) {
  if (opened_) throw Exception("TQSFSHugeFile.InternalOpen - File is already open.");
  bool result;
  // An in-memory file keeps its parts and size_ across Close, so reopening only resets the
  // position. Creating anew over such kept parts raises below; they have to be freed with
  // DeleteAllPartFiles first.
  if (in_memory_ && !parts_.empty() && !create) {
    result = true;
  } else {
    if (!parts_.empty()) throw Exception("TQSFSHugeFile.InternalOpen - File was not closed.");
    if (create) {
      // Must be reset before AddPartFile, which writes the first header at header_offset_.
      header_offset_ = 0;
      // The result is ignored because it is false in the ordinary case of no earlier file; whether
      // the new file can be made is decided by AddPartFile.
      DeleteAllPartFiles();
      result = AddPartFile();
      size_ = 0;
    } else {
      bool chain_ok = OpenPartFiles();
      result = (chain_ok || force) && !parts_.empty();
      size_ = 0;
      for (size_t i = 0; i < parts_.size(); ++i) {
        // Bytes past the maximum part size are not counted, as no logical position reaches them.
        // With a maximum of 1000 and parts of 1000, 1000 and 500 bytes the sum is 720 + 720 + 220
        // = 1660, less the header offset, which is taken off once after the loop.
        size_ += std::min(parts_[i]->GetSize(), max_part_size_) - kHeaderSize;
      }
      size_ -= header_offset_;
    }
    // A failed open may have collected good leading parts; left in place they would make the next
    // Open raise "File was not closed".
    if (!result) parts_.clear();
  }
  position_ = 0;
  opened_ = result;
  return result;
}

// Adds a part to parts_ only after its own header has proved valid, so that on false parts_ holds
// the usable front of the chain, which InternalOpen accepts under force.
bool TQSFSHugeFile::OpenPartFiles() {
  const std::string folder = ExtractFilePath(file_name_);
  const std::string base = ExtractFileName(file_name_);
  // Holding the first name from the start stops a header from leading back to the first part and
  // looping.
  std::set<std::string> seen{base};
  std::string name = file_name_;
  for (size_t k = 0;; ++k) {
    std::unique_ptr<TQSFSAbstractFile> part;
    if (in_memory_) {
      // The disk file is opened read-only and just long enough to copy it; from then on the memory
      // part stands alone.
      auto disk = MakePart(name, true, false, false);
      if (!disk->Open(false)) return false;
      part = MakePart(name, read_only_, exclusive_, true);
      if (!part->Open(true)) return false;
      part->CopyFrom(*disk, 0);
      part->SetPosition(0);
      disk->Close();
    } else {
      part = MakePart(name, read_only_, exclusive_, false);
      if (!part->Open(false)) return false;
    }
    if (k == 0) header_offset_ = FindHeaderOffset(*part);
    int64_t header_at = k == 0 ? header_offset_ : 0;
    int64_t part_size = part->GetSize();
    if (part_size < header_at + kHeaderSize) return false;
    uint8_t raw[kHeaderSize];
    part->SetPosition(header_at);
    if (part->Read(raw, kHeaderSize) != kHeaderSize) return false;
    TPartFileHeader header = TPartFileHeader::Decode(raw);
    if (!header.SignatureValid()) return false;
    if (k == 0) {
      // The geometry comes from the file: a part size that leaves the first
      // part no data would make every position arithmetic meaningless.
      if (header.MaxPartSize < kMinPartSize ||
          header.MaxPartSize - kHeaderSize <= header_offset_) {
        return false;
      }
      max_part_size_ = header.MaxPartSize;
      part_data_size_ = max_part_size_ - kHeaderSize;
    }
    parts_.push_back(std::move(part));
    if (header.NextPartName.empty()) return true;
    // A part that names a successor must be full, or positions computed from part_data_size_ would
    // land in the wrong part. The short part has already been added, so under force it becomes the
    // last one.
    if (part_size < max_part_size_) return false;
    if (!IsValidPartName(base, header.NextPartName) || !seen.insert(header.NextPartName).second) {
      return false;
    }
    name = folder + header.NextPartName;
  }
}

std::string TQSFSHugeFile::ChoosePartName() const {
  const std::string folder = ExtractFilePath(file_name_);
  const std::string base = ExtractFileName(file_name_);
  // With one part the first candidate is number 1; if x.db1 is left over on disk, x.db2 is taken.
  // Numbers may therefore skip, and the order of the parts comes from the headers alone. In memory
  // only the names of the parts held are compared, as no files are involved.
  for (uint64_t number = parts_.size();; ++number) {
    std::string name = base + std::to_string(number);
    bool taken;
    if (in_memory_) {
      taken = std::any_of(parts_.begin(), parts_.end(), [&](const auto& part) {
        return ExtractFileName(part->FileName()) == name;
      });
    } else {
      taken = FileExists(folder + name);
    }
    if (!taken) return name;
  }
}

// Rewrites the whole header, not just the name, from max_part_size_, and puts the part's own
// position back afterwards. The part must already be in parts_.
void TQSFSHugeFile::WritePartHeader(size_t index, const std::string& next_name) {
  TPartFileHeader header;
  std::memcpy(header.Signature, TPartFileHeader::kSignature.data(), 8);
  header.MaxPartSize = max_part_size_;
  header.NextPartName = next_name;
  uint8_t raw[kHeaderSize];
  header.Encode(raw);
  TQSFSAbstractFile& part = *parts_[index];
  int64_t saved = part.GetPosition();
  part.SetPosition(PartHeaderPosition(index));
  part.WriteBuffer(raw, kHeaderSize);
  part.SetPosition(saved);
}

// Part 0 takes the store's name; a later part gets a fresh name and is linked from the part before
// it. On failure the part is closed, dropped and its file removed, and false is returned, so that
// parts_ is as long as before the call.
bool TQSFSHugeFile::AddPartFile() {
  std::string name;
  if (!parts_.empty()) {
    name = ChoosePartName();
    if (name.size() > static_cast<size_t>(TPartFileHeader::kMaxNameLength)) return false;
  }
  std::string path = parts_.empty() ? file_name_ : ExtractFilePath(file_name_) + name;
  auto part = MakePart(path, read_only_, exclusive_, in_memory_);
  if (!part->Open(true)) return false;
  parts_.push_back(std::move(part));
  size_t index = parts_.size() - 1;
  try {
    // An empty name marks the new part as the end of the chain.
    WritePartHeader(index, "");
    if (index > 0) {
      // The previous header names the part only once its own header and
      // its name are durable: a crash cannot leave a chain that names a
      // file the folder lost.
      if (!in_memory_ &&
          (!parts_[index]->Flush() || !SyncFolder(ExtractFilePath(file_name_)))) {
        throw Exception("TQSFSHugeFile.AddPartFile - cannot sync " + path);
      }
      WritePartHeader(index - 1, name);
    }
  } catch (const Exception&) {
    // Leave no part behind that the chain does not name.
    parts_.back()->Close();
    parts_.pop_back();
    if (!in_memory_) RemoveEntry(path);
    return false;
  }
  parts_.back()->SetPosition(PartHeaderPosition(index) + kHeaderSize);
  // For the first part this is the only folder sync; a later part's name was synced above.
  if (!in_memory_) SyncFolder(ExtractFilePath(file_name_));
  return true;
}

// Leaves size_ and position_ as they are; SetSize sets both once its loop is done.
void TQSFSHugeFile::DeleteLastPartFile() {
  if (parts_.size() <= 1) throw Exception("TQSFSHugeFile.DeleteLastPartFile - No parts to delete.");
  WritePartHeader(parts_.size() - 2, "");
  // Copied before pop_back, which destroys the part object that holds the name.
  std::string path = parts_.back()->FileName();
  parts_.pop_back();  // closes it
  if (!in_memory_ && RemoveEntry(path)) SyncFolder(ExtractFilePath(file_name_));
}

// Uses a part object of its own and leaves parts_ alone, so it works while the store is closed.
// The header is filled in even when its signature is invalid; only a true result makes it usable.
bool TQSFSHugeFile::PeekPartHeader(const std::string& path, bool first,
                                   TPartFileHeader& header) const {
  auto part = MakePart(path, true, false, false);
  if (!part->Open(false)) return false;
  int64_t at = first ? FindHeaderOffset(*part) : 0;
  uint8_t raw[kHeaderSize];
  part->SetPosition(at);
  bool ok = part->Read(raw, kHeaderSize) == kHeaderSize;
  part->Close();
  if (!ok) return false;
  header = TPartFileHeader::Decode(raw);
  return header.SignatureValid();
}

// Walks from the first part to the last. In memory the parts are freed even while the file is
// open.
bool TQSFSHugeFile::DeleteAllPartFiles() {
  if (in_memory_) {
    parts_.clear();
    size_ = 0;
    return true;
  }
  if (opened_) return false;
  const std::string folder = ExtractFilePath(file_name_);
  const std::string base = ExtractFileName(file_name_);
  std::set<std::string> seen{base};
  std::string path = file_name_;
  for (bool first = true;; first = false) {
    if (!FileExists(path)) return false;
    TPartFileHeader header;
    // Read before the file is removed, since this header is the only record of the next part's
    // name.
    bool valid = PeekPartHeader(path, first, header);
    if (!RemoveEntry(path)) return false;
    SyncFolder(folder);
    // A file that is no part of a store names nothing to follow.
    if (!valid || header.NextPartName.empty()) return valid;
    if (!IsValidPartName(base, header.NextPartName) || !seen.insert(header.NextPartName).second) {
      return false;
    }
    path = folder + header.NextPartName;
  }
}

// In memory the parts and size_ stay for the next Open. On disk nothing is flushed here; a caller
// that needs its bytes durable calls Flush first.
void TQSFSHugeFile::Close() {
  if (!in_memory_) parts_.clear();
  position_ = 0;
  opened_ = false;
}

bool TQSFSHugeFile::Flush() {
  // Every part is synced; one that fails fails the whole: a commit must
  // not pass over a part whose bytes may not be on the disk.
  bool result = !parts_.empty();
  // The call stands left of &&, so a part is still flushed after an earlier one has failed.
  for (auto& part : parts_) result = part->Flush() && result;
  return result;
}

int64_t TQSFSHugeFile::PartCapacity(size_t part) const {
  return part == 0 ? part_data_size_ - header_offset_ : part_data_size_;
}

// With a part size of 1000 (720 data bytes) and a header offset of 50, position 100 gives 150:
// part 0, offset 150 - 50 = 100, file byte 430. Position 1500 gives 1550: part 2, offset 110, file
// byte 390. The part need not exist, so callers compare it with parts_.size() before using it.
TQSFSHugeFile::Location TQSFSHugeFile::LocatePosition(int64_t position) const {
  // position + header_offset_ cannot overflow: positions are below 2^62 and
  // the offset lies inside the first part.
  int64_t p = position + header_offset_;
  Location at{static_cast<size_t>(p / part_data_size_), p % part_data_size_};
  if (at.part == 0) at.offset -= header_offset_;
  return at;
}

int64_t TQSFSHugeFile::Seek(uint16_t origin, int64_t offset) {
  constexpr int64_t kMaxPosition = int64_t{1} << 62;
  int64_t base;
  switch (origin) {
    case 0:
      if (offset < 0) throw Exception("TQSFSHugeFile.Seek - Offset < 0 from file beginning.");
      base = 0;
      break;
    case 1:
      base = position_;
      break;
    case 2:
      base = size_;
      break;
    default:
      throw Exception("TQSFSHugeFile.Seek - invalid origin.");
  }
  int64_t target;
  // The sum is tested for overflow before its range, and position_ is assigned only after both
  // tests, so a raise leaves it unchanged.
  if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > kMaxPosition) {
    throw Exception("TQSFSHugeFile.Seek - position out of range.");
  }
  position_ = target;
  return position_;
}

// A read across a border is split: with 720 data bytes a part and no header offset, 100 bytes at
// position 700 come as 20 from part 0 and 80 from part 1. A short read from a part ends the loop,
// and position_ has then moved by what was really read.
int64_t TQSFSHugeFile::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  int64_t n = std::min(count, size_ - position_);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < n) {
    Location at = LocatePosition(position_);
    if (at.part >= parts_.size()) break;
    int64_t piece = std::min(PartCapacity(at.part) - at.offset, n - done);
    TQSFSAbstractFile& part = *parts_[at.part];
    part.SetPosition(PartFilePosition(at));
    int64_t got = part.Read(out + done, piece);
    position_ += got;
    done += got;
    if (got < piece) break;
  }
  return done;
}

uint8_t* TQSFSHugeFile::View(int64_t count, bool write) {
  // Written as a subtraction because position_ + count could overflow for a huge count.
  if (count <= 0 || position_ > size_ - count) return nullptr;
  const Location at = LocatePosition(position_);
  // A view is one stretch of memory, so a range that crosses into the next part gets null and has
  // to go through Read or Write.
  if (at.part >= parts_.size() || at.offset + count > PartCapacity(at.part)) return nullptr;
  TQSFSAbstractFile& part = *parts_[at.part];
  uint8_t* view = write ? part.WriteView(PartFilePosition(at), count)
                        : const_cast<uint8_t*>(part.ReadView(PartFilePosition(at), count));
  if (view != nullptr) position_ += count;
  return view;
}

const uint8_t* TQSFSHugeFile::ReadView(int64_t count) { return View(count, false); }

uint8_t* TQSFSHugeFile::WriteView(int64_t count) { return View(count, true); }

// A negative count raises too, because Read returns 0 for it. After a short read the position has
// already moved.
void TQSFSHugeFile::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) {
    throw Exception("TQSFSHugeFile.ReadBuffer - Stream read error");
  }
}

int64_t TQSFSHugeFile::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end first grows the file to the position. If that fails, 0 is returned rather
  // than an exception, with the position where the caller had set it.
  if (position_ > size_) {
    int64_t target = position_;
    try {
      SetSize(target);
    } catch (const Exception&) {
      position_ = target;
      return 0;
    }
    if (position_ != target) return 0;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    Location at = LocatePosition(position_);
    // A part is added only when a byte has to go into it: a write that exactly fills the last part
    // leaves the chain as it is, and the next write adds the part.
    if (at.part == parts_.size() && !AddPartFile()) break;
    if (at.part >= parts_.size()) break;
    int64_t piece = std::min(PartCapacity(at.part) - at.offset, count - done);
    TQSFSAbstractFile& part = *parts_[at.part];
    part.SetPosition(PartFilePosition(at));
    int64_t put = part.Write(in + done, piece);
    position_ += put;
    done += put;
    // max keeps the size when the write falls inside the file; updating it for each piece keeps it
    // right if a later piece fails.
    size_ = std::max(size_, position_);
    if (put < piece) break;
  }
  return done;
}

void TQSFSHugeFile::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) {
    throw Exception("TQSFSHugeFile.WriteBuffer - Stream write error");
  }
}

// Works on the part files directly and does not move position_. A piece that its part declines is
// left out of the sum, and the loop goes on with the next. A negative position does nothing.
int64_t TQSFSHugeFile::Discard(int64_t position, int64_t count) {
  int64_t given = 0;
  count = std::min(count, size_ - position);
  while (position >= 0 && count > 0) {
    const Location at = LocatePosition(position);
    if (at.part >= parts_.size()) break;
    const int64_t piece = std::min(PartCapacity(at.part) - at.offset, count);
    if (piece <= 0) break;
    if (parts_[at.part]->Discard(PartFilePosition(at), piece)) given += piece;
    position += piece;
    count -= piece;
  }
  return given;
}

// Moves the position to the new end as well, so a caller that wants to stay where it was has to
// seek back.
void TQSFSHugeFile::SetSize(int64_t new_size) {
  if (new_size < 0 || new_size > (int64_t{1} << 62)) {
    throw Exception("TQSFSHugeFile.SetSize - size out of range.");
  }
  if (parts_.empty()) throw Exception("TQSFSHugeFile.SetSize - File is not open.");
  if (new_size != size_) {
    Location at = LocatePosition(new_size);
    if (new_size > size_) {
      while (parts_.size() - 1 < at.part) {
        // The last part is filled to its maximum before another follows, as OpenPartFiles demands.
        // Growing from 100 to 1500 with parts of 1000 sizes parts 0 and 1 to 1000 and part 2 to
        // 340 (offset 60 plus its header).
        parts_.back()->SetSize(max_part_size_);
        if (!AddPartFile()) throw Exception("TQSFSHugeFile.SetSize - cannot add a part file.");
      }
    } else {
      while (at.part < parts_.size() - 1) DeleteLastPartFile();
    }
    // Shrinking to exactly a part border keeps the part behind it with its header alone: 720 bytes
    // gives part 1, offset 0, file size 280.
    parts_[at.part]->SetSize(PartFilePosition(at));
  }
  size_ = new_size;
  position_ = new_size;
}

bool TQSFSHugeFile::RenameFile(const std::string& new_name) {
  const std::string folder = ExtractFilePath(file_name_);
  const std::string old_base = ExtractFileName(file_name_);
  const std::string new_base = ExtractFileName(new_name);
  if (new_base.empty()) return false;
  // Keeps the number and swaps the base: x.db2 becomes y.db2.
  auto renamed = [&](const std::string& part_name) {
    return new_base + part_name.substr(old_base.size());
  };
  if (in_memory_) {
    if (parts_.empty()) throw Exception("TQSFSHugeFile.RenameFile - No memory files exist.");
    parts_[0]->SetFileName(folder + new_base);
    for (size_t i = 1; i < parts_.size(); ++i) {
      std::string old_part = ExtractFileName(parts_[i]->FileName());
      if (!IsValidPartName(old_base, old_part)) return false;
      std::string new_part = renamed(old_part);
      if (new_part.size() > static_cast<size_t>(TPartFileHeader::kMaxNameLength)) return false;
      parts_[i]->SetFileName(folder + new_part);
      // The header before the part carries its name, so both change together.
      WritePartHeader(i - 1, new_part);
    }
    file_name_ = folder + new_base;
    return true;
  }
  if (opened_) return false;
  if (!RenameNoReplace(file_name_, folder + new_base)) return false;
  // Durable before anything else changes: a store whose first part has its
  // new name has begun to move (FinishRename).
  SyncFolder(folder);
  const std::string old_name = file_name_;
  // Set before FinishRename, which starts its walk at file_name_. It stays set if that fails, so
  // FinishRename can be called again with the old name.
  file_name_ = folder + new_base;
  return FinishRename(old_name);
}

bool TQSFSHugeFile::FinishRename(const std::string& old_name) {
  if (in_memory_ || opened_) return false;
  const std::string folder = ExtractFilePath(file_name_);
  const std::string old_base = ExtractFileName(old_name);
  const std::string new_base = ExtractFileName(file_name_);
  std::set<std::string> seen{new_base};
  std::string path = file_name_;
  for (bool first = true;; first = false) {
    // Opened writable whatever read_only_ says, because the header may have to be rewritten.
    auto part = MakePart(path, false, false, false);
    if (!part->Open(false)) return false;
    const int64_t header_at = first ? FindHeaderOffset(*part) : 0;
    uint8_t raw[kHeaderSize];
    part->SetPosition(header_at);
    if (part->Read(raw, kHeaderSize) != kHeaderSize) return false;
    TPartFileHeader header = TPartFileHeader::Decode(raw);
    if (!header.SignatureValid()) return false;
    if (header.NextPartName.empty()) return true;
    const std::string next = header.NextPartName;
    std::string new_part = next;
    // A link already in the new form whose file exists was finished by an earlier try; the walk
    // just steps on.
    if (!IsValidPartName(new_base, next) || !FileExists(folder + next)) {
      // Named under the old name: the part takes its new name, made
      // durable, before this header names it (a cut between the two is
      // finished here at the next try).
      if (!IsValidPartName(old_base, next)) return false;
      new_part = new_base + next.substr(old_base.size());
      if (new_part.size() > static_cast<size_t>(TPartFileHeader::kMaxNameLength)) return false;
      // False when an earlier try renamed the file but did not get to rewrite this header; the new
      // name must then exist.
      const bool moved = FileExists(folder + next);
      if (moved) {
        if (!RenameNoReplace(folder + next, folder + new_part)) return false;
        SyncFolder(folder);
      } else if (!FileExists(folder + new_part)) {
        return false;
      }
      header.NextPartName = new_part;
      // Encodes the header as read, with its own MaxPartSize, since max_part_size_ need not match
      // the file while the store is closed.
      header.Encode(raw);
      part->SetPosition(header_at);
      if (part->Write(raw, kHeaderSize) != kHeaderSize || !part->Flush()) {
        // Undoes only a rename made in this step, so that the file again has the name the old
        // header gives.
        if (moved && RenameNoReplace(folder + new_part, folder + next)) SyncFolder(folder);
        return false;
      }
    }
    if (!seen.insert(new_part).second) return false;
    part->Close();
    path = folder + new_part;
  }
}

}  // namespace vl
