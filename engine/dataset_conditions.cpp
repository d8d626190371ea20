// TQuorDataset: single search conditions (a field, an operator, a value):
// the value in the field's stored form, the records that match through an
// index or a scan, and the test of one record. The index path and the
// per-record test follow one rule, so a filter's build and its upkeep
// agree:
//   - "=", "<>" and the ordering operators compare with CompareIndexKeys
//     (nulls first); a value the field cannot hold compares as it is;
//   - the ordering operators never match a null field;
//   - text values compare as prefixes when the condition is partial or the
//     options lack foNoPartialCompare;
//   - LIKE and NOT LIKE never match a null field; on a memo field they test
//     the value stored for the record whose id the buffer holds;
//   - on BLOB fields only LIKE, NOT LIKE, IS NULL and IS NOT NULL apply;
//   - the record id is a signed number, also where the id index keeps its
//     ids in unsigned order (negative ones last).
#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/like_match.h"
#include "engine/data_manager.h"
#include "engine/index_key_compare.h"
#include "engine/quor_dataset.h"
#include "engine/search_value.h"
#include "engine/session.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace vl {

namespace {

bool IsOrdering(TSearchOperator op) {
  return op == TSearchOperator::LessOrEqual || op == TSearchOperator::GreaterOrEqual ||
         op == TSearchOperator::Less || op == TSearchOperator::Greater;
}

bool IsLike(TSearchOperator op) { return op == TSearchOperator::Like || op == TSearchOperator::NotLike; }

template <class T>
bool ParseNumber(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool PartialCompare(const TSearchOperation& operation, TFilterOptions options) {
  return operation.Partial || !options.Contains(foNoPartialCompare);
}

}  // namespace

int32_t TQuorDataset::TableRecordCount() {
  return data_manager_ == nullptr ? 0 : data_manager_->RecordCount();
}

int32_t TQuorDataset::InternalGetFieldNo(std::string_view name) {
  if (data_manager_ == nullptr) throw Exception("TQuorDataSet.InternalGetFieldNo - table is not opened.");
  if (SameText(name, data_manager_->Header().RecordIdFieldName)) return -1;
  const auto& fields = data_manager_->Table().Fields;
  for (size_t i = 0; i < fields.size(); ++i)
    if (SameText(name, fields[i].Name)) return static_cast<int32_t>(i);
  throw Exception("Field '" + std::string(name) + "' not found");
}

bool TQuorDataset::IsSupportedFieldType(uint8_t field_type) {
  switch (field_type) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
    case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftBytes:
    case ftAutoInc: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftWideString:
    case ftLargeint:
      return true;
    default:
      return false;
  }
}

