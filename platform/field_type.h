// The platform's field-type codes. Table files and typed values store these
// ordinals: DO NOT CHANGE THESE ENUM VALUES.
#pragma once

#include <cstdint>

namespace vl {

enum TFieldType : uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
  ftTimeStamp = 36,
  ftFMTBcd = 37,
};

constexpr int kFieldTypeCount = 38;

// The platform's name of a field type, as error messages print it.
constexpr const char* FieldTypeName(TFieldType type) {
  constexpr const char* kNames[kFieldTypeCount] = {
      "Unknown",   "String",    "SmallInt",    "Integer",  "Word",       "Boolean",
      "Float",     "Currency",  "BCD",         "Date",     "Time",       "DateTime",
      "Bytes",     "VarBytes",  "AutoInc",     "Blob",     "Memo",       "Graphic",
      "FmtMemo",   "ParadoxOle", "dBaseOle",   "TypedBinary", "Cursor",  "FixedChar",
      "WideString", "LargeInt", "ADT",         "Array",    "Reference",  "DataSet",
      "OraBlob",   "OraClob",   "Variant",     "Interface", "IDispatch", "Guid",
      "TimeStamp", "FMTBcd"};
  return type < kFieldTypeCount ? kNames[type] : "Unknown";
}

}  // namespace vl
