/*
 * Keeps the process-wide list of sessions, the engine lock they share and the life of each
 * session's databases. OpenDatabase locks the session, which also activates it, then finds or
 * makes a database, opens it and counts a reference; CloseDatabase gives the reference back and
 * may close or free the database. Two mutexes are in play: a plain one held briefly around the
 * session list, and a recursive one held during engine work.
 */
#include "engine/session.h"

#include <algorithm>
#include <mutex>

#include "base/tbl_exception.h"
#include "engine/database.h"
#include "engine/engine_state.h"

namespace vl {

namespace {

constexpr int32_t kInvalidSessionName = 1072;
constexpr int32_t kSessionActive = 1073;
constexpr int32_t kDuplicateSessionName = 1075;
constexpr int32_t kSessionNameMissing = 1076;

// The one lock of the engine, shared by all sessions.
// The lock and the list are never destroyed: components may still be let
// go while the process ends.
std::recursive_mutex& SessionMutex() {
  // Recursive because SetActive locks it again while LockSession holds it, and activates the
  // default session from inside its own locked section.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

struct SessionList {
  std::mutex lock;  // guards the list only while it is walked
  std::vector<TQuorSession*> sessions;
};

SessionList& Sessions() {
  static auto* list = new SessionList;
  return *list;
}

// Folds only the ASCII letters; other bytes must match exactly. The size test comes first because
// std::equal reads as many characters of b as a has.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

TQuorSession& DefaultSession() {
  // Lives as long as the process; ShutDownTableEngine, run at exit, ends it.
  static TQuorSession* session = [] {
    // Needs the tagged constructor: the public one calls DefaultSession, which would re-enter the
    // initialization of this very static.
    auto* made = new TQuorSession(TQuorSession::DefaultTag{});
    InstallTableEngineShutDown();
    return made;
  }();
  return *session;
}

TQuorSession* FindSession(const std::string& name) {
  // Answered before list.lock is taken, since creating the default session runs Register, which
  // locks that same non-recursive mutex.
  if (name.empty()) return &DefaultSession();
  SessionList& list = Sessions();
  std::lock_guard<std::mutex> guard(list.lock);
  for (TQuorSession* session : list.sessions) {
    if (SameText(session->SessionName(), name)) return session;
  }
  return nullptr;
}

TQuorSession& GetSession(const std::string& name) {
  TQuorSession* session = FindSession(name);
  if (session == nullptr) throw QTblException::Fmt(kInvalidSessionName, {name});
  return *session;
}

TQuorSession::TQuorSession(DefaultTag) : name_("Default") { Register(); }

TQuorSession::TQuorSession(std::string name) : name_(std::move(name)) {
  DefaultSession();  // the first session of the list is the default one
  Register();
}

void TQuorSession::Register() {
  SessionList& list = Sessions();
  std::lock_guard<std::mutex> guard(list.lock);
  // Tested under the same lock as the push, so two sessions cannot both find the list empty.
  is_default_ = list.sessions.empty();
  list.sessions.push_back(this);
}

TQuorSession::~TQuorSession() {
  try {
    // An exception leaving a destructor would end the process, so a failed close is swallowed and
    // the session is still taken off the list.
    SetActive(false);
  } catch (const std::exception&) {
  }
  // The declared databases outlive their session: they fall back to the
  // default one rather than keep a pointer to this one.
  const std::vector<TQuorDatabase*> left(databases_);
  for (TQuorDatabase* database : left) database->SessionRemoved(*this);
  SessionList& list = Sessions();
  std::lock_guard<std::mutex> guard(list.lock);
  std::erase(list.sessions, this);
}

void TQuorSession::SetSessionName(const std::string& name) {
  if (active_) throw QTblException(kSessionActive);
  if (!name.empty()) {
    TQuorSession* other = FindSession(name);
    // Finding itself is allowed, so a session can change just the case of its name, as from "main"
    // to "Main". An empty name passes here and is refused on activation.
    if (other != nullptr && other != this) throw QTblException::Fmt(kDuplicateSessionName, {name});
  }
  name_ = name;
}

void TQuorSession::SetActive(bool value) {
  if (value == active_) return;
  std::lock_guard<std::recursive_mutex> guard(SessionMutex());
  if (value) {
    // Runs before the name check and while active_ is still false, so the handler can still call
    // SetSessionName.
    if (OnStartup) OnStartup(*this);
    if (name_.empty()) throw QTblException(kSessionNameMissing);
    if (!is_default_) DefaultSession().SetActive(true);
    // Changed only under the engine lock, so it needs no atomic. The first number given is 1,
    // which leaves 0 to mean inactive.
    static uint64_t last_session_manager = 0;
    session_manager_ = ++last_session_manager;
    active_ = true;
    return;
  }
  // A copy, newest first, because freeing a temporary database changes databases_ during the walk.
  const std::vector<TQuorDatabase*> databases(databases_.rbegin(), databases_.rend());
  for (TQuorDatabase* database : databases) {
    if (database->TemporaryDatabase()) {
      // Freeing it takes it off the list.
      FreeTemporary(database);
    } else {
      database->Close();
    }
  }
  // Cleared only after the closing: a LockSession at depth zero during it would otherwise activate
  // the session again. If a Close throws, the session stays active.
  active_ = false;
  session_manager_ = 0;
}

uint64_t TQuorSession::MakeCurrent() {
  SetActive(true);
  return session_manager_;
}

void TQuorSession::LockSession() {
  if (lock_depth_ > 0) {
    ++lock_depth_;
    return;
  }
  SessionMutex().lock();
  // Set before activation, so that LockSession calls from OnStartup only count up and the
  // UnlockSession below really releases the mutex.
  lock_depth_ = 1;
  try {
    SetActive(true);
  } catch (...) {
    UnlockSession();
    throw;
  }
}

void TQuorSession::UnlockSession() {
  // An unlock without a matching lock is ignored rather than releasing a mutex this session does
  // not hold.
  if (lock_depth_ <= 0) return;
  if (--lock_depth_ == 0) SessionMutex().unlock();
}

TQuorDatabase* TQuorSession::FindDatabase(const std::string& name,
                                          const std::string& file_name) const {
  for (TQuorDatabase* database : databases_) {
    if (!name.empty()) {
      if (SameText(database->DatabaseName(), name)) return database;
    } else if (database->TemporaryDatabase() && database->DatabaseName().empty() &&
               database->DatabaseFileName() == file_name) {
      return database;
    }
  }
  return nullptr;
}

TQuorDatabase* TQuorSession::OpenDatabase(const std::string& name, const std::string& file_name) {
  TSessionLock lock(*this);
  TQuorDatabase* database = FindDatabase(name, file_name);
  TQuorDatabase* made = nullptr;
  if (database == nullptr) {
    temporaries_.push_back(std::make_unique<TQuorDatabase>(this));
    // The pointer survives growth of temporaries_, which moves the owning pointers and not the
    // databases.
    made = database = temporaries_.back().get();
    database->SetTemporary(true);
    database->SetDatabaseName(name);
    database->SetDatabaseFileName(file_name);
    database->SetKeepConnection(keep_connections_);
    if (SameText(name, "MEMORY")) database->SetInMemory(true);
  }
  try {
    database->Open();
  } catch (...) {
    // Only a database made by this call is freed; one found in the list stays. The reference is
    // counted after Open, so a failure leaves the count unchanged.
    if (made != nullptr) FreeTemporary(made);
    throw;
  }
  database->AddReference();
  return database;
}

void TQuorSession::CloseDatabase(TQuorDatabase* database) {
  TSessionLock lock(*this);
  if (database->RefCount() > 0) database->ReleaseReference();
  // With KeepConnection a database stays open at zero references, ready for the next OpenDatabase.
  if (database->RefCount() > 0 || database->KeepConnection()) return;
  // A database that is closing its datasets finishes its own close.
  if (database->Closing()) return;
  if (!database->TemporaryDatabase()) {
    // The next dataset reconnects it with the password it was given.
    database->CloseKeepingPassword();
    return;
  }
  FreeTemporary(database);
}

void TQuorSession::FreeTemporary(TQuorDatabase* database) {
  // Moved out first: the database's destructor takes it off databases_.
  std::unique_ptr<TQuorDatabase> freed;
  for (auto& temporary : temporaries_) {
    if (temporary.get() == database) freed = std::move(temporary);
  }
  // Removes the emptied entry first; freed is destroyed on return, when temporaries_ is already
  // consistent.
  std::erase(temporaries_, nullptr);
}

TQuorDatabaseManager* TQuorSession::FindSharedManager(const std::string& name) const {
  for (TQuorDatabase* database : databases_) {
    if (database->Manager() != nullptr && database->HandleShared() &&
        SameText(database->DatabaseName(), name)) {
      return database->Manager();
    }
  }
  return nullptr;
}

void TQuorSession::AddDatabase(TQuorDatabase* database) {
  databases_.push_back(database);
  // Sent after the list has changed, so a handler already sees the database in Databases().
  DBNotify(dbAdd, database);
}

void TQuorSession::RemoveDatabase(TQuorDatabase* database) {
  std::erase(databases_, database);
  DBNotify(dbRemove, database);
}

void TQuorSession::DBNotify(TDBNotifyEvent event, TQuorDatabase* database) {
  if (OnDBNotify) OnDBNotify(event, database);
}

}  // namespace vl
