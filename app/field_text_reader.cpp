#include "app/field_text_reader.h"

#include "app/app_table.h"
#include "crypto/secure_wipe.h"
#include "engine/data_manager.h"
#include "engine/record_layout.h"
#include "platform/field.h"
#include "platform/field_type.h"

namespace vl {

std::string_view StoredString(const TRecordLayout& layout, const uint8_t* record,
                              int32_t field_no) {
  if (layout.IsNull(record, field_no)) return {};
  return layout.StoredString(record, field_no);
}

TFieldTextReader::TFieldTextReader(TAppTable& table, std::string_view field_name)
    : table_(table),
      field_(table.FieldByName(field_name)),
      field_no_(table.InternalGetFieldNo(field_name)),
      kind_(Kind::Other) {
  const TQuorDataManager* manager = table.DataManager();
  if (manager == nullptr || field_no_ < 0 || field_no_ >= manager->Layout().FieldCount()) return;
  switch (manager->Layout().FieldType(field_no_)) {
    case ftString: kind_ = Kind::String; break;
    case ftMemo:
    case ftFmtMemo: kind_ = Kind::Memo; break;
    default: break;
  }
}

TFieldTextReader::~TFieldTextReader() { SecureWipe(other_); }

std::string_view TFieldTextReader::Text(int32_t rec_no) {
  TQuorDataManager* manager = table_.DataManager();
  if (kind_ == Kind::Other) {
    table_.ReadRecord(rec_no, [&] { other_ = field_.AsString(); });
    return other_;
  }
  const TRecordLayout& layout = manager->Layout();
  const uint8_t* record = manager->GetRecord(rec_no);
  if (kind_ == Kind::String) return StoredString(layout, record, field_no_);
  if (layout.IsNull(record, field_no_)) return {};
  manager->ReadBLOBValue(&blob_, field_no_, rec_no);
  return {reinterpret_cast<const char*>(blob_.Memory()), static_cast<size_t>(blob_.Length())};
}

}  // namespace vl
