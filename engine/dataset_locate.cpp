// TQuorDataset: Locate and Lookup. Key values become search conditions in
// the fields' stored form straight from their variants (no text round
// trip, so no digit of a double or millisecond of a date-time is lost); the
// most selective condition is answered through an index, the others are
// tested per record, and only records the dataset lists (and OnFilterRecord
// accepts) count; the one shown first wins.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/data_manager.h"
#include "engine/quor_dataset.h"
#include "engine/search_value.h"
#include "engine/session.h"
#include "platform/exception.h"

namespace vl {

namespace {

bool IsTextField(TFieldType type) { return type == ftString || type == ftWideString; }

// to_chars without a precision gives the shortest text that reads back as the same double,
// whatever the locale: 0.1 becomes "0.1" and 2.0 becomes "2".
std::string DoubleText(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

}  // namespace

// Fills a condition's value buffer from a variant. False when the value
// cannot equal any record id (a number outside the ids' range).
static bool StoreLocateValue(TQuorDataset& dataset, TQuorDataManager& manager,
                             TSearchOperation& operation, const Variant& value) {
  const TRecordLayout& layout = manager.Layout();
  const int32_t f = operation.FieldNo;
  const uint16_t vtype = value.VarType();
  // PrepareValueBuffer may rewrite the operator it is given (IsNull becomes Equal on a null
  // value), so the result is copied back into the condition.
  auto text_path = [&](const std::string& text) {
    TSearchOperator op = operation.Operator;
    dataset.PrepareValueBuffer(f, op, text, operation.Value);
    operation.Operator = op;
  };
  switch (vtype) {
    case varSmallint: case varInteger: case varByte: case varWord: case varShortInt:
    case varInt64: case varLongWord: case varBoolean: case varSingle: case varDouble:
    case varCurrency: case varDate: case varOleStr: case varString:
      break;
    default:
      throw Exception("TQuorDataset.PrepareAndLocate - Unsupported variant type " +
                      std::to_string(vtype));
  }
  const bool is_text = vtype == varOleStr || vtype == varString;
  const TFieldType type = f < 0 ? ftAutoInc : layout.FieldType(f);
  // BLOB fields take the text path whatever the variant's kind. PrepareValueBuffer then decides:
  // with Equal, an empty text asks for null and any other text throws.
  if (is_text || (f >= 0 && IsBlobFieldType(type))) {
    if (f >= 0 && IsTextField(type)) {
      TSearchOperator op = operation.Operator;
      const std::string text = value.AsString();
      // Preparing with empty text checks the field number, resets the buffer and, for Equal, marks
      // the value null. An empty key therefore finds null fields; a non-empty one clears the mark
      // below before its text is stored.
      dataset.PrepareValueBuffer(f, op, {}, operation.Value);
      operation.Operator = op;
      if (!text.empty()) {
        SetSearchValueNull(layout, operation.Value, false);
        StoreSearchText(layout, f, text, operation.Value);
      }
      return true;
    }
    text_path(value.AsString());
    return true;
  }
  // Not text: a value of its own kind, stored as it is.
  TSearchOperator op = operation.Operator;
  dataset.PrepareValueBuffer(f, op, {}, operation.Value);
  operation.Operator = op;
  // The empty text above marked the value null for Equal. Left that way, CompareCondition would
  // match null fields and never look at the stored value.
  SetSearchValueNull(layout, operation.Value, false);
  const bool integral = vtype != varSingle && vtype != varDouble && vtype != varCurrency &&
                        vtype != varDate && vtype != varBoolean;
  if (f < 0) {
    // Ids are signed 32-bit numbers.
    const double number = integral ? static_cast<double>(value.AsInt64()) : value.AsDouble();
    // The negated range test also turns away NaN, which fails both comparisons. -3 passes;
    // 2147483648 and 1.5 do not. An integer too large for a double to hold exactly is far outside
    // the range, so its rounding does no harm.
    if (!(number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) ||
        number != std::floor(number))
      return false;
    StoreSearchRecordId(layout, static_cast<int64_t>(number), operation.Value);
    return true;
  }
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftCurrency:
      // The variant's kind picks the store call, not the field's: 2.5 sought in an integer field
      // goes on as a double and is not cut to 2 here.
      if (vtype == varBoolean)
        StoreSearchInteger(layout, f, value.AsBoolean() ? 1 : 0, operation.Value);
      else if (integral)
        StoreSearchInteger(layout, f, value.AsInt64(), operation.Value);
      else
        StoreSearchFloat(layout, f, value.AsDouble(), operation.Value);
      return true;
    case ftBoolean:
      // A number counts as true when it is not zero, so 2 finds true and 0 finds false.
      StoreSearchBoolean(layout, f, vtype == varBoolean ? value.AsBoolean() : value.AsDouble() != 0,
                         operation.Value);
      return true;
    case ftDate: case ftTime: case ftDateTime:
      StoreSearchDateTime(layout, f, value.AsDateTime(), operation.Value);
      return true;
    case ftString: case ftWideString:
      // A text field is compared with the value's written form: 5 as "5", 2.5 as "2.5", a boolean
      // as "true" or "false".
      StoreSearchText(layout, f,
                      vtype == varBoolean ? (value.AsBoolean() ? "true" : "false")
                      : vtype == varDate  ? DateTimeToStr(value.AsDateTime())
                      : integral          ? std::to_string(value.AsInt64())
                                          : DoubleText(value.AsDouble()),
                      operation.Value);
      return true;
    default:
      throw Exception("Error in TQuorDataSet.PrepareValueBuffer - unsupported field type!");
  }
}

// Returns a physical record number, or -1 when nothing matches, and leaves the cursor where it is;
// Locate and Lookup do the moving. Conditions are joined by "and", one per name in key_fields.
int32_t TQuorDataset::PrepareAndLocate(std::string_view key_fields, const Variant& key_values,
                                       TSearchOperator op, TFilterOptions options) {
  TSessionLock lock(GetSession());
  if (data_manager_ == nullptr) return -1;
  std::vector<std::string> names;
  const int32_t n = SplitFieldNames(key_fields, names);
  std::vector<TSearchOperation> operations(static_cast<size_t>(n));
  bool searchable = n > 0;
  for (int32_t i = 0; i < n; ++i) {
    TSearchOperation& operation = operations[static_cast<size_t>(i)];
    operation.FieldName = names[static_cast<size_t>(i)];
    operation.FieldNo = InternalGetFieldNo(operation.FieldName);
    operation.Operator = op;
    operation.Partial = !options.Contains(foNoPartialCompare);
    // Array elements pair with the names by position. Names beyond the array's end get Null,
    // surplus elements are ignored, and a value that is no array serves every name.
    const Variant value = key_values.IsArray()
                              ? (static_cast<size_t>(i) < key_values.ArrayLength()
                                     ? key_values.ArrayElement(static_cast<size_t>(i))
                                     : Variant::Null())
                              : key_values;
    // One clear value rules out any match, even on null fields. The loop still runs on, so an
    // unknown name or unsuitable value further along throws all the same.
    if (value.IsClear()) {
      searchable = false;
      continue;
    }
    if (!StoreLocateValue(*this, *data_manager_, operation, value)) searchable = false;
  }
  return searchable ? LocateRecord(operations, options) : -1;
}

// Walks the list in shown order, so the first hit is the answer and the scan can stop there. The
// list must be in step already; LocateRecord sees to that.
int32_t TQuorDataset::FindFirstVisibleMatch(const TSearchOperation& operation, TFilterOptions options) {
  const int32_t count = VisibleCount();
  const bool filter_event = Filtered() && static_cast<bool>(OnFilterRecord);
  for (int32_t p = 0; p < count; ++p) {
    const int32_t rec_no = ListAt(p);
    if (!IsRecordMatches(operation, options, data_manager_->GetRecord(rec_no))) continue;
    if (filter_event) {
      // The unindexed path owes OnFilterRecord its say as much as the other.
      std::vector<uint8_t> copy(data_manager_->GetRecord(rec_no),
                                data_manager_->GetRecord(rec_no) + RecordSize());
      // The check gets a copy, so nothing it does to the bytes reaches the stored record.
      if (!RecordPassesConditions(copy.data(), true)) continue;
    }
    return rec_no;
  }
  return -1;
}

int32_t TQuorDataset::LocateRecord(std::vector<TSearchOperation>& operations, TFilterOptions options) {
  TSessionLock lock(GetSession());
  SyncVisibleRecords();
  const auto n = static_cast<int32_t>(operations.size());
  if (VisibleCount() == 0 || n == 0) return -1;
  const bool case_sensitive = !options.Contains(foCaseInsensitive);
  // Without an index, GetMatchedRecordsArray would test the whole table; walking the visible list
  // can end at the first match.
  if (n == 1 && FindIndexForFields(operations[0].FieldName, "", case_sensitive) == -1)
    return FindFirstVisibleMatch(operations[0], options);
  const int32_t count = data_manager_->RecordCount();
  int32_t driving = 0;  // the first condition unless another is more selective
  if (n > 1) {
    int32_t smallest = count;
    for (int32_t i = 0; i < n; ++i) {
      std::vector<int32_t> items;
      int32_t matched = 0;
      // Mode 1 only counts when an index answers; without a usable one the records are scanned.
      GetMatchedRecordsArray(operations[static_cast<size_t>(i)], options, 1, items, matched);
      // A condition matching at most a twentieth of the table is good enough, and the rest need
      // not be counted. With 1000 records the limit is 50; below 20 records it is 0, so only a
      // condition without matches ends the loop early.
      if (matched <= count / 20) {
        driving = i;
        break;
      }
      if (matched < smallest) {
        driving = i;
        smallest = matched;
      }
    }
  }
  std::vector<int32_t> candidates;
  int32_t candidate_count = 0;
  GetMatchedRecordsArray(operations[static_cast<size_t>(driving)], options, 0, candidates,
                         candidate_count);
  const bool filter_event = Filtered() && static_cast<bool>(OnFilterRecord);
  int32_t best = -1, best_pos = -1;
  std::vector<uint8_t> copy;
  for (int32_t rec_no : candidates) {
    // Only a record the dataset lists can be found.
    const int32_t pos = FindVisiblePosition(rec_no);
    // Candidates come in index or record order, not shown order, so positions are compared. With
    // positions 7, 3, 5 the 7 is taken, 3 replaces it and 5 is skipped before any costlier test.
    if (pos < 0 || (best_pos >= 0 && pos >= best_pos)) continue;
    bool match = true;
    for (int32_t i = 0; i < n && match; ++i)
      if (i != driving)
        match = IsRecordMatches(operations[static_cast<size_t>(i)], options, data_manager_->GetRecord(rec_no));
    if (!match) continue;
    if (filter_event) {
      copy.assign(data_manager_->GetRecord(rec_no), data_manager_->GetRecord(rec_no) + RecordSize());
      if (!RecordPassesConditions(copy.data(), true)) continue;
    }
    best = rec_no;
    best_pos = pos;
  }
  return best;
}

bool TQuorDataset::Locate(std::string_view key_fields, const Variant& key_values,
                          TLocateOptions options) {
  TSessionLock lock(GetSession());
  if (!Active()) return false;
  // An open edit is finished first: the cursor must not move under it.
  CheckBrowseMode();
  // Finishing the edit may have changed the records, so the list is brought up to date only
  // afterwards.
  SyncVisibleRecords();
  if (VisibleCount() == 0) return false;
  TFilterOptions search;
  if (options.Contains(loCaseInsensitive)) search.Include(foCaseInsensitive);
  // The two option sets are opposites here: whole values are compared unless loPartialKey is
  // given.
  if (!options.Contains(loPartialKey)) search.Include(foNoPartialCompare);
  const int32_t rec_no = PrepareAndLocate(key_fields, key_values, TSearchOperator::Equal, search);
  if (rec_no < 0) return false;
  // Scroll events and the move come only after a hit; a failed search leaves the cursor in place.
  DoBeforeScroll();
  SetTablePositionByPhysRecNo(rec_no);
  Resync(TResyncMode{rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

// Reads the result fields by moving the cursor to the match and back, without calling the scroll
// events itself. The comparison is case-sensitive and on whole values.
Variant TQuorDataset::Lookup(std::string_view key_fields, const Variant& key_values,
                             std::string_view result_fields) {
  TSessionLock lock(GetSession());
  if (!Active()) return Variant::Null();
  CheckBrowseMode();
  const int32_t old_pos = current_pos_;
  const int32_t rec_no =
      PrepareAndLocate(key_fields, key_values, TSearchOperator::Equal, TFilterOptions{foNoPartialCompare});
  if (rec_no < 0) return Variant::Null();
  SetTablePositionByPhysRecNo(rec_no);
  Variant result;
  try {
    Resync(TResyncMode{rmExact, rmCenter});
    std::vector<std::string> names;
    SplitFieldNames(result_fields, names);
    // One name gives the plain value; several give an array in the order of the names.
    if (names.size() == 1) {
      result = FieldByName(names[0]).Value();
    } else {
      std::vector<Variant> values;
      for (const std::string& name : names) values.push_back(FieldByName(name).Value());
      result = Variant::Array(std::move(values));
    }
  } catch (...) {
    // An unknown result field throws after the move, so the old position is restored before the
    // exception goes on. A position of -1, as EndDirectAppend leaves it, becomes 0.
    current_pos_ = std::max(old_pos, 0);
    Resync(TResyncMode{rmExact, rmCenter});
    throw;
  }
  current_pos_ = std::max(old_pos, 0);
  Resync(TResyncMode{rmExact, rmCenter});
  return result;
}

}  // namespace vl
