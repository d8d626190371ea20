// TQuorDataset: the visible-record list (building it, keeping it in step
// with the dataset's own changes) and the single conditions of its filter,
// which the search parser asks for.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/like_match.h"
#include "engine/data_manager.h"
#include "engine/index_key_compare.h"
#include "engine/quor_dataset.h"
#include "engine/session.h"
#include "platform/exception.h"

namespace vl {

// The list ------------------------------------------------------------------

void TQuorDataset::SyncVisibleRecords() {
  if (!table_open_ || data_manager_ == nullptr) return;
  if (!visible_list_built_ || change_counter_seen_ != data_manager_->Header().ChangeCounter)
    BuildVisibleRecords();
}

void TQuorDataset::EndVisibleUpdate(bool reset) {
  if (visible_update_count_ <= 0) return;
  visible_update_count_ = reset ? 0 : visible_update_count_ - 1;
  if (visible_update_count_ == 0) BuildVisibleRecords();
}

bool TQuorDataset::FilterActive() const {
  if (!Filtered()) return false;
  const std::string& text = Filter();
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) > 32; });
}

bool TQuorDataset::HasVisibleConditions() const {
  return Filtered() || MasterLinkActive();
}

const IndexHeaderType& TQuorDataset::CurrentIndexHeader() const {
  return data_manager_->Indexes().Header(current_index_);
}

void TQuorDataset::BuildVisibleRecords() {
  if (!table_open_ || visible_update_count_ > 0) return;
  const int32_t remembered =
      current_pos_ >= 0 && current_pos_ < VisibleCount() ? visible_[static_cast<size_t>(current_pos_)]
                                                          : -1;
  visible_.clear();
  visible_list_built_ = true;
  current_pos_ = -1;
  TBitsArray* marks = nullptr;
  if (MasterLinkActive()) {
    BuildMasterFilter();
    marks = &master_parser_.Parse();
  }
  if (FilterActive()) {
    if (filter_parser_.Text() != Filter() || filter_parser_.OperationCount() == 0)
      filter_parser_.PrepareExpression(Filter());
    TBitsArray& filtered = filter_parser_.Parse();
    if (marks != nullptr)
      marks->AndBits(filtered);
    else
      marks = &filtered;
  }
  const int32_t count = data_manager_->RecordCount();
  visible_.reserve(static_cast<size_t>(count));
  auto take = [&](int32_t rec_no) {
    if (marks == nullptr || marks->GetBit(rec_no) != 0) visible_.push_back(rec_no);
  };
  if (current_index_ >= 0) {
    TTableIndexes& indexes = data_manager_->Indexes();
    indexes.SortIndex(current_index_, 1);
    for (int32_t rec_no : indexes.Array(current_index_).ToVector()) take(rec_no);
  } else {
    // A table without indexes (only a damaged index file leaves one so)
    // shows its records in physical order.
    for (int32_t rec_no = 0; rec_no < count; ++rec_no) take(rec_no);
  }
  if (remembered >= 0 && remembered < count) current_pos_ = FindVisiblePosition(remembered);
  change_counter_seen_ = data_manager_->Header().ChangeCounter;
}

bool TQuorDataset::VisibleListCurrent() const {
  return visible_list_built_ && data_manager_ != nullptr &&
         change_counter_seen_ == data_manager_->Header().ChangeCounter;
}

void TQuorDataset::TakeChangeCounter() {
  if (data_manager_ != nullptr) change_counter_seen_ = data_manager_->Header().ChangeCounter;
}

int32_t TQuorDataset::VisibleRecordAt(int32_t position) {
  if (!visible_list_built_) BuildVisibleRecords();
  SyncVisibleRecords();
  if (position < 0 || position >= VisibleCount()) return -1;
  return visible_[static_cast<size_t>(position)];
}

int32_t TQuorDataset::FindVisiblePosition(int32_t rec_no) const {
  const auto it = std::find(visible_.begin(), visible_.end(), rec_no);
  return it == visible_.end() ? -1 : static_cast<int32_t>(it - visible_.begin());
}

int32_t TQuorDataset::FindRecordById(uint32_t record_id) {
  if (data_manager_ == nullptr) return -1;
  const TRecordLayout& layout = data_manager_->Layout();
  auto id_at = [&](int32_t pos) {
    return layout.RecordId(data_manager_->GetRecord(visible_[static_cast<size_t>(pos)]));
  };
  // The cursor's own record and its neighbours answer nearly every call.
  for (int32_t pos : {current_pos_, current_pos_ + 1, current_pos_ - 1})
    if (pos >= 0 && pos < VisibleCount() && id_at(pos) == record_id) return pos;
  for (int32_t pos = 0; pos < VisibleCount(); ++pos)
    if (id_at(pos) == record_id) return pos;
  return -1;
}

bool TQuorDataset::RecordPassesConditions(const uint8_t* buffer) {
  if (MasterLinkActive() && !master_parser_.MatchRecord(buffer)) return false;
  if (!FilterActive()) return true;
  if (filter_parser_.Text() != Filter() || filter_parser_.OperationCount() == 0)
    filter_parser_.PrepareExpression(Filter());
  return filter_parser_.MatchRecord(buffer);
}

