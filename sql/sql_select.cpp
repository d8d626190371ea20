// Parsing of SELECT statements and query expressions; their plans are built
// in select_plan.cpp.
#include "sql/sql_select.h"

#include <utility>

#include "base/tbl_exception.h"
#include "sql/expression.h"
#include "sql/statement_keywords.h"

namespace vl {

namespace {

// Reserved words are in the list so that a table or field may carry the name of a keyword where
// the grammar leaves no doubt that a name comes next.
constexpr std::initializer_list<TTokenType> kNameOrWord = {tktString, tktQuotedString,
                                                          tktBracketedString, tktReservedWord};

}  // namespace

// --- Table references ----------------------------------------------------

TQTblTableReference::TQTblTableReference() = default;
// Defined here and not in the header because OnCondition points to TQTblExpression, which the
// header only declares; deleting it needs the full type.
TQTblTableReference::~TQTblTableReference() = default;

// The caller's object stays the root, so a chain of joins nests to the left: for a JOIN b JOIN c
// the first call gives (a, b) and the second gives ((a, b), c). The names, alias and password are
// copied, not moved, so a join still holds those of its leftmost table; test IsJoin before using
// them.
void TQTblTableReference::MakeJoin(std::unique_ptr<TQTblTableReference> right,
                                   TQTblJoinKind kind, bool natural,
                                   std::vector<std::string> using_fields,
                                   std::unique_ptr<TQTblExpression> on_condition) {
  auto left = std::make_unique<TQTblTableReference>();
  left->IsJoin = IsJoin;
  left->DatabaseName = DatabaseName;
  left->TableName = TableName;
  left->Alias = Alias;
  left->Password = Password;
  left->InMemory = InMemory;
  left->Natural = Natural;
  left->JoinKind = JoinKind;
  // The old children and conditions must leave this object before the assignments below overwrite
  // them, or the inner join would be lost.
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->UsingFields = std::move(UsingFields);
  left->OnCondition = std::move(OnCondition);
  IsJoin = true;
  Left = std::move(left);
  Right = std::move(right);
  JoinKind = kind;
  Natural = natural;
  UsingFields = std::move(using_fields);
  OnCondition = std::move(on_condition);
}

// --- Cursor commands ------------------------------------------------------

TQuorSQLCursorCommand::TQuorSQLCursorCommand(TQuorLexer* lexer) : TQuorSQLCommand(lexer) {}
TQuorSQLCursorCommand::~TQuorSQLCursorCommand() = default;

// --- SELECT ---------------------------------------------------------------

TQuorSQLSelect::TQuorSQLSelect(TQuorLexer* lexer) : TQuorSQLCursorCommand(lexer) {}
TQuorSQLSelect::~TQuorSQLSelect() = default;

// Reads the clauses in their one accepted order, each optional but the select list and FROM. It
// stops at the first token that fits no remaining clause and raises nothing for it, which lets
// TQuorSQLUnion go on with a UNION or a closing parenthesis.
void TQuorSQLSelect::Parse() {
  const auto& kw = StatementKeywords();
  if (!GetToken()) throw QTblException(1004);
  NextToken();  // SELECT
  // ALL is consumed but leaves Distinct false, so it means the same as writing neither word.
  if (IsWord(kw.All) || IsWord(kw.Distinct)) {
    Distinct = IsWord(kw.Distinct);
    NextToken();
  }
  // TOP 10, 5 gives TopCount 10 and TopStart 5. Without TOP both stay -1, and ResultMayBeLive
  // takes a negative TopCount to mean that no limit was given.
  if (IsWord(kw.Top)) {
    NextToken();
    TopCount = TokenInteger(1091);
    NextToken();
    if (IsType(tktComma)) {
      NextToken();
      TopStart = TokenInteger(1092);
      NextToken();
    }
  }
  ParseSelectList();
  if (IsWord(kw.Into)) ParseInto();
  ParseFrom();
  if (IsWord(kw.Where)) {
    NextToken();
    WhereCondition = std::make_unique<TQTblExpression>(Lexer);
    WhereCondition->ParseSearchCondition();
    // WHERE picks rows before they are grouped, so an aggregate has no value there. HAVING below
    // works on groups and makes no such check.
    WhereCondition->RefuseAggregate("a WHERE condition");
    // The expression advanced the shared lexer by itself; this brings the command's current token
    // up to date before the next clause is tested.
    GetToken();
  }
  if (IsWord(kw.Group)) {
    NextToken();
    if (!IsWord(kw.By)) RaiseAtToken(1063, "BY");
    NextToken();
    ParseFieldList(GroupByFields);
  }
  if (IsWord(kw.Having)) {
    NextToken();
    HavingCondition = std::make_unique<TQTblExpression>(Lexer);
    HavingCondition->ParseSearchCondition();
    GetToken();
  }
  if (IsWord(kw.Order)) ParseOrderBy();
  // Runs last because it needs the finished select list as well as the WHERE, HAVING and ON
  // conditions. After SELECT * the list is empty and holds no aliases.
  if (!SelectAll) ResolveConditionAliases();
}

// A leading * stands alone: it sets SelectAll and leaves SelectList empty. In SELECT *, a the
// comma is then the current token, and ParseFrom refuses it with 1014.
void TQuorSQLSelect::ParseSelectList() {
  const auto& kw = StatementKeywords();
  if (IsOperator("*")) {
    SelectAll = true;
    NextToken();
    return;
  }
  for (;;) {
    // Reached when the statement ends where an item is due, as after the comma in "SELECT a,".
    if (IsType(tktNone)) RaiseAtLine(1008);
    auto expression = std::make_unique<TQTblExpression>(Lexer);
    expression->ParseValueExpression();
    GetToken();
    if (expression->IsEmpty()) RaiseAtToken(1090);
    TQTblSelectListItem item;
    // After AS a name is compulsory. Without AS only a plain name counts as an alias, so a
    // reserved word such as FROM or INTO ends the item instead of naming it.
    if (IsWord(kw.As)) {
      if (!NextToken() || !IsName()) RaiseAtToken(1010);
      item.Alias = CurrentToken.Text;
      NextToken();
    } else if (IsName()) {
      item.Alias = CurrentToken.Text;
      NextToken();
    }
    // A bare field is reduced to its table and field names and its expression is dropped, so
    // Expression is set only where IsExpression is true. A field name of * marks an item that
    // stands for all fields.
    if (expression->IsField()) {
      expression->GetFieldName(item.TableName, item.FieldName);
      item.AllFields = item.FieldName == "*";
    } else {
      item.IsExpression = true;
      item.Expression = std::move(expression);
    }
    SelectList.push_back(std::move(item));
    if (!IsType(tktComma)) return;
    NextToken();
  }
}

// The first name is taken for the table until a dot shows that it was the database: INTO db.t ends
// with IntoDatabaseFileName db and IntoTableName t.
void TQuorSQLSelect::ParseInto() {
  const auto& kw = StatementKeywords();
  ExpectNextToken(kNameOrWord, 1012, true);
  if (IsWord(kw.Memory)) {
    InMemory = true;
    ExpectNextToken(kNameOrWord, 1012, true);
  }
  IntoTableName = CurrentToken.Text;
  NextToken();
  if (IsType(tktDot)) {
    IntoDatabaseFileName = IntoTableName;
    ExpectNextToken(kNameOrWord, 1012, true);
    IntoTableName = CurrentToken.Text;
    NextToken();
  }
}

// ExpectNextToken steps over FROM on the first pass and over the comma on later ones. The first
// flag only selects the error number, so a missing first table and a missing further one are
// reported differently.
void TQuorSQLSelect::ParseFrom() {
  const auto& kw = StatementKeywords();
  if (!IsWord(kw.From)) RaiseAtToken(1014);
  bool first = true;
  do {
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktReservedWord,
                     tktLeftParenthesis},
                    first ? 1015 : 1016, true);
    std::unique_ptr<TQTblTableReference> reference = ParseTableReference();
    if (reference == nullptr) RaiseAtToken(first ? 1019 : 1020);
    TableReferences.push_back(std::move(reference));
    first = false;
  } while (IsType(tktComma));
}

