// Fuzz target of the search parser: the first byte chooses the filter
// options, the rest is the filter text. A text either prepares or raises the
// system's error; a prepared text must give the same answer for every record
// over the whole table and record by record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/search_parser.h"
#include "platform/exception.h"

namespace {

constexpr int32_t kRecordCount = 4;

// Any non-empty name is a field; a condition's answer for a record is a
// fixed mix of its field, operator, value and the record number.
class FuzzDataset : public vl::TSearchDataset {
 public:
  int32_t TableRecordCount() override { return kRecordCount; }

  int32_t InternalGetFieldNo(std::string_view name) override {
    if (name.empty()) throw vl::Exception("field \"\" not found");
    return static_cast<int32_t>(name.size() % 7) - 1;
  }

  void PrepareValueBuffer(int32_t, vl::TSearchOperator& op, std::string_view text,
                          std::vector<uint8_t>& value_buffer) override {
    if (op == vl::TSearchOperator::IsNull) op = vl::TSearchOperator::Equal;
    if (op == vl::TSearchOperator::IsNotNull) op = vl::TSearchOperator::NotEqual;
    value_buffer.assign(text.begin(), text.end());
  }

  void MarkMatchedRecords(const vl::TSearchOperation& operation, vl::TFilterOptions options,
                          vl::TBitsArray& bits) override {
    for (int32_t r = 0; r < bits.Count(); ++r) {
      if (bits.GetBit(r) != 0) __builtin_trap();  // entries must arrive clear
      if (Matches(operation, options, r)) bits.SetBit(r, 1);
    }
  }

  bool IsRecordMatches(const vl::TSearchOperation& operation, vl::TFilterOptions options,
                       const uint8_t* record_buffer) override {
    return Matches(operation, options, *reinterpret_cast<const int32_t*>(record_buffer));
  }

 private:
  static bool Matches(const vl::TSearchOperation& operation, vl::TFilterOptions options,
                      int32_t record) {
    uint32_t mix = static_cast<uint32_t>(operation.FieldNo) * 31u +
                   static_cast<uint32_t>(operation.Operator) * 7u + (operation.Partial ? 3u : 0u) +
                   options.Bits();
    for (uint8_t byte : operation.Value) mix = mix * 131u + byte;
    return ((mix >> (record % 8)) & 1u) != 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzDataset dataset;
  vl::TSearchParser parser(dataset);
  parser.SetOptions(vl::TFilterOptions::FromBits(data[0] & 3u));
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    parser.PrepareExpression(text);
  } catch (const vl::EInternalError&) {
    __builtin_trap();
  } catch (const vl::Exception&) {
    if (parser.OperationCount() != 0) __builtin_trap();
    return 0;
  }
  if (parser.OperationCount() == 0) return 0;
  const vl::TBitsArray& bits = parser.Parse();
  if (bits.Count() != kRecordCount) __builtin_trap();
  for (int32_t r = 0; r < kRecordCount; ++r) {
    const bool whole = bits.GetBit(r) != 0;
    if (whole != parser.MatchRecord(reinterpret_cast<const uint8_t*>(&r))) __builtin_trap();
  }
  return 0;
}
