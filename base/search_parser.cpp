/*
 * Reading takes one pass: ExpressionReader descends from Expression through Term and Factor to
 * Condition and appends operations in written order, while the dataset resolves field names and
 * converts values. Apart from brackets the list records no grouping, so the Eval functions descend
 * through the same levels to restore the precedence. They share a position that only moves forward
 * through operations_; the Bits family keeps intermediate results in stack_, the Record family in
 * plain Booleans. Parse needs a successful PrepareExpression first, whereas MatchRecord answers
 * false without one.
 */
#include "base/search_parser.h"

#include <utility>

#include "platform/exception.h"
#include "platform/text.h"

namespace vl {
namespace {

// Only the space separates words: a tab or line break between them is not skipped, though ReadAll
// accepts one after the expression because Trim removes it.
constexpr char kBlank = ' ';

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }

// Reads one text into an operation list: a recursive descent over the
// grammar of search_parser.h, writing operations as it goes. The nesting
// counter bounds the recursion; every read stops at the end of the text.
class ExpressionReader {
 public:
  ExpressionReader(std::string_view text, TSearchDataset& dataset, TFilterOptions options,
                   TSearchOperations& operations)
      : text_(text), dataset_(dataset), options_(options), operations_(operations) {}

  // Reads the whole text; raises when anything but blanks is left.
  void ReadAll() {
    Expression();
    if (!Trim(Rest()).empty())
      throw Exception("End of line expected, but \"" + std::string(Rest()) + "\" found");
  }

