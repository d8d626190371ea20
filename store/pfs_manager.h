// TPFSManager: the process-wide registry of open file stores, so that all
// tables of one database share one store object and a single-file store is
// opened (password check, page file, directory) once, not per table. It
// makes stores on demand, probes whether a single-file store can be
// written, creates new single-file stores and releases them.
//
// A store is registered under its name and its file store mode
// (TFileStoreMode). Names of disk folders and store files are compared
// exactly, as the file system compares them; names of memory stores ignore
// case.
//
// Lifetimes: single-file stores stay registered from the first
// GetPFSHandle until ReleasePFSHandle (or the registry goes); folder, memory
// and temporary stores until the registry is freed.
//
// Failures: GetPFSHandle never raises for a store it cannot make, it returns
// nullptr and the caller words the message (LastOpenFailure keeps why, so
// that a damaged store is not reported as a wrong password); CreatePFSFile
// answers false.
//
// Ownership: owns every registered store and its single-file factory;
// returned stores are valid until released or the registry is freed.
// Thread use: every operation runs entirely under one re-entrant lock (the
// operations call each other), which callers may also hold across calls
// with Lock / Unlock. The stores themselves are not locked. The registry
// calls no other lock while it holds its own.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/critical_section.h"
#include "base/database_file_mode.h"
#include "store/huge_file.h"
#include "store/plain_file_system.h"
#include "store/single_file_store_factory.h"

namespace vl {

class TPFSManager {
 public:
  // part_factory makes the operating-system files of the folder and
  // temporary stores and of the single-file write probe (empty: the default;
  // tests pass fault-injecting ones).
  explicit TPFSManager(
      std::unique_ptr<TSingleFileStoreFactory> single_file_factory =
          MakeDefaultSingleFileStoreFactory(),
      TPartFileFactory part_factory = {});
  ~TPFSManager();
  TPFSManager(const TPFSManager&) = delete;
  TPFSManager& operator=(const TPFSManager&) = delete;

  void Lock();
  void Unlock();

  // The registered store of (name, mode), the newest first, or nullptr.
  TAbstractPlainFileSystem* FindPFSHandle(const std::string& name, uint8_t mode);
  // The registered store of (name, mode), or a new one, registered: mode 1 a
  // folder store, 3 a memory store, 4 a temporary store of the folder name,
  // 2 the single-file store name opened with password. For mode 2 read_only
  // comes back True when the store is (or, being new, had to be) opened for
  // reading only. nullptr for any other mode, a missing store file, a wrong
  // password or any other failure; nothing is then registered.
  TAbstractPlainFileSystem* GetPFSHandle(const std::string& name, const std::string& password,
                                         uint8_t mode, bool& read_only, bool in_memory,
                                         TDatabaseFileMode file_mode);
  // Why the calling thread's last GetPFSHandle that made a store failed:
  // the exception the store raised (EStoreCorrupted for a damaged store, a
  // plain one for a refused password or anything else), or nullptr after a
  // success.
  static std::exception_ptr LastOpenFailure();
  // Removes and frees the registered single-file store of that name, if
  // any, closing its file. Other kinds stay registered.
  void ReleasePFSHandle(const std::string& name);
  // Makes a new single-file store name with the layout of file_mode (an
  // existing one of that name is released first). A disk store is released
  // at once, complete on disk; an in-memory one stays registered, its
  // content living only there. False on any failure.
  bool CreatePFSFile(const std::string& name, const std::string& password, bool in_memory,
                     TDatabaseFileMode file_mode);

  // Test support: the depth of the lock held by the calling thread's calls.
  int32_t LockDepth() const { return lock_depth_; }
  size_t RegisteredCount() const { return stores_.size(); }

 private:
  struct TRegisteredStore {
    std::string name;
    uint8_t mode;
    bool read_only;  // the single-file store was opened for reading only
    std::unique_ptr<TAbstractPlainFileSystem> store;
  };

  // Holds the registry's lock for one scope.
  class TLockScope {
   public:
    explicit TLockScope(TPFSManager& manager) : manager_(manager) { manager_.Lock(); }
    ~TLockScope() { manager_.Unlock(); }
    TLockScope(const TLockScope&) = delete;
    TLockScope& operator=(const TLockScope&) = delete;

   private:
    TPFSManager& manager_;
  };

  TRegisteredStore* Find(const std::string& name, uint8_t mode);
  std::unique_ptr<TAbstractPlainFileSystem> MakeStore(const std::string& name,
                                                      const std::string& password, uint8_t mode,
                                                      bool& read_only, bool in_memory,
                                                      TDatabaseFileMode file_mode);
  // True when the store file can be opened for reading and writing.
  bool ProbeWritable(const std::string& name) const;

  std::unique_ptr<TSingleFileStoreFactory> single_file_factory_;
  TPartFileFactory part_factory_;
  std::unique_ptr<TCriticalSection> lock_;
  // Guarded by lock_.
  int32_t lock_depth_ = 0;
  std::vector<TRegisteredStore> stores_;
};

}  // namespace vl
