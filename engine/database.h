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
#include <vector>

#include "engine/database_client.h"
#include "engine/database_manager.h"
#include "engine/progress_process.h"
#include "platform/exception.h"

namespace vl {

class TQSingleFileSystem;
class TQuorDatabase;
class TQuorDataset;
class TQuorSession;

// Progress of a maintenance operation on a database file: percent_done
// from 0 to 100; setting cancel stops the operation where the store can
// still put the file back as it was.
using TProgressEvent = std::function<void(TQuorDatabase& sender, double percent_done,
                                          TtvProgressProcess process, bool& cancel)>;

// A database file that cannot be opened because it is damaged (the
// password, where it has one, was accepted): the application offers repair
// instead of asking for the password again. what() says what the store
// found.
class EDatabaseCorrupted : public Exception {
 public:
  using Exception::Exception;
};

class TQuorDatabase final : public TDatabaseClient {
 public:
  // Joins the session (the default one when none is given).
  explicit TQuorDatabase(TQuorSession* session = nullptr);
  // Closes (which closes its datasets) and leaves its session.
  ~TQuorDatabase() override;
  TQuorDatabase(const TQuorDatabase&) = delete;
  TQuorDatabase& operator=(const TQuorDatabase&) = delete;

  // Connects (nothing when connected). Raises QTblException 1081 for a
  // missing name, "TQuorDatabase.Open - Directory "<path>" doesn't exist."
  // for a missing folder, EDatabaseCorrupted "TQuorDatabase.Open - Database
  // file is corrupted: <the store's message>" when a database file is
  // damaged, and "TQuorDatabase.Open - Invalid password or corrupted
  // database file." when it cannot be opened otherwise (a wrong password);
  // the component then stays disconnected. A database file that does not
  // exist is created first.
  void Open();
  // Makes every change to the database's tables durable: each changed table
  // flushed in full and the database file committed once, synced (nothing
  // when not connected or nothing changed). Raises the store's failure; the
  // file then keeps its last commit.
  void CommitChanges();
  // Closes every dataset that holds the database (last first), lets the
  // manager go and wipes the password: a closed file's secret does not stay
  // in the process. Give it again before the next Open. When a table could
  // not write what it held (its close raised the store's failure), the
  // database is closed all the same and the first such failure raised; the
  // file keeps its last commit.
  void Close();
  // Disconnects for a reconnection that follows and keeps the password: the
  // session's release of a database without KeepConnection, a new file
  // name, the re-keying's own reconnect.
  void CloseKeepingPassword();
  bool Connected() const { return manager_ != nullptr; }
  TQuorDatabaseManager* Manager() const { return manager_; }

  // Creates the single database file (the component must be disconnected).
  void CreateDatabase();
  void CreateDatabaseFile(const std::string& file_name);
  bool Exists();
  // Whether the database file is encrypted: the open store's flag, else the
  // file's header (raising the store's errors for a damaged file); false
  // without a database file.
  bool Encrypted();
  // Whether the database has the table; connects for the question when
  // disconnected and leaves Connected as it was.
  bool TableExists(const std::string& table_name);
  // Takes over a connected manager of this session (QTblException 1084 for
  // one of another session); nullptr only closes. HandleAttached tells.
  void SetHandle(TQuorDatabaseManager* manager);
  bool HandleAttached() const { return handle_attached_; }
  // A HandleShared database that opens while another connected HandleShared
  // database of its session has the same name takes that one's manager; two
  // such databases may also share the name.
  bool HandleShared() const { return handle_shared_; }
  void SetHandleShared(bool value) { handle_shared_ = value; }

  // Maintenance of a single database file; the component must be
  // disconnected and no dataset may hold the file. Each runs on the calling
  // thread, reporting through OnProgress, whose handler may cancel. A folder
  // or memory database has nothing to compact or repair: true at once.
  //
  // Compacts the file (a copy without free space, swapped in); false with
  // the store's log in error_log on failure. When cancelled the file stays
  // exactly as it was and the log says so.
  bool CompactDatabase(std::string& error_log);
  // Rebuilds the file from what can be read (a file whose directory or maps
  // a normal open refuses is opened tolerantly), dropping damaged files when
  // check_data is set; then repairs every table of the database, asking
  // each encrypted table's password through the engine dialogs, and with
  // check_data deletes a table that lost records. Progress: the store up to
  // 50, then one step per table; a database file is then compacted once
  // more, so that it is no larger than a compaction of it. False when
  // anything was lost (log says what) or the user cancelled (log says what
  // was done and what was left).
  // (engine/database_repair.cpp)
  bool RepairDatabase(std::string& log, bool check_data);
  // True when the last maintenance operation was cancelled (through
  // OnProgress, or a table password not given).
  bool Cancelled() const { return cancel_; }
  // Re-keys the file under new_password (empty: no encryption), then
  // reconnects when it was connected. True at once for the current password.
  bool ChangeEncryption(const std::string& new_password);

