// TTableFileHost: what a table's data manager needs from the database that
// holds the table: its files, by name and store kind, and the key that tells
// databases apart. The database managers implement it.
//
// Store kinds (the file store modes): 0 the database's own kind (a folder
// or a single database file), 3 memory, 4 temporary.
//
// Ownership: a file returned by OpenTableFile belongs to the host until it
// is handed back through CloseTableFile; the host outlives every data
// manager that uses it.
// Thread use: under the session lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/abstract_file.h"
#include "store/plain_file_system.h"

namespace vl {

inline constexpr uint8_t kFileStoreDisk = fsmDatabaseKind;
inline constexpr uint8_t kFileStoreMemory = fsmMemory;
inline constexpr uint8_t kFileStoreTemporary = fsmTemporary;

class TTableFileHost {
 public:
  virtual ~TTableFileHost() = default;

  // Tells databases apart; data managers of equal keys and table names are
  // one and the same.
  virtual const std::string& Key() const = 0;

  // Opens (creating with create) a table file; raises when it cannot. The
  // returned file's ReadOnly() is true when only read access was possible.
  virtual TAbstractFile* OpenTableFile(std::string_view name, uint8_t mode, bool create,
                                       bool exclusive, bool read_only) = 0;
  virtual void CloseTableFile(TAbstractFile* file) = 0;
  virtual bool TableFileExists(std::string_view name, uint8_t mode) = 0;
  virtual bool DeleteTableFile(std::string_view name, uint8_t mode) = 0;
  virtual bool RenameTableFile(std::string_view old_name, std::string_view new_name,
                               uint8_t mode) = 0;
  // Copies a memory table file to the disk store of the same name.
  virtual void CopyTableFileToDisk(std::string_view name) = 0;
  // The file system that holds the table files of a mode, so that a change
  // of several of them can be one commit (store/commit_group.h); nullptr
  // when there is none to group.
  virtual TAbstractPlainFileSystem* GetFileSystem(uint8_t /*mode*/) { return nullptr; }
};

}  // namespace vl
