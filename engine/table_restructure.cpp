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
  // The target is emptied before the source is read, so the two lists must be different objects:
  // filtering a list into itself would leave nothing.
  to.Clear();
  for (int i = 0; i < from.Count(); ++i)
    if (!from[i].Name().starts_with('@')) to.AddIndexDef(from[i]);
}

// Decides by counting: no "@" index or a single one gives false, two or more give true. A repaired
// table with just one of them is therefore created with auto_indexes off.
bool HasAutoIndexes(TQuorDataManager& manager) {
  int32_t automatic = 0;
  for (int32_t i = 0; i < manager.Indexes().Count(); ++i)
    if (manager.Indexes().Header(i).Name.starts_with('@')) ++automatic;
  return automatic > 1;
}

// Deletes a copy that will not be swapped in; the old table is untouched.
void DropCopy(TTableFileHost& host, uint8_t mode, const std::string& copy) noexcept {
  // This runs inside the callers' catch blocks, where an error from the deletion would replace the
  // one being reported, so it is dropped here.
  try {
    DeleteTableFiles(host, mode, copy);
  } catch (const std::exception&) {
    // The next open of the table removes it (no marker: an unfinished copy).
  }
}

}  // namespace

void RestructureTableFiles(TTableFileHost& host, uint8_t mode, const std::string& table,
                           std::string_view password, TFieldDefs& fields, TIndexDefs& indexes,
                           const TTableCreateSettings& settings,
                           const std::function<void(double)>& progress) {
  const std::string prefix = "Error in TQuorDataset.RestructureTable - ";
  // Must come before the table is opened: an earlier swap that was cut short has to be settled
  // first, or the copy would be built from a half-replaced table.
  RecoverTableSwap(host, mode, table);
  // CommitTableSwap is not told the copy's name, so the copy has to be built under the very name
  // TemporaryTableName gives for this table.
  const std::string copy = TemporaryTableName(table);
  const bool in_memory = mode == kFileStoreMemory;
  {
    // The options are filled by position: password, in_memory, read_only, repair_mode,
    // record_count_hint. Two flags exchanged here would still compile.
    TOpenedTable source(host, table, {std::string(password), in_memory, true, false, 1000});
    if (source.Status() != kTableOpened)
      throw Exception(prefix + "table " + Quoted(table) + " cannot be opened.");
    // A caller that did not open the table first (no field definitions)
    // restructures it as it is. One that did may have removed every index,
    // so its empty index list stands.
    if (fields.Count() == 0) {
      // The definitions are read into the caller's own lists, which RestructureTable uses
      // afterwards to refresh the table's FieldDefs and IndexDefs.
      ReadFieldDefs(source.Manager(), fields);
      if (indexes.Count() == 0) ReadIndexDefs(source.Manager(), indexes);
    }
    TIndexDefs user_indexes;
    CopyUserIndexDefs(indexes, user_indexes);
    TTableCreateSettings create = settings;
    // The caller's store mode and count hint are overruled: the copy must live in the same kind of
    // storage as the table it replaces, and the hint follows the real size. 250 records give 250,
    // an empty table gives 1.
    create.file_store_mode = mode;
    create.record_count_hint = std::max(source.Manager().RecordCount(), 1);
    try {
      DeleteTableFiles(host, mode, copy);
      CreateTableFiles(host, copy, fields, user_indexes, create);
    } catch (const std::exception& e) {
      DropCopy(host, mode, copy);
      throw Exception(prefix + e.what());
    }
    try {
      // The target is declared inside the try block, so on an exception it is destroyed, and its
      // connection released, before the handler deletes the copy's files.
      TOpenedTable target(host, copy, {create.password, in_memory, false, false,
                                       create.record_count_hint});
      if (target.Status() != kTableOpened)
        throw Exception("table " + Quoted(copy) + " cannot be opened.");
      TRebuildOptions options;
      options.progress = progress;
      options.table_name = table;
      // This password deciphers the old records, while the copy was created and opened with
      // create.password. That is how a restructure can change the password or the encryption.
      CopyTableRecords(source.Manager(), password, target.Manager(), options);
      // Closed explicitly because the destructor swallows a failed flush. Raised here, the failure
      // drops the copy instead of letting it be swapped in.
      target.Close();
    } catch (const std::exception& e) {
      source.Close();
      DropCopy(host, mode, copy);
      throw Exception(prefix + "error while saving data. Restructure aborted. " + e.what());
    }
    source.Close();
  }
  // Reached only with a finished copy and both connections closed, since each failure above
  // throws. The last argument says that the backup is not kept.
  CommitTableSwap(host, mode, table, TableBackupName(host, mode, table), false);
}