void TQuorDataset::PrepareValueBuffer(int32_t field_no, TSearchOperator& op, std::string_view text,
                                      std::vector<uint8_t>& value_buffer) {
  if (data_manager_ == nullptr) throw Exception("Error in TQuorDataSet.PrepareValueBuffer - table is not opened.");
  const TRecordLayout& layout = data_manager_->Layout();
  if (field_no < -1 || field_no >= layout.FieldCount())
    throw Exception("Error in TQuorDataSet.PrepareValueBuffer - invalid field number.");
  InitSearchValue(layout, value_buffer);
  const TFieldType type = field_no < 0 ? ftAutoInc : layout.FieldType(field_no);
  if (field_no >= 0 && IsLike(op) && type != ftString && type != ftMemo && type != ftFmtMemo &&
      type != ftWideString) {
    throw Exception(
        "Error in TQuorDataSet.PrepareValueBuffer - 'like / not like' operation call with not "
        "AnsiString field!");
  }
  layout.SetRecordId(value_buffer.data(), static_cast<uint32_t>(data_manager_->Header().LastAutoInc) + 1);
  bool null;
  if (op == TSearchOperator::IsNull || (op == TSearchOperator::Equal && text.empty())) {
    op = TSearchOperator::Equal;
    null = true;
  } else if (op == TSearchOperator::IsNotNull || (op == TSearchOperator::NotEqual && text.empty())) {
    op = TSearchOperator::NotEqual;
    null = true;
  } else {
    null = false;
  }
  // A BLOB field keeps no value in the record: it can only be tested for
  // a value at all, or matched as text.
  if (field_no >= 0 && IsBlobFieldType(type) && !null && !IsLike(op)) {
    throw Exception(
        "Error in TQuorDataSet.PrepareValueBuffer - only LIKE, NOT LIKE, IS NULL and IS NOT NULL "
        "apply to BLOB fields.");
  }
  SetSearchValueNull(layout, value_buffer, null);
  if (text.empty()) return;
  const std::string bad = "'" + std::string(text) + "' is not a valid value for field '" +
                          (field_no < 0 ? data_manager_->Header().RecordIdFieldName
                                        : data_manager_->Table().Fields[static_cast<size_t>(field_no)].Name) +
                          "'";
  if (field_no < 0) {
    // A LIKE pattern matches the id's decimal text; any other value is a
    // signed number.
    if (IsLike(op)) {
      SetSearchValueText(layout, value_buffer, text);
      return;
    }
    int64_t id = 0;
    if (!ParseNumber(text, id)) throw Exception(bad);
    StoreSearchRecordId(layout, id, value_buffer);
    return;
  }
  if (IsLike(op)) {
    SetSearchValueText(layout, value_buffer, text);
    if (IsBlobFieldType(type)) return;
  }
  switch (type) {
    case ftString:
    case ftWideString:
      StoreSearchText(layout, field_no, text, value_buffer);
      break;
    case ftMemo:
    case ftFmtMemo:
      SetSearchValueText(layout, value_buffer, text);
      break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
      int64_t value;
      if (!ParseNumber(text, value)) {
        // A number too long for 64 bits still lies beyond every value.
        double wide;
        if (!ParseNumber(text, wide)) throw Exception(bad);
        StoreSearchFloat(layout, field_no, wide, value_buffer);
        break;
      }
      StoreSearchInteger(layout, field_no, value, value_buffer);
      break;
    }
    case ftBoolean:
      StoreSearchBoolean(layout, field_no, SameText(text, "true"), value_buffer);
      break;
    case ftFloat:
    case ftCurrency: {
      double value;
      if (!ParseNumber(text, value)) throw Exception(bad);
      StoreSearchFloat(layout, field_no, value, value_buffer);
      break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      const TDateTime value = type == ftDate   ? StrToDate(text)
                              : type == ftTime ? StrToTime(text)
                                               : StrToDateTime(text);
      StoreSearchDateTime(layout, field_no, value, value_buffer);
      break;
    }
    default:
      throw Exception("Error in TQuorDataSet.PrepareValueBuffer - unsupported field type!");
  }
}

void TQuorDataset::ConditionHeader(const TSearchOperation& operation, IndexHeaderType& header) const {
  header.FieldCount = 1;
  header.FieldNumbers = {operation.FieldNo};
  header.AscendingBits = {1};
  header.CaseInsensitiveBits = {0};
}

int TQuorDataset::CompareCondition(const TSearchOperation& operation, TFilterOptions options,
                                   const uint8_t* record, bool partial) {
  const TRecordLayout& layout = data_manager_->Layout();
  const int32_t f = operation.FieldNo;
  if (f >= 0) {
    const bool key_null = layout.IsNull(operation.Value.data(), f);
    const bool record_null = layout.IsNull(record, f);
    if (key_null || record_null) return key_null == record_null ? 0 : (key_null ? -1 : 1);
    const int8_t relation = SearchValueRelation(layout, operation.Value);
    if (relation == kValueAboveAll) return 1;
    if (relation == kValueBelowAll) return -1;
    IndexHeaderType header;
    ConditionHeader(operation, header);
    const int c = CompareIndexKeys(layout, header, operation.Value.data(), record,
                                   options.Contains(foCaseInsensitive), partial, true);
    return c == 0 && relation == kValueJustAbove ? 1 : c;
  }
  const int8_t relation = SearchValueRelation(layout, operation.Value);
  if (relation == kValueAboveAll) return 1;
  if (relation == kValueBelowAll) return -1;
  const auto key = static_cast<int32_t>(layout.RecordId(operation.Value.data()));
  const auto id = static_cast<int32_t>(layout.RecordId(record));
  return key < id ? -1 : (id < key ? 1 : 0);
}

