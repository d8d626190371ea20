// TQuorTable: properties, the current index on an open table, Exists, the
// master/detail link and index-building progress. Maintenance operations
// are in table_maintenance*.cpp.
#include "engine/quor_table.h"

#include <cmath>
#include <random>

#include "base/scope_exit.h"
#include "base/value_types.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/database_manager.h"
#include "engine/engine_dialogs.h"
#include "engine/session.h"
#include "engine/table_swap.h"
#include "platform/data_source.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace vl {


TQuorTable::TQuorTable(TComponent* owner) : TQuorDataset(owner) {
  // Both handlers capture this, which holds because the link is a member of the table and goes
  // away with it.
  master_link_.OnMasterChange = [this](TQuorMasterDataLink&) { MasterChanged(); };
  master_link_.OnMasterDisable = [this](TQuorMasterDataLink&) { MasterDisabled(); };
}

TQuorTable::~TQuorTable() {
  BeginDestroy();
  try {
    Close();
  } catch (...) {
    // A destructor cannot report a close that failed to write: an explicit
    // Close first is where that is raised.
  }
  // Detached after the close: once that has succeeded, a disable event raised here finds no open
  // table in MasterDisabled and returns at once.
  master_link_.SetDataSource(nullptr);
}

// Properties ------------------------------------------------------------------

void TQuorTable::SetDatabaseName(std::string_view name) {
  // Closed while the old name still stands, so the open table is left through the database it was
  // opened from.
  Close();
  // An empty name leaves DatabaseFileName as it is, so resetting one setting does not lose the
  // other.
  if (!name.empty()) TQuorDataset::SetDatabaseFileName("");
  TQuorDataset::SetDatabaseName(name);
}

void TQuorTable::SetDatabaseFileName(std::string_view name) {
  Close();
  if (!Name().empty()) TQuorDataset::SetDatabaseName("");
  TQuorDataset::SetDatabaseFileName(name);
}

uint8_t TQuorTable::BLOBCompression() const {
  return TableOpen() ? DataManager()->Header().BLOBCompression : blob_compression_;
}

// On an open table the call is ignored without an error. The stored setting stays as it was and is
// what BLOBCompression returns again after a close.
void TQuorTable::SetBLOBCompression(uint8_t level) {
  if (!TableOpen()) blob_compression_ = level;
}

int32_t TQuorTable::BLOBBlockSize() const {
  // A table without BLOB fields has no BLOB header to ask, so the stored setting answers even
  // while it is open. The cast is needed because BLOBs() is reached through a non-const data
  // manager.
  if (TableOpen() && DataManager()->Layout().HasBLOBs())
    return const_cast<TQuorDataManager*>(DataManager())->BLOBs().Header().BlockSize;
  return blob_block_size_;
}

void TQuorTable::SetBLOBBlockSize(int32_t size) {
  if (!TableOpen()) blob_block_size_ = size;
}

bool TQuorTable::Encrypted() const {
  return TableOpen() ? DataManager()->Header().Encrypted != 0 : encrypted_;
}

void TQuorTable::SetReadOnly(bool value) {
  // Setting the value it already has must not close an open table, so this test comes before
  // Close.
  if (value == ReadOnly()) return;
  Close();
  TQuorDataset::SetReadOnly(value);
}

void TQuorTable::SetExclusive(bool value) {
  // Unlike SetReadOnly, this refuses an active dataset instead of closing it.
  CheckInactive();
  exclusive_ = value;
}

void TQuorTable::SetSessionName(std::string_view name) {
  CheckInactive();
  TQuorDataset::SetSessionName(name);
}

bool TQuorTable::AutoIndexes() const {
  if (!Active() || !TableOpen()) return auto_indexes_;
  TTableIndexes& indexes = DataManager()->Indexes();
  int32_t automatic = 0;
  for (int32_t i = 0; i < indexes.Count(); ++i)
    if (indexes.Header(i).Name.starts_with('@')) ++automatic;
  // The record id's own "@" index counts as one: a single "@" name gives false, two give true.
  return automatic > 1;
}

// The current index ---------------------------------------------------------

