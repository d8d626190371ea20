#include "engine/database.h"

#include <filesystem>

#include "base/tbl_exception.h"
#include "crypto/secure_wipe.h"
#include "engine/engine_state.h"
#include "engine/session.h"
#include "platform/exception.h"

namespace vl {

namespace {

constexpr int32_t kDatabaseOpen = 1080;
constexpr int32_t kDatabaseNameMissing = 1081;

// A name that is a path names a folder database.
bool IsDirectoryName(const std::string& name) {
  return name.find_first_of(":\\/") != std::string::npos;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

TQuorDatabase::TQuorDatabase(TQuorSession* session)
    : session_(session != nullptr ? session : &DefaultSession()) {
  session_->AddDatabase(this);
}

TQuorDatabase::~TQuorDatabase() {
  try {
    Close();
  } catch (const std::exception&) {
  }
  session_->RemoveDatabase(this);
  SecureWipe(password_);
}

void TQuorDatabase::SetKeepConnection(bool value) {
  keep_connection_ = value;
  if (!value && ref_count_ == 0) Close();
}

void TQuorDatabase::CheckInactive() const {
  if (Connected()) throw QTblException(kDatabaseOpen);
}

void TQuorDatabase::SetDatabaseName(const std::string& name) {
  if (name == name_) return;
  CheckInactive();
  name_ = name;
}

void TQuorDatabase::SetDatabaseFileName(const std::string& file_name) {
  if (file_name == file_name_) return;
  Close();
  file_name_ = file_name;
  if (!file_name.empty()) directory_.clear();
}

void TQuorDatabase::SetInMemory(bool value) {
  if (value == in_memory_) return;
  CheckInactive();
  in_memory_ = value;
}

void TQuorDatabase::AttachManager() {
  TQuorDatabaseManager* manager = GetDatabaseManager(*this, PFSManager());
  manager->ConnectDatabase(*this);
  manager_ = manager;
}

void TQuorDatabase::DetachManager() {
  TQuorDatabaseManager* manager = manager_;
  manager_ = nullptr;
  if (manager != nullptr) manager->DisconnectDatabase(*this);
}

void TQuorDatabase::Open() {
  if (Connected()) return;
  if (name_.empty() && !temporary_) throw QTblException(kDatabaseNameMissing);
  TSessionLock lock(*session_);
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
    if (manager_->GetFileSystem(fsmSingleFile) == nullptr) {
      DetachManager();
      throw Exception("TQuorDatabase.Open - Invalid password or corrupted database file.");
    }
  } else {
    AttachManager();
  }
  session_->DBNotify(TQuorSession::dbOpen, this);
}

void TQuorDatabase::Close() {
  if (!Connected()) return;
  session_->DBNotify(TQuorSession::dbClose, this);
  DetachManager();
  ref_count_ = 0;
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

}  // namespace vl
