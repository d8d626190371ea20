// The condition and value rules of the expression grammar, loosest binding
// first. Each rule returns the tree it read, or null with the cursor back
// where the rule began; only the syntax errors named at a rule raise.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/tbl_exception.h"
#include "base/value_types.h"
#include "platform/number_text.h"
#include "sql/expr_node_arithmetic.h"
#include "sql/expr_node_boolean.h"
#include "sql/expr_node_comparison.h"
#include "sql/expr_node_const.h"
#include "sql/expr_node_field.h"
#include "sql/expr_node_string_function.h"
#include "sql/expr_node_sub_query.h"
#include "sql/expression.h"
#include "sql/expression_keywords.h"

namespace vl {

namespace {

// Trees the grammar builds may be this high; a longer chain of OR or of
// multiplicative operators is refused like too deep a nesting.
constexpr int32_t kMaxTreeHeight = 1000;

const TExpressionKeywords& Kw() { return ExpressionKeywords(); }

TQTblExprNodePtr MakeConst(TQTblValue value) {
  return std::make_unique<TQTblExprNodeConst>(std::move(value));
}

TQTblExprNodePtr MakeBooleanConst(bool flag) {
  TQTblValue value;
  ValueSetBoolean(value, flag);
  return MakeConst(std::move(value));
}

// The type matters to the two callers: NULL as a direct operand of a predicate is made with
// ftUnknown, NULL as a value expression with ftInteger.
TQTblExprNodePtr MakeNullConst(TFieldType type) {
  TQTblValue value;
  ValueSetNull(value, type);
  return MakeConst(std::move(value));
}

// Operators the lexer makes tokens of; none of them names a field.
bool IsOperatorText(std::string_view text) {
  // Texts are compared whole, so a name that merely contains one of these characters is not
  // refused. ParseFieldReference asks this for plain string tokens only; a bracketed name such as
  // [+] stays a field.
  static constexpr std::string_view kOperators[] = {
      "=", "==", "<", "<=", "<>", "<<", ">", ">=", ">>", "|", "||", "!", "!=",
      "~", "+", "-", "*", "/", "&", "&&", "%", "^"};
  for (const std::string_view op : kOperators) {
    if (text == op) return true;
  }
  return false;
}

}  // namespace

// One parse: the memo of value expressions lives exactly as long.
class TQTblExpression::ParseScope {
 public:
  // Memo keys are bare token positions, so an entry left over from an earlier parse could answer
  // for different text at the same position. The memo must therefore be empty before the first
  // rule runs.
  explicit ParseScope(TQTblExpression& expression) : expression_(expression) {
    expression_.value_memo_.clear();
    expression_.depth_ = 0;
  }
  // This also runs when a rule raises, so a failed parse leaves no cached trees behind and the
  // next one starts at depth 0.
  ~ParseScope() {
    expression_.value_memo_.clear();
    expression_.depth_ = 0;
  }
  ParseScope(const ParseScope&) = delete;
  ParseScope& operator=(const ParseScope&) = delete;