bool RepairTableFiles(TTableFileHost& host, uint8_t mode, const std::string& table,
                      std::string_view password, std::string& log, TRepairedStructure& structure,
                      const std::function<void(double)>& progress) {
  RecoverTableSwap(host, mode, table);
  const std::string copy = TemporaryTableName(table);
  const bool in_memory = mode == kFileStoreMemory;
  TRebuildOutcome outcome;
  {
    // The damaged table is only read: it stays as it was until the swap.
    TOpenedTable source(host, table, {std::string(password), in_memory, true, true, 1000});
    if (source.Status() != kTableOpened) {
      log += "Error in TQuorDataset.RepairTable - can not open table:" + table;
      return false;
    }
    TQuorDataManager& damaged = source.Manager();
    TTableCreateSettings& settings = structure.settings;
    settings.auto_indexes = HasAutoIndexes(damaged);
    ReadFieldDefs(damaged, structure.fields);
    TIndexDefs all;
    ReadIndexDefs(damaged, all);
    CopyUserIndexDefs(all, structure.indexes);
    settings.encrypted = damaged.Header().Encrypted != 0;
    settings.password = password;
    // Without BLOB fields the block size already in structure.settings stays. It must be at least
    // 1, as CreateTableFiles refuses smaller values even for a table that has no BLOBs.
    if (damaged.Layout().HasBLOBs()) settings.blob_block_size = damaged.BLOBs().Header().BlockSize;
    settings.blob_compression = damaged.Header().BLOBCompression;
    settings.file_store_mode = mode;
    settings.record_count_hint = std::max(damaged.RecordCount(), 1);
    try {
      DeleteTableFiles(host, mode, copy);
      CreateTableFiles(host, copy, structure.fields, structure.indexes, settings);
    } catch (const std::exception&) {
      DropCopy(host, mode, copy);
      throw Exception("Error in TQuorDataset.RepairTable - invalid table structure.");
    }
    try {
      TOpenedTable target(host, copy, {settings.password, in_memory, false, false,
                                       settings.record_count_hint});
      if (target.Status() != kTableOpened)
        throw Exception("Error in TQuorDataset.RepairTable - invalid table structure.");
      TRebuildOptions options;
      options.repair = true;
      options.progress = progress;
      // Unreadable records do not raise in repair mode; they come back in the outcome. What
      // reaches the handler below is a failure of the copy itself, such as a BLOB value that
      // cannot be written, and it is passed on unchanged.
      outcome = CopyTableRecords(damaged, password, target.Manager(), options);
      target.Close();
    } catch (...) {
      source.Close();
      DropCopy(host, mode, copy);
      throw;
    }
    source.Close();
  }
  log += outcome.log;
  // The name is picked once and used for both the log and the swap, so the log names the backup
  // that is really made.
  const std::string backup = TableBackupName(host, mode, table);
  if (!outcome.complete)
    log += "Errors occured while repairing table. Original table is copied as " + Quoted(backup);
  // The old table is kept as the backup exactly when a record was lost; after a complete repair it
  // is not needed.
  CommitTableSwap(host, mode, table, backup, !outcome.complete);
  return outcome.complete;
}

