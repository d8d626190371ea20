// TQSFSPlainFileSystem: the table files of a database kept in one
// single-file store (TQSingleFileSystem, store/single_file_system.h), each a
// file of the store's root (TQSFSFile, store/qsfs_file.h).
//
// Making one opens the store, or creates a new one:
//   - create_new: a new store with the layout of file_mode (dfmCompact:
//     extents of 2 pages of the smallest size; dfmNormal: 8 pages of 4096
//     bytes; dfmLarge: 16 pages of 8192 bytes), on disk unless in_memory;
//   - else the existing store, read-only (others may read and write it too)
//     or for reading and writing (held exclusively); it keeps its own layout.
// Every failure raises, and leaves nothing open: a missing, damaged or
// locked store (EStoreInUse "File is in use by another process."), a
// password the store refuses, a file_mode that names no layout.
//
// File names name files of the store's root only: a name that is empty, "."
// or "..", or holds "/", "\" or a zero byte is refused (OpenFile raises the
// open or create error, the other operations answer false). A file that is
// open here is neither deleted nor renamed (nor renamed over), and renaming
// never replaces an existing file.
//
// Ownership: owns the store; its open files hold handles of it and are freed
// before it. The database layer reaches the store itself (Store()) for
// compaction, repair, password change and the encrypted flag.
// Thread use: one thread at a time, as TAbstractPlainFileSystem.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/database_file_mode.h"
#include "store/huge_file.h"
#include "store/plain_file_system.h"
#include "store/single_file_system.h"

namespace vl {

class TQSFSPlainFileSystem : public TAbstractPlainFileSystem {
 public:
  // factory makes the store's operating-system part files (empty: the
  // default; tests pass fault-injecting ones).
  TQSFSPlainFileSystem(const std::string& file_name, std::string_view password,
                       uint8_t file_store_mode, TDatabaseFileMode file_mode, bool read_only,
                       bool in_memory, bool create_new, TPartFileFactory factory = {});
  ~TQSFSPlainFileSystem() override;

  // True when the store is open for reading only.
  bool ReadOnly() const { return store_->ReadOnly(); }
  bool InMemory() const { return store_->InMemory(); }
  TQSingleFileSystem& Store() { return *store_; }

  // An open name raises "TQSFSPlainFileSystem.OpenFile - File " + the quoted
  // name + " is already open.".
  TAbstractFile* OpenFile(const std::string& file_name, bool create, bool exclusive,
                          bool read_only) override;
  // Closes (flushing) and frees the file; raises when the flush failed.
  void CloseFile(TAbstractFile* file) override;
  bool DeleteFile(const std::string& file_name) override;
  bool RenameFile(const std::string& old_name, const std::string& new_name) override;
  // True for a file (not a folder) of the store's root.
  bool FileExists(const std::string& file_name) override;
  // Every file (not folder) of the store's root, each name once.
  void GetFileNames(const std::string& ext, std::vector<std::string>& list) override;
  void BeginCommitGroup() override { store_->BeginCommitGroup(); }
  void EndCommitGroup(bool commit) override { store_->EndCommitGroup(commit); }
  bool CommitsAtomically() const override { return store_->CommitsAtomically(); }
  void DiscardUncommitted() override { store_->DiscardChanges(); }
  bool NeedsReopen() const override { return store_->NeedsReopen(); }

 private:
  bool IsFile(const std::string& file_name) const;

  std::unique_ptr<TQSingleFileSystem> store_;
};

}  // namespace vl