  TProgressEvent OnProgress;

  // Properties; names and kinds change only while disconnected (QTblException
  // 1080 otherwise).
  void SetDatabaseName(const std::string& name);
  void SetDatabaseFileName(const std::string& file_name);
  void SetInMemory(bool value);
  // The old password's bytes are wiped, not left in a freed buffer.
  void SetPassword(const std::string& password);
  const std::string& Password() const { return password_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  void SetDatabaseFileMode(TDatabaseFileMode mode) { file_mode_ = mode; }
  void SetTemporary(bool value) { temporary_ = value; }
  TQuorSession& Session() const { return *session_; }
  // The name of the session the database belongs to; changed only while
  // disconnected (1080). The database moves to the session of that name
  // at once when there is one, else when it next opens (1072 then when
  // there still is none).
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(const std::string& name);
  // Makes the session named SessionName this database's session, checking
  // the name there (1082; the name is cleared when that fails); with
  // activate, a missing session raises 1072 and the session is activated.
  void EnsureSession(bool activate);
  // Called by a session that is going away: the database closes and falls
  // back to the default session.
  void SessionRemoved(TQuorSession& session);

  // The datasets that hold the database (their SetDBFlag adds and removes
  // them), in the order they came.
  const std::vector<TQuorDataset*>& Datasets() const { return datasets_; }
  void AddDataset(TQuorDataset* dataset);
  void RemoveDataset(TQuorDataset* dataset);
  // Inside Close or the destructor: a session must not free the database
  // when a dataset gives its reference back from there.
  bool Closing() const { return closing_ || destroying_; }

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
  // 1082 when another database of the session has the name (two
  // HandleShared ones may); an unreferenced temporary one of that name is
  // freed instead.
  void CheckUniqueName(const std::string& name);
  void CloseDatasets();
  bool TryShareHandle();
  void DoProgress(TtvProgressProcess process, double percent_done);
  // The store of the database file, opened with Password for maintenance;
  // raises prefix + "Invalid password." (encrypted) or prefix + nil_text.
  TQSingleFileSystem& MaintenanceStore(const std::string& prefix, const std::string& nil_text);
  // The table phase of RepairDatabase; false when a table lost records or
  // the user cancelled a password (cancel_ is then set and `left` names the
  // tables not repaired).
  bool RepairTables(std::string& log, bool check_data, std::vector<std::string>& left);
  // The last pass of RepairDatabase on a database file: compacts the store
  // without progress; false with the store's log appended on failure.
  bool CompactAfterTables(const std::string& prefix, std::string& log);
  // Attaches the manager for a maintenance operation: nullptr (detached
  // again) when it is not one of a database file; raises prefix + "Some
  // datasets are connected." when datasets hold it.
  TQuorDatabaseManager* AttachForMaintenance(const std::string& prefix);
  // Runs a store operation with the store's progress routed to OnProgress
  // as process, percent scaled by scale; true when it was cancelled.
  bool RunStoreOperation(TQSingleFileSystem& store, TtvProgressProcess process, double scale,
                         const std::function<bool()>& operation, bool& result);

  TQuorSession* session_;
  TQuorDatabaseManager* manager_ = nullptr;
  int32_t ref_count_ = 0;
  bool keep_connection_ = true;
  bool handle_attached_ = false;
  bool handle_shared_ = false;
  bool closing_ = false;
  bool destroying_ = false;
  std::string session_name_;
  std::vector<TQuorDataset*> datasets_;
  bool temporary_ = false;
  bool read_only_ = false;
  bool in_memory_ = false;
  // Set by an OnProgress handler; read by the running maintenance operation.
  bool cancel_ = false;
  std::string name_;
  std::string directory_;
  std::string file_name_;
  std::string password_;
  TDatabaseFileMode file_mode_ = dfmNormal;
};

}  // namespace vl
