#include "app/app_table.h"

#include <cstring>
#include <utility>

#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/database_manager.h"
#include "engine/index_header.h"
#include "engine/record_layout.h"
#include "engine/session.h"
#include "lib/string_manager.h"
#include "platform/blob_fields.h"
#include "platform/stream.h"

namespace vl {

// A memo value written while the record is edited: handed to the table when
// the stream is let go, and stored when the record is posted.
class TPendingBlobStream : public TMemoryStream {
 public:
  TPendingBlobStream(TAppTable& table, int32_t field_no) : table_(table), field_no_(field_no) {}
  ~TPendingBlobStream() override {
    std::string value(reinterpret_cast<const char*>(Memory()), static_cast<size_t>(Length()));
    table_.StorePending(field_no_, std::move(value));
  }

 private:
  TAppTable& table_;
  int32_t field_no_;
};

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

void TAppTable::SwitchIndex(std::string_view name) {
  if (!Active()) {
    SetIndexName(name);
    return;
  }
  if (StringManager.SameText(IndexName(), name)) return;
  CheckBrowseMode();
  const uint32_t id = GetCurrentRecordId();
  Close();
  SetIndexName(name);
  Open();
  if (id != 0) GotoRecordId(id);
}

bool TAppTable::LocateText(std::string_view field_name, std::string_view value) {
  CheckActive();
  CheckBrowseMode();
  TField& field = FieldByName(field_name);
  const int32_t count = VisibleCount();
  for (int32_t pos = 0; pos < count; ++pos) {
    bool match = false;
    ReadRow(pos, [&] { match = StringManager.SameText(field.AsString(), value); });
    if (match) {
      if (RecNo() != pos + 1) SetRecNo(pos + 1);
      return true;
    }
  }
  return false;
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

int32_t TAppTable::TableFieldNo(const TField& field) const {
  if (DataManager() == nullptr) return -1;
  const int32_t no = field.FieldNo() - 1;
  return no >= 0 && no < DataManager()->Layout().FieldCount() ? no : -1;
}

int32_t TAppTable::PhysicalRecordOf(const uint8_t* buffer) {
  if (buffer == nullptr) return -1;
  const int32_t pos = FindRecordById(DataManager()->Layout().RecordId(buffer));
  return pos < 0 ? -1 : VisibleRecordAt(pos);
}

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
  row_rec_no_ = rec_no;
  struct Restore {
    TAppTable& table;
    TDataSetState state;
    ~Restore() {
      table.row_rec_no_ = -1;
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

std::unique_ptr<TStream> TAppTable::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  const int32_t field_no = TableFieldNo(field);
  if (field_no < 0 || !TableOpen()) return nullptr;
  if (mode != bmRead) {
    if (!IsWriteState(State())) throw Exception("Dataset not in edit or insert mode");
    return std::make_unique<TPendingBlobStream>(*this, field_no);
  }
  auto stream = std::make_unique<TMemoryStream>();
  if (IsWriteState(State()) && row_rec_no_ < 0) {
    auto pending = pending_blobs_.find(field_no);
    if (pending != pending_blobs_.end()) {
      stream->WriteText(pending->second);
      stream->SetPosition(0);
      return stream;
    }
  }
  const uint8_t* record = GetActiveRecordBuffer();
  if (record == nullptr || DataManager()->Layout().IsNull(record, field_no)) return stream;
  const int32_t rec_no = row_rec_no_ >= 0 ? row_rec_no_ : PhysicalRecordOf(record);
  if (rec_no < 0) return stream;
  DataManager()->ReadBLOBValue(stream.get(), field_no, rec_no);
  stream->SetPosition(0);
  return stream;
}

void TAppTable::StorePending(int32_t field_no, std::string value) {
  uint8_t* record = GetActiveRecordBuffer();
  if (record == nullptr || !IsWriteState(State())) return;
  DataManager()->Layout().SetNull(record, field_no, value.empty());
  pending_blobs_[field_no] = std::move(value);
  SetModified(true);
}

void TAppTable::InternalPost() {
  const bool inserting = State() == dsInsert;
  int32_t rec_no = inserting ? -1 : PhysicalRecordOf(GetActiveRecordBuffer());
  std::map<int32_t, std::string> pending;
  pending.swap(pending_blobs_);
  try {
    TQuorDataset::InternalPost();
  } catch (...) {
    pending_blobs_.swap(pending);  // the edit goes on: keep what was typed
    throw;
  }
  if (inserting) rec_no = DataManager()->RecordCount() - 1;
  if (rec_no < 0) return;
  for (auto& [field_no, value] : pending) {
    TMemoryStream stream;
    stream.WriteText(value);
    DataManager()->WriteBLOBValue(&stream, field_no, rec_no);
    stream.Clear();
  }
}

void TAppTable::InternalCancel() {
  pending_blobs_.clear();
  TQuorDataset::InternalCancel();
}

void TAppTable::InternalOpen() {
  pending_blobs_.clear();
  TQuorDataset::InternalOpen();
}

void TAppTable::InternalClose() {
  pending_blobs_.clear();
  TQuorDataset::InternalClose();
}

}  // namespace vl