std::unique_ptr<TQTblTableReference> TQuorSQLSelect::ParseTableReference() {
  std::unique_ptr<TQTblTableReference> reference = ParseTablePrimary();
  if (reference == nullptr) return nullptr;
  // Each join found is folded into the same reference, so the loop builds the left-nested tree and
  // ends when ParseJoin meets a token that starts no join.
  while (ParseJoin(*reference)) {
  }
  return reference;
}

// Returns null, without raising, when no table name is found where one is due, because each caller
// reports that with its own error number. A parenthesised reference may contain joins of its own
// and comes back as a single operand.
std::unique_ptr<TQTblTableReference> TQuorSQLSelect::ParseTablePrimary() {
  const auto& kw = StatementKeywords();
  if (IsType(tktLeftParenthesis)) {
    // Each parenthesis recurses through ParseTableReference, so the limit bounds the call stack.
    // The count drops again on the way out: it measures nesting, not the number of parentheses in
    // the statement.
    if (depth_ >= kMaxExpressionDepth) RaiseAtToken(1042);
    ++depth_;
    NextToken();
    std::unique_ptr<TQTblTableReference> inner = ParseTableReference();
    if (inner == nullptr) RaiseAtToken(1022);
    if (IsType(tktRightParenthesis)) NextToken();
    --depth_;
    return inner;
  }
  if (!IsName() && !IsType(tktReservedWord)) return nullptr;
  // Counts tables and not parentheses, and is never lowered, so it limits the total for this
  // SELECT.
  if (++tables_ > kMaxStatementParts) RaiseAtToken(1042);
  auto reference = std::make_unique<TQTblTableReference>();
  if (IsWord(kw.Memory)) {
    reference->InMemory = true;
    if (!NextToken() || !(IsName() || IsType(tktReservedWord))) return nullptr;
  }
  reference->TableName = CurrentToken.Text;
  if (!NextToken()) return reference;
  // The name already stored turns out to be the database: db.t is first read as table db, then
  // becomes DatabaseName db and TableName t.
  if (IsType(tktDot)) {
    reference->DatabaseName = reference->TableName;
    if (!NextToken() || !(IsName() || IsType(tktReservedWord))) return nullptr;
    reference->TableName = CurrentToken.Text;
    NextToken();
  }
  if (IsWord(kw.As)) {
    if (!NextToken() || !IsName()) RaiseAtToken(1018);
    reference->Alias = CurrentToken.Text;
    NextToken();
  } else if (IsType(tktString) || IsType(tktBracketedString)) {
    reference->Alias = CurrentToken.Text;
    NextToken();
  }
  if (IsWord(kw.Password)) {
    ExpectNextToken({tktQuotedString}, 1058, true);
    reference->Password = CurrentToken.Text;
    NextToken();
  }
  return reference;
}

