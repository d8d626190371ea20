// SELECT statements and query expressions (SELECTs combined with UNION,
// EXCEPT or MINUS, and INTERSECT).
//
// TQuorSQLSelect reads one SELECT: [ALL | DISTINCT] [TOP n[, start]] select
// list [INTO [MEMORY] [file.]table] FROM table references [WHERE]
// [GROUP BY] [HAVING] [ORDER BY]. A table reference is [MEMORY]
// [database.]table [[AS] alias] [PASSWORD "p"] or a parenthesised reference,
// followed by any number of joins (CROSS, [NATURAL] [INNER | LEFT | RIGHT |
// FULL [OUTER]] JOIN reference [ON condition | USING (names)]), which nest
// to the left.
//
// TQuorSQLUnion is every statement that begins with SELECT or "(": a tree of
// set operations over SELECTs, INTERSECT binding more tightly than UNION
// and EXCEPT. ORDER BY, TOP and INTO belong to the SELECT they are written
// in; the INTO of a member of a set operation is ignored.
//
// Both turn into a plan of operators (sql/plan_*) when they run; the plan
// and its result table live as long as the statement.
//
// Ownership: a statement owns its references, expressions and plan.
// Thread use: none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/plan_operator.h"
#include "sql/sql_command.h"

namespace vl {

class TQTblExpression;

// A FROM item: a table, or a join of two items.
struct TQTblTableReference {
  TQTblTableReference();
  ~TQTblTableReference();

  enum JoinKindType : uint8_t { jkCross, jkInner, jkLeft, jkRight, jkFull };

  // Turns this reference into a join in place: its old self becomes Left.
  void MakeJoin(std::unique_ptr<TQTblTableReference> right, JoinKindType kind, bool natural,
                std::vector<std::string> using_fields,
                std::unique_ptr<TQTblExpression> on_condition);

  bool IsJoin = false;
  std::string DatabaseName;
  std::string TableName;
  std::string Alias;
  std::string Password;
  bool InMemory = false;
  bool Natural = false;
  JoinKindType JoinKind = jkInner;
  std::unique_ptr<TQTblTableReference> Left;
  std::unique_ptr<TQTblTableReference> Right;
  std::vector<std::string> UsingFields;
  std::unique_ptr<TQTblExpression> OnCondition;
};

struct TQTblSortSpecification {
  std::string TableName;
  std::string FieldName;
  bool Descending = false;
};

// The base of the statements that produce rows.
class TQuorSQLCursorCommand : public TQuorSQLCommand {
 public:
  explicit TQuorSQLCursorCommand(TQuorLexer* lexer);
  ~TQuorSQLCursorCommand() override;

  // Builds the plan, makes it materialise into the INTO table when one is
  // named, runs it and, for the query, decides whether the result may be
  // edited.
  void Execute(TQuorQuery& query, bool for_query) override;
  TQuorDataset* GetResultDataset() override;
  TQuorAO* GetPlan() const { return Plan.get(); }

  virtual std::unique_ptr<TQuorAO> CreatePlan(TQuorQuery& query) = 0;

  std::unique_ptr<TQuorAO> Plan;
  std::string IntoDatabaseFileName;
  std::string IntoTableName;

 protected:
  // Whether the statement's result rows are exactly one table's visible
  // records in index order, which an edit of the result keeps in step.
  virtual bool ResultMayBeLive() const { return false; }
};

class TQuorSQLSelect : public TQuorSQLCursorCommand {
 public:
  explicit TQuorSQLSelect(TQuorLexer* lexer);
  ~TQuorSQLSelect() override;

  void Parse() override;
  std::unique_ptr<TQuorAO> CreatePlan(TQuorQuery& query) override;

  std::vector<TQTblSelectListItem> SelectList;
  bool SelectAll = false;
  bool Distinct = false;
  int32_t TopCount = -1;
  int32_t TopStart = -1;
  std::vector<std::unique_ptr<TQTblTableReference>> TableReferences;
  std::unique_ptr<TQTblExpression> WhereCondition;
  TQTblFields GroupByFields;
  std::unique_ptr<TQTblExpression> HavingCondition;
  std::vector<TQTblSortSpecification> OrderBy;

 protected:
  bool ResultMayBeLive() const override { return !Distinct && TopCount < 0; }

 private:
  void ParseSelectList();
  void ParseInto();
  void ParseFrom();
  void ParseOrderBy();
  // A table reference with its joins from the current token; null when the
  // current token starts none.
  std::unique_ptr<TQTblTableReference> ParseTableReference();
  std::unique_ptr<TQTblTableReference> ParseTablePrimary();
  bool ParseJoin(TQTblTableReference& reference);
  void ResolveConditionAliases();
  std::unique_ptr<TQuorAO> PlanOfReference(TQTblTableReference& reference, TQuorQuery& query);
};

// A node of a query expression.
struct TQTblQueryExprNode {
  TQTblQueryExprNode();
  ~TQTblQueryExprNode();

  enum KindType : uint8_t { qkSelect = 0, qkUnion = 1, qkExcept = 2, qkIntersect = 3 };

  // Turns this node into a set operation in place: its old self becomes
  // Left.
  void MakeSetOperation(KindType kind, std::unique_ptr<TQTblQueryExprNode> right,
                        std::vector<std::string> corresponding_fields, bool corresponding,
                        bool all);

  KindType Kind = qkSelect;
  std::unique_ptr<TQTblQueryExprNode> Left;
  std::unique_ptr<TQTblQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  std::vector<std::string> CorrespondingFields;
  std::unique_ptr<TQuorSQLSelect> Select;
};

class TQuorSQLUnion : public TQuorSQLCursorCommand {
 public:
  explicit TQuorSQLUnion(TQuorLexer* lexer);
  ~TQuorSQLUnion() override;

  void Parse() override;
  std::unique_ptr<TQuorAO> CreatePlan(TQuorQuery& query) override;

  std::unique_ptr<TQTblQueryExprNode> QueryTree;

 protected:
  bool ResultMayBeLive() const override;

 private:
  std::unique_ptr<TQTblQueryExprNode> ParseQueryExpression();
  std::unique_ptr<TQTblQueryExprNode> ParseQueryTerm();
  std::unique_ptr<TQTblQueryExprNode> ParseQueryPrimary();
  // [ALL] [CORRESPONDING [BY (names)]] after a set operator.
  void ParseSetOptions(bool& all, bool& corresponding, std::vector<std::string>& fields);
  std::unique_ptr<TQuorAO> PlanOfNode(TQTblQueryExprNode& node, TQuorQuery& query);
};

}  // namespace vl
