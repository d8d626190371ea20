// TQuorParser: the base of everything in the SQL engine that reads tokens
// (the expression class and every statement class). It keeps a copy of the
// current token and steps the lexer's cursor with the standard errors.
//
// Errors raised with a token pass its Text, Line and Column, in this order,
// after the fixed argument of the message where there is one.
//
// Ownership: the lexer is borrowed and must outlive the parser.
// Thread use: none.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "sql/lexer.h"
#include "sql/token.h"

namespace vl {

class TQuorParser {
 public:
  explicit TQuorParser(TQuorLexer* lexer) : Lexer(lexer) {}
  virtual ~TQuorParser() = default;
  TQuorParser(const TQuorParser&) = delete;
  TQuorParser& operator=(const TQuorParser&) = delete;

  // Every statement class parses itself here.
  virtual void Parse() = 0;

  // The token at the cursor into CurrentToken; false when there is none.
  bool GetToken();
  // Moves on and reads the next token; past the end CurrentToken keeps the
  // last token's text, line and column with TokenType tktNone.
  bool NextToken();
  // NextToken; when there is no further token raises error_code with the
  // current token's text, line and column.
  bool NextTokenRequired(int32_t error_code);
  // NextToken; at the end raises 1008 when required. A token outside
  // token_types (when not empty and error_code is not -1) raises error_code
  // when required, else gives false.
  bool ExpectNextToken(std::initializer_list<TTokenType> token_types, int32_t error_code,
                       bool required);

 protected:
  // The cursor, for backtracking.
  int32_t SavePosition() const;
  void RestorePosition(int32_t position);

  // The current token is the reserved word `word` (by keyword number).
  bool IsWord(uint16_t word) const { return IsReservedWord(CurrentToken, word); }
  // The current token is a word or operator (tktString) with this text.
  bool IsOperator(std::string_view text) const {
    return CurrentToken.TokenType == tktString && CurrentToken.Text == text;
  }
  bool IsType(TTokenType type) const { return CurrentToken.TokenType == type; }

  // Raises error_code with the current token's text, line and column.
  [[noreturn]] void RaiseAtToken(int32_t error_code) const;
  // The same with a fixed first argument.
  [[noreturn]] void RaiseAtToken(int32_t error_code, std::string_view first) const;

  TQuorLexer* Lexer;  // not owned
  TToken CurrentToken;
};

}  // namespace vl
