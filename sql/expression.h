// TQTblExpression: a parsed SQL expression that owns its node tree. It parses
// a search condition (WHERE, HAVING, ON) or a value expression (a select-list
// item, an INSERT value, an UPDATE assignment) from the lexer's current
// token, and offers the tree-level operations the query plan needs: binding,
// evaluation, aggregation, pushing conditions down to the operators that can
// resolve them and taking out equality joins.
//
// The parser is recursive descent with backtracking: a rule saves the token
// cursor, tries an alternative and, when it fails, frees what it built and
// restores the cursor; only syntax errors raise (QTblException with the
// offending token's text, line and column). On return the current token is
// the first one after the expression.
//
// Bounds on hostile input:
//   - Nesting (parentheses, function calls, conditions) deeper than
//     kMaxExpressionDepth raises QTblException 1042 at the token where the
//     limit is passed, so that no input can exhaust the stack.
//   - A value expression is parsed at most once per start position: the
//     alternatives that re-read it (a sum, then a concatenation, and the
//     predicates that begin with a value) take a copy of the first result,
//     so that nesting does not make backtracking exponential.
//
// Ownership: owns Root; the lexer is borrowed for parsing only.
// Thread use: none; a tree is used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "base/tbl_value.h"
#include "sql/expr_node.h"
#include "sql/parser.h"

namespace vl {

class TQuorAO;
class TQuorExprDataset;
struct TQTblFields;
struct TQTblSelectListItem;

inline constexpr int32_t kMaxExpressionDepth = 128;

class TQTblExpression : public TQuorParser {
 public:
  // An empty expression reading from lexer.
  explicit TQTblExpression(TQuorLexer* lexer);
  // An expression over a ready tree, without a lexer.
  explicit TQTblExpression(TQTblExprNodePtr root);
  ~TQTblExpression() override;

  // Expressions are parsed by ParseSearchCondition or ParseValueExpression:
  // raises vl::Exception "This Method is not supported".
  void Parse() override;
  virtual bool IsConstant();

  // A condition into Root; nested AND nodes directly under a root AND are
  // flattened into it (one level). QTblException 1039 when there is no
  // current token; syntax errors as listed with the rules.
  void ParseSearchCondition();
  // A value expression into Root; Root stays empty when none can be read
  // (the cursor is then where it was). 1039 when there is no current token.
  void ParseValueExpression();

  // Evaluates Root for the current row (of dataset, or of the bound
  // operator when dataset is null) into value, which borrows the tree's
  // data: valid until the next evaluation. QTblException 1070 without Root.
  void Evaluate(TQuorExprDataset* dataset, TQTblValue& value);
  void Bind(TQuorAO* op);
  void GetText(TQuorAO* op, std::string& text);
  void ResolveAliases(std::span<const TQTblSelectListItem> items);
  bool IsEmpty() const { return Root == nullptr; }
  bool IsAggregate();
  // Raises when the expression holds an aggregate function: outside a
  // select list or HAVING there is no group for it to total, and its value
  // would be that of an empty one. place says where the expression stands.
  void RefuseAggregate(std::string_view place);
  bool IsField() const;
  // The names of a root field node; QTblException 1062 otherwise.
  void GetFieldName(std::string& table_name, std::string& field_name) const;
  TFieldType GetDataType();
  int32_t GetDataSize();
  void StartAggregate();
  void Accumulate();

  // Hands the conditions op can resolve to op's SetWhereExpression, deepest
  // operator first (not below an outer join).
  void PushDownConditions(TQuorAO* op);
  // Takes the field = field conditions between left and right out of the
  // tree; appends the left side's field to left_fields and the right side's
  // to right_fields; returns the number of pairs.
  int32_t ExtractJoinFields(TQuorAO* left, TQuorAO* right, TQTblFields& left_fields,
                            TQTblFields& right_fields);

  TQTblExprNodePtr Root;

 private:
  struct MemoEntry {
    int32_t end = 0;
    TToken token;  // CurrentToken at end
    TQTblExprNodePtr tree;  // null: the rule failed at this position
  };
  // Counts one level of rule nesting for as long as it lives; raises 1042
  // at the current token beyond kMaxExpressionDepth.
  class DepthGuard {
   public:
    explicit DepthGuard(TQTblExpression& expression) : expression_(expression) {
      if (expression_.depth_ >= kMaxExpressionDepth) expression_.RaiseAtToken(1042);
      ++expression_.depth_;
    }
    ~DepthGuard() { --expression_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    TQTblExpression& expression_;
  };
  class ParseScope;

  // Conditions.
  TQTblExprNodePtr ParseOrTerm();
  TQTblExprNodePtr ParseAndTerm();
  TQTblExprNodePtr ParseNotTerm();
  TQTblExprNodePtr ParsePredicate();
  TQTblExprNodePtr ParseBooleanFactor();
  TQTblExprNodePtr ParseBooleanPrimary();
  TQTblExprNodePtr ParseValueOrNull();
  TQTblExprNodePtr ParseInList(TQTblExprNodePtr left, bool negated);
  TQTblExprNodePtr ParseExists();
  // Values.
  TQTblExprNodePtr ParseValue();
  TQTblExprNodePtr ParseValueUncached();
  TQTblExprNodePtr ParseSum();
  TQTblExprNodePtr ParseConcatenation();
  TQTblExprNodePtr ParseOperand();
  TQTblExprNodePtr ParseTerm();
  TQTblExprNodePtr ParseSignedFactor();
  TQTblExprNodePtr ParseFactor();
  TQTblExprNodePtr ParsePrimary();
  TQTblExprNodePtr ParseLiteral();
  TQTblExprNodePtr ParseFieldReference();
  TQTblExprNodePtr ParseParenthesizedValue();
  // Sub-query text from "(" SELECT to the matching ")"; false (cursor
  // restored) when the current token does not start one or it is not closed.
  bool CaptureSubQuery(std::string& text);
  // Function calls (function_grammar.cpp).
  TQTblExprNodePtr ParseStringFunction();
  TQTblExprNodePtr ParseSubstring();
  TQTblExprNodePtr ParseToString();
  TQTblExprNodePtr ParseDateFunction();
  TQTblExprNodePtr ParseToDate();
  TQTblExprNodePtr ParseDatePart();
  TQTblExprNodePtr ParsePosition();
  TQTblExprNodePtr ParseLength();
  TQTblExprNodePtr ParseNumericFunction();
  TQTblExprNodePtr ParseIsNullCall();
  TQTblExprNodePtr ParseCast();
  TQTblExprNodePtr ParseLastAutoInc();
  TQTblExprNodePtr ParseAggregate();

  // Token tests and errors of the rules.
  bool AtComparisonOperator() const;
  // The current token can continue a value into a predicate.
  bool AtPredicateContinuation() const;
  // Moves past the current token, which must be "(": else raises code.
  void RequireLeftParenthesis(int32_t code);
  // The current token must be ")": else raises code; moves past it.
  void RequireRightParenthesis(int32_t code);
  // "Argument expected for function '<name>' at line, column".
  [[noreturn]] void RaiseArgumentExpected(int32_t code, std::string_view name) const;
  [[noreturn]] static void RaiseMisplacedAggregate(std::string_view place);

  std::map<int32_t, MemoEntry> value_memo_;
  int32_t depth_ = 0;
};

}  // namespace vl
