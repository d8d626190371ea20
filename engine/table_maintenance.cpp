// TQuorTable: create, delete, rename and save a table, the in-memory and
// temporary switches, temporary tables, the encrypted test, the last
// auto-increment value and the table list.
#include <cmath>

#include "base/value_types.h"
#include "engine/table_rebuild.h"
#include "engine/table_swap.h"
#include "engine/table_work.h"

namespace vl {

// The temporary switch is tested before the in-memory one. SetInMemory and SetTemporary each clear
// the other's switch when turned on.
uint8_t TQuorTable::FileStoreMode() const {
  if (temporary_store_) return kFileStoreTemporary;
  if (InMemory()) return kFileStoreMemory;
  return kFileStoreDisk;
}

void TQuorTable::RaiseIfBusy(TTableFileHost& host, const char* operation) {
  TTableWork::RaiseIfBusy(host, TableName(), operation);
}

void TQuorTable::DoProgress(double percent_done) {
  if (OnProgress) OnProgress(*this, percent_done, progress_process_);
}

// Replaces an existing table of the same name, in the same file store mode, instead of failing. An
// open dataset or a busy table is refused before anything is deleted.
void TQuorTable::CreateTable() {
  if (Active())
    throw Exception(
        "TQuorDataSet.InternalCreateTable - Cannot perform this operation on an open DataSet.");
  // The name has to be set before the TTableWork below, which opens the database.
  if (InMemory() && DatabaseName().empty() && DatabaseFileName().empty())
    TQuorDataset::SetDatabaseName("MEMORY");
  // Holding the database opens it, creating a missing database file.
  TTableWork work(*this, 3);
  TTableFileHost& host = work.Host();
  const uint8_t mode = FileStoreMode();
  RaiseIfBusy(host, "InternalCreateTable");
  // Recovery comes before the existence test, so that the test sees the files as the recovery
  // leaves them.
  RecoverTableSwap(host, mode, TableName());
  if (host.TableFileExists(TableName() + ".dat", mode)) DeleteTable();
  // Persistent fields made in code are part of the structure.
  for (int i = 0; i < Fields().Count(); ++i) {
    const TField& field = Fields()[i];
    // Calculated and lookup fields hold no stored data and are left out, as are fields that
    // already have a definition; adding those again would define them twice.
    if (field.FieldKind() != fkData || FieldDefExists(FieldDefs(), field.FieldName())) continue;
    FieldDefs().Add(field.FieldName(), field.DataType(), field.Size(), field.Required());
  }
  TTableCreateSettings settings;
  settings.encrypted = encrypted_;
  settings.password = TablePassword();
  settings.blob_block_size = blob_block_size_;
  settings.blob_compression = blob_compression_;
  settings.file_store_mode = mode;
  settings.record_count_hint = record_count_hint_;
  settings.auto_indexes = auto_indexes_;
  CreateTableFiles(host, TableName(), FieldDefs(), IndexDefs(), settings);
}

void TQuorTable::DeleteTable() {
  if (Active()) throw Exception("Error in TQuorDataset.InternalDeleteTable - table is opened.");
  TTableWork work(*this, 12);
  TTableFileHost& host = work.Host();
  if (!temporary_store_) RaiseIfBusy(host, "InternalDeleteTable");
  // The mode is read once and used for the manager, the marker and the unfinished copy, so that
  // all of them are deleted from the same store.
  const uint8_t mode = FileStoreMode();
  TQuorDataManager* manager = tvGetDataManager(TableName(), &host);
  manager->SetFileStoreMode(mode);
  try {
    manager->DeleteTable();
  } catch (...) {
    // The manager may have been fetched for this call alone, so it is freed on both the failing
    // and the normal path, but only while no dataset uses it.
    if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
    throw;
  }
  if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
  // A swap marker or an unfinished copy must not bring the table back.
  if (host.TableFileExists(SwapMarkerName(TableName()), mode))
    host.DeleteTableFile(SwapMarkerName(TableName()), mode);
  DeleteTableFiles(host, mode, TemporaryTableName(TableName()));
}

// With force, the busy check is skipped. The dataset takes the new name only after the rename has
// succeeded; an exception leaves it with the old one.
void TQuorTable::RenameTable(std::string_view new_name, bool force) {
  if (Active()) throw Exception("Error in TQuorDataset.InternalRenameTable - table is opened.");
  {
    TTableWork work(*this, 3);
    TTableFileHost& host = work.Host();
    if (!force) RaiseIfBusy(host, "InternalRenameTable");
    const uint8_t mode = FileStoreMode();
    // An interrupted swap is settled while the table still has its old name, under which the
    // recovery looks for it.
    RecoverTableSwap(host, mode, TableName());
    TQuorDataManager* manager = tvGetDataManager(TableName(), &host);
    manager->SetFileStoreMode(mode);
    try {
      manager->RenameTable(new_name);
    } catch (...) {
      if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
      throw;
    }
    if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
  }
  SetTableName(new_name);
}

void TQuorTable::SaveTable() {
  TSessionLock lock(GetSession());
  if (!Active() || !TableOpen())
    throw Exception("TQuorDataset.InternalSaveTable - table is not opened.");
  if (!InMemory()) throw Exception("TQuorDataset.InternalSaveTable - table is not in in-memory mode.");
  DataManager()->SaveTableToDisk();
}

// A closed table only has its switches changed. An open one is closed and opened again in the
// other mode; when leaving memory it is saved first, and if that save throws, the table stays open
// and in memory.
void TQuorTable::SetInMemory(bool value) {
  TSessionLock lock(GetSession());
  if (!Active()) {
    TQuorDataset::SetInMemory(value);
    if (value) temporary_store_ = false;
    return;
  }
  if (value == InMemory()) return;
  // The memory copy's records reach the disk table before it goes.
  if (!value) SaveTable();
  Close();
  // Must come before the switch below: InMemory() is still true, so FileStoreMode picks the memory
  // copy. After the switch, the same call would delete the disk table just saved.
  if (!value) DeleteTable();
  TQuorDataset::SetInMemory(value);
  if (value) temporary_store_ = false;
  Open();
}

void TQuorTable::SetTemporary(bool value) {
  TSessionLock lock(GetSession());
  if (!TableOpen()) {
    temporary_store_ = value;
    if (value) TQuorDataset::SetInMemory(false);
    return;
  }
  // Closing comes before the switch changes, so the table is closed in the mode it was opened in
  // and reopened in the new one.
  CloseTable();
  temporary_store_ = value;
  if (value) TQuorDataset::SetInMemory(false);
  OpenTable();
}

// The dataset is closed first because CreateTable refuses an open one. The database name is
// emptied so that CreateTable can fall back to "MEMORY", which it does if no database file name is
// set either.
void TQuorTable::CreateTemporaryTable(int32_t record_count_hint) {
  TSessionLock lock(GetSession());
  Close();
  record_count_hint_ = record_count_hint;
  SetInMemory(true);
  auto_indexes_ = false;
  TQuorDataset::SetDatabaseName("");
  do {
    SetTableName(GetRandomName("@TABLE"));
  } while (Exists());
  CreateTable();
  // Set only once the table exists, so that a failed creation leaves nothing marked for
  // DeleteTemporaryTable to delete.
  delete_on_close_ = true;
  no_index_progress_ = true;
}

void TQuorTable::DeleteTemporaryTable() {
  if (!delete_on_close_) return;
  Close();
  DeleteTable();
}

// An open table answers from its own manager. For a closed one a manager is fetched, told the
// store mode before it is asked, and freed again if no dataset uses it.
bool TQuorTable::IsTableEncrypted() {
  TSessionLock lock(GetSession());
  if (TableOpen()) return DataManager()->GetEncrypted();
  try {
    TTableWork work(*this, 3);
    TQuorDataManager* manager = tvGetDataManager(TableName(), &work.Host());
    bool encrypted;
    try {
      manager->SetFileStoreMode(FileStoreMode());
      encrypted = manager->GetEncrypted();
    } catch (...) {
      if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
      throw;
    }
    if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
    return encrypted;
  } catch (const std::exception&) {
    // Unreadable: the caller asks for a password rather than miss one.
    return true;
  }
}

int32_t TQuorTable::GetLastAutoInc() {
  TSessionLock lock(GetSession());
  // A closed table gives 0, which cannot be told apart from a stored value of 0.
  return TableOpen() ? DataManager()->Header().LastAutoInc : 0;
}

// The header holds the last value used, not the next: passing 100 stores 99, and GetLastAutoInc
// then returns 99. On a closed table the call does nothing.
void TQuorTable::SetLastAutoInc(int32_t next_value) {
  TSessionLock lock(GetSession());
  if (!TableOpen()) return;
  // The records and their order stay as they are: this dataset's list
  // stays current (others rebuild once, by the counter).
  const bool current = VisibleListCurrent();
  DataManager()->SetLastAutoInc(next_value - 1);
  if (current) TakeChangeCounter();
}

std::vector<std::string> TQuorTable::GetTableNames() {
  TSessionLock lock(GetSession());
  const bool attached = DatabaseManager() != nullptr;
  // A dataset not yet attached to its database is attached for this call only; the flag is cleared
  // again on both the normal and the failing path, while an existing attachment is left alone.
  if (!attached) SetDBFlag(3, true);
  std::vector<std::string> names;
  try {
    if (DatabaseManager() != nullptr) names = DatabaseManager()->GetTableNames();
  } catch (...) {
    if (!attached) SetDBFlag(3, false);
    throw;
  }
  if (!attached) SetDBFlag(3, false);
  // A copy being rebuilt is no table of its own.
  const std::string suffix = TemporaryTableName("");
  std::erase_if(names, [&](const std::string& name) {
    // The strict size test keeps a table whose whole name equals the suffix; only names with
    // something before it are dropped.
    return name.size() > suffix.size() && name.ends_with(suffix);
  });
  return names;
}

}  // namespace vl
