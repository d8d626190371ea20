/*
 * Hands out the text of one field for given records, bypassing the field object where the layout
 * allows a direct read. The constructor picks the way once: strings are viewed through the record
 * layout, memos go through the data manager's blob reads, and the rest goes through the field's
 * AsString. Text reads a single record, while Texts reads a batch and reports to a visitor, taking
 * memos in stored order rather than the order asked for.
 */
#include "app/field_text_reader.h"

#include "app/app_table.h"
#include "crypto/secure_wipe.h"
#include "engine/blob_file_order.h"
#include "engine/data_manager.h"
#include "engine/record_layout.h"
#include "platform/field.h"
#include "platform/field_type.h"

namespace vl {

// A null field gives an empty view, so the caller cannot tell it from an empty string.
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
  // Without a data manager, or with a number outside the layout, the kind stays Other and Text
  // reads through the field object.
  if (manager == nullptr || field_no_ < 0 || field_no_ >= manager->Layout().FieldCount()) return;
  switch (manager->Layout().FieldType(field_no_)) {
    case ftString: kind_ = Kind::String; break;
    case ftMemo:
    case ftFmtMemo: kind_ = Kind::Memo; break;
    default: break;
  }
}

TFieldTextReader::~TFieldTextReader() { SecureWipe(other_); }

// The view is borrowed: for memos and other kinds it points into a member buffer that the next
// call reuses, so it must be used or copied before then.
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

// The index given to the visitor is the position in rec_nos, not the record number. A false from
// its Text or Failed ends the whole read.
void TFieldTextReader::Texts(std::span<const int32_t> rec_nos, TVisitor& visitor) {
  if (kind_ != Kind::Memo) {
    for (size_t i = 0; i < rec_nos.size(); ++i) {
      if (!visitor.Wanted(i)) continue;
      std::string_view text;
      try {
        text = Text(rec_nos[i]);
      } catch (...) {
        if (!visitor.Failed(i, std::current_exception())) return;
        continue;
      }
      // Outside the try, so an exception thrown by the visitor itself goes to the caller and is
      // not reported as a failed read.
      if (!visitor.Text(i, text)) return;
    }
    return;
  }
  // A null memo is read from its record alone; the others are gathered and
  // read in the order they are stored. The records are visited in their
  // own order, which is also about the order of their memos.
  TQuorDataManager* manager = table_.DataManager();
  const TRecordLayout& layout = manager->Layout();
  // Held for the whole read, the table's lock costs each record's read
  // only a count.
  struct Held {
    TQuorDataManager& manager;
    explicit Held(TQuorDataManager& m) : manager(m) { manager.Lock(); }
    ~Held() { manager.Unlock(); }
  } held(*manager);
  by_record_.clear();
  for (size_t i = 0; i < rec_nos.size(); ++i) {
    if (visitor.Wanted(i)) by_record_.push_back({rec_nos[i], i});
  }
  SortBySmallKey(by_record_, manager->RecordCount(),
                 [](const std::pair<int32_t, size_t>& item) { return item.first; }, bucket_);
  memo_records_.clear();
  memo_indexes_.clear();
  // The null flags of records far apart in memory: each is asked for some
  // records ahead, so that the reads overlap instead of waiting in turn.
  constexpr size_t kPrefetchDistance = 8;
  for (size_t k = 0; k < by_record_.size(); ++k) {
    if (k + kPrefetchDistance < by_record_.size()) {
      // The null flags take one bit per field, eight to a byte: the flag of field 19 is in byte 2.
      if (const uint8_t* ahead = manager->PeekIndexRecord(by_record_[k + kPrefetchDistance].first))
        __builtin_prefetch(ahead + layout.NullOffset() + field_no_ / 8);
    }
    const auto [rec_no, i] = by_record_[k];
    bool null;
    try {
      null = layout.IsNull(manager->GetRecord(rec_no), field_no_);
    } catch (...) {
      if (!visitor.Failed(i, std::current_exception())) return;
      continue;
    }
    if (null) {
      if (!visitor.Text(i, {})) return;
    } else {
      // The two lists run in parallel. For rec_nos {9, 2, 5} with record 2 null, index 1 is
      // answered at once and the lists become {5, 9} and {2, 0}, which lets Forward turn a list
      // position back into the caller's index.
      memo_records_.push_back(rec_no);
      memo_indexes_.push_back(i);
    }
  }
  struct Forward final : TBLOBValueVisitor {
    TVisitor& to;
    const std::vector<size_t>& indexes;
    Forward(TVisitor& visitor, const std::vector<size_t>& list) : to(visitor), indexes(list) {}
    bool Wanted(size_t index) override { return to.Wanted(indexes[index]); }
    bool Value(size_t index, std::span<const uint8_t> plain) override {
      return to.Text(indexes[index],
                     {reinterpret_cast<const char*>(plain.data()), plain.size()});
    }
    bool Failed(size_t index, std::exception_ptr error) override {
      return to.Failed(indexes[index], std::move(error));
    }
  } forward(visitor, memo_indexes_);
  manager->ReadBLOBValuesInFileOrder(field_no_, memo_records_, forward);
}

}  // namespace vl