void TQuorTable::SetIndexName(std::string_view name) {
  TSessionLock lock(GetSession());
  // Both old settings are copied before StoreIndexName and clear() overwrite them; the catch block
  // below needs them to go back.
  const std::string old_name = IndexName();
  const std::string old_fields = index_field_names_;
  StoreIndexName(name);
  index_field_names_.clear();
  if (!TableOpen()) return;
  TTableIndexes& indexes = DataManager()->Indexes();
  // Choosing the index that is already current ends here, without a reset or a rebuilt list. The
  // range test must come first, as CurrentIndex() may be negative.
  if (CurrentIndex() >= 0 && CurrentIndex() < indexes.Count() &&
      SameName(indexes.Header(CurrentIndex()).Name, name))
    return;
  if (name.empty()) {
    ResetIndex();
    return;
  }
  // The list is rebuilt once, after the index changed; the suspension ends
  // on every way out, so that a failed change leaves the list following
  // the table.
  BeginVisibleUpdate();
  {
    TScopeExit end([this] { EndVisibleUpdate(false); });
    ResetIndex();
    try {
      OpenIndex(name, -1);
    } catch (...) {
      if (!old_name.empty()) {
        StoreIndexName(old_name);
        // The number is looked up again by name. If the old index cannot be found, the table stays
        // on the reset order, and the first error is still the one that is rethrown.
        const int32_t old_no = indexes.IndexNo(old_name);
        if (old_no >= 0) OpenIndex(old_name, old_no);
      } else {
        StoreIndexName("");
        index_field_names_ = old_fields;
        if (!old_fields.empty()) {
          // Tries the two case sensitivities in the same order as SetIndexFieldNames, so that the
          // fields lead back to the same index.
          const int32_t old_no = FindIndexForFields(old_fields, "*", true) >= 0
                                     ? FindIndexForFields(old_fields, "*", true)
                                     : FindIndexForFields(old_fields, "*", false);
          if (old_no >= 0) OpenIndex("", old_no);
        }
      }
      throw;
    }
  }
  // Runs outside the block, so the guard has already ended the suspension when the records are
  // fetched again.
  if (Active()) Resync({});
}

void TQuorTable::SetIndexFieldNames(std::string_view names) {
  TSessionLock lock(GetSession());
  // The name and the field list exclude each other: SetIndexName clears the fields, this method
  // clears the name, and InternalOpen applies the fields only while the name is empty.
  index_field_names_ = names;
  StoreIndexName("");
  if (!TableOpen()) return;
  BeginVisibleUpdate();
  {
    TScopeExit end([this] { EndVisibleUpdate(false); });
    ResetIndex();
    // An empty list leaves the index reset. The guard still ends the suspension on this return.
    if (names.empty()) return;
    // Either case sensitivity serves.
    int32_t number = FindIndexForFields(names, "*", true);
    if (number < 0) number = FindIndexForFields(names, "*", false);
    if (number < 0)
      throw Exception("Index for fields \"" + std::string(names) + "\" does not exist.");
    OpenIndex("", number);
  }
  if (Active()) Resync({});
}

TField* TQuorTable::GetIndexField(int32_t index) {
  TSessionLock lock(GetSession());
  if (!TableOpen() || CurrentIndex() < 0)
    throw Exception("Error in TQuorDataSet.GetIndexField - invalid index, index = " +
                    std::to_string(index) + ".");
  const IndexHeaderType& header = DataManager()->Indexes().Header(CurrentIndex());
  if (index < 0 || index >= static_cast<int32_t>(header.FieldNumbers.size()))
    throw Exception("Error in TQuorDataSet.GetIndexField - invalid index, index = " +
                    std::to_string(index) + ".");
  // Field numbers in the index header count from 0 and FieldByNumber from 1, so a stored 0 asks
  // for field 1. A negative number stands for the record id, which is found by its name in the
  // table header.
  const int32_t field_no = header.FieldNumbers[static_cast<size_t>(index)];
  if (field_no < 0) return FindField(DataManager()->Header().RecordIdFieldName);
  TField* field = FieldByNumber(field_no + 1);
  if (field == nullptr)
    throw Exception("Error in TQuorDataSet.GetIndexField - no such field, FieldNo = " +
                    std::to_string(field_no) + ".");
  return field;
}

// Exists --------------------------------------------------------------------

