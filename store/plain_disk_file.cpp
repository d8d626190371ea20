/*
 * Implements a file in a folder on top of one operating-system part, part_, which takes the reads,
 * writes and seeks. Open first closes what is open, then takes one of two paths: a named file is
 * opened at its full path, while a temporary one works on an unlinked file, filled from the named
 * file unless it is being created. part_ is set only once opening has succeeded, and Close empties
 * it before flushing.
 */
#include "store/plain_disk_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/exception.h"
#include "store/folder_sync.h"

namespace vl {

TDiskFile::TDiskFile(TAbstractPlainFileSystem* file_system, std::string folder,
                     TPartFileFactory factory, std::string file_name, bool read_only,
                     bool exclusive)
    : TAbstractFile(file_system, std::move(file_name), read_only, exclusive),
      folder_(std::move(folder)),
      factory_(std::move(factory)) {}

TDiskFile::~TDiskFile() {
  try {
    Close();
  } catch (...) {
    // A destructor never throws; CloseFile reports a failed flush.
  }
}

std::unique_ptr<TQSFSAbstractFile> TDiskFile::MakePart(const std::string& path, bool read_only,
                                                       bool exclusive) const {
  return factory_ ? factory_(path, read_only, exclusive, false)
                  : MakeDefaultPartFile(path, read_only, exclusive, false);
}

void TDiskFile::RaiseCannot(bool create) const {
  throw Exception(std::string(create ? "Cannot create file \"" : "Cannot open file \"") +
                  FullPath() + "\"");
}

void TDiskFile::SetExclusive(bool value) {
  if (value == Exclusive()) return;
  TAbstractFile::SetExclusive(value);
  // The exclusive flag reaches a part only when it is made, so an open named file must be reopened
  // for a change to count.
  if (IsOpen() && !Temporary()) Reopen();
}

void TDiskFile::SetReadOnly(bool value) {
  if (value == ReadOnly()) return;
  TAbstractFile::SetReadOnly(value);
  if (IsOpen() && !Temporary()) Reopen();
}

void TDiskFile::Open(bool create) {
  Close();
  if (Temporary()) {
    OpenTemporary(create);
  } else {
    OpenNamed(create);
  }
}

void TDiskFile::OpenNamed(bool create) {
  const std::string path = FullPath();
  std::unique_ptr<TQSFSAbstractFile> part = MakePart(path, ReadOnly(), Exclusive());
  if (create) {
    if (!part->Open(true)) RaiseCannot(true);
    SyncFolder(folder_);
  } else if (!part->Open(false)) {
    if (ReadOnly()) RaiseCannot(false);
    // A file we may not write still opens, for reading.
    part = MakePart(path, true, Exclusive());
    if (!part->Open(false)) RaiseCannot(false);
    set_read_only_flag(true);
  }
  part_ = std::move(part);
}

std::unique_ptr<TQSFSAbstractFile> TDiskFile::MakeAnonymousPart() const {
  // folder_ is used as it stands, so it must end in a separator for the file to land inside it;
  // mkostemp overwrites the six X characters in place to form a unique name.
  std::string path = folder_ + ".vltmp-XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  ::close(fd);
  std::unique_ptr<TQSFSAbstractFile> part = MakePart(path, false, false);
  // The result is kept rather than returned at once, so the name is unlinked even when opening
  // fails.
  bool opened = part->Open(false);
  // The name goes at once: the data lives only as long as the descriptor.
  ::unlink(path.c_str());
  return opened ? std::move(part) : nullptr;
}

void TDiskFile::OpenTemporary(bool create) {
  std::unique_ptr<TQSFSAbstractFile> source;
  if (!create) {
    // Opened before the anonymous part is made, so a missing file raises before a temporary one is
    // created.
    source = MakePart(FullPath(), true, false);
    if (!source->Open(false)) RaiseCannot(false);
  }
  std::unique_ptr<TQSFSAbstractFile> part = MakeAnonymousPart();
  if (!part) RaiseCannot(create);
  if (source) {
    part->CopyFrom(*source, 0);
    part->SetPosition(0);
  }
  part_ = std::move(part);
}

void TDiskFile::Close() {
  if (!IsOpen()) return;
  std::unique_ptr<TQSFSAbstractFile> part = std::move(part_);
  // Only a writable named file is flushed; the result is held until the part is closed, so a flush
  // that returns false raises only after closing.
  bool flushed = ReadOnly() || Temporary() || part->Flush();
  part->Close();
  if (!flushed) throw Exception("TDiskFile.Close - Cannot flush file \"" + FullPath() + "\"");
}

void TDiskFile::Flush() {
  if (!IsOpen() || Temporary()) return;
  if (!part_->Flush()) throw Exception("TDiskFile.Flush - Cannot flush file \"" + FullPath() + "\"");
}

void TDiskFile::SetSize(int64_t size) {
  if (!IsOpen()) throw Exception("TDiskFile.SetSize - File \"" + FullPath() + "\" is closed");
  part_->SetSize(size);
}

int64_t TDiskFile::GetSize() { return IsOpen() ? part_->GetSize() : 0; }

int64_t TDiskFile::Read(void* buffer, int64_t count) {
  return IsOpen() ? part_->Read(buffer, count) : 0;
}

int64_t TDiskFile::Seek(int64_t offset, uint16_t origin) {
  if (!IsOpen()) throw Exception("TDiskFile.Seek - File \"" + FullPath() + "\" is closed");
  return part_->Seek(origin, offset);
}

int64_t TDiskFile::Write(const void* buffer, int64_t count) {
  // A closed file returns 0 here instead of raising as Seek does, so callers have to compare the
  // result with count.
  return IsOpen() ? part_->Write(buffer, count) : 0;
}

}  // namespace vl
