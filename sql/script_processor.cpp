#include "sql/script_processor.h"

#include <string>

#include "base/tbl_exception.h"
#include "engine/command_scope.h"
#include "sql/ddl_alter_table.h"
#include "sql/ddl_index.h"
#include "sql/ddl_table.h"
#include "sql/sql_delete.h"
#include "sql/sql_insert.h"
#include "sql/sql_select.h"
#include "sql/sql_update.h"
#include "sql/statement_keywords.h"

namespace vl {

namespace {

// A statement whose parse stopped before the statement's end.
class TStatementEnd : public TQuorParser {
 public:
  using TQuorParser::TQuorParser;
  void Parse() override {}
  // Raises code at the first token the command left, when there is one.
  void Check(int32_t code) {
    if (GetToken()) RaiseAtToken(code);
  }
};

}  // namespace

TSQLScriptProcessor::TSQLScriptProcessor(std::string_view sql, const TParamSource* params)
    : Lexer(sql, params) {
  if (Lexer.CommandCount() == 0) throw QTblException(1001);
  while (Lexer.NextCommand()) {
    bool is_query = false;
    std::unique_ptr<TQuorSQLCommand> command = MakeCommand(is_query);
    last_is_query_ = is_query;
    Commands.push_back(std::move(command));
  }
}

TSQLScriptProcessor::~TSQLScriptProcessor() = default;

std::unique_ptr<TQuorSQLCommand> TSQLScriptProcessor::MakeCommand(bool& is_query) {
  const auto& kw = StatementKeywords();
  TToken first;
  if (!Lexer.GetCurrentToken(first)) throw QTblException(1002);
  auto raise_at = [](int32_t code, const TToken& token) {
    throw QTblException::Fmt(code, {token.Text, int64_t{token.Line}, int64_t{token.Column}});
  };
  // CREATE, ALTER and DROP: the command starts on the second word.
  auto second_word = [&](int32_t missing_code, TToken& second) {
    if (!Lexer.GetNextToken(second)) throw QTblException::Fmt(missing_code, {int64_t{first.Line}});
  };
  std::unique_ptr<TQuorSQLCommand> command;
  int32_t end_code = 0;
  if (IsReservedWord(first, kw.Select) || first.TokenType == tktLeftParenthesis) {
    command = std::make_unique<TQuorSQLUnion>(&Lexer);
    is_query = true;
    end_code = 1006;
  } else if (IsReservedWord(first, kw.Insert)) {
    command = std::make_unique<TQuorSQLInsert>(&Lexer);
    end_code = 2068;
  } else if (IsReservedWord(first, kw.Update)) {
    command = std::make_unique<TQuorSQLUpdate>(&Lexer);
    end_code = 2069;
  } else if (IsReservedWord(first, kw.Delete)) {
    command = std::make_unique<TQuorSQLDelete>(&Lexer);
    end_code = 2067;
  } else if (IsReservedWord(first, kw.Create)) {
    TToken second;
    second_word(2001, second);
    if (IsReservedWord(second, kw.Table)) {
      command = std::make_unique<TQuorDDLCreateTable>(&Lexer);
    } else if (IsReservedWord(second, kw.Unique) || IsReservedWord(second, kw.Index)) {
      command = std::make_unique<TQuorDDLCreateIndex>(&Lexer);
    } else {
      raise_at(2002, second);
    }
  } else if (IsReservedWord(first, kw.Alter)) {
    TToken second;
    second_word(2036, second);
    if (!IsReservedWord(second, kw.Table)) raise_at(2035, second);
    command = std::make_unique<TQuorDDLAlterTable>(&Lexer);
    end_code = 2043;
  } else if (IsReservedWord(first, kw.Drop)) {
    TToken second;
    second_word(2036, second);
    if (IsReservedWord(second, kw.Table)) {
      command = std::make_unique<TQuorDDLDropTable>(&Lexer);
    } else if (IsReservedWord(second, kw.Index)) {
      command = std::make_unique<TQuorDDLDropIndex>(&Lexer);
    } else {
      raise_at(2035, second);
    }
  } else if (first.TokenType == tktReservedWord) {
    raise_at(1003, first);
  } else {
    raise_at(1059, first);
  }
  command->GetToken();
  command->Parse();
  if (end_code != 0) TStatementEnd(&Lexer).Check(end_code);
  return command;
}

void TSQLScriptProcessor::Execute(TQuorQuery& query) {
  for (size_t i = 0; i < Commands.size(); ++i) {
    // A statement is one command: what it changes is committed at its end,
    // whole, and nothing of it before. Its tables close inside the command,
    // so that their index files are saved in that commit and nothing of the
    // statement is written after it; only the query's result, the last
    // statement's table when it is a query, stays open.
    TCommandScope command;
    Commands[i]->Execute(query, true);
    if (i + 1 < Commands.size() || !last_is_query_) Commands[i].reset();
    command.Commit();
  }
}

TQuorDataset* TSQLScriptProcessor::GetResultDataset() {
  if (Commands.empty() || Commands.back() == nullptr) return nullptr;
  return Commands.back()->GetResultDataset();
}

TQuorAO* TSQLScriptProcessor::GetCursor() {
  if (!last_is_query_ || Commands.empty() || Commands.back() == nullptr) {
    throw QTblException(1068);
  }
  return static_cast<TQuorSQLCursorCommand&>(*Commands.back()).GetPlan();
}

}  // namespace vl
