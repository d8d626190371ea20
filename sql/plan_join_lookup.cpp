#include "sql/plan_join_lookup.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "base/collation.h"
#include "base/value_compare.h"
#include "base/value_convert.h"
#include "engine/data_manager.h"
#include "engine/index_key_compare.h"
#include "engine/quor_dataset.h"
#include "engine/session.h"
#include "engine/table_indexes.h"

namespace vl {

namespace {

// Field types whose index compare finds equal exactly what the join's
// compare of the same type finds equal.
bool SearchableType(TFieldType type) {
  switch (type) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftBoolean:
    case ftDate:
    case ftTime:
      return true;
    default:
      return false;
  }
}

// The key as a value of the field's type: the key itself, or its
// conversion in scratch; nullptr when no value of the field converts to the
// key (2.5 against an integer field, a number out of its range).
const TQTblValue* KeyInFieldType(const TQTblValue& key, TFieldType field_type,
                                 TQTblValue& scratch) {
  if (key.FieldType() == field_type) return &key;
  try {
    scratch = key;
    ConvertValue(scratch, field_type);
    if (scratch.IsNull()) return nullptr;
    TQTblValue back(scratch);
    ConvertValue(back, key.FieldType());
    TQTblValue wanted(key);
    return CompareValues(back, wanted, false, false) == kCompareEqual ? &scratch : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Whether the keys (nulls aside) stand in ascending order of the join's
// compare.
bool KeysAscend(const std::vector<const TQTblValue*>& keys) {
  const TQTblValue* previous = nullptr;
  for (const TQTblValue* key : keys) {
    if (key == nullptr || key->IsNull()) continue;
    if (previous != nullptr) {
      uint8_t result;
      const TFieldType type = key->FieldType();
      if (previous->FieldType() == type && ComparisonType(type, type) == type) {
        // Values of one type are compared as they are, without copies:
        // CompareValues converts nothing then.
        result = CompareValues(const_cast<TQTblValue&>(*previous), const_cast<TQTblValue&>(*key),
                               false, false);
      } else {
        TQTblValue a(*previous), b(*key);
        result = CompareValues(a, b, false, false);
      }
      if (result == kCompareGreater) return false;
    }
    previous = key;
  }
  return true;
}

}  // namespace

bool IndexLookupFits(TFieldType field_type, TFieldType common_type) {
  if (!SearchableType(field_type)) return false;
  if (field_type == common_type) return true;
  const bool integer_field =
      field_type == ftSmallint || field_type == ftInteger || field_type == ftWord;
  return integer_field && (common_type == ftSmallint || common_type == ftInteger ||
                           common_type == ftWord || common_type == ftLargeint ||
                           common_type == ftFloat);
}

bool IndexLookupRecords(TQuorDataset& dataset, int32_t field,
                        const std::vector<const TQTblValue*>& keys, std::vector<int32_t>& records) {
  TQuorDataManager* manager = dataset.DataManager();
  const int32_t index_no = dataset.CurrentIndex();
  if (manager == nullptr || index_no < 0) return false;
  TSessionLock lock(dataset.GetSession());
  // The visible list as it stands: the stretches are cut to it.
  const int32_t visible = dataset.RecordCount();
  TTableIndexes& indexes = manager->Indexes();
  const IndexHeaderType& header = indexes.Header(index_no);
  const TRecordLayout& layout = manager->Layout();
  if (header.FieldCount < 1 || header.FieldNumbers.empty() || header.FieldNumbers[0] != field ||
      field < 0 || field >= layout.FieldCount()) {
    return false;
  }
  const TFieldType type = layout.FieldType(field);
  if (!SearchableType(type)) return false;
  if (!indexes.Array(index_no).Sorted()) indexes.SortIndex(index_no, 1);
  const TIndexArray& array = indexes.Array(index_no);
  // The join orders its inputs by ascending, case-sensitive indexes, whose
  // compare is the join's: keys in that order have their stretches one
  // after another.
  const bool ascending = !header.AllDescending && header.AscendingBit(0);
  const bool no_case = header.AllCaseInsensitive || header.CaseInsensitiveBit(0);
  if (!ascending || (no_case && type == ftString) || !KeysAscend(keys)) return false;

  // The compare of a key image on the leading field alone.
  IndexHeaderType leading = header;
  leading.FieldCount = 1;
  std::vector<uint8_t> image(static_cast<size_t>(layout.RecordSize()), 0);
  layout.SetNull(image.data(), field, false);
  const TCollation& collation = Collation();

  // The sign of a key against the record at an index position's record.
  TQTblValue scratch;
  std::string_view text;
  auto cmp = [&](int32_t r) {
    const uint8_t* record = manager->GetRecord(r);
    if (type != ftString) {
      return CompareIndexKeys(layout, leading, image.data(), record, false, false, false);
    }
    // The whole text: a key image would cut it to the field's size.
    if (layout.IsNull(record, field)) return 1;
    const std::string_view stored = layout.StoredString(record, field);
    if (stored == text) return 0;
    const int c = collation.Compare(text, stored, false);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  };
  // Sets the key that cmp compares; false when no record can equal it.
  auto set_key = [&](const TQTblValue* key) {
    if (key == nullptr || key->IsNull()) return false;
    const TQTblValue* value = KeyInFieldType(*key, type, scratch);
    if (value == nullptr) return false;
    if (type == ftString) {
      text = ValueTextView(*value);
      return true;
    }
    if (value->Size() != layout.FieldSize(field)) return false;
    std::memcpy(image.data() + layout.FieldOffset(field), value->Data(),
                static_cast<size_t>(layout.FieldSize(field)));
    return true;
  };

  // The records found, in index order, each once.
  std::vector<int32_t> found;
  const int32_t count = array.Count();
  // Each key's stretch begins at or after the previous one's end: the
  // search for it starts there and widens its step; a stretch is read to
  // its end record by record.
  {
    int32_t pos = 0;
    for (const TQTblValue* key : keys) {
      if (pos >= count) break;
      if (!set_key(key)) continue;
      if (cmp(array.At(pos)) > 0) {
        // Before the stretch: [below, above) holds its first position.
        int32_t below = pos, step = 1, above = pos + 1;
        while (above < count && cmp(array.At(above)) > 0) {
          below = above;
          step *= 2;
          above = std::min(count, below + step);
        }
        while (above - below > 1) {
          const int32_t middle = below + (above - below) / 2;
          if (cmp(array.At(middle)) > 0) {
            below = middle;
          } else {
            above = middle;
          }
        }
        pos = above;
      }
      if (pos >= count) break;
      for (int32_t r = array.At(pos); r >= 0 && pos < count && cmp(r) == 0; r = array.Next(r)) {
        found.push_back(r);
        ++pos;
      }
    }
  }

  // Cut to the visible list.
  records.clear();
  if (visible == count) {
    records = std::move(found);
    return true;
  }
  std::vector<uint8_t> shown(static_cast<size_t>(manager->RecordCount()), 0);
  for (const int32_t r : dataset.VisibleRecords()) {
    if (r >= 0 && static_cast<size_t>(r) < shown.size()) shown[static_cast<size_t>(r)] = 1;
  }
  for (const int32_t r : found) {
    if (r >= 0 && static_cast<size_t>(r) < shown.size() && shown[static_cast<size_t>(r)] != 0) {
      records.push_back(r);
    }
  }
  return true;
}

}  // namespace vl
