/*
 * Keeps one manager for each open database and turns table file requests into calls on a plain
 * file system. GetDatabaseManager finds or makes the manager, and ConnectDatabase or ShareDatabase
 * then lists the component on it. A table request has its mode resolved to a storage kind, and
 * FileSystemOf fetches the matching file system with the current password and joins it to the
 * running command. The client lists also decide lifetime: removing the last entry destroys the
 * manager. One recursive registry lock guards those lists and the registry.
 */
#include "engine/database_manager.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>

#include "engine/command_scope.h"
#include "platform/exception.h"

namespace vl {

namespace {

// The managers are held by pointer, so the raw pointers given out by GetDatabaseManager stay valid
// when the vector grows or shifts.
struct Registry {
  // Recursive because calls nest on one thread: ConnectDatabase holds it while OpenStore reaches
  // GetPassword, which takes it again.
  std::recursive_mutex lock;
  std::vector<std::unique_ptr<TQuorDatabaseManager>> managers;
};

// Never destroyed, like the data managers' registry.
Registry& DatabaseManagers() {
  static auto* registry = new Registry;
  return *registry;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// Folds only ASCII A to Z by adding 32 ('A' 65 becomes 'a' 97). Other bytes pass unchanged, so
// accented letters in a path or name match only when their case is the same.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return out;
}

bool IsMemoryName(std::string_view name) { return Lower(name) == "memory"; }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Takes out the first match only and tells whether there was one, so letting go of a client that
// is not listed never reaches FreeIfUnused.
template <class T>
bool Remove(std::vector<T*>& list, T* item) {
  const auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

// The first matching case decides the kind: a file name wins, then the name "memory" in any case,
// and everything else is a folder, even with an empty path. The component is only read here; it is
// not listed until it connects or is shared.
TQuorDatabaseManager::TQuorDatabaseManager(TDatabaseClient& database, TPFSManager& pfs)
    : pfs_(pfs) {
  if (!database.DatabaseFileName().empty()) {
    key_ = database.DatabaseFileName();
    is_single_file_ = true;
    storage_kind_ = fsmSingleFile;
    file_mode_ = database.DatabaseFileMode();
  } else if (!IsMemoryName(database.DatabaseName())) {
    key_ = database.DirectoryPath();
    storage_kind_ = fsmFolder;
  } else {
    key_ = database.DatabaseName();
    storage_kind_ = fsmMemory;
    file_mode_ = database.DatabaseFileMode();
  }
  read_only_ = database.DatabaseReadOnly();
  in_memory_ = database.DatabaseInMemory();
}

TQuorDatabaseManager::~TQuorDatabaseManager() {
  LeaveCommand(*this);
  ReleaseStore();
}

// The names of connected components count too, so the answer can change as databases connect and
// disconnect.
bool TQuorDatabaseManager::KeyMatches(const std::string& key) const {
  const std::string lower = Lower(key);
  if (Lower(key_) == lower) return true;
  return std::any_of(databases_.begin(), databases_.end(),
                     [&](const TDatabaseClient* d) { return Lower(d->DatabaseName()) == lower; });
}

void TQuorDatabaseManager::ConnectDatabase(TDatabaseClient& database) {
  Guard guard(DatabaseManagers().lock);
  if (databases_.empty()) {
    // With no database listed, the settings are taken afresh from this component, replacing those
    // read by the constructor or left by an earlier connection.
    read_only_ = database.DatabaseReadOnly();
    in_memory_ = database.DatabaseInMemory();
    file_mode_ = database.DatabaseFileMode();
    // Listed before the store opens, because GetPassword looks for the password in this list;
    // otherwise OpenStore would try an empty one.
    databases_.push_back(&database);
    try {
      OpenStore();
    } catch (const std::exception&) {
      // Shown later: the file system cannot be had.
      Remove(databases_, &database);
      return;
    }
    // Opening may have turned read_only_ on in FileSystemOf, and the component has to learn that.
    if (read_only_) database.SetDatabaseReadOnly(true);
    if (database.DatabaseReadOnly()) read_only_ = true;
    return;
  }
  // A repeated connect changes nothing. A second entry would outlast the single removal in
  // DisconnectDatabase and keep the manager alive.
  if (std::find(databases_.begin(), databases_.end(), &database) != databases_.end()) return;
  if (is_single_file_ && !database.TemporaryDatabase() &&
      database.DatabasePassword() != GetPassword()) {
    // The store is open already: a component that does not know its
    // password must not be handed it.
    throw Exception(
        "TQuorDatabaseManager.ConnectDatabase - the database file is open with another "
        "password.");
  }
  // Read-only passes from the manager to the component, not back: a read-only component joining a
  // writable manager leaves it writable for the others.
  if (read_only_ && !database.DatabaseReadOnly()) database.SetDatabaseReadOnly(true);
  if (database.DatabaseInMemory() != in_memory_) {
    throw Exception(
        "TQuorDatabaseManager.ConnectDatabase - database is already open with other in-memory "
        "mode value.");
  }
  databases_.push_back(&database);
}

void TQuorDatabaseManager::ShareDatabase(TDatabaseClient& database) {
  Guard guard(DatabaseManagers().lock);
  if (read_only_) database.SetDatabaseReadOnly(true);
  if (std::find(databases_.begin(), databases_.end(), &database) == databases_.end()) {
    databases_.push_back(&database);
  }
}

void TQuorDatabaseManager::DisconnectDatabase(TDatabaseClient& database) {
  Guard guard(DatabaseManagers().lock);
  // The manager may be destroyed inside this call, so no member may be touched after it. The guard
  // stays valid because its mutex belongs to the registry.
  if (Remove(databases_, &database)) FreeIfUnused();
}

void TQuorDatabaseManager::AttachDataset(TTableClient& dataset) {
  Guard guard(DatabaseManagers().lock);
  if (read_only_) dataset.SetTableReadOnly(true);
  // For a folder or memory database the first table's in-memory setting replaces the one from the
  // connection; a single file keeps its own.
  if (datasets_.empty() && !is_single_file_) {
    in_memory_ = dataset.InMemory();
    // A folder (or the memory database) stays the database's own storage
    // whatever kind of table opens first: a memory table of a folder
    // database is a copy that is saved back to the folder, and disk tables
    // opened beside it read the folder. Only an alias without a folder
    // takes its kind from its first table.
    if (key_.empty()) storage_kind_ = in_memory_ ? fsmMemory : fsmFolder;
  }
  // Duplicates are not filtered, so each attach needs its own detach.
  datasets_.push_back(&dataset);
}

void TQuorDatabaseManager::DetachDataset(TTableClient& dataset) {
  Guard guard(DatabaseManagers().lock);
  if (Remove(datasets_, &dataset)) FreeIfUnused();
}

// Must be called with the registry lock held and as the caller's last step.
void TQuorDatabaseManager::FreeIfUnused() {
  if (!databases_.empty() || !datasets_.empty()) return;
  Registry& registry = DatabaseManagers();
  const auto it = std::find_if(registry.managers.begin(), registry.managers.end(),
                               [this](const auto& m) { return m.get() == this; });
  if (it == registry.managers.end()) return;
  // Ownership moves to a local first, so the entry is already gone from the registry when the
  // destructor runs at the end of this function.
  std::unique_ptr<TQuorDatabaseManager> self = std::move(*it);
  registry.managers.erase(it);
}

uint8_t TQuorDatabaseManager::MapMode(uint8_t mode) const {
  // The memory tables of an in-memory single database file live in the
  // store itself.
  if (mode == fsmMemory && in_memory_ && storage_kind_ == fsmSingleFile) mode = 0;
  // On a folder database (kind 1), mode 0 becomes 1 and mode 3 stays 3. On an in-memory single
  // file (kind 2), mode 3 was set to 0 above and so becomes 2.
  return mode == 0 ? storage_kind_ : mode;
}

// Expects a mode already resolved to a storage kind; GetFileSystem does that step for outside
// callers.
TAbstractPlainFileSystem* TQuorDatabaseManager::FileSystemOf(uint8_t mode) {
  bool read_only = read_only_;
  TAbstractPlainFileSystem* fs =
      pfs_.GetPFSHandle(key_, GetPassword(), mode, read_only, in_memory_, dfmNormal);
  // The call can report the store as read-only through its argument. The flag is only ever raised
  // here, never cleared.
  if (read_only) read_only_ = true;
  // Every table file is opened, created, deleted and renamed through here:
  // inside a command the store joins it.
  JoinCommand(*this, fs);
  return fs;
}

TAbstractPlainFileSystem* TQuorDatabaseManager::GetFileSystem(uint8_t mode) {
  return FileSystemOf(MapMode(mode));
}

// Uses the first component that is not temporary and whose name or file name equals the key,
// ignoring case. With no such component the password is empty.
std::string TQuorDatabaseManager::GetPassword() const {
  Guard guard(DatabaseManagers().lock);
  const std::string key = Lower(key_);
  for (const TDatabaseClient* database : databases_) {
    if (database->TemporaryDatabase()) continue;
    if (Lower(database->DatabaseName()) == key || Lower(database->DatabaseFileName()) == key) {
      return database->DatabasePassword();
    }
  }
  return {};
}

// Only a single file on disk is opened ahead of use; the other kinds are reached when a file
// system is first asked for. ReleaseStore tests the same condition.
void TQuorDatabaseManager::OpenStore() {
  if (is_single_file_ && !in_memory_) GetFileSystem(fsmSingleFile);
}

void TQuorDatabaseManager::ReleaseStore() {
  LeaveCommand(*this);
  if (is_single_file_ && !in_memory_) pfs_.ReleasePFSHandle(key_);
}

TAbstractFile* TQuorDatabaseManager::OpenTableFile(std::string_view name, uint8_t mode,
                                                   bool create, bool exclusive, bool read_only) {
  const uint8_t kind = MapMode(mode);
  TAbstractPlainFileSystem* fs = FileSystemOf(kind);
  if (fs == nullptr) {
    throw Exception("TQuorDatabaseManager.OpenTableFile - cannot open the database " +
                    Quoted(key_));
  }
  const std::string file_name(name);
  // Only an existing table asked for as memory, in a database stored elsewhere and not yet open in
  // memory, goes on to the copy below. The FindOpenedFile test lets a second opener share the
  // memory table instead of starting over from the stored file.
  if (kind != fsmMemory || create || fs->FindOpenedFile(file_name) != nullptr ||
      storage_kind_ == fsmMemory) {
    return fs->OpenFile(file_name, create, exclusive, read_only);
  }
  // A memory table of a stored database starts as a copy of its file.
  TAbstractFile* memory = fs->OpenFile(file_name, true, exclusive, read_only);
  TAbstractPlainFileSystem* own = FileSystemOf(storage_kind_);
  if (own == nullptr) return memory;
  TAbstractFile* source = own->OpenFile(file_name, false, false, true);
  try {
    memory->CopyFrom(*source, source->GetSize());
    // Copying leaves the position at the end, while the caller expects to read from the start.
    memory->SetPosition(0);
  } catch (...) {
    own->CloseFile(source);
    fs->CloseFile(memory);
    throw;
  }
  own->CloseFile(source);
  return memory;
}

void TQuorDatabaseManager::CloseTableFile(TAbstractFile* file) {
  // The file's own file system closes it, so the caller need not remember which mode opened it.
  if (file != nullptr && file->FileSystem() != nullptr) file->FileSystem()->CloseFile(file);
}

bool TQuorDatabaseManager::TableFileExists(std::string_view name, uint8_t mode) {
  TAbstractPlainFileSystem* fs = FileSystemOf(mode == 0 ? storage_kind_ : mode);
  return fs != nullptr && fs->FileExists(std::string(name));
}

bool TQuorDatabaseManager::DeleteTableFile(std::string_view name, uint8_t mode) {
  TAbstractPlainFileSystem* fs = GetFileSystem(mode);
  return fs != nullptr && fs->DeleteFile(std::string(name));
}

bool TQuorDatabaseManager::RenameTableFile(std::string_view old_name, std::string_view new_name,
                                           uint8_t mode) {
  TAbstractPlainFileSystem* fs = GetFileSystem(mode);
  return fs != nullptr && fs->RenameFile(std::string(old_name), std::string(new_name));
}

void TQuorDatabaseManager::CopyTableFileToDisk(std::string_view name) {
  const std::string file_name(name);
  const std::string what = "TQuorDatabaseManager.CopyTableFileToDisk - cannot save " +
                           Quoted(file_name) + ": ";
  TAbstractPlainFileSystem* memory = FileSystemOf(fsmMemory);
  TAbstractPlainFileSystem* own = FileSystemOf(storage_kind_);
  // In a memory database both lookups can give the same file system, and then there is nowhere
  // separate to save to.
  if (memory == nullptr || own == nullptr || memory == own) {
    throw Exception(what + "no database storage");
  }
  const std::string temporary = file_name + ".$sv";
  TAbstractFile* source = memory->OpenFile(file_name, false, false, true);
  TAbstractFile* target = nullptr;
  try {
    target = own->OpenFile(temporary, true, false, false);
    source->SetPosition(0);
    target->CopyFrom(*source, source->GetSize());
    target->Flush();
  } catch (const std::exception& e) {
    // Both files are closed before the partial copy is deleted; the table's stored file has not
    // been touched at this point.
    if (target != nullptr) own->CloseFile(target);
    memory->CloseFile(source);
    own->DeleteFile(temporary);
    throw Exception(what + e.what());
  }
  own->CloseFile(target);
  memory->CloseFile(source);
  if ((own->FileExists(file_name) && !own->DeleteFile(file_name)) ||
      !own->RenameFile(temporary, file_name)) {
    throw Exception(what + "the saved copy " + Quoted(temporary) + " cannot take its place");
  }
}

std::vector<std::string> TQuorDatabaseManager::GetTableNames() {
  std::vector<std::string> names;
  // Lists the database's own storage, not the memory copies of a folder database. The list is
  // empty when the store cannot be opened, and rebuild copies are left for RepairTables to filter
  // out.
  if (TAbstractPlainFileSystem* fs = FileSystemOf(storage_kind_)) fs->GetFileNames(".dat", names);
  return names;
}

void TQuorDatabaseManager::CreateDatabase() {
  if (!datasets_.empty()) {
    throw Exception("TQuorDatabaseManager.CreateDatabase - Some datasets are connected.");
  }
  if (!is_single_file_) return;
  const std::string prefix =
      "TQuorDatabaseManager.CreateDatabase - Cannot create database file " + Quoted(key_);
  if (!in_memory_) {
    // Made absolute so that a bare name such as "shop.db" is checked against the current
    // directory; its own parent path would be empty and fail the test.
    const std::filesystem::path folder = std::filesystem::absolute(key_).parent_path();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      throw Exception(prefix + " as the directory " + Quoted(folder.string()) +
                      " does not exist");
    }
  }
  // The password comes from the listed components, so the one that brings it must be listed before
  // this call.
  if (!pfs_.CreatePFSFile(key_, GetPassword(), in_memory_, file_mode_)) throw Exception(prefix);
}

bool TQuorDatabaseManager::Exists() {
  std::error_code error;
  if (is_single_file_) {
    // A file on disk is only looked for, not opened, so a damaged one still exists; an in-memory
    // one exists if its file system can be had.
    return in_memory_ ? GetFileSystem(fsmSingleFile) != nullptr
                      : std::filesystem::is_regular_file(key_, error);
  }
  return in_memory_ || std::filesystem::is_directory(key_, error);
}

TQuorDatabaseManager* GetDatabaseManager(TDatabaseClient& database, TPFSManager& pfs) {
  Registry& registry = DatabaseManagers();
  Guard guard(registry.lock);
  std::string key = database.DirectoryPath();
  if (key.empty()) {
    key = IsMemoryName(database.DatabaseName()) ? database.DatabaseName()
                                                : database.DatabaseFileName();
  }
  // An empty key is never searched for, so a database without path or file name gets a manager of
  // its own. Otherwise the newest match wins.
  if (!key.empty()) {
    for (auto it = registry.managers.rbegin(); it != registry.managers.rend(); ++it) {
      if ((*it)->KeyMatches(key)) return it->get();
    }
  }
  registry.managers.push_back(std::make_unique<TQuorDatabaseManager>(database, pfs));
  return registry.managers.back().get();
}

void FreeAllDatabaseManagers() {
  Registry& registry = DatabaseManagers();
  Guard guard(registry.lock);
  // Managers go oldest first, even with clients still listed, and each leaves the registry before
  // its destructor runs.
  while (!registry.managers.empty()) {
    std::unique_ptr<TQuorDatabaseManager> freed = std::move(registry.managers.front());
    registry.managers.erase(registry.managers.begin());
  }
}

}  // namespace vl
