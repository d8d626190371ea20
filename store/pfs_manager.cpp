/*
 * Keeps a list of open stores keyed by name and mode and hands out plain pointers to them, making
 * a store only when the list has no match. GetPFSHandle looks with Find, builds with MakeStore and
 * appends the result, while ReleasePFSHandle takes out single-file entries alone. Lookups,
 * additions and releases hold one lock through TLockScope, and CreatePFSFile calls
 * ReleasePFSHandle while already holding it, so the lock has to be re-entrant. The reason a store
 * could not be made is kept per thread, not in the registry.
 */
#include "store/pfs_manager.h"

#include <sys/stat.h>

#include "platform/text.h"
#include "store/disk_plain_file_system.h"
#include "store/memory_plain_file_system.h"
#include "store/temporary_plain_file_system.h"

namespace vl {

namespace {

bool SameStoreName(const std::string& a, const std::string& b, uint8_t mode) {
  return mode == fsmMemory ? SameText(a, b) : a == b;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TPFSManager::TPFSManager(std::unique_ptr<TSingleFileStoreFactory> single_file_factory,
                         TPartFileFactory part_factory)
    : single_file_factory_(std::move(single_file_factory)),
      part_factory_(std::move(part_factory)),
      lock_(AllocCriticalSection()) {
  InitCriticalSection(*lock_);
}

TPFSManager::~TPFSManager() {
  // Newest first, the reverse of registering.
  while (!stores_.empty()) stores_.pop_back();
  DoneCriticalSection(*lock_);
  FreeCriticalSection(lock_);
}

void TPFSManager::Lock() {
  EnterCritical(*lock_);
  ++lock_depth_;
}

void TPFSManager::Unlock() {
  --lock_depth_;
  LeaveCritical(*lock_);
}

TPFSManager::TRegisteredStore* TPFSManager::Find(const std::string& name, uint8_t mode) {
  for (auto it = stores_.rbegin(); it != stores_.rend(); ++it) {
    if (it->mode == mode && SameStoreName(it->name, name, mode)) return &*it;
  }
  return nullptr;
}

TAbstractPlainFileSystem* TPFSManager::FindPFSHandle(const std::string& name, uint8_t mode) {
  TLockScope scope(*this);
  TRegisteredStore* found = Find(name, mode);
  return found ? found->store.get() : nullptr;
}

bool TPFSManager::ProbeWritable(const std::string& name) const {
  std::unique_ptr<TQSFSAbstractFile> probe =
      part_factory_ ? part_factory_(name, false, false, false)
                    : MakeDefaultPartFile(name, false, false, false);
  return probe->Open(false);  // closed again with the object
}

std::unique_ptr<TAbstractPlainFileSystem> TPFSManager::MakeStore(
    const std::string& name, const std::string& password, uint8_t mode, bool& read_only,
    bool in_memory, TDatabaseFileMode file_mode) {
  switch (mode) {
    case fsmFolder:
      return std::make_unique<TDiskPlainFileSystem>(name, fsmFolder, part_factory_);
    case fsmSingleFile:
      if (!IsRegularFile(name)) return nullptr;
      // read_only works both ways: a caller asking for true skips the probe, and a failed probe
      // turns false into true, so an unwritable file is opened for reading instead of being
      // refused.
      if (!read_only && !ProbeWritable(name)) read_only = true;
      return single_file_factory_->MakeStore(name, password, file_mode, read_only, in_memory,
                                             false);
    case fsmMemory:
      return std::make_unique<TMemoryPlainFileSystem>(name, fsmMemory);
    case fsmTemporary:
      return std::make_unique<TTemporaryPlainFileSystem>(name, fsmTemporary, part_factory_);
    default:
      return nullptr;
  }
}

namespace {
thread_local std::exception_ptr last_open_failure;
}  // namespace

std::exception_ptr TPFSManager::LastOpenFailure() { return last_open_failure; }

TAbstractPlainFileSystem* TPFSManager::GetPFSHandle(const std::string& name,
                                                    const std::string& password, uint8_t mode,
                                                    bool& read_only, bool in_memory,
                                                    TDatabaseFileMode file_mode) {
  TLockScope scope(*this);
  if (TRegisteredStore* found = Find(name, mode)) {
    // The store keeps the access it was first opened with: a caller passing false gets true back
    // if the entry is read-only, and one passing true gets false if it is writable.
    if (mode == fsmSingleFile) read_only = found->read_only;
    return found->store.get();
  }
  std::unique_ptr<TAbstractPlainFileSystem> store;
  // Cleared before the attempt, so a nullptr without an exception, as for a missing store file or
  // an unknown mode, does not show an earlier reason.
  last_open_failure = nullptr;
  try {
    store = MakeStore(name, password, mode, read_only, in_memory, file_mode);
  } catch (...) {
    // Whatever failed, the caller words its own message.
    last_open_failure = std::current_exception();
    return nullptr;
  }
  if (!store) return nullptr;
  // Growing the vector moves the entries but not the stores they own, so pointers returned earlier
  // stay valid; a TRegisteredStore pointer from Find may not survive this.
  stores_.push_back({name, mode, mode == fsmSingleFile && read_only, std::move(store)});
  return stores_.back().store.get();
}

void TPFSManager::ReleasePFSHandle(const std::string& name) {
  TLockScope scope(*this);
  for (auto it = stores_.rbegin(); it != stores_.rend(); ++it) {
    if (it->mode == fsmSingleFile && SameStoreName(it->name, name, fsmSingleFile)) {
      std::unique_ptr<TAbstractPlainFileSystem> store = std::move(it->store);
      // erase needs a forward iterator, and base() points one element past its reverse iterator,
      // hence next: for the last of three entries, it.base() is index 3 and next(it).base() is
      // index 2.
      stores_.erase(std::next(it).base());
      return;  // store is freed here, after the registry no longer lists it
    }
  }
}

bool TPFSManager::CreatePFSFile(const std::string& name, const std::string& password,
                                bool in_memory, TDatabaseFileMode file_mode) {
  TLockScope scope(*this);
  ReleasePFSHandle(name);
  try {
    std::unique_ptr<TAbstractPlainFileSystem> store =
        single_file_factory_->MakeStore(name, password, file_mode, false, in_memory, true);
    if (!store) return false;
    stores_.push_back({name, fsmSingleFile, false, std::move(store)});
  } catch (...) {
    return false;
  }
  if (!in_memory) ReleasePFSHandle(name);
  return true;
}

}  // namespace vl