 private:
  std::string_view Rest() const { return text_.substr(pos_); }

  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == kBlank) ++pos_;
  }

  // Matches a lower-case keyword at the current position: blanks may stand
  // before each of its characters, in the text and in the keyword alike. A
  // keyword that ends in a letter must end a word, so that field names such
  // as Notes or Order are not read as "not es" or "or der". On success the
  // position moves past the last matched character, otherwise it stays.
  bool MatchKeyword(std::string_view keyword) {
    // The scan runs on a local copy, so a failed match leaves pos_ where the next alternative must
    // start. Skipping the keyword's own blanks lets "is null" match "isnull" too.
    size_t p = pos_;
    for (char k : keyword) {
      if (k == kBlank) continue;
      while (p < text_.size() && text_[p] == kBlank) ++p;
      if (p >= text_.size() || AsciiLower(text_[p]) != k) return false;
      ++p;
    }
    // Only the very next character is looked at, so "not(a = 1)" passes because the bracket ends
    // the word. Symbols skip this test, since in "a=b" style text a name character may directly
    // follow them.
    if (IsNameChar(keyword.back()) && p < text_.size() && IsNameChar(text_[p])) return false;
    pos_ = p;
    return true;
  }

  void Write(TSearchOperationKind kind) {
    TSearchOperation operation;
    operation.Kind = kind;
    operations_.push_back(std::move(operation));
  }

  // Each operand is a whole Term, which makes "and" bind tighter: a = 1 or b = 2 and c = 3 is
  // written as condition, or, condition, and, condition.
  void Expression() {
    Term();
    while (MatchKeyword("or")) {
      Write(TSearchOperationKind::Or);
      Term();
    }
  }

  void Term() {
    Factor();
    while (MatchKeyword("and")) {
      Write(TSearchOperationKind::And);
      Factor();
    }
  }

  void Factor() {
    if (MatchKeyword("not")) {
      // A chain such as "not not a = 1" recurses once per word, so "not" counts towards the
      // nesting limit just as a bracket does.
      EnterNesting();
      Write(TSearchOperationKind::Not);
      Factor();
      --depth_;
    } else if (MatchKeyword("(")) {
      EnterNesting();
      const size_t open = operations_.size();
      Write(TSearchOperationKind::OpenBracket);
      Expression();
      if (!MatchKeyword(")"))
        throw Exception("Closing bracket \")\" expected, but \"" + std::string(Rest()) +
                        "\" found");
      // The opening bracket plus one operation makes open + 2 entries, and that one must be a
      // condition, since "not" would bring a second entry. For ((a = 1)) the inner pair shrinks
      // entries 1 and 2 to entry 1, then the outer pair shrinks 0 and 1 to entry 0.
      if (operations_.size() == open + 2) {
        // One operation inside: it takes the bracket's place.
        operations_[open] = std::move(operations_.back());
        operations_.pop_back();
      } else {
        Write(TSearchOperationKind::CloseBracket);
      }
      --depth_;
    } else {
      Condition();
    }
  }

  void EnterNesting() {
    if (++depth_ > TSearchParser::kMaxNestingDepth)
      throw Exception("Expression nested deeper than " +
                      std::to_string(TSearchParser::kMaxNestingDepth) +
                      " brackets and \"not\": \"" + std::string(Rest()) + "\"");
  }

  void Condition() {
    TSearchOperation operation;
    operation.Kind = TSearchOperationKind::Condition;
    operation.FieldName = FieldName();
    operation.FieldNo = dataset_.InternalGetFieldNo(operation.FieldName);
    if (operation.FieldNo < -1)
      throw EInternalError("TSearchDataset.InternalGetFieldNo answered " +
                           std::to_string(operation.FieldNo) + " for \"" + operation.FieldName +
                           "\"");
    operation.Operator = Operator();
    std::string value;
    if (operation.Operator != TSearchOperator::IsNull &&
        operation.Operator != TSearchOperator::IsNotNull)
      value = Value(operation);
    // The operator is passed by reference and may come back rewritten, so the operation joins the
    // list only afterwards. For the null forms the value text is empty.
    dataset_.PrepareValueBuffer(operation.FieldNo, operation.Operator, value, operation.Value);
    operations_.push_back(std::move(operation));
  }

  std::string FieldName() {
    if (MatchKeyword("[")) {
      const size_t close = text_.find(']', pos_);
      if (close == std::string_view::npos)
        throw Exception("Closing square bracket \"]\" expected, but not found in \"" +
                        std::string(Rest()) + "\"");
      const std::string_view inside = text_.substr(pos_, close - pos_);
      const std::string_view name = Trim(inside);
      if (name.empty()) throw Exception("Invalid field name \"" + std::string(inside) + "\"");
      pos_ = close + 1;
      return std::string(name);
    }
    SkipBlanks();
    // The name may come out empty here, for instance at the end of the text; refusing it is left
    // to the dataset, which raises on unknown names.
    const size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  TSearchOperator Operator() {
    // The table index is cast straight to the enum, so SearchOperators and TSearchOperator must
    // keep the same order.
    for (size_t code = 0; code < SearchOperators.size(); ++code)
      if (MatchKeyword(SearchOperators[code])) return static_cast<TSearchOperator>(code);
    throw Exception("Operator expected, but \"" + std::string(Rest()) + "\"  found");
  }

  // The value text of a condition; sets Partial and may turn "=" and "<>"
  // into their null forms.
  std::string Value(TSearchOperation& operation) {
    SkipBlanks();
    const char first = pos_ < text_.size() ? text_[pos_] : '\0';
    if (first == '\'' || first == '"') return QuotedValue(operation);
    if (first == 't' || first == 'T' || first == 'f' || first == 'F') return TrueFalse();
    // The run is not checked for being a number: "1-2" is taken whole, and converting or refusing
    // it is up to PrepareValueBuffer.
    const size_t start = pos_;
    while (pos_ < text_.size() && IsNumberChar(text_[pos_])) ++pos_;
    if (pos_ == start)
      throw Exception("Number expected, but \"" + std::string(Rest()) + "\"  found");
    return std::string(text_.substr(start, pos_ - start));
  }

  std::string QuotedValue(TSearchOperation& operation) {
    const size_t open = pos_;
    const char quote = text_[pos_++];
    std::string value;
    for (;;) {
      if (pos_ >= text_.size())
        throw Exception("Unterminated string " + value + std::string(text_.substr(open)));
      const char c = text_[pos_++];
      if (c == quote) {
        // Two quotes in a row add one and reading goes on, while a single one ends the value:
        // 'it''s' gives it's.
        if (pos_ < text_.size() && text_[pos_] == quote) {
          value += quote;
          ++pos_;
          continue;
        }
        break;
      }
      value += c;
    }
    if (options_.Contains(foNoPartialCompare)) {
      operation.Partial = false;
      return value;
    }
    operation.Partial = true;
    // Only a value written as empty switches to the null forms. '*' is not empty at this test, so
    // it ends as an empty text with its operator unchanged; 'ab**' loses one star and becomes ab*.
    if (value.empty()) {
      if (operation.Operator == TSearchOperator::Equal) operation.Operator = TSearchOperator::IsNull;
      if (operation.Operator == TSearchOperator::NotEqual)
        operation.Operator = TSearchOperator::IsNotNull;
    } else if (value.back() == '*') {
      value.pop_back();
    }
    return value;
  }

  std::string TrueFalse() {
    for (std::string_view word : {std::string_view("true"), std::string_view("false")}) {
      const std::string_view next = text_.substr(pos_, word.size());
      bool same = next.size() == word.size();
      for (size_t i = 0; same && i < word.size(); ++i) same = AsciiLower(next[i]) == word[i];
      if (same) {
        pos_ += word.size();
        return std::string(word);
      }
    }
    throw Exception("Unexpected meet of \"" + std::string(Rest()) + "\"  found");
  }

  const std::string_view text_;
  TSearchDataset& dataset_;
  const TFilterOptions options_;
  TSearchOperations& operations_;
  size_t pos_ = 0;
  int32_t depth_ = 0;
};

}  // namespace

