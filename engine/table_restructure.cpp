// TQuorTable: restructure and repair. Both copy the table into a new one
// built under a name of its own and swap it in (engine/table_swap.h): until
// the swap the old table stays whole under its name, and a cut swap is
// finished by the next open.
#include "engine/table_definitions.h"
#include "engine/table_rebuild.h"
#include "engine/table_swap.h"
#include "engine/table_work.h"

namespace vl {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The definitions without the automatic ("@") indexes, which the new table
// makes itself.
void CopyUserIndexDefs(const TIndexDefs& from, TIndexDefs& to) {
  to.Clear();
  for (int i = 0; i < from.Count(); ++i)
    if (!from[i].Name().starts_with('@')) to.AddIndexDef(from[i]);
}

bool HasAutoIndexes(TQuorDataManager& manager) {
  int32_t automatic = 0;
  for (int32_t i = 0; i < manager.Indexes().Count(); ++i)
    if (manager.Indexes().Header(i).Name.starts_with('@')) ++automatic;
  return automatic > 1;
}

// Deletes a copy that will not be swapped in; the old table is untouched.
void DropCopy(TTableFileHost& host, uint8_t mode, const std::string& copy) noexcept {
  try {
    DeleteTableFiles(host, mode, copy);
  } catch (const std::exception&) {
    // The next open of the table removes it (no marker: an unfinished copy).
  }
}

}  // namespace

void TQuorTable::RestructureTable(bool encrypted, std::string_view password, int32_t block_size,
                                  uint8_t compression) {
  const std::string prefix = "Error in TQuorDataset.RestructureTable - ";
  if (Active()) throw Exception("Error in TQuorDataset.InternalRestructureTable - table is opened.");
  TTableWork work(*this, 3);
  TTableFileHost& host = work.Host();
  const uint8_t mode = FileStoreMode();
  RaiseIfBusy(host, "InternalRestructureTable");
  RecoverTableSwap(host, mode, TableName());
  const std::string copy = TemporaryTableName(TableName());
  {
    TOpenedTable source(host, TableName(),
                        {std::string(TablePassword()), InMemory(), true, false, 1000});
    if (source.Status() != kTableOpened)
      throw Exception(prefix + "table " + Quoted(TableName()) + " cannot be opened.");
    // A caller that did not open the table first restructures it as it is.
    if (RestructureFieldDefs().Count() == 0) ReadFieldDefs(source.Manager(), RestructureFieldDefs());
    if (RestructureIndexDefs().Count() == 0) ReadIndexDefs(source.Manager(), RestructureIndexDefs());
    FieldDefs().Assign(RestructureFieldDefs());
    CopyUserIndexDefs(RestructureIndexDefs(), IndexDefs());

    TTableCreateSettings settings;
    settings.encrypted = encrypted;
    settings.password = password;
    settings.blob_block_size = block_size;
    settings.blob_compression = compression;
    settings.file_store_mode = mode;
    settings.record_count_hint = std::max(source.Manager().RecordCount(), 1);
    settings.auto_indexes = auto_indexes_;
    try {
      DeleteTableFiles(host, mode, copy);
      CreateTableFiles(host, copy, FieldDefs(), IndexDefs(), settings);
    } catch (const std::exception& e) {
      DropCopy(host, mode, copy);
      throw Exception(prefix + e.what());
    }
    progress_process_ = tvppRestructure;
    try {
      TOpenedTable target(host, copy, {std::string(password), InMemory(), false, false,
                                       settings.record_count_hint});
      if (target.Status() != kTableOpened)
        throw Exception("table " + Quoted(copy) + " cannot be opened.");
      TRebuildOptions options;
      options.progress = [this](double percent) { DoProgress(percent); };
      CopyTableRecords(source.Manager(), TablePassword(), target.Manager(), options);
      target.Close();
    } catch (const std::exception& e) {
      source.Close();
      DropCopy(host, mode, copy);
      throw Exception(prefix + "error while saving data. Restructure aborted. " + e.what());
    }
    source.Close();
  }
  CommitTableSwap(host, mode, TableName(), BackupName(host, mode), false);
  blob_block_size_ = block_size;
  encrypted_ = encrypted;
  SetPassword(password);
  blob_compression_ = compression;
  DoProgress(100);
}

void TQuorTable::RestructureAsIs() {
  RestructureTable(encrypted_, TablePassword(), blob_block_size_, blob_compression_);
}

bool TQuorTable::RepairTable(std::string& log) {
  if (Active()) throw Exception("Error in TQuorDataset.InternalRepairTable - table is opened.");
  TTableWork work(*this, 0);
  TTableFileHost& host = work.Host();
  const uint8_t mode = FileStoreMode();
  RecoverTableSwap(host, mode, TableName());
  if (!host.TableFileExists(TableName() + ".dat", mode))
    throw Exception("Error in TQuorDataset.InternalRepairTable - table " + Quoted(TableName()) +
                    " does not exist.");
  RaiseIfBusy(host, "InternalRepairTable");
  log.clear();
  const std::string copy = TemporaryTableName(TableName());
  TRebuildOutcome outcome;
  {
    // The damaged table is only read: it stays as it was until the swap.
    TOpenedTable source(host, TableName(),
                        {std::string(TablePassword()), InMemory(), true, true, 1000});
    if (source.Status() != kTableOpened) {
      log += "Error in TQuorDataset.RepairTable - can not open table:" + TableName();
      return false;
    }
    TQuorDataManager& damaged = source.Manager();
    auto_indexes_ = HasAutoIndexes(damaged);
    ReadFieldDefs(damaged, FieldDefs());
    TIndexDefs all;
    ReadIndexDefs(damaged, all);
    CopyUserIndexDefs(all, IndexDefs());
    TTableCreateSettings settings;
    settings.encrypted = damaged.Header().Encrypted != 0;
    settings.password = TablePassword();
    settings.blob_block_size = damaged.Layout().HasBLOBs() ? damaged.BLOBs().Header().BlockSize
                                                           : blob_block_size_;
    settings.blob_compression = damaged.Header().BLOBCompression;
    settings.file_store_mode = mode;
    settings.record_count_hint = std::max(damaged.RecordCount(), 1);
    settings.auto_indexes = auto_indexes_;
    encrypted_ = settings.encrypted;
    blob_block_size_ = settings.blob_block_size;
    blob_compression_ = settings.blob_compression;
    try {
      DeleteTableFiles(host, mode, copy);
      CreateTableFiles(host, copy, FieldDefs(), IndexDefs(), settings);
    } catch (const std::exception&) {
      DropCopy(host, mode, copy);
      throw Exception("Error in TQuorDataset.RepairTable - invalid table structure.");
    }
    progress_process_ = tvppRepair;
    try {
      TOpenedTable target(host, copy, {std::string(TablePassword()), InMemory(), false, false,
                                       settings.record_count_hint});
      if (target.Status() != kTableOpened)
        throw Exception("Error in TQuorDataset.RepairTable - invalid table structure.");
      TRebuildOptions options;
      options.repair = true;
      options.progress = [this](double percent) { DoProgress(percent); };
      outcome = CopyTableRecords(damaged, TablePassword(), target.Manager(), options);
      target.Close();
    } catch (...) {
      source.Close();
      DropCopy(host, mode, copy);
      throw;
    }
    source.Close();
  }
  log += outcome.log;
  const std::string backup = BackupName(host, mode);
  if (!outcome.complete)
    log += "Errors occured while repairing table. Original table is copied as " + Quoted(backup);
  CommitTableSwap(host, mode, TableName(), backup, !outcome.complete);
  DoProgress(100);
  return outcome.complete;
}

}  // namespace vl