 private:
  TQTblExpression& expression_;
};

void TQTblExpression::RaiseArgumentExpected(int32_t code, std::string_view name) const {
  throw QTblException::Fmt(code, {std::string(name), int64_t{CurrentToken.Line},
                                  int64_t{CurrentToken.Column}});
}

void TQTblExpression::RequireLeftParenthesis(int32_t code) {
  if (!IsType(tktLeftParenthesis)) RaiseAtToken(code);
  NextToken();
}

void TQTblExpression::RequireRightParenthesis(int32_t code) {
  if (!IsType(tktRightParenthesis)) RaiseAtToken(code);
  NextToken();
}

bool TQTblExpression::AtComparisonOperator() const {
  // Operators arrive as plain string tokens. Without the type test a quoted '=' would pass for a
  // comparison, since its text is the same.
  if (CurrentToken.TokenType != tktString) return false;
  const std::string& t = CurrentToken.Text;
  return t == "=" || t == "==" || t == "<>" || t == "!=" || t == ">" || t == "<" ||
         t == ">=" || t == "<=";
}

bool TQTblExpression::AtPredicateContinuation() const {
  const TExpressionKeywords& kw = Kw();
  return AtComparisonOperator() || IsWord(kw.Like) || IsWord(kw.Not) || IsWord(kw.Between) ||
         IsWord(kw.In);
}

// --- Entry points --------------------------------------------------------

namespace {

// Used when there is no current token to point at: the error then names the line of the last token
// of the current command. The fallback serves when the command index is out of range or the
// command has no tokens.
int32_t LastTokenLine(const TQuorLexer& lexer, int32_t fallback) {
  const int32_t command = lexer.CurrentCommand();
  if (command < 0 || command >= lexer.CommandCount()) return fallback;
  const std::vector<TToken>& tokens = lexer.Commands()[static_cast<size_t>(command)].Tokens;
  return tokens.empty() ? fallback : tokens.back().Line;
}

}  // namespace

void TQTblExpression::ParseSearchCondition() {
  if (!GetToken()) {
    throw QTblException::Fmt(1039, {int64_t{LastTokenLine(*Lexer, CurrentToken.Line)}});
  }
  ParseScope scope(*this);
  // The old tree goes before parsing starts, so a syntax error leaves Root empty rather than
  // holding the previous condition.
  Root.reset();
  TQTblExprNodePtr root = ParseOrTerm();
  if (!root) RaiseAtToken(1041);
  // Parentheses are what put an AND directly under an AND. For (a AND b) AND c the root starts as
  // [AND(a, b), c]; c goes to kept, a and b to lifted, and the root ends as [c, a, b]. Lifted
  // conditions thus move behind the others, and an AND among them stays nested.
  if (IsAndNode(root.get())) {
    std::vector<TQTblExprNodePtr> kept;
    std::vector<TQTblExprNodePtr> lifted;
    for (TQTblExprNodePtr& child : root->Children) {
      if (IsAndNode(child.get())) {
        for (TQTblExprNodePtr& grandchild : child->Children) lifted.push_back(std::move(grandchild));
      } else {
        kept.push_back(std::move(child));
      }
    }
    for (TQTblExprNodePtr& node : lifted) kept.push_back(std::move(node));
    root->Children = std::move(kept);
  }
  Root = std::move(root);
}

void TQTblExpression::ParseValueExpression() {
  if (!GetToken()) {
    throw QTblException::Fmt(1039, {int64_t{LastTokenLine(*Lexer, CurrentToken.Line)}});
  }
  ParseScope scope(*this);
  // The assignment happens only once ParseValue has returned: a failed read empties Root, while a
  // raised error leaves the earlier tree in it.
  Root = ParseValue();
}

// --- Conditions ----------------------------------------------------------

// Or-term := and-term { OR and-term }, grouping to the left.
TQTblExprNodePtr TQTblExpression::ParseOrTerm() {
  // Nested conditions come back through this rule by way of ParseBooleanFactor, so one guard here
  // covers the rules between. In (a = 1) the outer condition is level 1, the inner one level 2 and
  // the value a level 3, counted by ParseValueUncached.
  DepthGuard guard(*this);
  TQTblExprNodePtr left = ParseAndTerm();
  if (!left) return nullptr;
  while (IsWord(Kw().Or)) {
    NextToken();
    TQTblExprNodePtr right = ParseAndTerm();
    if (!right) RaiseAtToken(1037);
    left = std::make_unique<TQTblExprNodeBoolean>(ncOr, std::move(left), std::move(right));
    // a OR b OR c becomes OR(OR(a, b), c), one level higher for each further OR. The loop does not
    // recurse, so DepthGuard cannot see this growth and the height has to be tested on its own.
    if (left->Height > kMaxTreeHeight) RaiseAtToken(1042);
  }
  return left;
}

// And-term := not-term { (AND | "&&") not-term }: one AND node.
TQTblExprNodePtr TQTblExpression::ParseAndTerm() {
  TQTblExprNodePtr first = ParseNotTerm();
  if (!first) return nullptr;
  if (!IsWord(Kw().And) && !IsOperator("&&")) return first;
  // Further operands are added to the same node, so a long AND chain grows wider and not higher,
  // and needs no height test in the loop.
  auto node = std::make_unique<TQTblExprNodeBoolean>(ncAnd, std::move(first));
  while (IsWord(Kw().And) || IsOperator("&&")) {
    NextToken();
    TQTblExprNodePtr next = ParseNotTerm();
    if (!next) RaiseAtToken(1038);
    node->AddChild(std::move(next));
  }
  return node;
}

// Not-term := [NOT] EXISTS sub-query | [NOT | "!"] predicate.
TQTblExprNodePtr TQTblExpression::ParseNotTerm() {
  // EXISTS is tried before NOT is consumed, because ParseExists takes in a leading NOT itself and
  // stores it in the sub-query node. For any other use of NOT it restores the cursor, and the word
  // is read again below.
  if (TQTblExprNodePtr exists = ParseExists()) return exists;
  const bool negated = IsWord(Kw().Not) || IsOperator("!");
  if (negated) NextToken();
  TQTblExprNodePtr predicate = ParsePredicate();
  if (!predicate) RaiseAtToken(1040);
  if (!negated) return predicate;
  return std::make_unique<TQTblExprNodeBoolean>(ncNot, std::move(predicate));
}

// [NOT] EXISTS "(" SELECT ... ")".
TQTblExprNodePtr TQTblExpression::ParseExists() {
  const int32_t start = SavePosition();
  bool negated = false;
  if (IsWord(Kw().Not)) {
    negated = true;
    NextToken();
  }
  if (!IsWord(Kw().Exists)) {
    RestorePosition(start);
    return nullptr;
  }
  NextToken();
  std::string text;
  // An EXISTS without a closed sub-query counts as no match, not as an error: the cursor goes back
  // before the NOT, and the caller's other alternatives decide what is raised.
  if (!CaptureSubQuery(text)) {
    RestorePosition(start);
    return nullptr;
  }
  return std::make_unique<TQTblExprNodeSubQueryExists>(std::move(text), negated, nullptr);
}

// Predicate := ISNULL call | boolean-factor [IS [NOT] (TRUE | FALSE | UNKNOWN)].
// An ISNULL call that a comparison or another predicate operator follows is
// the first operand of that predicate, not a predicate of its own.
TQTblExprNodePtr TQTblExpression::ParsePredicate() {
  const TExpressionKeywords& kw = Kw();
  if (IsWord(kw.IsNull)) {
    const int32_t start = SavePosition();
    TQTblExprNodePtr call = ParseIsNullCall();
    if (call && !AtPredicateContinuation()) return call;
    RestorePosition(start);
  }
  TQTblExprNodePtr factor = ParseBooleanFactor();
  if (!factor) RaiseAtToken(1041);
  // An IS directly after a plain value has already been handled in ParseBooleanPrimary as IS [NOT]
  // NULL. Here the operand is a finished condition: a = b IS TRUE tests the outcome of the
  // comparison and gives ncIsTrue over ncEqual.
  if (!IsWord(kw.Is)) return factor;
  NextToken();
  bool negated = false;
  if (IsOperator("!")) {
    negated = true;
  } else if (!IsType(tktReservedWord)) {
    RaiseAtToken(1042);
  } else if (IsWord(kw.Not)) {
    negated = true;
  }
  if (negated) {
    NextToken();
    if (!IsType(tktReservedWord)) RaiseAtToken(1043);
  }
  // IS [NOT] TRUE and IS [NOT] FALSE are never null: a null operand is
  // neither, so their negations are NOT over a test that is never null.
  uint8_t code;
  if (IsWord(kw.True)) {
    code = ncIsTrue;
  } else if (IsWord(kw.False)) {
    code = ncIsFalse;
  } else if (IsWord(kw.Unknown)) {
    code = negated ? ncIsNotNull : ncIsNull;
    // The negation is already part of ncIsNotNull. Leaving the flag set would wrap the node in a
    // second NOT below and turn IS NOT UNKNOWN back into IS UNKNOWN.
    negated = false;
  } else {
    RaiseAtToken(1044, "TRUE, FALSE or UNKNOWN");
  }
  NextToken();
  auto test = std::make_unique<TQTblExprNodeBoolean>(code, std::move(factor));
  if (!negated) return test;
  return std::make_unique<TQTblExprNodeBoolean>(ncNot, std::move(test));
}

// Boolean-factor := "(" or-term ")" | boolean-primary.
TQTblExprNodePtr TQTblExpression::ParseBooleanFactor() {
  if (!IsType(tktLeftParenthesis)) return ParseBooleanPrimary();
  NextToken();
  // The whole condition grammar starts over inside the parentheses, which is how an OR can stand
  // below an AND: (a = 1 OR b = 2) AND c = 3 gives an AND whose first child is the OR.
  TQTblExprNodePtr inner = ParseOrTerm();
  if (!inner) RaiseAtToken(1041);
  RequireRightParenthesis(2111);
  return inner;
}

// Boolean-primary: TRUE or FALSE; or a value followed by a comparison,
// [NOT] LIKE, IS [NOT] NULL, [NOT] BETWEEN or [NOT] IN; or [NOT] EXISTS.
// The value is read once and the operator after it picks the alternative.
TQTblExprNodePtr TQTblExpression::ParseBooleanPrimary() {
  const TExpressionKeywords& kw = Kw();
  const int32_t start = SavePosition();
  if (IsWord(kw.True) || IsWord(kw.False)) {
    const bool flag = IsWord(kw.True);
    NextToken();
    // TRUE alone is a complete condition. In TRUE = x it is an operand, so the cursor goes back
    // and the value rules read the word again as the left side.
    if (!AtPredicateContinuation()) return MakeBooleanConst(flag);
    RestorePosition(start);
  }
  if (TQTblExprNodePtr left = ParseValueOrNull()) {
    if (AtComparisonOperator()) {
      const std::string& op = CurrentToken.Text;
      // The code must be worked out before NextToken: op refers to the text of CurrentToken, which
      // the move replaces. The last branch can only be "<=", as AtComparisonOperator admits no
      // other text.
      const uint8_t code = op == "=" || op == "==" ? ncEqual
                           : op == "<>" || op == "!=" ? ncNotEqual
                           : op == ">" ? ncGreater
                           : op == "<" ? ncLess
                           : op == ">=" ? ncGreaterEqual
                                        : ncLessEqual;
      NextToken();
      if (TQTblExprNodePtr right = ParseValueOrNull()) {
        return std::make_unique<TQTblExprNodeComparison>(code, std::move(left), std::move(right));
      }
    } else if (IsWord(kw.Is)) {
      NextToken();
      // Only NULL completes this alternative. Otherwise control drops to the restore at the end,
      // which gives back the value, the IS and the NOT together.
      const bool negated = IsWord(kw.Not);
      if (negated) NextToken();
      if (IsWord(kw.Null)) {
        NextToken();
        return std::make_unique<TQTblExprNodeBoolean>(negated ? ncIsNotNull : ncIsNull,
                                                      std::move(left));
      }
    } else {
      // NOT is consumed before it is known whether LIKE, BETWEEN or IN follows. If none does, the
      // restore at the end of the rule undoes it; a bare value with no operator after it ends the
      // same way and is no condition.
      const bool negated = IsWord(kw.Not);
      if (negated) NextToken();
      if (IsWord(kw.Like)) {
        NextToken();
        TQTblExprNodePtr pattern = ParseValueOrNull();
        if (!pattern) RaiseAtToken(1042);
        return std::make_unique<TQTblExprNodeBoolean>(negated ? ncNotLike : ncLike,
                                                      std::move(left), std::move(pattern));
      }
      if (IsWord(kw.Between)) {
        NextToken();
        TQTblExprNodePtr low = ParseValueOrNull();
        // This AND belongs to BETWEEN and is consumed here, before ParseAndTerm can see it. In a
        // BETWEEN 1 AND 5 AND b = 2 the first AND separates the bounds 1 and 5, and the second
        // joins two conditions.
        if (low && IsWord(kw.And)) {
          NextToken();
          if (TQTblExprNodePtr high = ParseValueOrNull()) {
            return std::make_unique<TQTblExprNodeBoolean>(negated ? ncNotBetween : ncBetween,
                                                          std::move(left), std::move(low),
                                                          std::move(high));
          }
        }
      } else if (IsWord(kw.In)) {
        NextToken();
        // The left value is handed over for good. When ParseInList returns null it is gone, which
        // does no harm because the rule then restores the cursor and does not use it again.
        if (TQTblExprNodePtr in = ParseInList(std::move(left), negated)) return in;
      }
    }
  }
  RestorePosition(start);
  // Reached with EXISTS when ParseNotTerm has already taken a negation in front of it, as in !
  // EXISTS (...) or NOT NOT EXISTS (...).
  if (TQTblExprNodePtr exists = ParseExists()) return exists;
  RestorePosition(start);
  return nullptr;
}

// After IN: a sub-query, or "(" value { [","] value } ")".
TQTblExprNodePtr TQTblExpression::ParseInList(TQTblExprNodePtr left, bool negated) {
  std::string text;
  if (CaptureSubQuery(text)) {
    return std::make_unique<TQTblExprNodeSubQueryIN>(std::move(text), negated, std::move(left));
  }
  if (!IsType(tktLeftParenthesis)) return nullptr;
  NextToken();
  // Child 0 is the tested value and the list items follow in the order written; ParseInList relies
  // on AddChild for each of them, so the list adds no height per item.
  auto node = std::make_unique<TQTblExprNodeBoolean>(negated ? ncNotIn : ncIn, std::move(left));
  TQTblExprNodePtr item = ParseValue();
  if (!item) RaiseAtToken(1042);
  node->AddChild(std::move(item));
  // Commas are optional, so IN (1 2) reads like IN (1, 2). A sign still joins its neighbours: IN
  // (1 -2) holds one item, the sum of 1 and -2. An empty list, a comma before ")" and a list that
  // ends without ")" all raise 1042, because no value can be read there.
  while (!IsType(tktRightParenthesis)) {
    if (IsType(tktComma)) NextToken();
    item = ParseValue();
    if (!item) RaiseAtToken(1042);
    node->AddChild(std::move(item));
  }
  NextToken();
  return node;
}

// Value-or-null: the word NULL is a constant without a type.
TQTblExprNodePtr TQTblExpression::ParseValueOrNull() {
  if (IsWord(Kw().Null)) {
    NextToken();
    return MakeNullConst(ftUnknown);
  }
  return ParseValue();
}

// --- Values --------------------------------------------------------------

// Value-expression, read once per start position: a repeated request takes a
// copy of the first result (or its failure).
TQTblExprNodePtr TQTblExpression::ParseValue() {
  const int32_t start = SavePosition();
  // The stored token is put back along with the cursor, so the caller finds the same following
  // token as after the first read. On a stored failure the cursor has not moved and needs no
  // restoring.
  if (const auto found = value_memo_.find(start); found != value_memo_.end()) {
    if (!found->second.tree) return nullptr;
    RestorePosition(found->second.end);
    CurrentToken = found->second.token;
    return found->second.tree->Clone();
  }
  TQTblExprNodePtr tree = ParseValueUncached();
  // The entry is made after the read, so it also records failures, with a null tree. If the read
  // raises, nothing is stored. The memo keeps a copy and the first caller gets the original, so no
  // two trees share nodes.
  MemoEntry& entry = value_memo_[start];
  entry.end = SavePosition();
  entry.token = CurrentToken;
  if (tree) entry.tree = tree->Clone();
  return tree;
}

// Sum | concatenation | date function | TRUE | FALSE | NULL.
TQTblExprNodePtr TQTblExpression::ParseValueUncached() {
  DepthGuard guard(*this);
  const TExpressionKeywords& kw = Kw();
  const int32_t start = SavePosition();
  // The sum goes first so that 1 + 2 is arithmetic; the concatenation rule, which also accepts
  // "+", only sees what the sum gave up. Both may read the same parentheses: for 'a' inside 20
  // pairs each level would read its content twice, 2^20 times at the innermost, if ParseValue did
  // not remember the inner results.
  if (TQTblExprNodePtr sum = ParseSum()) return sum;
  RestorePosition(start);
  if (TQTblExprNodePtr concatenation = ParseConcatenation()) return concatenation;
  RestorePosition(start);
  if (TQTblExprNodePtr date = ParseDateFunction()) return date;
  RestorePosition(start);
  if (IsWord(kw.True) || IsWord(kw.False)) {
    const bool flag = IsWord(kw.True);
    NextToken();
    return MakeBooleanConst(flag);
  }
  if (IsWord(kw.Null)) {
    NextToken();
    return MakeNullConst(ftInteger);
  }
  return nullptr;
}

// Sum := term { ("+" | "-") term }, the sign read with the term; fails when
// "||" follows, so that the concatenation rule reads the whole.
TQTblExprNodePtr TQTblExpression::ParseSum() {
  const int32_t start = SavePosition();
  TQTblExprNodePtr first = ParseTerm();
  if (!first) {
    RestorePosition(start);
    return nullptr;
  }
  std::vector<TQTblExprNodePtr> terms;
  terms.push_back(std::move(first));
  // The operator is tested but not consumed: ParseTerm reads it as the sign of the next term. 10 -
  // 4 + 1 becomes one ncSum over 10, ncNegate(4) and 1, which is 7. Consuming it here would lose
  // the minus.
  while (IsOperator("+") || IsOperator("-")) {
    TQTblExprNodePtr term = ParseTerm();
    // A string constant is no term, so a + 'x' fails here without an error and the concatenation
    // rule reads it from the start.
    if (!term) {
      RestorePosition(start);
      return nullptr;
    }
    terms.push_back(std::move(term));
  }
  // Giving up the whole sum changes the meaning of its "+": 1 + 2 || 'x' is read again as one
  // concatenation of 1, 2 and 'x', with no addition.
  if (IsOperator("||")) {
    RestorePosition(start);
    return nullptr;
  }
  // A vector element is not moved by a plain return, and the node pointer cannot be copied, so the
  // move has to be written out.
  if (terms.size() == 1) return std::move(terms[0]);
  auto sum = std::make_unique<TQTblExprNodeArithmetic>(ncSum);
  for (TQTblExprNodePtr& term : terms) sum->AddChild(std::move(term));
  return sum;
}

// Concatenation := operand { ("||" | "+") operand }.
TQTblExprNodePtr TQTblExpression::ParseConcatenation() {
  TQTblExprNodePtr first = ParseOperand();
  if (!first) return nullptr;
  // A single operand is returned as it is. This is how a lone string constant becomes a value,
  // since ParseFactor refuses it on the arithmetic side.
  if (!IsOperator("||") && !IsOperator("+")) return first;
  auto node = std::make_unique<TQTblExprNodeStringFunction>(ncConcat, std::move(first));
  while (IsOperator("||") || IsOperator("+")) {
    NextToken();
    TQTblExprNodePtr operand = ParseOperand();
    // The operator is already consumed and no later alternative could read it, so a missing
    // operand is a syntax error and not a reason to backtrack.
    if (!operand) RaiseAtToken(1042);
    node->AddChild(std::move(operand));
  }
  return node;
}

// Operand := primary | string function call.
TQTblExprNodePtr TQTblExpression::ParseOperand() {
  if (TQTblExprNodePtr primary = ParsePrimary()) return primary;
  return ParseStringFunction();
}

// Term := "!" signed-factor | "~" signed-factor
//       | signed-factor { mul-op signed-factor }, grouping to the left.
TQTblExprNodePtr TQTblExpression::ParseTerm() {
  const int32_t start = SavePosition();
  if (IsOperator("!") || IsOperator("~")) {
    const bool logical = IsOperator("!");
    NextToken();
    if (TQTblExprNodePtr factor = ParseSignedFactor()) {
      if (logical) return std::make_unique<TQTblExprNodeBoolean>(ncNot, std::move(factor));
      return std::make_unique<TQTblExprNodeArithmetic>(ncBitNot, std::move(factor));
    }
    RestorePosition(start);
  }
  TQTblExprNodePtr left = ParseSignedFactor();
  if (!left) return nullptr;
  const TExpressionKeywords& kw = Kw();
  // All these operators bind equally and group to the left: 1 | 2 * 3 is (1 | 2) * 3, which is 9,
  // and 8 / 4 * 2 is 4. Parentheses are needed for any other grouping.
  while (true) {
    uint8_t code;
    if (IsOperator("*")) code = ncMultiply;
    else if (IsOperator("/")) code = ncDivide;
    else if (IsOperator("%") || IsWord(kw.Mod)) code = ncMod;
    else if (IsOperator("&")) code = ncBitAnd;
    else if (IsOperator("|")) code = ncBitOr;
    else if (IsOperator("<<") || IsWord(kw.Shl)) code = ncShl;
    else if (IsOperator(">>") || IsWord(kw.Shr)) code = ncShr;
    else if (IsOperator("^") || IsWord(kw.Xor)) code = ncXor;
    else break;
    NextToken();
    TQTblExprNodePtr right = ParseSignedFactor();
    // Unlike a failed term in ParseSum this raises at once, so a * 'x' is an error and is never
    // tried as a concatenation.
    if (!right) RaiseAtToken(1042);
    left = std::make_unique<TQTblExprNodeArithmetic>(code, std::move(left), std::move(right));
    if (left->Height > kMaxTreeHeight) RaiseAtToken(1042);
  }
  return left;
}

// Signed-factor := ["+" | "-"] factor.
TQTblExprNodePtr TQTblExpression::ParseSignedFactor() {
  const int32_t start = SavePosition();
  const bool minus = IsOperator("-");
  // The sign binds tighter than the operators of ParseTerm: -a * b is (-a) * b. A plus leaves no
  // trace in the tree.
  if (minus || IsOperator("+")) NextToken();
  TQTblExprNodePtr factor = ParseFactor();
  if (!factor) {
    RestorePosition(start);
    return nullptr;
  }
  if (!minus) return factor;
  return std::make_unique<TQTblExprNodeArithmetic>(ncNegate, std::move(factor));
}

// Factor := primary that is not a string constant | POS, POSITION, LENGTH,
// LASTAUTOINC or ISNULL call.
TQTblExprNodePtr TQTblExpression::ParseFactor() {
  const int32_t start = SavePosition();
  if (TQTblExprNodePtr primary = ParsePrimary()) {
    const auto* constant = dynamic_cast<const TQTblExprNodeConst*>(primary.get());
    // Only constants are checked by type; fields, functions and sub-queries pass, whatever they
    // yield. The refusal also reaches a string in parentheses, because ParseParenthesizedValue
    // returns the inner node itself. An integer or float parameter that is null has a numeric type
    // and passes.
    if (constant == nullptr || IsNumericType(constant->Value.FieldType())) return primary;
    RestorePosition(start);
    return nullptr;
  }
  const TExpressionKeywords& kw = Kw();
  if (IsWord(kw.Pos) || IsWord(kw.Position)) return ParsePosition();
  if (IsWord(kw.Length)) return ParseLength();
  if (IsWord(kw.LastAutoInc)) return ParseLastAutoInc();
  if (IsWord(kw.IsNull)) return ParseIsNullCall();
  return nullptr;
}

// Primary := number or string literal | field reference | scalar sub-query
//          | aggregate or numeric function | "(" value ")" | CAST.
TQTblExprNodePtr TQTblExpression::ParsePrimary() {
  // Each alternative must leave the cursor where it was when it returns null, since nothing is
  // restored between them. A function name can follow the field rule because that rule refuses
  // reserved words and names before "(".
  if (TQTblExprNodePtr literal = ParseLiteral()) return literal;
  if (TQTblExprNodePtr field = ParseFieldReference()) return field;
  std::string text;
  if (CaptureSubQuery(text)) {
    return std::make_unique<TQTblExprNodeSubQuery>(std::move(text), false, nullptr);
  }
  if (TQTblExprNodePtr aggregate = ParseAggregate()) return aggregate;
  if (TQTblExprNodePtr function = ParseNumericFunction()) return function;
  if (TQTblExprNodePtr inner = ParseParenthesizedValue()) return inner;
  return ParseCast();
}

TQTblExprNodePtr TQTblExpression::ParseLiteral() {
  TQTblValue value;
  switch (CurrentToken.TokenType) {
    case tktInt:
      // An empty text is a null parameter. A number beyond 32 bits is a
      // Largeint, so that large ids and counts can be written out.
      if (CurrentToken.Text.empty()) {
        ValueSetNull(value, ftInteger);
      } else {
        const int64_t number = StrToInt64(CurrentToken.Text);
        // 2147483647 is the largest number kept as an Integer; 2147483648 becomes a Largeint.
        if (number >= INT32_MIN && number <= INT32_MAX) {
          ValueSetInteger(value, static_cast<int32_t>(number));
        } else {
          ValueSetLargeInt(value, number);
        }
      }
      break;
    case tktFloat:
      if (CurrentToken.Text.empty()) {
        ValueSetNull(value, ftFloat);
      } else {
        ValueSetFloat(value, StrToFloat(CurrentToken.Text));
      }
      break;
    case tktQuotedString:
      // The order of the tests counts: blob data is stored as raw bytes with its length, and the
      // wide text, where there is one, takes precedence over the plain text.
      if (CurrentToken.IsBlob) {
        const std::string& data = CurrentToken.Text;
        ValueSetData(value, ftBlob,
                     {reinterpret_cast<const uint8_t*>(data.data()), data.size()});
      } else if (!CurrentToken.WideText.empty()) {
        ValueSetWideString(value, CurrentToken.WideText);
      } else {
        ValueSetString(value, CurrentToken.Text);
      }
      break;
    default:
      return nullptr;
  }
  NextToken();
  return MakeConst(std::move(value));
}

// [table "."] field, the field not a reserved word and not followed by "(".
TQTblExprNodePtr TQTblExpression::ParseFieldReference() {
  const TTokenType type = CurrentToken.TokenType;
  // A reserved word is let through at first because it may turn out to be a table name before a
  // dot. If no dot follows, it is still the field when the test below is reached, and is refused
  // there.
  if (type != tktString && type != tktBracketedString && type != tktReservedWord) return nullptr;
  if (type == tktString && IsOperatorText(CurrentToken.Text)) return nullptr;
  const int32_t start = SavePosition();
  std::string table_name;
  // This has to be a copy: NextToken replaces CurrentToken, and the name is needed after looking
  // at what follows it.
  TToken field = CurrentToken;
  NextToken();
  if (IsType(tktDot)) {
    table_name = field.Text;
    NextToken();
    if (IsType(tktNone)) {
      RestorePosition(start);
      return nullptr;
    }
    field = CurrentToken;
    NextToken();
  }
  if (field.TokenType == tktReservedWord || IsType(tktLeftParenthesis)) {
    RestorePosition(start);
    return nullptr;
  }
  return std::make_unique<TQTblExprNodeField>(std::move(table_name), std::move(field.Text));
}

// "(" value ")"; 2111 when the ")" is missing.
TQTblExprNodePtr TQTblExpression::ParseParenthesizedValue() {
  if (!IsType(tktLeftParenthesis)) return nullptr;
  const int32_t start = SavePosition();
  NextToken();
  TQTblExprNodePtr inner = ParseValue();
  // Parentheses without a value inside are left to other alternatives. Once a value has been read,
  // a missing ")" raises.
  if (!inner) {
    RestorePosition(start);
    return nullptr;
  }
  RequireRightParenthesis(2111);
  return inner;
}

// "(" SELECT ... ")": the text rebuilt from the tokens, each after one blank
// except around a "."; quoted strings and bracketed names are written back
// with their quotes doubled, so that the text reads as the same tokens.
bool TQTblExpression::CaptureSubQuery(std::string& text) {
  if (!IsType(tktLeftParenthesis)) return false;
  const int32_t start = SavePosition();
  NextToken();
  if (!IsWord(Kw().Select)) {
    RestorePosition(start);
    return false;
  }
  text = CurrentToken.Text;
  // Counts the parentheses still open, the first one included. In (SELECT MAX(a) FROM t) the count
  // goes 1, 2, 1 and reaches 0 at the last ")", which ends the loop before it is written.
  int32_t open = 1;
  bool after_dot = false;
  while (true) {
    if (!NextToken()) {
      RestorePosition(start);
      return false;
    }
    if (IsType(tktLeftParenthesis)) ++open;
    if (IsType(tktRightParenthesis) && --open == 0) break;
    const bool dot = IsType(tktDot);
    // For t.[a b] = 'it''s' this yields the same text: no blank on either side of the dot, one
    // before every other token, and the quote inside the string doubled again below.
    if (!dot && !after_dot) text += ' ';
    after_dot = dot;
    switch (CurrentToken.TokenType) {
      case tktBracketedString:
      case tktQuotedString: {
        const char close = IsType(tktQuotedString) ? '\'' : ']';
        text += IsType(tktQuotedString) ? '\'' : '[';
        for (const char c : CurrentToken.Text) {
          text += c;
          if (c == close) text += c;
        }
        text += close;
        break;
      }
      case tktLeftParenthesis: text += '('; break;
      case tktRightParenthesis: text += ')'; break;
      case tktComma: text += ','; break;
      case tktDot: text += '.'; break;
      default: text += CurrentToken.Text; break;
    }
  }
  NextToken();
  return true;
}

}  // namespace vl
