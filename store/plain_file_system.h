// TAbstractPlainFileSystem: the flat file store through which the table
// engine finds, opens, deletes, renames and lists its table files. Its forms
// are a disk folder (store/disk_plain_file_system.h), a folder of temporary
// files (store/temporary_plain_file_system.h), a set of memory files
// (store/memory_plain_file_system.h) and the single-file store; the engine
// above never knows which one it holds.
//
// Ownership: a file system owns the files it opened (OpenFiles); callers hold
// plain pointers, valid until they hand the file back with CloseFile, delete
// it, or the file system is destroyed, which frees every open file. File
// systems themselves are owned by the registry (store/pfs_manager.h).
// Thread use: one thread at a time (the engine's session lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/abstract_file.h"

namespace vl {

// The kind of a file store; with the name, the key under which one store
// object is shared. Passed around as a byte: DO NOT CHANGE THESE VALUES.
enum TFileStoreMode : uint8_t {
  fsmDatabaseKind = 0,  // resolved by the database layer before any store is asked
  fsmFolder = 1,
  fsmSingleFile = 2,
  fsmMemory = 3,
  fsmTemporary = 4,
};

class TAbstractPlainFileSystem {
 public:
  TAbstractPlainFileSystem(std::string name, uint8_t file_store_mode);
  virtual ~TAbstractPlainFileSystem();
  TAbstractPlainFileSystem(const TAbstractPlainFileSystem&) = delete;
  TAbstractPlainFileSystem& operator=(const TAbstractPlainFileSystem&) = delete;

  const std::string& Name() const { return name_; }
  uint8_t FileStoreMode() const { return file_store_mode_; }
  const std::vector<std::unique_ptr<TAbstractFile>>& OpenFiles() const { return open_files_; }

  // The open file whose name equals file_name ignoring case, or nullptr.
  TAbstractFile* FindOpenedFile(std::string_view file_name) const;

  // Opens (create: makes or empties) a file and returns it, owned by this
  // store. Raises "Cannot create file" / "Cannot open file" with the quoted
  // path when the system refuses.
  virtual TAbstractFile* OpenFile(const std::string& file_name, bool create, bool exclusive,
                                  bool read_only) = 0;
  // Hands a file back; file must be one of OpenFiles (others are ignored).
  virtual void CloseFile(TAbstractFile* file) = 0;
  virtual bool DeleteFile(const std::string& file_name) = 0;
  virtual bool RenameFile(const std::string& old_name, const std::string& new_name) = 0;
  virtual bool FileExists(const std::string& file_name) = 0;
  // Clears list, then adds the name, without its extension, of every file
  // whose extension is ext (ignoring case; an empty ext matches every file).
  virtual void GetFileNames(const std::string& ext, std::vector<std::string>& list) = 0;

  // Commit groups (nested; store/commit_group.h): changes made inside one
  // become durable together at the outermost end, for stores that commit
  // (the single-file store); the others ignore them.
  virtual void BeginCommitGroup() {}
  // commit true: the outermost group commits what changed; false: the
  // group's work failed, its changes wait for the next commit point.
  // Raises when a commit fails.
  virtual void EndCommitGroup(bool /*commit*/) {}
  // True when every change reaches the disk only through commits that a
  // crash keeps whole or not at all (a journaled single-file store): then
  // a write made before another need not be synced apart to stay ahead of
  // it on disk.
  virtual bool CommitsAtomically() const { return false; }
  // After a failure on the way to a commit: nothing changed since the last
  // commit is committed any more, not even by closing; a store that
  // commits (the single-file store) then refuses further changes until it
  // is opened again, and that open rolls it back to its last commit.
  virtual void DiscardUncommitted() {}
  // True when the store refuses every change until it is opened again (a
  // write, growth, sync or journal step failed, or DiscardUncommitted left
  // changes behind).
  virtual bool NeedsReopen() const { return false; }

 protected:
  TAbstractFile* AddOpenFile(std::unique_ptr<TAbstractFile> file);
  // Removes file from OpenFiles and gives it to the caller; nullptr when it
  // is not there.
  std::unique_ptr<TAbstractFile> TakeOpenFile(TAbstractFile* file);
  // Gives the open file old_name the name new_name (for stores whose files
  // are their data); false when there is no such file or new_name belongs
  // to another open file.
  bool RenameOpenFile(const std::string& old_name, const std::string& new_name);

 private:
  std::string name_;
  uint8_t file_store_mode_;
  std::vector<std::unique_ptr<TAbstractFile>> open_files_;
};

// The extension of a file name: from its last "." on ("" when it has none).
std::string_view FileNameExtension(std::string_view file_name);
// True when file_name is listed for ext by GetFileNames.
bool MatchesExtension(std::string_view file_name, std::string_view ext);
// file_name without its extension.
std::string_view FileNameWithoutExtension(std::string_view file_name);

}  // namespace vl
