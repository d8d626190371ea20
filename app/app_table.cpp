#include "app/app_table.h"

#include <cstring>

#include "engine/data_manager.h"
#include "engine/index_header.h"
#include "engine/record_layout.h"
#include "engine/session.h"

namespace vl {

TAppTable::TAppTable(TComponent* owner) : TQuorTable(owner) {
  // The data module's tables are small: an index put back is built
  // without a progress window.
  SetNoIndexProgress(true);
}

void TAppTable::InternalOpen() {
  TQuorTable::InternalOpen();
  // The engine reads a table's BLOB directory when a BLOB is first used,
  // but the window shows the current record's URL and notes as soon as the
  // table opens: a damaged directory fails the open here, before anything
  // is shown, and is reported once as a damaged file, not by every row and
  // panel that reads a memo after it. The open fails as a whole (the
  // dataset closes what it opened).
  if (DataManager() != nullptr) {
    TSessionLock lock(GetSession());
    DataManager()->BLOBs();
  }
}

TAppTable::~TAppTable() {
  try {
    Close();
  } catch (...) {
    // A failed flush at close has nowhere to go from a destructor.
  }
}

void TAppTable::CreateDefinedTable() {
  CheckInactive();
  FieldDefs().Assign(table_field_defs_);
  TQuorDataset::IndexDefs().Assign(index_defs_);
  CreateTable();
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
    AddIndex(def.Name(), def.Fields(), def.Options(), def.DescFields(), def.CaseInsFields());
    added.push_back(def.Name());
  }
  if (!added.empty()) Refresh();
  return added;
}

void TAppTable::ReadRow(int32_t position, const std::function<void()>& read) {
  CheckActive();
  ReadRecord(VisibleRecordAt(position), read);
}

void TAppTable::ReadRecord(int32_t rec_no, const std::function<void()>& read) {
  CheckActive();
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

const uint8_t* TAppTable::CurrentRecordImage() const {
  return Active() && State() == dsBrowse ? GetActiveRecordBuffer() : nullptr;
}

bool TAppTable::GotoRecordId(uint32_t record_id) {
  if (!Active()) return false;
  SyncVisibleRecords();
  const int32_t pos = FindRecordById(record_id);
  if (pos < 0) return false;
  if (RecNo() != pos + 1) SetRecNo(pos + 1);
  return true;
}

bool TAppTable::GotoRecordId(uint32_t record_id, int32_t rec_no) {
  if (!Active()) return false;
  TQuorDataManager* manager = DataManager();
  if (manager == nullptr || rec_no < 0 || rec_no >= manager->RecordCount() ||
      manager->Layout().RecordId(manager->GetRecord(rec_no)) != record_id)
    return GotoRecordId(record_id);
  const int32_t pos = FindVisiblePosition(rec_no);
  if (pos < 0) return false;
  if (RecNo() != pos + 1) SetRecNo(pos + 1);
  return true;
}

}  // namespace vl
