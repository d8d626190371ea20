// A small table for index tests: field headers, their layout and records kept
// in memory, with the data manager's record moves (a deleted record's slot
// takes the last record), readable through TIndexRecords.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/index_array.h"
#include "engine/index_header.h"
#include "engine/record_layout.h"
#include "engine/stored_bytes.h"

namespace vl::testing {

class TIndexTestTable : public TIndexRecords {
 public:
  explicit TIndexTestTable(std::vector<TFieldHeader> fields)
      : fields_(std::move(fields)), layout_(*TRecordLayout::Compute(fields_, 4.5)) {}

  const std::vector<TFieldHeader>& fields() const { return fields_; }
  const TRecordLayout& layout() const { return layout_; }

  int32_t IndexRecordCount() override { return static_cast<int32_t>(records_.size()); }
  const uint8_t* IndexRecord(int32_t rec_no) override { return records_.at(rec_no).data(); }

  // A blank record image: every field null, the given record id.
  std::vector<uint8_t> NewRecord(uint32_t id) const {
    std::vector<uint8_t> record(static_cast<size_t>(layout_.RecordSize()), 0);
    layout_.SetRecordId(record.data(), id);
    for (int32_t i = 0; i < layout_.FieldCount(); ++i) layout_.SetNull(record.data(), i, true);
    return record;
  }

  void SetString(std::vector<uint8_t>& record, int32_t field, const std::string& text) const {
    uint8_t* slot = record.data() + layout_.FieldOffset(field);
    std::memset(slot, 0, static_cast<size_t>(layout_.FieldSize(field)));
    std::memcpy(slot, text.data(), std::min<size_t>(text.size(), layout_.FieldSize(field)));
    layout_.SetNull(record.data(), field, false);
  }
  void SetWide(std::vector<uint8_t>& record, int32_t field, const std::u16string& text) const {
    uint8_t* slot = record.data() + layout_.FieldOffset(field);
    std::memset(slot, 0, static_cast<size_t>(layout_.FieldSize(field)));
    std::memcpy(slot, text.data(), std::min<size_t>(text.size() * 2, layout_.FieldSize(field)));
    layout_.SetNull(record.data(), field, false);
  }
  template <class T>
  void Set(std::vector<uint8_t>& record, int32_t field, T value) const {
    stored::Put<T>(record.data(), static_cast<size_t>(layout_.FieldOffset(field)), value);
    layout_.SetNull(record.data(), field, false);
  }

  // The data manager's record moves.
  void Append(std::vector<uint8_t> record) { records_.push_back(std::move(record)); }
  void Replace(int32_t rec_no, std::vector<uint8_t> record) { records_.at(rec_no) = std::move(record); }
  void Delete(int32_t rec_no) {
    records_.at(rec_no) = records_.back();
    records_.pop_back();
  }

 private:
  std::vector<TFieldHeader> fields_;
  TRecordLayout layout_;
  std::vector<std::vector<uint8_t>> records_;
};

}  // namespace vl::testing