bool TQuorTable::Exists() {
  if (Active()) return true;
  TQuorSession& session = GetSession();
  TSessionLock lock(session);
  // Only an in-memory table without a database file is looked for in the memory store.
  const uint8_t mode = InMemory() && DatabaseFileName().empty() ? kFileStoreMemory : kFileStoreDisk;
  auto ask = [&](TQuorDatabase& database) {
    TQuorDatabaseManager& host = *database.Manager();
    // A swap that was cut may have left the table without a file under its own name, so it is
    // finished or undone before the file is looked for.
    RecoverTableSwap(host, mode, TableName());
    return host.TableFileExists(TableName() + ".dat", mode);
  };
  if (TQuorDatabase* database = session.FindDatabase(DatabaseName(), DatabaseFileName())) {
    if (database->Connected()) return ask(*database);
    // Tested before Open, so a missing database gives false here.
    if (!database->Exists()) return false;
    database->Open();
    // The session's own database object is put back to unconnected but keeps its password, so a
    // later open does not have to be given it again.
    TScopeExit close([database] { database->CloseKeepingPassword(); });
    return ask(*database);
  }
  TQuorDatabase temporary(&session);
  temporary.SetTemporary(true);
  const std::string& name = DatabaseName();
  // A name with a colon or a slash is taken as a path and must be kept. Any other name is replaced
  // by a random one, so the temporary object does not clash with a database name in the session.
  if (name.find_first_of(":\\/") != std::string::npos) {
    temporary.SetDatabaseName(name);
  } else {
    std::random_device seed;
    temporary.SetDatabaseName("temp" + std::to_string(seed()));
  }
  temporary.SetDatabaseFileName(DatabaseFileName());
  if (!temporary.Exists()) return false;
  temporary.Open();
  // Declared after the temporary database, so it runs first and closes it before it is destroyed,
  // also when ask raises.
  TScopeExit close([&temporary] { temporary.Close(); });
  return ask(temporary);
}

// Opening finishes a rebuild that was cut -----------------------------------

void TQuorTable::InternalOpen() {
  TSessionLock lock(GetSession());
  // Must come before the base class opens the table, so that it opens a whole one.
  if (DatabaseManager() != nullptr) RecoverTableSwap(*DatabaseManager(), FileStoreMode(), TableName());
  TQuorDataset::InternalOpen();
  if (!index_field_names_.empty() && IndexName().empty()) {
    // Fields can be matched only now, since the indexes are known once the base class has opened
    // the table.
    int32_t number = FindIndexForFields(index_field_names_, "*", true);
    if (number < 0) number = FindIndexForFields(index_field_names_, "*", false);
    if (number < 0)
      throw Exception("Index for fields \"" + index_field_names_ + "\" does not exist.");
    BeginVisibleUpdate();
    TScopeExit end([this] { EndVisibleUpdate(false); });
    OpenIndex("", number);
  }
}

// Master/detail ---------------------------------------------------------------

void TQuorTable::SetMasterSource(TDataSource* source) {
  // The link is checked before it is set, so a refused source leaves the previous one in place.
  if (source != nullptr && IsLinkedTo(source))
    throw Exception("TQuorDataSet.SetDataSource - Invalid DataSource");
  master_link_.SetDataSource(source);
}

bool TQuorTable::MasterLinkActive() const {
  if (!master_link_.Active() || master_link_.Fields().empty() || !TableOpen() ||
      CurrentIndex() < 0)
    return false;
  const IndexHeaderType& header = DataManager()->Indexes().Header(CurrentIndex());
  const auto& fields = master_link_.Fields();
  // Master fields pair with the index's fields by position, so the index needs at least as many.
  // Two master fields on a three-field index use its first two.
  if (header.FieldNumbers.size() < fields.size()) return false;
  const TRecordLayout& layout = DataManager()->Layout();
  for (size_t i = 0; i < fields.size(); ++i) {
    const int32_t field_no = header.FieldNumbers[i];
    const TFieldType detail = field_no < 0 ? ftAutoInc : layout.FieldType(field_no);
    const TFieldType master = fields[i]->DataType();
    // Different types still link when both are numeric or neither is: an integer goes with a large
    // integer, but a string does not go with an integer.
    if (detail != master && IsNumericType(detail) != IsNumericType(master)) return false;
  }
  return true;
}