int32_t TQuorDataset::VisibleInsertionPoint(const uint8_t* buffer, int32_t skip) {
  if (current_index_ < 0) return skip >= 0 ? skip : VisibleCount();
  const TRecordLayout& layout = data_manager_->Layout();
  const IndexHeaderType& header = CurrentIndexHeader();
  int32_t low = 0, high = VisibleCount() - (skip >= 0 ? 1 : 0);
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    const int32_t at = skip >= 0 && mid >= skip ? mid + 1 : mid;
    const uint8_t* record = data_manager_->GetRecord(visible_[static_cast<size_t>(at)]);
    if (CompareIndexKeys(layout, header, buffer, record, false, false, false) < 0)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

void TQuorDataset::AddRecordAndUpdateVisible(const uint8_t* buffer) {
  SyncVisibleRecords();
  const int32_t place = data_manager_->AddRecord(buffer, current_index_);
  const int32_t rec_no = data_manager_->RecordCount() - 1;
  if (HasVisibleConditions()) {
    if (!RecordPassesConditions(buffer)) return;
    const int32_t q = visible_.empty() ? 0 : VisibleInsertionPoint(buffer, -1);
    visible_.insert(visible_.begin() + q, rec_no);
    current_pos_ = q;
  } else {
    const int32_t p = current_index_ < 0 ? VisibleCount() : std::clamp(place, 0, VisibleCount());
    visible_.insert(visible_.begin() + p, rec_no);
    current_pos_ = p;
  }
}

void TQuorDataset::UpdateRecordAndVisible(const uint8_t* buffer) {
  SyncVisibleRecords();
  const int32_t rec_no = visible_[static_cast<size_t>(current_pos_)];
  const int32_t g = data_manager_->UpdateRecord(buffer, current_index_, rec_no);
  if (HasVisibleConditions()) {
    if (RecordPassesConditions(buffer)) {
      if (VisibleCount() > 1) {
        const int32_t q = VisibleInsertionPoint(buffer, current_pos_);
        visible_.erase(visible_.begin() + current_pos_);
        visible_.insert(visible_.begin() + q, rec_no);
        current_pos_ = q;
      }
    } else {
      visible_.erase(visible_.begin() + current_pos_);
      if (current_pos_ >= VisibleCount()) --current_pos_;
    }
  } else if (g != current_pos_ && g != current_pos_ + 1 && g >= 0) {
    // g is an insertion point counted before the move.
    const int32_t target = g > current_pos_ ? g - 1 : g;
    visible_.erase(visible_.begin() + current_pos_);
    visible_.insert(visible_.begin() + std::min(target, VisibleCount()), rec_no);
    current_pos_ = std::min(target, VisibleCount() - 1);
  }
}

void TQuorDataset::DeleteRecordAndVisible() {
  SyncVisibleRecords();
  const int32_t r = visible_[static_cast<size_t>(current_pos_)];
  const int32_t last = data_manager_->RecordCount() - 1;
  int32_t last_pos = -1;
  if (r < last && HasVisibleConditions()) {
    std::vector<uint8_t> copy(data_manager_->GetRecord(last),
                              data_manager_->GetRecord(last) + RecordSize());
    if (RecordPassesConditions(copy.data())) last_pos = FindVisiblePosition(last);
  }
  const int32_t d = data_manager_->tvDeleteRecord(current_index_, r);
  if (r < last) {
    // The table's last record took the deleted one's number.
    if (!HasVisibleConditions()) last_pos = current_index_ >= 0 ? d : FindVisiblePosition(last);
    if (last_pos >= 0 && last_pos < VisibleCount()) visible_[static_cast<size_t>(last_pos)] = r;
  }
  visible_.erase(visible_.begin() + current_pos_);
  if (visible_.empty())
    current_pos_ = -1;
  else if (current_pos_ >= VisibleCount())
    current_pos_ = VisibleCount() - 1;
}

void TQuorDataset::SetFiltered(bool value) {
  TSessionLock lock(GetSession());
  TDataSet::SetFiltered(value);
  if (!Active()) return;
  if (value) {
    filter_parser_.SetOptions(FilterOptions());
    filter_parser_.PrepareExpression(Filter());
  }
  BuildVisibleRecords();
  First();
}

// The filter's conditions ----------------------------------------------------

int32_t TQuorDataset::TableRecordCount() {
  return data_manager_ == nullptr ? 0 : data_manager_->RecordCount();
}

int32_t TQuorDataset::InternalGetFieldNo(std::string_view name) {
  if (data_manager_ == nullptr) throw Exception("TQuorDataSet.InternalGetFieldNo - table is not opened.");
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  };
  if (same(name, data_manager_->Header().RecordIdFieldName)) return -1;
  const auto& fields = data_manager_->Table().Fields;
  for (size_t i = 0; i < fields.size(); ++i)
    if (same(name, fields[i].Name)) return static_cast<int32_t>(i);
  throw Exception("Field '" + std::string(name) + "' not found");
}