// Returns false with nothing consumed when the current token starts no join, so the caller can go
// on with the next clause. On success the reference itself has become the join.
bool TQuorSQLSelect::ParseJoin(TQTblTableReference& reference) {
  const auto& kw = StatementKeywords();
  TQTblJoinKind kind = jkInner;
  bool natural = false;
  // Set once a word of a join has been consumed. From then on JOIN is compulsory, since the token
  // cannot be handed back to the caller.
  bool join_word = false;
  if (IsWord(kw.Cross)) {
    join_word = true;
    kind = jkCross;
    ExpectNextToken({tktReservedWord}, 1026, true);
  } else {
    if (IsWord(kw.Natural)) {
      join_word = natural = true;
      ExpectNextToken({tktReservedWord}, 1025, true);
    }
    if (IsWord(kw.Inner)) {
      join_word = true;
      ExpectNextToken({tktReservedWord}, 1027, true);
    } else if (IsWord(kw.Left) || IsWord(kw.Right) || IsWord(kw.Full)) {
      join_word = true;
      // The kind has to be taken before ExpectNextToken moves off the word; the error number is
      // chosen from it.
      kind = IsWord(kw.Left)    ? jkLeft
             : IsWord(kw.Right) ? jkRight
                                : jkFull;
      ExpectNextToken({tktReservedWord}, kind == jkLeft    ? 1028
                                         : kind == jkRight ? 1029
                                                                                : 1030,
                      true);
    }
    if (IsWord(kw.Outer)) {
      join_word = true;
      ExpectNextToken({tktReservedWord}, 1031, true);
    }
  }
  if (!IsWord(kw.Join)) {
    if (join_word) RaiseAtToken(1024, "JOIN");
    return false;
  }
  if (!NextToken()) RaiseAtToken(1032);
  // Only a primary is read, not a whole reference with its joins. In a JOIN b ON x JOIN c ON y, x
  // therefore belongs to a and b, and c joins their result; a right-hand join has to be put in
  // parentheses.
  std::unique_ptr<TQTblTableReference> right = ParseTablePrimary();
  if (right == nullptr) RaiseAtToken(1032);
  std::vector<std::string> using_fields;
  std::unique_ptr<TQTblExpression> on_condition;
  // ON and USING exclude each other, and both may be absent, leaving a null condition and an empty
  // name list.
  if (IsWord(kw.On)) {
    NextToken();
    on_condition = std::make_unique<TQTblExpression>(Lexer);
    on_condition->ParseSearchCondition();
    on_condition->RefuseAggregate("an ON condition");
    GetToken();
  } else if (IsWord(kw.Using)) {
    if (!NextToken() || !IsType(tktLeftParenthesis)) RaiseAtToken(1033, "(");
    ParseNameList(using_fields);
    if (!IsType(tktRightParenthesis)) RaiseAtToken(1033, ")");
    NextToken();
  }
  reference.MakeJoin(std::move(right), kind, natural, std::move(using_fields),
                     std::move(on_condition));
  return true;
}

