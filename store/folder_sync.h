// Folder entries: the names that the store creates, renames and deletes, and
// SyncFolder, which makes them durable (fsync of the folder itself). A name
// changed since the folder's last sync may be undone by a crash; the store
// orders its work so that no synced byte ever names an entry that a crash
// could still undo.
//
// Every change of a name by the store goes through these functions, which
// forward to TFolderEntries: the system's calls by default, or an
// installed replacement (tests record the changes to build what a crash
// may leave). Thread use: installing a replacement is for tests, on one
// thread; the calls themselves keep no state.
#pragma once

#include <string>

namespace vl {

class TFolderEntries {
 public:
  virtual ~TFolderEntries() = default;
  // from takes the name to; with replace false an existing to fails.
  virtual bool Rename(const std::string& from, const std::string& to, bool replace);
  virtual bool Remove(const std::string& path);
  virtual bool Sync(const std::string& folder);
};

// Installs entries for the life of the object (the previous ones after).
class TFolderEntriesScope {
 public:
  explicit TFolderEntriesScope(TFolderEntries& entries);
  ~TFolderEntriesScope();
  TFolderEntriesScope(const TFolderEntriesScope&) = delete;
  TFolderEntriesScope& operator=(const TFolderEntriesScope&) = delete;

 private:
  TFolderEntries* previous_;
};

// Best effort: the change has happened whatever the result says; false
// tells that the system refused the sync. folder "" means the current
// folder; a trailing "/" is allowed.
bool SyncFolder(const std::string& folder);
// Renames without replacing an existing file, as the platform's move does.
bool RenameNoReplace(const std::string& from, const std::string& to);
// Renames over an existing file in one step.
bool RenameReplacing(const std::string& from, const std::string& to);
bool RemoveEntry(const std::string& path);

}  // namespace vl
