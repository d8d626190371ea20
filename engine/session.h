// TQuorSession: a group of database components and the lock that
// serialises the engine. Every database and dataset operation runs between
// LockSession and UnlockSession of its session; all sessions share one
// lock, so one thread at a time works inside the engine, while calls nested
// inside a session's locked section only count up (the count belongs to the
// session: threads that work in parallel each use a session of their own).
//
// The process keeps one list of sessions (Sessions()) whose first member is
// the default session "Default"; an empty session name means it.
//
// Ownership: the list owns the sessions it creates; a session owns the
// temporary databases it makes for datasets that named no database
// component, and lists (does not own) the others, which remove themselves
// when destroyed.
// Thread use: LockSession / UnlockSession from any thread; everything else
// under the session's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl {

class TQuorDatabase;
class TQuorDatabaseManager;

class TQuorSession {
 public:
  enum TDBNotifyEvent : uint8_t { dbOpen = 0, dbClose = 1, dbAdd = 2, dbRemove = 3 };

  explicit TQuorSession(std::string name = {});
  ~TQuorSession();
  TQuorSession(const TQuorSession&) = delete;
  TQuorSession& operator=(const TQuorSession&) = delete;

  const std::string& SessionName() const { return name_; }
  // QTblException 1073 while active; 1075 for a name another session has.
  void SetSessionName(const std::string& name);
  bool Active() const { return active_; }
  // Activating needs a name (1076); other sessions activate the default one
  // first. Deactivating frees the temporary databases and closes the others.
  void SetActive(bool value);
  bool IsDefault() const { return is_default_; }
  bool KeepConnections() const { return keep_connections_; }
  void SetKeepConnections(bool value) { keep_connections_ = value; }
  int32_t LockDepth() const { return lock_depth_; }
  // The identity of the session while active (0 inactive): the default
  // session's stands for the whole process, any other session has one of
  // its own. Each activation takes a new one. Database managers record the
  // one of the session that made them.
  uint64_t SessionManager() const { return session_manager_; }
  // Activates the session when inactive; returns SessionManager().
  uint64_t MakeCurrent();

  void LockSession();
  void UnlockSession();

  // An open database for a dataset: the database component of that name
  // (ignoring case), or for an empty name the temporary one of that file,
  // else a new temporary one ("MEMORY" in any case makes a memory
  // database). Each call takes a reference that CloseDatabase gives back.
  TQuorDatabase* OpenDatabase(const std::string& name, const std::string& file_name);
  void CloseDatabase(TQuorDatabase* database);
  TQuorDatabase* FindDatabase(const std::string& name, const std::string& file_name) const;
  const std::vector<TQuorDatabase*>& Databases() const { return databases_; }
  // The manager of the first connected HandleShared database of that name
  // (ignoring case), or nullptr.
  TQuorDatabaseManager* FindSharedManager(const std::string& name) const;
  // Frees a temporary database of this session (nothing for any other).
  void FreeTemporary(TQuorDatabase* database);

  // Called by the database components.
  void AddDatabase(TQuorDatabase* database);
  void RemoveDatabase(TQuorDatabase* database);

  std::function<void(TDBNotifyEvent, TQuorDatabase*)> OnDBNotify;
  std::function<void(TQuorSession&)> OnStartup;
  void DBNotify(TDBNotifyEvent event, TQuorDatabase* database);

 private:
  friend TQuorSession& DefaultSession();
  struct DefaultTag {};
  explicit TQuorSession(DefaultTag);
  void Register();

  std::string name_;
  bool active_ = false;
  bool is_default_ = false;
  bool keep_connections_ = true;
  int32_t lock_depth_ = 0;
  uint64_t session_manager_ = 0;
  std::vector<TQuorDatabase*> databases_;
  std::vector<std::unique_ptr<TQuorDatabase>> temporaries_;
};

// Holds a session's lock for one scope.
class TSessionLock {
 public:
  explicit TSessionLock(TQuorSession& session) : session_(session) { session_.LockSession(); }
  ~TSessionLock() { session_.UnlockSession(); }
  TSessionLock(const TSessionLock&) = delete;
  TSessionLock& operator=(const TSessionLock&) = delete;

 private:
  TQuorSession& session_;
};

// The session of that name ignoring case (empty: the default one), or
// nullptr; GetSession raises QTblException 1072 instead.
TQuorSession* FindSession(const std::string& name);
TQuorSession& GetSession(const std::string& name);
TQuorSession& DefaultSession();

}  // namespace vl
