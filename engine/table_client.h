// TTableClient: a dataset as the shared data manager of its table sees it
// when the dataset connects: the settings it brings and the one it may be
// told to change.
//
// Ownership: the dataset outlives its connection (it disconnects first).
// Thread use: under the session lock.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

class TTableClient {
 public:
  virtual ~TTableClient() = default;

  virtual const std::string& TablePassword() const = 0;
  virtual bool TableReadOnly() const = 0;
  // The data manager switches the dataset to read-only when the table's
  // files could only be opened so.
  virtual void SetTableReadOnly(bool value) = 0;
  virtual bool InMemory() const = 0;
  virtual bool Temporary() const = 0;
  virtual bool CacheEnabled() const = 0;
  virtual int32_t RecordCountHint() const = 0;
};

}  // namespace vl
