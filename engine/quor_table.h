// TQuorTable: the component that applications and the SQL engine use to work
// with one table. Over the dataset it adds the published settings of a
// table (how it is created, encrypted and cached), the choice of the
// current index by name or by fields on an open table, the master/detail
// link, index-building progress, and the maintenance of the table as a
// whole: create, delete, rename, save, import, restructure, repair, index
// and temporary-table operations (table_maintenance*.cpp).
//
// Rebuilding a table (restructure, repair) never leaves a half-filled table
// under its name: the copy is built under a name of its own and swapped in
// under a marker (engine/table_swap.h); opening the table, or a maintenance
// operation on it, first finishes or undoes a cut swap.
//
// Ownership: the table owns its master link; the master's data source is
// not owned and must outlive the link or be set to nullptr first.
// Thread use: every operation takes the session lock of the table's session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/master_data_link.h"
#include "engine/progress_process.h"
#include "engine/quor_dataset.h"
#include "engine/table_file_host.h"

namespace vl {

class TBuildIndexProgressWindow;
class TDataSource;
class TQuorTable;

// Compression levels of BLOB values.
enum TCompressionLevel : uint8_t { clNone = 0, clFastest = 1, clDefault = 2, clMax = 3 };

// Progress of a long table operation (import, restructure, repair).
using TtvProgressEvent =
    std::function<void(TDataSet& sender, double percent_done, TtvProgressProcess process)>;
// Progress of building or sorting indexes.
using TBuildIndexesProgressEvent =
    std::function<void(TQuorTable& sender, double percent_done, bool start, bool finish)>;

class TQuorTable : public TQuorDataset {
 public:
  explicit TQuorTable(TComponent* owner = nullptr);
  ~TQuorTable() override;

  // The engine's version as forms store it: "6.40 " whatever the locale.
  static std::string CurrentVersion() { return "6.40 "; }

  // Where the table lives. Changing the database closes the table first; a
  // DatabaseName clears DatabaseFileName, and a DatabaseFileName clears
  // DatabaseName when the component has a Name.
  void SetDatabaseName(std::string_view name);
  void SetDatabaseFileName(std::string_view name);

  // The current index. On an open table the change applies at once; when
  // the index does not exist the previous choice is restored and the error
  // passes on. IndexFieldNames takes the first index whose leading fields
  // are the given ones, of either case sensitivity.
  void SetIndexName(std::string_view name);
  const std::string& IndexFieldNames() const { return index_field_names_; }
  void SetIndexFieldNames(std::string_view names);
  // The field of the current index's field `index` (nullptr for a hidden
  // record id).
  TField* GetIndexField(int32_t index);

  // Settings a new table is created with; while open they read the table's.
  uint8_t BLOBCompression() const;
  void SetBLOBCompression(uint8_t level);
  int32_t BLOBBlockSize() const;
  void SetBLOBBlockSize(int32_t size);
  bool Encrypted() const;
  void SetEncrypted(bool value) { encrypted_ = value; }
  const std::string& Password() const { return TablePassword(); }
  // Closes an open table first.
  void SetReadOnly(bool value);
  bool StoreDefs() const { return store_defs_; }
  void SetStoreDefs(bool value) { store_defs_ = value; }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  void SetSessionName(std::string_view name);
  // While open: whether the table has "@" indexes beyond the record id's.
  bool AutoIndexes() const;
  void SetAutoIndexes(bool value) { auto_indexes_ = value; }
  void SetCacheEnabled(bool value) { cache_disabled_ = !value; }
  bool NoIndexProgress() const { return no_index_progress_; }
  void SetNoIndexProgress(bool value) { no_index_progress_ = value; }
  void SetRecordCountHint(int32_t hint) { record_count_hint_ = hint; }
  bool TemporaryStore() const { return temporary_store_; }
  bool DeleteOnClose() const { return delete_on_close_; }
  // Whether the table exists; the database is left connected or not as it
  // was.
  bool Exists();

  // Master/detail. A source that would link the table to itself raises
  // "TQuorDataSet.SetDataSource - Invalid DataSource".
  TDataSource* MasterSource() const { return master_link_.DataSource(); }
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const { return master_link_.FieldNames(); }
  void SetMasterFields(std::string_view names) { master_link_.SetFieldNames(names); }
  TQuorMasterDataLink& MasterLink() { return master_link_; }
  // After the detail's current index changed.
  void MasterIndexChanged();

  TtvProgressEvent OnProgress;
  TBuildIndexesProgressEvent OnBuildIndexesProgress;
  // Called while indexes are built or sorted.
  void ShowBuildIndexProgress(bool start, bool finish, double percent_done);

  // Maintenance (table_maintenance*.cpp). All but the index operations need
  // a closed table that no other dataset holds ("Table is busy").
  void CreateTable();
  void DeleteTable();
  void RenameTable(std::string_view new_name, bool force = false);
  void SaveTable();
  void SetInMemory(bool value);
  void SetTemporary(bool value);
  bool ImportTable(TDataSource* source, const TIndexDefs* index_defs, std::string& log);
  void RestructureTable(bool encrypted, std::string_view password, int32_t block_size,
                        uint8_t compression);
  void RestructureAsIs();
  bool RepairTable(std::string& log);
  void AddIndex(std::string_view name, std::string_view fields, TIndexOptions options,
                std::string_view desc_fields = {}, std::string_view case_ins_fields = {});
  void DeleteIndex(std::string_view name);
  std::string CreateTemporaryIndex(std::string_view fields, std::string_view desc_fields,
                                   std::string_view case_ins_fields);
  void CreateTemporaryTable(int32_t record_count_hint);
  void DeleteTemporaryTable();
  bool IsTableEncrypted();
  int32_t GetLastAutoInc();
  void SetLastAutoInc(int32_t next_value);
  std::vector<std::string> GetTableNames();

  // TTableClient
  bool Temporary() const override { return temporary_store_; }
  bool CacheEnabled() const override { return !cache_disabled_; }
  int32_t RecordCountHint() const override { return record_count_hint_; }

 protected:
  void InternalOpen() override;
  void DoOnNewRecord() override;
  TDataSource* GetDataSource() const override { return master_link_.DataSource(); }
  bool MasterLinkActive() const override;
  void BuildMasterFilter() override;

 private:
  friend class TTableWork;

  void MasterChanged();
  void MasterDisabled();
  void DoProgress(double percent_done);
  uint8_t FileStoreMode() const;
  void RaiseIfBusy(TTableFileHost& host, const char* operation);

  std::string index_field_names_;
  uint8_t blob_compression_ = clNone;
  int32_t blob_block_size_ = 512;
  bool encrypted_ = false;
  bool store_defs_ = false;
  bool exclusive_ = false;
  bool auto_indexes_ = false;
  bool cache_disabled_ = false;
  bool no_index_progress_ = false;
  bool temporary_store_ = false;
  bool delete_on_close_ = false;
  int32_t record_count_hint_ = 1000;
  TtvProgressProcess progress_process_ = tvppImport;
  TQuorMasterDataLink master_link_{*this};
  std::unique_ptr<TBuildIndexProgressWindow> build_index_window_;
};

}  // namespace vl
