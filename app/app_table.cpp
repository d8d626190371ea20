#include "app/app_table.h"

#include <cstring>

#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/database_manager.h"
#include "engine/index_header.h"
#include "engine/record_layout.h"
#include "engine/session.h"

namespace vl {

TAppTable::TAppTable(TComponent* owner) : TQuorDataset(owner) {}

TAppTable::~TAppTable() {
  try {
    Close();
  } catch (...) {
    // A failed flush at close has nowhere to go from a destructor.
  }
}

TQuorDatabase& TAppTable::Database() const {
  TQuorDatabase* database = GetSession().FindDatabase(DatabaseName(), DatabaseFileName());
  if (database == nullptr || !database->Connected())
    throw Exception("Table \"" + TableName() + "\": its database is not open.");
  return *database;
}

// ---- Table component operations ----

bool TAppTable::Exists() {
  TQuorDatabaseManager* manager = Database().Manager();
  return manager->TableFileExists(TableName() + ".dat", 0);
}

void TAppTable::CreateTable() {
  CheckInactive();
  TQuorDataManager maker(TableName(), *Database().Manager());
  maker.CreateTable(table_field_defs_, index_defs_, 1000, false);
}

std::vector<std::string> TAppTable::IndexNames() {
  CheckActive();
  std::vector<std::string> names;
  TTableIndexes& indexes = DataManager()->Indexes();
  for (int32_t i = 0; i < indexes.Count(); ++i) names.push_back(indexes.Header(i).Name);
  return names;
}

std::vector<std::string> TAppTable::AddMissingIndexes() {
  CheckActive();
  std::vector<std::string> added;
  for (int i = 0; i < index_defs_.Count(); ++i) {
    const TIndexDef& def = index_defs_[i];
    if (DataManager()->IndexExists(def.Name())) continue;
    DataManager()->AddIndex(def.Name(), def.Fields(), def.Options(), def.DescFields(),
                            def.CaseInsFields());
    added.push_back(def.Name());
  }
  if (!added.empty()) Refresh();
  return added;
}

// ---- end of table component operations ----

void TAppTable::ReadRow(int32_t position, const std::function<void()>& read) {
  CheckActive();
  const int32_t rec_no = VisibleRecordAt(position);
  const auto size = static_cast<size_t>(DataManager()->RecordSize());
  const size_t buffer_size = AllocRecordBuffer().Size();
  if (row_buffer_.size() < buffer_size) row_buffer_.resize(buffer_size);
  std::memcpy(row_buffer_.data(), DataManager()->GetRecord(rec_no), size);
  // The fields read the calculation buffer in dsCalcFields: point it at
  // the copied record (TDataSet::CalculateFields sets it, and with no
  // calculated fields does nothing else).
  const TDataSetState saved = SetTempState(dsCalcFields);
  struct Restore {
    TAppTable& table;
    TDataSetState state;
    ~Restore() {
      table.RestoreState(state);
    }
  } restore{*this, saved};
  TDataSet::CalculateFields(row_buffer_.data());
  read();
}

uint32_t TAppTable::RecordIdAt(int32_t position) {
  if (!Active() || position < 0 || position >= VisibleCount()) return 0;
  return DataManager()->Layout().RecordId(DataManager()->GetRecord(VisibleRecordAt(position)));
}

bool TAppTable::GotoRecordId(uint32_t record_id) {
  if (!Active()) return false;
  SyncVisibleRecords();
  const int32_t pos = FindRecordById(record_id);
  if (pos < 0) return false;
  if (RecNo() != pos + 1) SetRecNo(pos + 1);
  return true;
}

}  // namespace vl
