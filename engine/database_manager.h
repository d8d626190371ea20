// TQuorDatabaseManager: one opened database (a folder of table files, a
// single database file, or a memory database), shared by every database
// component and every table that opens it, and the only way from the table
// engine to files: each table file is opened, tested, deleted, renamed and
// listed through the plain file system that the manager takes from the
// process's TPFSManager.
//
// Storage kinds (the file store modes): 1 folder, 2 single database file,
// 3 memory. File operations take a mode in which 0 means the manager's own
// kind; 3 on a folder database means the table's memory copy (which starts
// as a copy of the file in the folder and goes back with
// CopyTableFileToDisk).
//
// Ownership: the registry (GetDatabaseManager) owns the managers; a manager
// is freed when its last database and its last dataset let go
// (FreeIfUnused), or at shut-down. Database and dataset clients outlive
// their connection. The PFS manager outlives every database manager.
// Thread use: callers hold the session lock; the registry and every
// manager's lists are guarded by the registry lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/database_client.h"
#include "engine/table_client.h"
#include "engine/table_file_host.h"
#include "store/pfs_manager.h"

namespace vl {

class TQuorDatabaseManager final : public TTableFileHost {
 public:
  TQuorDatabaseManager(TDatabaseClient& database, TPFSManager& pfs);
  ~TQuorDatabaseManager() override;
  TQuorDatabaseManager(const TQuorDatabaseManager&) = delete;
  TQuorDatabaseManager& operator=(const TQuorDatabaseManager&) = delete;

  const std::string& Key() const override { return key_; }
  uint8_t StorageKind() const { return storage_kind_; }
  bool IsSingleFile() const { return is_single_file_; }
  bool ReadOnly() const { return read_only_; }
  bool InMemory() const { return in_memory_; }
  int32_t DatabaseCount() const { return static_cast<int32_t>(databases_.size()); }
  int32_t DatasetCount() const { return static_cast<int32_t>(datasets_.size()); }
  // The identity of the session that made the manager (0 none yet); a
  // database of another session may not take the manager over.
  uint64_t SessionManager() const { return session_manager_; }
  void SetSessionManager(uint64_t value) { session_manager_ = value; }

  // Its key equals key (ignoring case), or a connected database is named so.
  bool KeyMatches(const std::string& key) const;

  // Connecting the first database opens the store (a failure shows later as
  // a missing file system); a later component of a database file must bring
  // the same password. Disconnecting and detaching may free this
  // manager: the caller must not use it afterwards.
  void ConnectDatabase(TDatabaseClient& database);
  // Lists a database that takes over this manager as it is (a shared or
  // handed-over connection): no store is opened and nothing is checked,
  // but the manager stays while the database holds it.
  void ShareDatabase(TDatabaseClient& database);
  void DisconnectDatabase(TDatabaseClient& database);
  void AttachDataset(TTableClient& dataset);
  void DetachDataset(TTableClient& dataset);

  // The plain file system of a mode, or nullptr when the store cannot be
  // opened (missing, damaged, wrong password).
  TAbstractPlainFileSystem* GetFileSystem(uint8_t mode) override;
  std::string GetPassword() const;
  void OpenStore();
  void ReleaseStore();

  // TTableFileHost
  TAbstractFile* OpenTableFile(std::string_view name, uint8_t mode, bool create, bool exclusive,
                               bool read_only) override;
  void CloseTableFile(TAbstractFile* file) override;
  bool TableFileExists(std::string_view name, uint8_t mode) override;
  bool DeleteTableFile(std::string_view name, uint8_t mode) override;
  bool RenameTableFile(std::string_view old_name, std::string_view new_name,
                       uint8_t mode) override;
  // Writes the memory file beside the database's own one under a temporary
  // name, then puts it in its place; raises on any failure, leaving the
  // database's file as it was.
  void CopyTableFileToDisk(std::string_view name) override;

  std::vector<std::string> GetTableNames();
  // Creates the single database file (nothing for the other kinds).
  void CreateDatabase();
  bool Exists();

 private:
  uint8_t MapMode(uint8_t mode) const;
  TAbstractPlainFileSystem* FileSystemOf(uint8_t mode);
  void FreeIfUnused();

  std::vector<TDatabaseClient*> databases_;
  std::vector<TTableClient*> datasets_;
  bool read_only_ = false;
  bool in_memory_ = false;
  TDatabaseFileMode file_mode_ = dfmNormal;
  bool is_single_file_ = false;
  std::string key_;
  uint8_t storage_kind_ = fsmFolder;
  uint64_t session_manager_ = 0;
  TPFSManager& pfs_;
};

// The shared manager of a database: found by key (the directory path, else
// the database file name unless the name is "MEMORY", else the name),
// created on first use.
TQuorDatabaseManager* GetDatabaseManager(TDatabaseClient& database, TPFSManager& pfs);
// Frees every remaining manager (engine shut-down).
void FreeAllDatabaseManagers();

}  // namespace vl
