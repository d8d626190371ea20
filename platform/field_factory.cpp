/*
 * Maps a type code to a new object of its field class, names it and hands it to the caller, who
 * owns it. The field belongs to no dataset until it is added to a field list.
 */
#include "platform/field_factory.h"

#include "platform/blob_fields.h"
#include "platform/boolean_field.h"
#include "platform/bytes_field.h"
#include "platform/database_error.h"
#include "platform/date_time_fields.h"
#include "platform/numeric_fields.h"
#include "platform/string_fields.h"

namespace vl {
namespace {

// Only the string and bytes classes receive size; it is ignored for the others.
std::unique_ptr<TField> MakeField(TFieldType type, int32_t size) {
  switch (type) {
    case ftString: return std::make_unique<TStringField>(size);
    case ftWideString: return std::make_unique<TWideStringField>(size);
    case ftSmallint: return std::make_unique<TSmallintField>();
    case ftInteger: return std::make_unique<TIntegerField>();
    case ftWord: return std::make_unique<TWordField>();
    case ftAutoInc: return std::make_unique<TAutoIncField>();
    case ftLargeint: return std::make_unique<TLargeintField>();
    case ftBoolean: return std::make_unique<TBooleanField>();
    case ftFloat: return std::make_unique<TFloatField>();
    case ftCurrency: return std::make_unique<TCurrencyField>();
    case ftBCD: return std::make_unique<TBCDField>();
    case ftDate: return std::make_unique<TDateField>();
    case ftTime: return std::make_unique<TTimeField>();
    case ftDateTime: return std::make_unique<TDateTimeField>();
    case ftBytes: return std::make_unique<TBytesField>(size);
    case ftBlob: return std::make_unique<TBlobField>();
    case ftMemo: return std::make_unique<TMemoField>();
    case ftGraphic: return std::make_unique<TGraphicField>();
    case ftFmtMemo: return std::make_unique<TFmtMemoField>();
    // Codes without a class, such as ftVarBytes or ftGuid, give null here, which CreateField turns
    // into an error that carries the field's name.
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<TField> CreateField(TFieldType type, std::string_view name, int32_t size) {
  // Checked here because the TField constructor stores the size unchecked. Zero passes, and a
  // negative size for ftInteger does no harm since it is not used.
  if ((type == ftString || type == ftWideString || type == ftBytes) && size < 0) {
    DatabaseError("Invalid field size");
  }
  std::unique_ptr<TField> field = MakeField(type, size);
  if (field == nullptr) DatabaseError("Field '" + std::string(name) + "' is of an unknown type");
  field->SetFieldName(name);
  return field;
}

}  // namespace vl
