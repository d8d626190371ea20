// Filling an empty table in one go: the SQL engine's result tables.
#include <algorithm>
#include <cstring>

#include "base/tbl_exception.h"
#include "base/value_convert.h"
#include "engine/data_manager.h"
#include "engine/quor_dataset.h"
#include "engine/session.h"
#include "engine/table_indexes.h"
#include "platform/exception.h"

namespace vl {

bool TQuorDataset::BeginDirectAppend() {
  TSessionLock lock(GetSession());
  if (direct_append_) return true;
  if (!table_open_ || data_manager_ == nullptr || read_only_ || direct_insert_ ||
      data_manager_->RecordCount() != 0) {
    return false;
  }
  const TRecordLayout& layout = data_manager_->Layout();
  if (layout.HasBLOBs()) return false;
  for (const TFieldHeader& field : data_manager_->Table().Fields) {
    if (field.Required) return false;
  }
  // Only the record id may be kept unique: fresh ids cannot collide, any
  // other key would need the per-row check against an index in order.
  TTableIndexes& indexes = data_manager_->Indexes();
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    const IndexHeaderType& header = indexes.Header(i);
    const bool keyed = (header.IndexOptions & ((1u << ixUnique) | (1u << ixPrimary))) != 0;
    const bool id_only = header.FieldNumbers.size() == 1 && header.FieldNumbers[0] == -1;
    if (keyed && !id_only) return false;
  }
  direct_insert_buffer_ = TRecordBuffer(static_cast<size_t>(record_buffer_size_));
  indexes.BeginDeferredUpkeep(false);
  direct_append_ = true;
  return true;
}

void TQuorDataset::StartDirectRow() {
  TSessionLock lock(GetSession());
  if (!direct_append_) throw Exception("Error in TQuorDataSet.StartDirectRow - no fill is under way.");
  const TRecordLayout& layout = data_manager_->Layout();
  uint8_t* record = direct_insert_buffer_.Data();
  std::memset(record, 0, direct_insert_buffer_.Size());
  for (int32_t f = 0; f < layout.FieldCount(); ++f) layout.SetNull(record, f, true);
  // Every stored record came from this fill, each with the id after the
  // last one: the next id is above all of them.
  layout.SetRecordId(record, static_cast<uint32_t>(data_manager_->Header().LastAutoInc) + 1);
}

void TQuorDataset::SetDirectRowValue(const TQTblValue& value, int32_t field_no) {
  TSessionLock lock(GetSession());
  if (!direct_append_) throw Exception("Error in TQuorDataSet.SetDirectRowValue - no fill is under way.");
  const TRecordLayout& layout = data_manager_->Layout();
  if (field_no < 0 || field_no >= layout.FieldCount()) {
    throw QTblException::Fmt(9, {table_name_, int64_t{field_no}});
  }
  uint8_t* record = direct_insert_buffer_.Data();
  if (value.IsNull()) {
    layout.SetNull(record, field_no, true);
    return;
  }
  if (value.Data() == nullptr) throw QTblException::Fmt(19, {table_name_});
  const TFieldType type = layout.FieldType(field_no);
  if (value.FieldType() == type) {
    StoreFieldValue(record, field_no, &value);
    return;
  }
  // A value of another type never lands as its own bytes.
  TQTblValue converted(value);
  ConvertValue(converted, type);
  StoreFieldValue(record, field_no, converted.IsNull() ? nullptr : &converted);
}

void TQuorDataset::AppendDirectRow() {
  TSessionLock lock(GetSession());
  if (!direct_append_) throw Exception("Error in TQuorDataSet.AppendDirectRow - no fill is under way.");
  data_manager_->AddRecord(direct_insert_buffer_.Data(), -1);
}

void TQuorDataset::EndDirectAppend(bool sort) {
  TSessionLock lock(GetSession());
  if (!direct_append_) return;
  direct_append_ = false;
  direct_insert_buffer_ = TRecordBuffer();
  if (data_manager_ == nullptr) return;
  data_manager_->Indexes().EndDeferredUpkeep(sort);
  // The list is built again from the records at its next use.
  visible_list_built_ = false;
  find_list_stale_ = true;
  current_pos_ = -1;
  change_counter_seen_ = data_manager_->ViewStamp();
}

}  // namespace vl