std::string TableBackupName(TTableFileHost& host, uint8_t mode, std::string_view table) {
  const std::string base = std::string(table) + "_backup";
  std::string name = base;
  // The bare name is tried first, and n grows only after it has been used: for "orders" the order
  // is orders_backup, orders_backup0, orders_backup1.
  for (int n = 0; AnyTableFileExists(host, mode, name); ++n) name = base + std::to_string(n);
  return name;
}

void TQuorTable::RestructureTable(bool encrypted, std::string_view password, int32_t block_size,
                                  uint8_t compression) {
  if (Active()) throw Exception("Error in TQuorDataset.InternalRestructureTable - table is opened.");
  TTableWork work(*this, 3);
  RaiseIfBusy(work.Host(), "InternalRestructureTable");
  FieldDefs().Assign(RestructureFieldDefs());
  IndexDefs().Clear();
  TTableCreateSettings settings;
  settings.encrypted = encrypted;
  settings.password = password;
  settings.blob_block_size = block_size;
  settings.blob_compression = compression;
  settings.auto_indexes = auto_indexes_;
  progress_process_ = tvppRestructure;
  // TablePassword() is still the old password here, as reading the old records requires; the new
  // one travels in settings.
  RestructureTableFiles(work.Host(), FileStoreMode(), TableName(), TablePassword(),
                        RestructureFieldDefs(), RestructureIndexDefs(), settings,
                        [this](double percent) { DoProgress(percent); });
  // Assigned a second time because an empty field list has meanwhile been filled from the table.
  FieldDefs().Assign(RestructureFieldDefs());
  for (int i = 0; i < RestructureIndexDefs().Count(); ++i)
    if (!RestructureIndexDefs()[i].Name().starts_with('@'))
      IndexDefs().AddIndexDef(RestructureIndexDefs()[i]);
  // These properties change only after the swap has succeeded, so a failed restructure leaves them
  // describing the table that is still in place.
  blob_block_size_ = block_size;
  encrypted_ = encrypted;
  SetPassword(password);
  blob_compression_ = compression;
  DoProgress(100);
}

// Keeps encryption, password, block size and compression. Definitions set in
// RestructureFieldDefs() and RestructureIndexDefs() still take effect.
void TQuorTable::RestructureAsIs() {
  RestructureTable(encrypted_, TablePassword(), blob_block_size_, blob_compression_);
}

bool TQuorTable::RepairTable(std::string& log) {
  if (Active()) throw Exception("Error in TQuorDataset.InternalRepairTable - table is opened.");
  TTableWork work(*this, 0);
  TTableFileHost& host = work.Host();
  const uint8_t mode = FileStoreMode();
  // Done before the existence check, because a cut swap may have left the table without its .dat
  // file under this name.
  RecoverTableSwap(host, mode, TableName());
  if (!host.TableFileExists(TableName() + ".dat", mode))
    throw Exception("Error in TQuorDataset.InternalRepairTable - table " + Quoted(TableName()) +
                    " does not exist.");
  RaiseIfBusy(host, "InternalRepairTable");
  // RepairTableFiles only appends to the log, so text from an earlier run has to go first.
  log.clear();
  progress_process_ = tvppRepair;
  TRepairedStructure structure;
  // A starting value for a table without BLOB fields, whose files give no block size.
  structure.settings.blob_block_size = blob_block_size_;
  const bool complete = RepairTableFiles(host, mode, TableName(), TablePassword(), log, structure,
                                         [this](double percent) { DoProgress(percent); });
  FieldDefs().Assign(structure.fields);
  IndexDefs().Clear();
  for (int i = 0; i < structure.indexes.Count(); ++i) IndexDefs().AddIndexDef(structure.indexes[i]);
  auto_indexes_ = structure.settings.auto_indexes;
  encrypted_ = structure.settings.encrypted;
  blob_block_size_ = structure.settings.blob_block_size;
  blob_compression_ = structure.settings.blob_compression;
  DoProgress(100);
  return complete;
}

}  // namespace vl