bool TQuorDataset::MatchLikeRecord(const TSearchOperation& operation, TFilterOptions options,
                                   const uint8_t* record) {
  const TRecordLayout& layout = data_manager_->Layout();
  const int32_t f = operation.FieldNo;
  const std::string_view pattern = SearchValueText(layout, operation.Value);
  const bool ci = options.Contains(foCaseInsensitive);
  bool match;
  if (f < 0) {
    match = MatchLike(std::to_string(static_cast<int32_t>(layout.RecordId(record))), pattern, ci);
  } else {
    if (layout.IsNull(record, f)) return false;
    const TFieldType type = layout.FieldType(f);
    const auto* slot = record + layout.FieldOffset(f);
    const auto size = static_cast<size_t>(layout.FieldSize(f));
    if (type == ftWideString) {
      std::u16string text;
      for (size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(slot[i] | slot[i + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
      }
      match = MatchLikeW(text, Utf8ToUtf16(pattern), ci);
    } else if (IsBlobFieldType(type)) {
      // The value stored for this record, found by its id: whatever buffer
      // is tested, never the cursor's cached value.
      const int32_t rec_no = PhysRecNoOfId(layout.RecordId(record));
      if (rec_no < 0) return false;
      TMemoryStream stream;
      try {
        data_manager_->ReadBLOBValue(&stream, f, rec_no);
      } catch (const std::exception&) {
        return false;  // an unreadable value matches neither way
      }
      match = MatchLike(std::string_view(reinterpret_cast<const char*>(stream.Memory()),
                                         static_cast<size_t>(stream.Length())),
                        pattern, ci);
    } else {
      const auto* text = reinterpret_cast<const char*>(slot);
      match = MatchLike(std::string_view(text, strnlen(text, size)), pattern, ci);
    }
  }
  return match == (operation.Operator == TSearchOperator::Like);
}

bool TQuorDataset::IsRecordMatches(const TSearchOperation& operation, TFilterOptions options,
                                   const uint8_t* record_buffer) {
  if (IsLike(operation.Operator)) return MatchLikeRecord(operation, options, record_buffer);
  const int c = CompareCondition(operation, options, record_buffer, PartialCompare(operation, options));
  if (IsOrdering(operation.Operator) && operation.FieldNo >= 0 &&
      data_manager_->Layout().IsNull(record_buffer, operation.FieldNo))
    return false;
  switch (operation.Operator) {
    case TSearchOperator::Equal: return c == 0;
    case TSearchOperator::NotEqual: return c != 0;
    case TSearchOperator::LessOrEqual: return c >= 0;
    case TSearchOperator::GreaterOrEqual: return c <= 0;
    case TSearchOperator::Less: return c > 0;
    case TSearchOperator::Greater: return c < 0;
    default:
      throw Exception(
          "TQuorDataSet.IsRecordMatches - Unsupported search operation in "
          "TQuorDataSet.IsRecordMatches");
  }
}

void TQuorDataset::GetMatchedRecordsArray(const TSearchOperation& operation, TFilterOptions options,
                                          int mode, std::vector<int32_t>& items, int32_t& count) {
  items.clear();
  count = 0;
  const int32_t n = data_manager_->RecordCount();
  if (n == 0) return;
  const TRecordLayout& layout = data_manager_->Layout();
  const int32_t f = operation.FieldNo;
  int32_t index_no = -1;
  if (f < 0 || !IsBlobFieldType(layout.FieldType(f))) {
    const std::string& name = f < 0 ? data_manager_->Header().RecordIdFieldName
                                    : data_manager_->Table().Fields[static_cast<size_t>(f)].Name;
    index_no = FindIndexForFields(name, "", !options.Contains(foCaseInsensitive));
  }
  // The runs of ids below are those of the stored id order.
  if (f < 0 && index_no >= 0 && !LedByUnsignedRecordId(data_manager_->Indexes().Header(index_no)))
    index_no = -1;
  const bool partial = PartialCompare(operation, options);
  // A case-sensitive prefix compare does not follow the collation's order
  // ("ab" < "Ab" < "abc": the prefix "ab" matches the first and the third
  // but not the second), so its matches are no run of the index: scan.
  if (index_no >= 0 && partial && !options.Contains(foCaseInsensitive) && f >= 0 &&
      (layout.FieldType(f) == ftString || layout.FieldType(f) == ftWideString))
    index_no = -1;
  if (index_no < 0) {
    for (int32_t rec_no = 0; rec_no < n; ++rec_no)
      if (IsRecordMatches(operation, options, data_manager_->GetRecord(rec_no))) items.push_back(rec_no);
    count = static_cast<int32_t>(items.size());
    return;
  }
  if (IsLike(operation.Operator))
    throw Exception(
        "TQuorDataSet.GetMatchedRecordsArray - Like operator is not supported in "
        "GetMatchedRecordsArray procedure.");
  EnsureIndexSorted(index_no);
  const TIndexArray& array = data_manager_->Indexes().Array(index_no);
  int32_t first, after;  // the run of level records
  // Nulls sort first; the ordering operators skip them.
  int32_t non_null = 0;
  // The id index holds ids in unsigned order: the non-negative ones
  // (0 .. negatives-1), then the negative ones (negatives .. n-1), each part
  // ascending. In signed order the negative part comes first, so a signed
  // "below" or "above" may take the end of one part and the start of the
  // other. Other fields have no negative part (negatives = n).
  int32_t negatives = n;
  bool key_negative = false;
  if (f < 0) {
    auto id_cmp = [&](uint32_t key) {
      return [&, key](int32_t rec_no) {
        const uint32_t id = layout.RecordId(data_manager_->GetRecord(rec_no));
        return key < id ? -1 : (id < key ? 1 : 0);
      };
    };
    negatives = array.LowerBound(id_cmp(uint32_t{1} << 31));
    const int8_t relation = SearchValueRelation(layout, operation.Value);
    const uint32_t key = layout.RecordId(operation.Value.data());
    if (relation == kValueAboveAll || relation == kValueBelowAll) {
      first = after = negatives;
      key_negative = relation == kValueBelowAll;
    } else {
      first = array.LowerBound(id_cmp(key));
      after = array.UpperBound(id_cmp(key));
      key_negative = static_cast<int32_t>(key) < 0;
    }
  } else {
    auto cmp = [&](int32_t rec_no) {
      return CompareCondition(operation, options, data_manager_->GetRecord(rec_no), partial);
    };
    first = array.LowerBound(cmp);
    after = array.UpperBound(cmp);
    non_null = array.LowerBound([&](int32_t rec_no) {
      return layout.IsNull(data_manager_->GetRecord(rec_no), f) ? 1 : -1;
    });
  }
  std::pair<int32_t, int32_t> runs[2] = {{0, 0}, {0, 0}};
  // The records before position `before`, or from position `from` on, in
  // signed order.
  auto below = [&](int32_t before) {
    if (f < 0 && !key_negative) {
      runs[0] = {negatives, n};
      runs[1] = {0, before};
    } else {
      runs[0] = {f < 0 ? negatives : non_null, before};
    }
  };
  auto above = [&](int32_t from) {
    if (f < 0 && key_negative) {
      runs[0] = {from, n};
      runs[1] = {0, negatives};
    } else {
      runs[0] = {std::max(from, non_null), negatives};
    }
  };
  switch (operation.Operator) {
    case TSearchOperator::Equal: runs[0] = {first, after}; break;
    case TSearchOperator::NotEqual: runs[0] = {0, first}; runs[1] = {after, n}; break;
    case TSearchOperator::Less: below(first); break;
    case TSearchOperator::LessOrEqual: below(after); break;
    case TSearchOperator::Greater: above(after); break;
    case TSearchOperator::GreaterOrEqual: above(first); break;
    default:
      throw Exception(
          "TQuorDataSet.IsRecordMatches - Unsupported search operation in "
          "TQuorDataSet.IsRecordMatches");
  }
  for (const auto& [from, to] : runs) {
    if (to <= from) continue;
    count += to - from;
    if (mode == 1) continue;
    int32_t rec_no = array.At(from);
    for (int32_t k = from; k < to && rec_no >= 0; ++k, rec_no = array.Next(rec_no)) items.push_back(rec_no);
  }
}

void TQuorDataset::MarkMatchedRecords(const TSearchOperation& operation, TFilterOptions options,
                                      TBitsArray& bits) {
  const int32_t n = std::min(bits.Count(), data_manager_->RecordCount());
  if (n == 0) return;
  if (IsLike(operation.Operator)) {
    for (int32_t rec_no = 0; rec_no < n; ++rec_no)
      if (MatchLikeRecord(operation, options, data_manager_->GetRecord(rec_no))) bits.SetBit(rec_no, 1);
    return;
  }
  std::vector<int32_t> items;
  int32_t count = 0;
  GetMatchedRecordsArray(operation, options, 0, items, count);
  for (int32_t rec_no : items)
    if (rec_no < n) bits.SetBit(rec_no, 1);
}

}  // namespace vl
