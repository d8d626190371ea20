// Rebuilding a table into a fresh copy, record by record, at the level of
// the data managers: the work under restructure and repair. The copy is
// made under its own name while the source keeps its name; table_swap.h
// then puts it in place.
//
// Records are read from the source's .dat file one at a time (the source is
// opened read-only, so nothing of it waits in a log) and deciphered one at a
// time, so that a damaged record spoils only itself. Values go to the copy's
// fields by the field map; record ids are kept (restructure) or kept when
// sound and unique (repair); BLOB values are copied whole.
//
// Ownership: TOpenedTable connects to the shared data manager of its table
// and lets go when destroyed. Thread use: under the session lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table_client.h"
#include "engine/table_file_host.h"
#include "platform/field_def.h"
#include "platform/index_def.h"

namespace vl {

class TQuorDataManager;

// How a new table is created.
struct TTableCreateSettings {
  bool encrypted = false;
  std::string password;
  int32_t blob_block_size = 512;
  uint8_t blob_compression = 0;
  uint8_t file_store_mode = 0;
  int32_t record_count_hint = 1000;
  bool auto_indexes = false;
};

// Creates the table's files (replacing files of that name). Raises the data
// manager's creation errors and "TQuorDataSet.InternalCreateTable -
// BlobBlockSize must be > 0".
void CreateTableFiles(TTableFileHost& host, std::string_view name, const TFieldDefs& fields,
                      const TIndexDefs& indexes, const TTableCreateSettings& settings);

// A connection to a table's data manager for maintenance work.
class TOpenedTable final : public TTableClient {
 public:
  struct Options {
    std::string password;
    bool in_memory = false;
    bool read_only = false;
    bool repair_mode = false;
    int32_t record_count_hint = 1000;
  };
  // Status() is the ActivateTable status; the table is usable only at 0.
  TOpenedTable(TTableFileHost& host, std::string_view name, Options options);
  ~TOpenedTable() override;
  TOpenedTable(const TOpenedTable&) = delete;
  TOpenedTable& operator=(const TOpenedTable&) = delete;

  int32_t Status() const { return status_; }
  TQuorDataManager& Manager() const { return *manager_; }
  // Lets go of the table, flushing it; raises when the flush failed.
  void Close();

  // TTableClient
  const std::string& TablePassword() const override { return options_.password; }
  bool TableReadOnly() const override { return options_.read_only; }
  void SetTableReadOnly(bool value) override { options_.read_only = value; }
  bool InMemory() const override { return options_.in_memory; }
  bool Temporary() const override { return false; }
  bool CacheEnabled() const override { return true; }
  int32_t RecordCountHint() const override { return options_.record_count_hint; }

 private:
  Options options_;
  TQuorDataManager* manager_ = nullptr;
  int32_t status_ = -1;
};

// For each field of `to` (table fields, in order), the field of `from` whose
// values it takes, or -1: the field of the same name (without case), else,
// for a field of `from` whose name `to` lacks, the field of `to` at the same
// position when its name is not one of `from` and its type is the same (a
// renamed field).
std::vector<int32_t> MapFieldsForCopy(const TQuorDataManager& from, const TQuorDataManager& to);

struct TRebuildOptions {
  // Repair: unreadable records and values are logged and skipped, and a
  // record id that is 0 or taken gets the largest id + 1. Otherwise the
  // first unreadable record raises and ids are kept as they are.
  bool repair = false;
  // Called before each record with the percentage done.
  std::function<void(double)> progress;
  // The table's own name, for the key violation that stops a restructure.
  std::string table_name;
};

struct TRebuildOutcome {
  // Every record was copied whole.
  bool complete = true;
  std::string log;
};

// Copies the records of source into the open, empty table target.
TRebuildOutcome CopyTableRecords(TQuorDataManager& source, std::string_view source_password,
                                 TQuorDataManager& target, const TRebuildOptions& options);

// The backup name of a table: its name + "_backup", then + 0, 1, ... until
// no table of that name exists.
std::string TableBackupName(TTableFileHost& host, uint8_t mode, std::string_view table);

// Restructures a closed table to fields and indexes (both filled from the
// table when empty; "@" indexes are the new table's own) with the
// settings: the copy is built beside the table and swapped in, the backup
// deleted. On failure the table stays as it was and "Error in
// TQuorDataset.RestructureTable - ..." is raised.
void RestructureTableFiles(TTableFileHost& host, uint8_t mode, const std::string& table,
                           std::string_view password, TFieldDefs& fields, TIndexDefs& indexes,
                           const TTableCreateSettings& settings,
                           const std::function<void(double)>& progress);

// What a repair rebuilt the table as.
struct TRepairedStructure {
  TFieldDefs fields;
  TIndexDefs indexes;
  TTableCreateSettings settings;
};
// Repairs a closed table: every readable record is copied into a fresh
// table that takes the name. False when anything was lost: log then names
// each lost record, and the old table stays as the backup it names.
bool RepairTableFiles(TTableFileHost& host, uint8_t mode, const std::string& table,
                      std::string_view password, std::string& log, TRepairedStructure& structure,
                      const std::function<void(double)>& progress);

}  // namespace vl