// Turns the master's current values into a filter on the leading fields of the current index.
// Master values 7 and null on index fields A and B give "([A] = '7') and ([B] IS NULL )".
void TQuorTable::BuildMasterFilter() {
  TSessionLock lock(GetSession());
  if (!TableOpen() || CurrentIndex() < 0) return;
  const IndexHeaderType& header = DataManager()->Indexes().Header(CurrentIndex());
  const auto& fields = master_link_.Fields();
  const auto& table_fields = DataManager()->Table().Fields;
  std::string text;
  for (size_t i = 0; i < fields.size() && i < header.FieldNumbers.size(); ++i) {
    const int32_t field_no = header.FieldNumbers[i];
    const std::string name = field_no < 0 ? DataManager()->Header().RecordIdFieldName
                                          : table_fields[static_cast<size_t>(field_no)].Name;
    const TField& master = *fields[i];
    // A null master value and an empty text both become an IS NULL condition.
    const std::string value = master.IsNull() ? std::string() : master.AsString();
    if (!text.empty()) text += " and ";
    // Every value is one quoted literal, whatever it holds, and compares
    // whole (the parser's no-partial option): a master "A" does not match
    // a detail "AB", and no master value can add conditions.
    if (value.empty())
      text += "([" + name + "] IS NULL )";
    else
      text += "([" + name + "] = " + QuotedString(value, '\'') + ")";
  }
  TSearchParser& parser = MasterParser();
  parser.SetOptions(TFilterOptions{foNoPartialCompare});
  // Unchanged text keeps the prepared expression, so moving between master records with equal link
  // values costs no new parse.
  if (parser.Text() != text || parser.OperationCount() == 0) parser.PrepareExpression(text);
}

void TQuorTable::MasterChanged() {
  TSessionLock lock(GetSession());
  if (!TableOpen()) return;
  BuildVisibleRecords();
  if (Active()) First();
}

void TQuorTable::MasterDisabled() {
  TSessionLock lock(GetSession());
  if (!TableOpen()) return;
  BuildVisibleRecords();
  if (Active()) First();
}

void TQuorTable::MasterIndexChanged() {
  // The filter takes its field names from the current index, so a new index needs a new filter
  // even when the master has not moved.
  if (master_link_.Active() && !master_link_.Fields().empty()) MasterChanged();
}

void TQuorTable::DoOnNewRecord() {
  if (master_link_.Active() && TableOpen() && CurrentIndex() >= 0) {
    const auto& fields = master_link_.Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      // Fills the same index fields that BuildMasterFilter compares, so the new record belongs to
      // the current master record.
      TField* target = GetIndexField(static_cast<int32_t>(i));
      if (target == nullptr) continue;
      const TField& master = *fields[i];
      if (master.IsNull())
        target->Clear();
      else if (target->DataType() == ftLargeint)
        target->SetAsLargeInt(master.AsLargeInt());
      else
        target->Assign(master);
    }
  }
  // The base class goes last, so its new-record step finds the link fields filled.
  TQuorDataset::DoOnNewRecord();
}

// Index-building progress -----------------------------------------------------

void TQuorTable::ShowBuildIndexProgress(bool start, bool finish, double percent_done) {
  // A handler replaces the built-in window altogether, including the disabling of controls.
  if (OnBuildIndexesProgress) {
    OnBuildIndexesProgress(*this, percent_done, start, finish);
    return;
  }
  if (no_index_progress_) return;
  EngineDialogs().ProcessMessages();
  const auto percent = static_cast<int32_t>(std::lround(percent_done));
  if (start) {
    // Matched by EnableControls in the finish call, so each start needs its finish, with the
    // handler and no_index_progress_ unchanged in between.
    DisableControls();
    build_index_window_ = EngineDialogs().ShowBuildIndexProgress(TableName(), percent);
  } else if (finish) {
    if (build_index_window_) {
      build_index_window_->SetProgress(percent);
      build_index_window_.reset();
    }
    EnableControls();
  } else if (build_index_window_) {
    build_index_window_->SetProgress(percent);
  }
}

}  // namespace vl
