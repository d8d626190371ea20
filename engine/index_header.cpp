/*
 * Builds and checks the description of one index: which fields form its key and how each one
 * compares. MakeIndexHeader splits the textual field lists, turns names into field numbers, runs
 * its checks and hands the header back only when all have passed, so a failed check gives an
 * exception and no partial header. IndexHeaderFitsTable tests the same structure on a finished
 * header, before its field numbers and bit arrays are relied on.
 */
#include "engine/index_header.h"

#include "base/tbl_exception.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace vl {

namespace {

constexpr int32_t kFieldNotFound = 1067;
constexpr size_t kMaxOldIndexName = 20;
constexpr size_t kMaxIndexName = 255;
constexpr double kLastVersionWithShortNames = 4.49;

bool Names(const std::vector<std::string>& list, std::string_view name) {
  for (const std::string& item : list) {
    if (SameName(item, name)) return true;
  }
  return false;
}

[[noreturn]] void Fail(const std::string& what) {
  throw Exception("Error in TQuorDataManager.InternalAddIndex - " + what);
}

// Bit k sits in byte k / 8 at position k % 8, lowest bit first: k = 10 is mask 0x04 in byte 1. The
// range of k is not checked, so the caller must size the vector first.
void SetBit(std::vector<uint8_t>& bits, size_t k, bool value) {
  const auto mask = static_cast<uint8_t>(1u << (k % 8));
  bits[k / 8] = value ? static_cast<uint8_t>(bits[k / 8] | mask)
                      : static_cast<uint8_t>(bits[k / 8] & ~mask);
}

}  // namespace

std::vector<std::string> SplitFieldList(std::string_view list) {
  std::vector<std::string> items;
  size_t start = 0;
  // The loop also runs with start equal to the size, which covers an empty list and a trailing
  // separator. "a; b," gives "a", then "b" after trimming, then an empty item at position 5 that
  // is dropped.
  while (start <= list.size()) {
    size_t end = list.find_first_of(",;", start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = Trim(list.substr(start, end - start));
    if (!item.empty()) items.emplace_back(item);
    start = end + 1;
  }
  return items;
}

IndexHeaderType MakeIndexHeader(std::string_view name, std::string_view fields,
                                TIndexOptions options, std::string_view desc_fields,
                                std::string_view case_ins_fields,
                                std::span<const TFieldHeader> table_fields,
                                std::string_view record_id_field_name, double table_version,
                                std::span<const IndexHeaderType> existing,
                                bool signed_record_id) {
  const std::vector<std::string> names = SplitFieldList(fields);
  const std::vector<std::string> descending = SplitFieldList(desc_fields);
  const std::vector<std::string> ignoring_case = SplitFieldList(case_ins_fields);
  std::vector<int32_t> numbers;
  for (const std::string& field : names) {
    const int32_t no = InternalGetFieldNo(table_fields, record_id_field_name, field, false);
    // -2 stands for an unknown field and -1 for the record id, which is a valid key field; other
    // numbers index table_fields below.
    if (no == -2) throw QTblException::Fmt(kFieldNotFound, {field});
    numbers.push_back(no);
  }

  if (name.empty()) Fail("name is empty.");
  const size_t max_name =
      table_version <= kLastVersionWithShortNames ? kMaxOldIndexName : kMaxIndexName;
  if (name.size() > max_name) Fail("name length > ." + std::to_string(kMaxNameLength));
  if (names.empty()) Fail("empty field name list");
  for (const IndexHeaderType& other : existing) {
    if (SameName(other.Name, name)) Fail("index \"" + std::string(name) + "\" already exists!");
  }

  IndexHeaderType header;
  header.Name = std::string(name);
  header.FieldCount = static_cast<int32_t>(names.size());
  const size_t bit_bytes = (names.size() + 7) / 8;
  // Every field starts ascending. The unused bits past the last field stay set as well, and since
  // headers are compared byte for byte, another filling would make otherwise equal headers differ.
  header.AscendingBits.assign(bit_bytes, 0xFF);
  header.CaseInsensitiveBits.assign(bit_bytes, 0);
  header.AllCaseInsensitive = options.Contains(ixCaseInsensitive);
  header.AllDescending = options.Contains(ixDescending);
  header.IndexOptions = static_cast<uint8_t>(options.Bits());
  header.SignedRecordId = signed_record_id;
  for (size_t k = 0; k < names.size(); ++k) {
    const int32_t no = numbers[k];
    header.FieldNumbers.push_back(no);
    const bool down = header.AllDescending || Names(descending, names[k]);
    if (no == -1) {
      // An unsigned record id keeps the set bit from the fill even under ixDescending. Its case
      // bit stays clear in both modes, and it must not reach the table_fields lookup, where -1 is
      // no position.
      if (signed_record_id) SetBit(header.AscendingBits, k, !down);
      continue;
    }
    const TFieldType type = table_fields[static_cast<size_t>(no)].DataType;
    if (!IsIndexableFieldType(type)) Fail("unsupported field type!");
    const bool no_case = header.AllCaseInsensitive || Names(ignoring_case, names[k]);
    SetBit(header.AscendingBits, k, !down);
    // A request to ignore case on a field that is not text is dropped without an error;
    // AllCaseInsensitive still records the option as given.
    SetBit(header.CaseInsensitiveBits, k,
           no_case && (type == ftString || type == ftWideString));
  }
  return header;
}

bool LedByUnsignedRecordId(const IndexHeaderType& header) {
  return !header.SignedRecordId && !header.FieldNumbers.empty() && header.FieldNumbers[0] == -1;
}

bool IndexHeaderFitsTable(const IndexHeaderType& header, const TRecordLayout& layout) {
  const size_t count = header.FieldNumbers.size();
  if (count == 0 || header.FieldCount < 1 || static_cast<size_t>(header.FieldCount) > count) {
    return false;
  }
  // The arrays are measured against all field numbers, not FieldCount, which may be lower: 9
  // numbers with a FieldCount of 3 still need 2 bytes.
  const size_t bit_bytes = (count + 7) / 8;
  if (header.AscendingBits.size() != bit_bytes || header.CaseInsensitiveBits.size() != bit_bytes) {
    return false;
  }
  for (int32_t no : header.FieldNumbers) {
    if (no == -1) continue;
    // The range tests come first so that FieldType is asked only about fields the layout has.
    if (no < 0 || no >= layout.FieldCount() || !IsIndexableFieldType(layout.FieldType(no))) {
      return false;
    }
  }
  return true;
}

}  // namespace vl