namespace {

template <class T>
bool ParseNumber(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

void TQuorDataset::PrepareValueBuffer(int32_t field_no, TSearchOperator& op, std::string_view text,
                                      std::vector<uint8_t>& value_buffer) {
  const TRecordLayout& layout = data_manager_->Layout();
  if (value_buffer.empty()) {
    value_buffer.assign(static_cast<size_t>(layout.RecordSize()), 0);
    std::memset(value_buffer.data() + layout.NullOffset(), 0xFF,
                static_cast<size_t>(layout.NullBytes()));
  }
  if (op == TSearchOperator::IsNull) op = TSearchOperator::Equal;
  if (op == TSearchOperator::IsNotNull) op = TSearchOperator::NotEqual;
  uint8_t* record = value_buffer.data();
  if (field_no < 0) {
    uint32_t id = 0;
    if (!text.empty() && !ParseNumber(text, id))
      throw Exception("'" + std::string(text) + "' is not a valid record id");
    layout.SetRecordId(record, id);
    return;
  }
  if (text.empty()) return;
  const TFieldType type = layout.FieldType(field_no);
  uint8_t* slot = record + layout.FieldOffset(field_no);
  const auto size = static_cast<size_t>(layout.FieldSize(field_no));
  const std::string bad = "'" + std::string(text) + "' is not a valid value for field '" +
                          data_manager_->Table().Fields[static_cast<size_t>(field_no)].Name + "'";
  switch (type) {
    case ftString:
      std::memset(slot, 0, size);
      std::memcpy(slot, text.data(), std::min(text.size(), size - 1));
      break;
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftLargeint:
    case ftAutoInc: {
      int64_t value;
      if (!ParseNumber(text, value)) throw Exception(bad);
      std::memcpy(slot, &value, size);  // little-endian: the low bytes
      break;
    }
    case ftFloat:
    case ftCurrency: {
      double value;
      if (!ParseNumber(text, value)) throw Exception(bad);
      std::memcpy(slot, &value, 8);
      break;
    }
    case ftBoolean: {
      const bool truth = text == "true" || text == "TRUE" || text == "True" || text == "1";
      if (!truth && text != "false" && text != "FALSE" && text != "False" && text != "0")
        throw Exception(bad);
      const uint16_t value = truth ? 1 : 0;
      std::memcpy(slot, &value, 2);
      break;
    }
    default:
      throw Exception("Field '" + data_manager_->Table().Fields[static_cast<size_t>(field_no)].Name +
                      "' cannot be searched");
  }
  layout.SetNull(record, field_no, false);
}

bool TQuorDataset::IsRecordMatches(const TSearchOperation& operation, TFilterOptions options,
                                   const uint8_t* record_buffer) {
  const TRecordLayout& layout = data_manager_->Layout();
  const uint8_t* key = operation.Value.data();
  const bool case_insensitive = options.Contains(foCaseInsensitive);
  if (operation.Operator == TSearchOperator::Like || operation.Operator == TSearchOperator::NotLike) {
    if (operation.FieldNo < 0 || layout.FieldType(operation.FieldNo) != ftString)
      throw Exception("LIKE needs a string field");
    if (layout.IsNull(record_buffer, operation.FieldNo)) return false;
    const auto size = static_cast<size_t>(layout.FieldSize(operation.FieldNo));
    const auto* text = reinterpret_cast<const char*>(record_buffer + layout.FieldOffset(operation.FieldNo));
    const auto* pattern = reinterpret_cast<const char*>(key + layout.FieldOffset(operation.FieldNo));
    const bool match = MatchLike(std::string_view(text, strnlen(text, size)),
                                 std::string_view(pattern, strnlen(pattern, size)), case_insensitive);
    return match == (operation.Operator == TSearchOperator::Like);
  }
  IndexHeaderType header;
  header.FieldCount = 1;
  header.FieldNumbers = {operation.FieldNo};
  header.AscendingBits = {1};
  const int c = CompareIndexKeys(layout, header, key, record_buffer, case_insensitive,
                                 operation.Partial, true);
  // c is the value against the record: the record relates to the value by
  // -c. An ordering test never holds for a null field.
  if (c != 0 && operation.Operator >= TSearchOperator::LessOrEqual &&
      operation.FieldNo >= 0 && layout.IsNull(record_buffer, operation.FieldNo))
    return false;
  switch (operation.Operator) {
    case TSearchOperator::Equal: return c == 0;
    case TSearchOperator::NotEqual: return c != 0;
    case TSearchOperator::Less: return c > 0;
    case TSearchOperator::LessOrEqual: return c >= 0;
    case TSearchOperator::Greater: return c < 0;
    case TSearchOperator::GreaterOrEqual: return c <= 0;
    default: return false;
  }
}

void TQuorDataset::MarkMatchedRecords(const TSearchOperation& operation, TFilterOptions options,
                                      TBitsArray& bits) {
  const int32_t count = std::min(bits.Count(), data_manager_->RecordCount());
  for (int32_t rec_no = 0; rec_no < count; ++rec_no)
    if (IsRecordMatches(operation, options, data_manager_->GetRecord(rec_no))) bits.SetBit(rec_no, 1);
}

}  // namespace vl
