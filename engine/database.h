// TQuorDatabase: the component through which an application names and opens
// a database: a folder of table files (a DatabaseName that is a path), a
// single database file (DatabaseFileName), or a memory database (the name
// "MEMORY"). Connecting finds or creates the shared database manager;
// components that open the same database share it.
//
// Ownership: the component holds a plain pointer to its manager while
// connected; the registry owns the manager, which goes when its last
// database and dataset let go.
// Thread use: under the session lock of the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/database_client.h"
#include "engine/database_manager.h"

namespace vl {

class TQuorSession;

class TQuorDatabase final : public TDatabaseClient {
 public:
  // Joins the session (the default one when none is given).
  explicit TQuorDatabase(TQuorSession* session = nullptr);
  ~TQuorDatabase() override;
  TQuorDatabase(const TQuorDatabase&) = delete;
  TQuorDatabase& operator=(const TQuorDatabase&) = delete;

  // Connects (nothing when connected). Raises QTblException 1081 for a
  // missing name, "TQuorDatabase.Open - Directory "<path>" doesn't exist."
  // for a missing folder, and "TQuorDatabase.Open - Invalid password or
  // corrupted database file." when a database file cannot be opened (the
  // component then stays disconnected). A database file that does not
  // exist is created first.
  void Open();
  void Close();
  bool Connected() const { return manager_ != nullptr; }
  TQuorDatabaseManager* Manager() const { return manager_; }

  // Creates the single database file (the component must be disconnected).
  void CreateDatabase();
  void CreateDatabaseFile(const std::string& file_name);
  bool Exists();

  // Properties; names and kinds change only while disconnected (QTblException
  // 1080 otherwise).
  void SetDatabaseName(const std::string& name);
  void SetDatabaseFileName(const std::string& file_name);
  void SetInMemory(bool value);
  void SetPassword(const std::string& password) { password_ = password; }
  void SetReadOnly(bool value) { read_only_ = value; }
  void SetDatabaseFileMode(TDatabaseFileMode mode) { file_mode_ = mode; }
  void SetTemporary(bool value) { temporary_ = value; }
  TQuorSession& Session() const { return *session_; }

  // References taken by datasets through their session; with
  // KeepConnection False the last one closes the database.
  int32_t RefCount() const { return ref_count_; }
  void AddReference() { ++ref_count_; }
  void ReleaseReference() { --ref_count_; }
  bool KeepConnection() const { return keep_connection_; }
  void SetKeepConnection(bool value);

  // TDatabaseClient
  const std::string& DatabaseName() const override { return name_; }
  const std::string& DatabaseFileName() const override { return file_name_; }
  const std::string& DirectoryPath() const override { return directory_; }
  const std::string& DatabasePassword() const override { return password_; }
  bool DatabaseReadOnly() const override { return read_only_; }
  void SetDatabaseReadOnly(bool value) override { read_only_ = value; }
  bool DatabaseInMemory() const override { return in_memory_; }
  TDatabaseFileMode DatabaseFileMode() const override { return file_mode_; }
  bool TemporaryDatabase() const override { return temporary_; }

 private:
  void AttachManager();
  void DetachManager();
  void CheckInactive() const;

  TQuorSession* session_;
  TQuorDatabaseManager* manager_ = nullptr;
  int32_t ref_count_ = 0;
  bool keep_connection_ = true;
  bool temporary_ = false;
  bool read_only_ = false;
  bool in_memory_ = false;
  std::string name_;
  std::string directory_;
  std::string file_name_;
  std::string password_;
  TDatabaseFileMode file_mode_ = dfmNormal;
};

}  // namespace vl