// Sort items are names with an optional table, not expressions. ORDER BY t.a DESC, b gives the
// items (t, a, descending) and (b, ascending), the second with an empty TableName.
void TQuorSQLSelect::ParseOrderBy() {
  const auto& kw = StatementKeywords();
  NextToken();
  if (!IsWord(kw.By)) RaiseAtToken(1045, "BY");
  NextToken();
  for (;;) {
    if (!IsName() && !IsType(tktReservedWord)) RaiseAtToken(1049);
    TQTblSortSpecification item;
    item.FieldName = CurrentToken.Text;
    NextToken();
    if (IsType(tktDot)) {
      ExpectNextToken(kNameOrWord, 1050, true);
      // The name read first was the table; it has to move over before FieldName is overwritten.
      item.TableName = std::move(item.FieldName);
      item.FieldName = CurrentToken.Text;
      NextToken();
    }
    if (IsWord(kw.Asc) || IsWord(kw.Desc)) {
      item.Descending = IsWord(kw.Desc);
      NextToken();
    }
    OrderBy.push_back(std::move(item));
    if (!IsType(tktComma)) return;
    ExpectNextToken(kNameOrWord, 1046, true);
  }
}

void TQuorSQLSelect::ResolveConditionAliases() {
  if (WhereCondition) WhereCondition->ResolveAliases(SelectList);
  if (HavingCondition) HavingCondition->ResolveAliases(SelectList);
  // A lambda cannot name itself, so it receives itself as the self argument. The walk must go down
  // both sides because MakeJoin pushes the ON conditions of earlier joins into Left.
  auto resolve_on = [this](auto& self, TQTblTableReference& reference) -> void {
    if (reference.OnCondition) reference.OnCondition->ResolveAliases(SelectList);
    if (reference.Left) self(self, *reference.Left);
    if (reference.Right) self(self, *reference.Right);
  };
  for (auto& reference : TableReferences) resolve_on(resolve_on, *reference);
}

// --- Query expressions ----------------------------------------------------

TQTblQueryExprNode::TQTblQueryExprNode() = default;
TQTblQueryExprNode::~TQTblQueryExprNode() = default;

// Works in place like MakeJoin, so the caller's node remains the root. Select moves into the new
// left node, which leaves it null in a set operation; check Kind before following it.
void TQTblQueryExprNode::MakeSetOperation(KindType kind, std::unique_ptr<TQTblQueryExprNode> right,
                                          std::vector<std::string> corresponding_fields,
                                          bool corresponding, bool all) {
  auto left = std::make_unique<TQTblQueryExprNode>();
  left->Kind = Kind;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->All = All;
  left->Corresponding = Corresponding;
  left->CorrespondingFields = std::move(CorrespondingFields);
  left->Select = std::move(Select);
  Kind = kind;
  Left = std::move(left);
  Right = std::move(right);
  All = all;
  Corresponding = corresponding;
  CorrespondingFields = std::move(corresponding_fields);
}

TQuorSQLUnion::TQuorSQLUnion(TQuorLexer* lexer) : TQuorSQLCursorCommand(lexer) {}
TQuorSQLUnion::~TQuorSQLUnion() = default;