TSearchParser::TSearchParser(TSearchDataset& dataset) : dataset_(dataset) {
  // The stack must hold at least one entry from here on: ReserveStackEntry reads the size of entry
  // 0 and Parse returns it.
  stack_.reserve(kStackGrowBy);
  for (int32_t i = 0; i < kStackGrowBy; ++i) stack_.emplace_back(0);
}

void TSearchParser::PrepareExpression(std::string_view text) {
  operations_.clear();
  // The temporary copy is complete before text_ changes, so a view of Text() may be passed in; the
  // reader then walks text_, not the caller's memory.
  text_ = std::string(text);
  if (Trim(text_).empty()) return;
  try {
    ExpressionReader(text_, dataset_, options_, operations_).ReadAll();
  } catch (...) {
    // A half-read list must never be evaluated.
    operations_.clear();
    throw;
  }
}

TBitsArray& TSearchParser::Parse() {
  if (operations_.empty()) throw Exception("TSearchParser.Parse - Expression is blank.");
  // The record count may have changed since the last call, and operands are combined entry by
  // entry, so the whole stack is brought to the current count first.
  const int32_t count = dataset_.TableRecordCount();
  for (TBitsArray& entry : stack_)
    if (entry.Count() != count) entry.SetCount(count);
  size_t pos = 0;
  EvalOrBits(pos, 0);
  if (pos != operations_.size())
    throw EInternalError("TSearchParser.Parse - operations left after evaluation");
  return stack_[0];
}

bool TSearchParser::MatchRecord(const uint8_t* record_buffer) {
  if (operations_.empty()) return false;
  size_t pos = 0;
  const bool result = EvalOrRecord(pos, record_buffer);
  if (pos != operations_.size())
    throw EInternalError("TSearchParser.MatchRecord - operations left after evaluation");
  return result;
}

bool TSearchParser::NextIsBinary(size_t pos, TSearchOperationKind kind) const {
  return pos + 1 < operations_.size() && operations_[pos].Kind == kind;
}

