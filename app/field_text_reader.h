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
// Texts reads the field of many records at once, in an order of its own:
// memos in the order their blocks are stored (each store page read once
// for all the memos on it), the other fields in the list's order. Each
// record gets what Text would give, or the error Text would raise, and the
// failure of one does not stop the others.
//
// Ownership: the table outlives the reader; a text is valid until the next
// call. Thread use: the GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

  // What Texts hands each record's text to. Texts asks Wanted(i) before it
  // reads the i-th record and skips it when false; Text or Failed returning
  // false ends Texts.
  class TVisitor {
   public:
    virtual ~TVisitor() = default;
    virtual bool Wanted(size_t index) = 0;
    // The text of rec_nos[index], valid during the call.
    virtual bool Text(size_t index, std::string_view text) = 0;
    virtual bool Failed(size_t index, std::exception_ptr error) = 0;
  };
  void Texts(std::span<const int32_t> rec_nos, TVisitor& visitor);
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
  // Texts' records in record order, and the memos to read, by record
  // number and index in its list.
  std::vector<std::pair<int32_t, size_t>> by_record_;
  std::vector<int32_t> bucket_;  // room for the sort by record number
  std::vector<int32_t> memo_records_;
  std::vector<size_t> memo_indexes_;
  std::string other_;
};

}  // namespace vl
