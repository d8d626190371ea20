// TQuorTable: adding and deleting indexes of an open table and temporary
// indexes.
#include "base/scope_exit.h"
#include "engine/table_work.h"

namespace vl {

// Works on a closed table too: it is opened for the call and closed again on every way out, an
// exception included. The guards run in reverse order of declaration, so progress is silenced and
// unhooked before the table closes, and the session lock goes last.
void TQuorTable::AddIndex(std::string_view name, std::string_view fields, TIndexOptions options,
                          std::string_view desc_fields, std::string_view case_ins_fields) {
  TSessionLock lock(GetSession());
  const bool was_active = Active();
  if (!was_active) Open();
  TScopeExit restore([&] {
    if (!was_active) Close();
  });
  TTableIndexes& indexes = DataManager()->Indexes();
  // Building the index shows its progress.
  indexes.SetProgress([this](bool start, bool finish, double percent) {
    ShowBuildIndexProgress(start, finish, percent);
  });
  indexes.SetSuppressIndexProgress(false);
  TScopeExit quiet([&indexes] {
    indexes.SetSuppressIndexProgress(true);
    indexes.SetProgress({});
  });
  DataManager()->AddIndex(name, fields, options, desc_fields, case_ins_fields);
  ReloadIndexDefs();
  TakeChangeCounter();
}

void TQuorTable::DeleteIndex(std::string_view name) {
  TSessionLock lock(GetSession());
  const bool was_active = Active();
  if (!was_active) Open();
  TScopeExit restore([&] {
    if (!was_active) Close();
  });
  TQuorDataManager& manager = *DataManager();
  // This dataset is itself open by now and counts as one, so anything above one means another user
  // of the table.
  if (manager.GetDatasetCount() > 1)
    throw Exception("Error in TQuorDataset.InternalDeleteIndex - table \"" + TableName() +
                    "\" is busy: another dataset has it open.");
  // Finding a record by its id, and so every bookmark, relies on the
  // record-id index.
  if (SameName(name, "@" + manager.Header().RecordIdFieldName))
    throw Exception("Error in TQuorDataset.InternalDeleteIndex - index \"" + std::string(name) +
                    "\" holds the record ids and cannot be deleted.");
  TTableIndexes& indexes = manager.Indexes();
  // Both numbers are read before the deletion, which shifts the indexes that follow.
  const int32_t deleted = indexes.IndexNo(name);
  const int32_t current = CurrentIndex();
  // The list is held still while the current index number is stale.
  BeginVisibleUpdate();
  {
    TScopeExit end([this] { EndVisibleUpdate(false); });
    manager.DeleteIndex(name);
    // With current index 3, deleting index 1 gives 2, deleting index 5 leaves 3, and deleting
    // index 3 itself falls back to index 0 and clears the stored name.
    int32_t kept = current;
    if (deleted == current)
      kept = 0;
    else if (deleted >= 0 && deleted < current)
      kept = current - 1;
    if (deleted == current) StoreIndexName("");
    ReloadIndexDefs();
    OpenIndex("", kept);
  }
  // Runs only after the visible update has ended, when the current index number is valid again.
  if (Active()) Resync({});
}

std::string TQuorTable::CreateTemporaryIndex(std::string_view fields, std::string_view desc_fields,
                                             std::string_view case_ins_fields) {
  TSessionLock lock(GetSession());
  if (!TableOpen())
    throw Exception("Error in TQuorDataset.CreateTemporaryIndex - table is not opened.");
  // A temporary index is never stored, so opening a closed table just for this call would lose it;
  // a closed table is refused instead.
  return DataManager()->Indexes().CreateTemporaryIndex(fields, desc_fields, case_ins_fields);
}

}  // namespace vl