// Growing stack_ may move its entries, which is why the evaluators pass indexes around and hold no
// references across calls.
void TSearchParser::ReserveStackEntry(size_t index) {
  while (stack_.size() <= index)
    for (int32_t i = 0; i < kStackGrowBy; ++i) stack_.emplace_back(stack_[0].Count());
}

// Leaves its result in entry top; the entries below hold left operands still waiting and must stay
// untouched. For a or b and c, a goes to entry 0, b to 1 and c to 2; then 2 is combined into 1,
// and 1 into 0.
void TSearchParser::EvalOrBits(size_t& pos, size_t top) {
  EvalAndBits(pos, top);
  while (NextIsBinary(pos, TSearchOperationKind::Or)) {
    ++pos;
    ReserveStackEntry(top + 1);
    EvalAndBits(pos, top + 1);
    stack_[top].OrBits(stack_[top + 1]);
  }
}

void TSearchParser::EvalAndBits(size_t& pos, size_t top) {
  EvalFactorBits(pos, top);
  while (NextIsBinary(pos, TSearchOperationKind::And)) {
    ++pos;
    ReserveStackEntry(top + 1);
    EvalFactorBits(pos, top + 1);
    stack_[top].AndBits(stack_[top + 1]);
  }
}

void TSearchParser::EvalFactorBits(size_t& pos, size_t top) {
  if (pos >= operations_.size())
    throw EInternalError("TSearchParser.Parse - operand missing at the end");
  const TSearchOperation& operation = operations_[pos];
  switch (operation.Kind) {
    case TSearchOperationKind::Not:
      ++pos;
      EvalFactorBits(pos, top);
      stack_[top].NotBits();
      return;
    case TSearchOperationKind::OpenBracket:
      ++pos;
      EvalOrBits(pos, top);
      ++pos;  // the closing bracket
      return;
    case TSearchOperationKind::Condition:
      // Entries are reused, so flags of an earlier operand or call may remain, and
      // MarkMatchedRecords expects to find them all clear.
      stack_[top].Fill(0);
      dataset_.MarkMatchedRecords(operation, options_, stack_[top]);
      ++pos;
      return;
    default:
      throw EInternalError("TSearchParser.Parse - operand expected");
  }
}

bool TSearchParser::EvalOrRecord(size_t& pos, const uint8_t* record_buffer) {
  bool result = EvalAndRecord(pos, record_buffer);
  while (NextIsBinary(pos, TSearchOperationKind::Or)) {
    ++pos;
    // The operand is evaluated before the "or" is applied: putting the call behind || would skip
    // it once result is true and leave pos in the middle of the list.
    const bool operand = EvalAndRecord(pos, record_buffer);
    result = result || operand;
  }
  return result;
}

bool TSearchParser::EvalAndRecord(size_t& pos, const uint8_t* record_buffer) {
  bool result = EvalFactorRecord(pos, record_buffer);
  while (NextIsBinary(pos, TSearchOperationKind::And)) {
    ++pos;
    // A false left side does not settle the walk either: this call is what moves pos past the
    // operand.
    const bool operand = EvalFactorRecord(pos, record_buffer);
    result = result && operand;
  }
  return result;
}

bool TSearchParser::EvalFactorRecord(size_t& pos, const uint8_t* record_buffer) {
  if (pos >= operations_.size())
    throw EInternalError("TSearchParser.MatchRecord - operand missing at the end");
  const TSearchOperation& operation = operations_[pos];
  switch (operation.Kind) {
    case TSearchOperationKind::Not:
      ++pos;
      return !EvalFactorRecord(pos, record_buffer);
    case TSearchOperationKind::OpenBracket: {
      ++pos;
      const bool result = EvalOrRecord(pos, record_buffer);
      ++pos;  // the closing bracket
      return result;
    }
    case TSearchOperationKind::Condition:
      ++pos;
      return dataset_.IsRecordMatches(operation, options_, record_buffer);
    default:
      throw EInternalError("TSearchParser.MatchRecord - operand expected");
  }
}

}  // namespace vl