void TQuorSQLUnion::Parse() {
  if (!GetToken()) throw QTblException(1004);
  QueryTree = ParseQueryExpression();
  // A single SELECT, in parentheses or not, passes its INTO target up to the statement. For a set
  // operation the fields keep their defaults.
  if (QueryTree->Kind == TQTblQueryExprNode::qkSelect) {
    IntoTableName = QueryTree->Select->IntoTableName;
    IntoDatabaseFileName = QueryTree->Select->IntoDatabaseFileName;
    InMemory = QueryTree->Select->InMemory;
  }
}

// The looser of two precedence levels. Its operands are whole terms, so A UNION B INTERSECT C
// becomes UNION(A, INTERSECT(B, C)), while A EXCEPT B UNION C groups from the left as
// UNION(EXCEPT(A, B), C).
std::unique_ptr<TQTblQueryExprNode> TQuorSQLUnion::ParseQueryExpression() {
  const auto& kw = StatementKeywords();
  std::unique_ptr<TQTblQueryExprNode> node = ParseQueryTerm();
  while (IsWord(kw.Union) || IsWord(kw.Minus) || IsWord(kw.Except)) {
    // MINUS and EXCEPT are two spellings of one operation and share a node kind.
    const auto kind = IsWord(kw.Union) ? TQTblQueryExprNode::qkUnion : TQTblQueryExprNode::qkExcept;
    NextToken();
    bool all = false;
    bool corresponding = false;
    std::vector<std::string> fields;
    ParseSetOptions(all, corresponding, fields);
    node->MakeSetOperation(kind, ParseQueryTerm(), std::move(fields), corresponding, all);
  }
  return node;
}

// The tighter level: it joins primaries by INTERSECT from the left, and leaves UNION, EXCEPT and
// MINUS to ParseQueryExpression.
std::unique_ptr<TQTblQueryExprNode> TQuorSQLUnion::ParseQueryTerm() {
  const auto& kw = StatementKeywords();
  std::unique_ptr<TQTblQueryExprNode> node = ParseQueryPrimary();
  while (IsWord(kw.Intersect)) {
    NextToken();
    bool all = false;
    bool corresponding = false;
    std::vector<std::string> fields;
    ParseSetOptions(all, corresponding, fields);
    node->MakeSetOperation(TQTblQueryExprNode::qkIntersect, ParseQueryPrimary(), std::move(fields),
                           corresponding, all);
  }
  return node;
}

// Parentheses add no node: the inner tree is returned as it is, and so overrides the precedence of
// the operators around it. The depth limit bounds the recursion back into ParseQueryExpression.
std::unique_ptr<TQTblQueryExprNode> TQuorSQLUnion::ParseQueryPrimary() {
  const auto& kw = StatementKeywords();
  if (IsType(tktLeftParenthesis)) {
    if (depth_ >= kMaxExpressionDepth) RaiseAtToken(1042);
    ++depth_;
    NextToken();
    std::unique_ptr<TQTblQueryExprNode> node = ParseQueryExpression();
    if (IsType(tktRightParenthesis)) NextToken();
    --depth_;
    return node;
  }
  if (!IsWord(kw.Select)) RaiseAtToken(1061, "SELECT");
  if (++members_ > kMaxStatementParts) RaiseAtToken(1042);
  auto node = std::make_unique<TQTblQueryExprNode>();
  node->Select = std::make_unique<TQuorSQLSelect>(Lexer);
  node->Select->Parse();
  // The member SELECT moved the lexer with its own current token; this command must reload its own
  // before looking for a set operator.
  GetToken();
  return node;
}

// Options that are absent leave the arguments untouched, so callers must set the defaults first.
// UNION ALL CORRESPONDING BY (a, b) sets both flags and the fields a and b; CORRESPONDING without
// BY leaves the fields empty.
void TQuorSQLUnion::ParseSetOptions(bool& all, bool& corresponding,
                                    std::vector<std::string>& fields) {
  const auto& kw = StatementKeywords();
  if (IsWord(kw.All)) {
    all = true;
    NextToken();
  }
  if (!IsWord(kw.Corresponding)) return;
  corresponding = true;
  NextToken();
  if (!IsWord(kw.By)) return;
  if (!NextToken() || !IsType(tktLeftParenthesis)) RaiseAtToken(1060, "(");
  ParseNameList(fields);
  if (IsType(tktRightParenthesis)) NextToken();
}

}  // namespace vl
