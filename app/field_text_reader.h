// TFieldTextReader: the text of one field of a table's records, read by
// physical record number straight from the table's record images and BLOB
// values, without moving a cursor or making a stream per record; for the
// scans that read one field of many records (quick find's names, Find,
// Update Field).
//
// A string field is read from the record image as stored (its bytes up to
// the first zero); a memo is decoded into a buffer kept from record to
// record (a null memo reads as empty); any other type through its field
// (TAppTable::ReadRecord). The text is what the field's AsString gives.
// Raises the engine's errors for a record or value that cannot be read.
//
// Ownership: the table outlives the reader; a text is valid until the next
// call. Thread use: the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/stream.h"

namespace vl {

class TAppTable;
class TField;
class TRecordLayout;

// The text of a string field in a record image: its bytes up to the first
// zero, empty when null.
std::string_view StoredString(const TRecordLayout& layout, const uint8_t* record,
                              int32_t field_no);

class TFieldTextReader {
 public:
  // The table is open and has the field.
  TFieldTextReader(TAppTable& table, std::string_view field_name);
  ~TFieldTextReader();
  TFieldTextReader(const TFieldTextReader&) = delete;
  TFieldTextReader& operator=(const TFieldTextReader&) = delete;

  std::string_view Text(int32_t rec_no);
  // Whether the field is a string or memo (the other types are not text
  // to search).
  bool IsText() const { return kind_ != Kind::Other; }

 private:
  enum class Kind { String, Memo, Other };

  TAppTable& table_;
  TField& field_;
  int32_t field_no_;
  Kind kind_;
  TMemoryStream blob_;
  std::string other_;
};

}  // namespace vl
