// TDatabaseClient: a database component as the shared database manager
// sees it: the names that say which database it opens and the settings it
// brings.
//
// Ownership: the component outlives its connection (it disconnects first).
// Thread use: under the session lock.
#pragma once

#include <string>

#include "base/database_file_mode.h"

namespace vl {

class TDatabaseClient {
 public:
  virtual ~TDatabaseClient() = default;

  virtual const std::string& DatabaseName() const = 0;
  // A single database file's path, or empty.
  virtual const std::string& DatabaseFileName() const = 0;
  // A folder database's path, or empty.
  virtual const std::string& DirectoryPath() const = 0;
  virtual const std::string& DatabasePassword() const = 0;
  virtual bool DatabaseReadOnly() const = 0;
  virtual void SetDatabaseReadOnly(bool value) = 0;
  virtual bool DatabaseInMemory() const = 0;
  virtual TDatabaseFileMode DatabaseFileMode() const = 0;
  // Made by a session for a dataset that named no database component.
  virtual bool TemporaryDatabase() const = 0;
};

}  // namespace vl
