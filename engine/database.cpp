#include "engine/database.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "base/scope_exit.h"
#include "base/tbl_exception.h"
#include "engine/data_manager.h"
#include "crypto/secure_wipe.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "engine/session.h"
#include "platform/exception.h"
#include "store/corruption.h"
#include "store/pfs_manager.h"
#include "store/qsfs_plain_file_system.h"

namespace vl {

namespace {

constexpr int32_t kDatabaseOpen = 1080;
constexpr int32_t kDatabaseNameMissing = 1081;
constexpr int32_t kDuplicateDatabaseName = 1082;
constexpr int32_t kHandleOfAnotherSession = 1084;

// A name that is a path names a folder database.
bool IsDirectoryName(const std::string& name) {
  return name.find_first_of(":\\/") != std::string::npos;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The registered single-file store of a database file, or nullptr.
TQSingleFileSystem* RegisteredStore(const std::string& file_name) {
  auto* fs = dynamic_cast<TQSFSPlainFileSystem*>(PFSManager().FindPFSHandle(file_name, fsmSingleFile));
  return fs != nullptr ? &fs->Store() : nullptr;
}

}  // namespace

TQuorDatabase::TQuorDatabase(TQuorSession* session)
    : session_(session != nullptr ? session : &DefaultSession()),
      session_name_(session_->SessionName()) {
  session_->AddDatabase(this);
}

TQuorDatabase::~TQuorDatabase() {
  destroying_ = true;
  try {
    Close();
    // A dataset that let go of the cursor but still holds the database
    // for a maintenance step is taken off too.
    CloseDatasets();
  } catch (const std::exception&) {
  }
  session_->RemoveDatabase(this);
  SecureWipe(password_);
}

void TQuorDatabase::SetKeepConnection(bool value) {
  keep_connection_ = value;
  if (!value && ref_count_ == 0) CloseKeepingPassword();
}

void TQuorDatabase::CheckInactive() const {
  if (Connected()) throw QTblException(kDatabaseOpen);
}

void TQuorDatabase::SetDatabaseName(const std::string& name) {
  if (name == name_) return;
  CheckInactive();
  CheckUniqueName(name);
  name_ = name;
}

void TQuorDatabase::CheckUniqueName(const std::string& name) {
  if (name.empty()) return;
  TQuorDatabase* other = session_->FindDatabase(name, file_name_);
  if (other == nullptr || other == this) return;
  if (handle_shared_ && other->handle_shared_) return;
  if (!other->temporary_ || other->ref_count_ > 0) {
    throw QTblException::Fmt(kDuplicateDatabaseName, {name});
  }
  // Left behind by datasets that named the database before it was
  // declared: the declared one takes its place.
  session_->FreeTemporary(other);
}

void TQuorDatabase::SetSessionName(const std::string& name) {
  CheckInactive();
  if (name == session_name_) return;
  session_name_ = name;
  if (!destroying_) EnsureSession(false);
}

void TQuorDatabase::EnsureSession(bool activate) {
  TQuorSession* target = activate ? &GetSession(session_name_) : FindSession(session_name_);
  if (target == nullptr) return;
  if (target != session_) {
    session_->RemoveDatabase(this);
    target->AddDatabase(this);
    session_ = target;
    try {
      CheckUniqueName(name_);
    } catch (...) {
      name_.clear();
      throw;
    }
  }
  if (activate) session_->MakeCurrent();
}

void TQuorDatabase::SessionRemoved(TQuorSession& session) {
  if (&session != session_ || session.IsDefault()) return;
  try {
    Close();
  } catch (const std::exception&) {
  }
  session_name_.clear();
  session_->RemoveDatabase(this);
  session_ = &DefaultSession();
  session_->AddDatabase(this);
}

void TQuorDatabase::AddDataset(TQuorDataset* dataset) {
  if (std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end()) {
    datasets_.push_back(dataset);
  }
}

void TQuorDatabase::RemoveDataset(TQuorDataset* dataset) { std::erase(datasets_, dataset); }

void TQuorDatabase::CloseDatasets() {
  closing_ = true;
  TScopeExit done([this] { closing_ = false; });
  // Every dataset closes, also after one whose final write failed; the
  // first failure is raised at the end.
  std::exception_ptr failure;
  while (!datasets_.empty()) {
    TQuorDataset* last = datasets_.back();
    try {
      last->Disconnect();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    // Closing gives the database back unless a maintenance step still holds
    // it; the dataset leaves the list either way.
    RemoveDataset(last);
  }
  if (failure) std::rethrow_exception(failure);
}

void TQuorDatabase::SetDatabaseFileName(const std::string& file_name) {
  if (file_name == file_name_) return;
  CloseKeepingPassword();
  file_name_ = file_name;
  if (!file_name.empty()) directory_.clear();
}

void TQuorDatabase::SetPassword(const std::string& password) {
  SecureWipe(password_);
  password_ = password;
}

void TQuorDatabase::SetInMemory(bool value) {
  if (value == in_memory_) return;
  CheckInactive();
  in_memory_ = value;
}

void TQuorDatabase::AttachManager() {
  TQuorDatabaseManager* manager = GetDatabaseManager(*this, PFSManager());
  if (manager->SessionManager() == 0) manager->SetSessionManager(session_->MakeCurrent());
  manager->ConnectDatabase(*this);
  manager_ = manager;
  handle_attached_ = false;
}

void TQuorDatabase::DetachManager() {
  TQuorDatabaseManager* manager = manager_;
  manager_ = nullptr;
  if (manager != nullptr) manager->DisconnectDatabase(*this);
}

namespace {

// A damaged store is told apart from a refused password, so that the user
// is offered repair rather than asked for the password again.
[[noreturn]] void RaiseOpenFailure(const std::exception_ptr& why) {
  try {
    if (why) std::rethrow_exception(why);
  } catch (const EStoreCorrupted& e) {
    throw EDatabaseCorrupted(std::string("TQuorDatabase.Open - Database file is corrupted: ") +
                             e.what());
  } catch (...) {
  }
  throw Exception("TQuorDatabase.Open - Invalid password or corrupted database file.");
}

}  // namespace

void TQuorDatabase::Open() {
  if (Connected()) return;
  if (name_.empty() && !temporary_) throw QTblException(kDatabaseNameMissing);
  EnsureSession(true);
  TSessionLock lock(*session_);
  if (TryShareHandle()) return;
  if (IsDirectoryName(name_)) directory_ = name_;
  if (!directory_.empty()) {
    std::error_code error;
    if (!std::filesystem::is_directory(directory_, error)) {
      throw Exception("TQuorDatabase.Open - Directory " + Quoted(directory_) +
                      " doesn't exist.");
    }
    AttachManager();
  } else if (!file_name_.empty()) {
    std::error_code error;
    if (in_memory_ ? !Exists() : !std::filesystem::exists(file_name_, error)) {
      CreateDatabaseFile(file_name_);
    }
    AttachManager();
    TAbstractPlainFileSystem* store = manager_->GetFileSystem(fsmSingleFile);
    if (store == nullptr) {
      const std::exception_ptr why = TPFSManager::LastOpenFailure();
      DetachManager();
      RaiseOpenFailure(why);
    }
    // A plain file keeps no password: a stale one would only be refused by
    // the next component that brings the right (empty) one.
    auto* single = dynamic_cast<TQSFSPlainFileSystem*>(store);
    if (single != nullptr && !single->Store().IsEncrypted()) SecureWipe(password_);
  } else {
    AttachManager();
  }
  session_->DBNotify(TQuorSession::dbOpen, this);
}

bool TQuorDatabase::TryShareHandle() {
  if (!handle_shared_) return false;
  TQuorDatabaseManager* manager = session_->FindSharedManager(name_);
  if (manager == nullptr) return false;
  // Listed by the manager, so that it stays while this database holds it.
  manager->ShareDatabase(*this);
  manager_ = manager;
  session_->DBNotify(TQuorSession::dbOpen, this);
  return true;
}

void TQuorDatabase::SetHandle(TQuorDatabaseManager* manager) {
  Close();
  if (manager == nullptr) return;
  if (name_.empty() && !temporary_) throw QTblException(kDatabaseNameMissing);
  EnsureSession(true);
  if (manager->SessionManager() != session_->SessionManager()) {
    throw QTblException(kHandleOfAnotherSession);
  }
  manager->ShareDatabase(*this);
  manager_ = manager;
  session_->DBNotify(TQuorSession::dbOpen, this);
  handle_attached_ = true;
}

void TQuorDatabase::Close() {
  // The component forgets the file's secret with the file, connected or not.
  TScopeExit forget([this] { SecureWipe(password_); });
  if (!Connected()) return;
  session_->DBNotify(TQuorSession::dbClose, this);
  // A dataset whose final write failed is closed all the same: the
  // database lets go of the file too, then says so.
  std::exception_ptr failure;
  try {
    CloseDatasets();
  } catch (...) {
    failure = std::current_exception();
  }
  handle_attached_ = false;
  DetachManager();
  ref_count_ = 0;
  if (failure) std::rethrow_exception(failure);
}

bool TQuorDatabase::TableExists(const std::string& table_name) {
  const bool was_connected = Connected();
  TQuorTable table;
  table.SetDatabaseFileName(file_name_);
  table.SetDatabaseName(name_);
  table.SetSessionName(session_->SessionName());
  table.SetTableName(table_name);
  bool exists = false;
  try {
    exists = table.Exists();
  } catch (...) {
    if (!was_connected) CloseKeepingPassword();
    throw;
  }
  // A look that connected only for itself leaves the password as it was.
  if (!was_connected) CloseKeepingPassword();
  return exists;
}

void TQuorDatabase::CommitChanges() {
  if (Connected()) CommitDataManagers(*manager_);
}

void TQuorDatabase::CloseKeepingPassword() {
  std::string kept = password_;
  // password_ keeps its buffer through the wipe: giving it back allocates
  // nothing.
  TScopeExit give_back([this, &kept] {
    password_ = kept;
    SecureWipe(kept);
  });
  Close();
}

void TQuorDatabase::CreateDatabase() {
  if (file_name_.empty()) throw Exception("DatabaseFileName property is blank.");
  if (Connected()) throw Exception("CreateDatabase error. Database is connected.");
  AttachManager();
  try {
    manager_->CreateDatabase();
  } catch (...) {
    DetachManager();
    throw;
  }
  DetachManager();
}

void TQuorDatabase::CreateDatabaseFile(const std::string& file_name) {
  SetDatabaseFileName(file_name);
  CreateDatabase();
}

bool TQuorDatabase::Exists() {
  if (Connected()) return manager_->Exists();
  std::error_code error;
  if (file_name_.empty()) {
    const std::string& folder = directory_.empty() ? name_ : directory_;
    return IsDirectoryName(folder) && std::filesystem::is_directory(folder, error);
  }
  if (in_memory_) return PFSManager().FindPFSHandle(file_name_, fsmSingleFile) != nullptr;
  return std::filesystem::exists(file_name_, error);
}

bool TQuorDatabase::Encrypted() {
  if (file_name_.empty()) return false;
  if (TQSingleFileSystem* store = RegisteredStore(file_name_)) return store->IsEncrypted();
  std::error_code error;
  if (in_memory_ || !std::filesystem::exists(file_name_, error)) return false;
  return IsSingleFileEncrypted(file_name_);
}

void TQuorDatabase::DoProgress(TtvProgressProcess process, double percent_done) {
  if (OnProgress) OnProgress(*this, percent_done, process, cancel_);
}

bool TQuorDatabase::RunStoreOperation(TQSingleFileSystem& store, TtvProgressProcess process,
                                      double scale, const std::function<bool()>& operation,
                                      bool& result) {
  store.OnProgress = [this, process, scale](TQSingleFileSystem&, bool& cancel, double percent) {
    cancel_ = cancel;
    DoProgress(process, percent * scale);
    cancel = cancel_;
  };
  TScopeExit unhook([&store] { store.OnProgress = nullptr; });
  result = operation();
  // The store gives up only between items, before its swap: a cancel seen
  // after it finished came too late to keep the old file.
  return !result && cancel_;
}

TQSingleFileSystem& TQuorDatabase::MaintenanceStore(const std::string& prefix,
                                                    const std::string& nil_text) {
  bool read_only = false;
  auto* fs = dynamic_cast<TQSFSPlainFileSystem*>(PFSManager().GetPFSHandle(
      file_name_, password_, fsmSingleFile, read_only, in_memory_, dfmNormal));
  if (fs == nullptr) {
    throw Exception(prefix + (Encrypted() ? "Invalid password." : nil_text));
  }
  return fs->Store();
}

TQuorDatabaseManager* TQuorDatabase::AttachForMaintenance(const std::string& prefix) {
  AttachManager();
  if (!manager_->IsSingleFile()) {
    DetachManager();
    return nullptr;
  }
  if (manager_->DatasetCount() > 0) {
    DetachManager();
    throw Exception(prefix + "Some datasets are connected.");
  }
  return manager_;
}

bool TQuorDatabase::CompactDatabase(std::string& error_log) {
  const std::string prefix = "TQuorDatabase.CompactDatabase - ";
  error_log.clear();
  cancel_ = false;
  if (file_name_.empty()) throw Exception(prefix + "DatabaseFileName property is blank.");
  if (Connected()) throw Exception(prefix + " Database is connected.");
  DoProgress(tvppCompactDB, 0);
  if (AttachForMaintenance(prefix) == nullptr) return true;
  TScopeExit detach([this] { DetachManager(); });
  TQSingleFileSystem& store = MaintenanceStore(prefix, "PFSHandle = nil.");
  bool result = false;
  const bool cancelled = RunStoreOperation(store, tvppCompactDB, 1.0,
                                           [&] { return store.Repair(error_log, false); }, result);
  DoProgress(tvppCompactDB, 100);
  if (cancelled) error_log += "\r\nCompactDatabase cancelled. Original database file restored.";
  return result;
}

bool TQuorDatabase::ChangeEncryption(const std::string& new_password) {
  const std::string prefix = "TQuorDatabase.ChangeEncryption - ";
  if (new_password == password_) return true;
  if (file_name_.empty()) throw Exception(prefix + "DatabaseFileName property is blank.");
  const bool was_connected = Connected();
  CloseKeepingPassword();
  cancel_ = false;
  bool result = false;
  try {
    // Re-keying swaps the file under every open table file: refused while
    // any dataset holds it.
    if (AttachForMaintenance(prefix) == nullptr) {
      throw Exception(prefix + "the database is not a database file.");
    }
    TScopeExit detach([this] { DetachManager(); });
    TQSingleFileSystem& store = MaintenanceStore(prefix, "PFSHandle = nil.");
    DoProgress(tvppChangeEncryptionDB, 0);
    RunStoreOperation(store, tvppChangeEncryptionDB, 1.0,
                      [&] { return store.ChangePassword(new_password, {}, {}); }, result);
    DoProgress(tvppChangeEncryptionDB, 100);
    // The reconnection below must bring the password the file now has.
    if (result) {
      SecureWipe(password_);
      password_ = new_password;
    }
  } catch (...) {
    if (was_connected) {
      try {
        Open();
      } catch (const std::exception&) {
      }
    }
    throw;
  }
  if (was_connected) Open();
  return result;
}

}  // namespace vl
