// TSearchParser: turns the text of a dataset's filter (and the find and
// master/detail conditions made from it) into a flat list of search
// operations, and evaluates that list over the whole table (one flag per
// physical record) or for one record buffer (a Boolean).
//
// Grammar (keywords and operators match without case; a blank, the space
// character, may stand before any character of a keyword, so "n o t" is
// "not"; no word boundary is needed, so "a = 1 order = 2" reads as
// "a = 1 or der = 2" and a bare field name beginning with "not" must be
// written in square brackets):
//
//   expression := term { "or" term }
//   term       := factor { "and" factor }
//   factor     := "not" factor | "(" expression ")" | condition
//   condition  := field operator [value]
//   field      := "[" any text but "]" "]" | run of A-Z a-z 0-9 _
//   operator   := = <> <= >= < > like | not like | is null | is not null
//   value      := 'text' | "text" (the quote doubled stands for itself)
//               | true | false | run of 0-9 . + -   (none after is [not] null)
//
// A text of nothing but blanks and control characters (codes 0 to 32)
// prepares nothing, and only such characters may follow the expression.
// Brackets around a single condition leave no bracket entries. Brackets and
// "not" may nest at most kMaxNestingDepth deep; a deeper text is refused, so
// that neither reading nor evaluating it can exhaust the call stack.
//
// Unless the options hold foNoPartialCompare, a quoted value compares as a
// prefix, loses a trailing "*", and an empty one turns "=" into "is null" and
// "<>" into "is not null"; with it, the value is taken as written.
//
// Ownership: the parser refers to its dataset, which must outlive it; it owns
// its operations (and their value buffers) and its evaluation stack.
// Thread use: none of its own; used under the owning dataset's session lock.
//
// Invariants:
//   1. Operations() is either empty (nothing prepared) or the complete list
//      of a text that read without error: a failed PrepareExpression leaves
//      nothing prepared, so a half-read list is never evaluated.
//   2. The nesting of brackets and "not" in Operations() is at most
//      kMaxNestingDepth, which bounds the recursion of both evaluations and
//      the number of stack entries.
//   3. Each evaluation visits every operation once, so its cost is linear in
//      the number of operations (times the record count for Parse).
//
// Errors: syntax errors raise vl::Exception with the texts below (rest is the
// text from the current position to the end):
//   End of line expected, but "rest" found
//   Closing bracket ")" expected, but "rest" found
//   Closing square bracket "]" expected, but not found in "rest"
//   Invalid field name "inside"
//   Operator expected, but "rest"  found
//   Number expected, but "rest"  found
//   Unexpected meet of "rest"  found
//   Unterminated string <the string read so far><the text from its quote>
//   Expression nested deeper than 128 brackets and "not": "rest"
// Parse without a prepared expression raises
//   TSearchParser.Parse - Expression is blank.
// The dataset's own errors pass through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bits_array.h"
#include "base/search_dataset.h"
#include "base/search_operation.h"
#include "platform/data_set_types.h"

namespace vl {

class TSearchParser {
 public:
  static constexpr int32_t kMaxNestingDepth = 128;
  // Evaluation stack entries at creation and added whenever it is full.
  static constexpr int32_t kStackGrowBy = 5;

  explicit TSearchParser(TSearchDataset& dataset);
  TSearchParser(const TSearchParser&) = delete;
  TSearchParser& operator=(const TSearchParser&) = delete;

  // Set by the owner before preparing: foNoPartialCompare decides how quoted
  // values are read, and both options are handed to every condition.
  TFilterOptions Options() const { return options_; }
  void SetOptions(TFilterOptions options) { options_ = options; }

  // The text last given to PrepareExpression, also when it failed.
  const std::string& Text() const { return text_; }

  // The prepared operations; 0 when nothing is prepared.
  int32_t OperationCount() const { return static_cast<int32_t>(operations_.size()); }
  const TSearchOperations& Operations() const { return operations_; }

  // Entries of the evaluation stack.
  int32_t StackCapacity() const { return static_cast<int32_t>(stack_.size()); }

  // Reads text into the operation list, replacing the previous one. A text
  // of blanks prepares nothing. Raises the syntax errors above and the
  // dataset's field and value errors; afterwards nothing is prepared.
  void PrepareExpression(std::string_view text);

  // Evaluates the prepared expression over every physical record of the
  // table as it is now. Entry r of the result is non-zero when record r
  // satisfies the expression. The result belongs to the parser; the owner may
  // read and change it until the next Parse.
  TBitsArray& Parse();

  // Whether one record buffer satisfies the prepared expression; false when
  // nothing is prepared. Every condition is asked, even when the answer is
  // already settled.
  bool MatchRecord(const uint8_t* record_buffer);

 private:
  void EvalOrBits(size_t& pos, size_t top);
  void EvalAndBits(size_t& pos, size_t top);
  void EvalFactorBits(size_t& pos, size_t top);
  // Makes stack entry `index` exist, sized like entry 0.
  void ReserveStackEntry(size_t index);

  bool EvalOrRecord(size_t& pos, const uint8_t* record_buffer);
  bool EvalAndRecord(size_t& pos, const uint8_t* record_buffer);
  bool EvalFactorRecord(size_t& pos, const uint8_t* record_buffer);

  // True when the operation at pos exists, is of the kind and is not the
  // last one (a binary operator always has an operand after it).
  bool NextIsBinary(size_t pos, TSearchOperationKind kind) const;

  TSearchDataset& dataset_;
  std::string text_;
  TFilterOptions options_;
  TSearchOperations operations_;
  std::vector<TBitsArray> stack_;
};

}  // namespace vl
