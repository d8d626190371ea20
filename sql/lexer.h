// TQuorLexer: splits the text of an SQL script into statements (at ";") and
// each statement into tokens, once, in its constructor. The script processor
// walks the statements; the statement and expression parsers walk the tokens
// of the current statement through a cursor they can save and restore, which
// is how the parsers backtrack.
//
// Query parameters (":name") are resolved while tokenizing when a parameter
// source is given: the token takes the kind of a literal of the value's type
// and the value's text, so no later stage deals with parameters.
//
// Token rules, on which the parsers depend:
//   - Blank, TAB, CR and LF separate tokens; ";" ends a statement. "--" up to
//     the end of the line and "/* ... */" are comments; a comment does not
//     end an open word ("x/**/y" is the word xy).
//   - A word runs on up to a separator or one of > < = ( ) , / * : | . + -
//     ("a!=b" is a!, =, b; "a&&b" is one word). A word of ReservedWords(),
//     in any case, is a tktReservedWord.
//   - Operators: = == < <= <> << > >= >> | || ! != ~ + - * /, and & && when
//     they begin a token. An operator token ends after its second character.
//   - Numbers: digits with a point or an exponent ("1.5e-3", ".5"); "$FF"
//     and "0xFF" are hexadecimal, written as decimal text ("255").
//   - '...' and "..." are quoted strings, [...] a bracketed name; the
//     closing character doubled stands for itself ('It''s', [a]]b]).
//   - ":name" is a parameter.
//
// Lines and columns are 1-based and count characters: an LF starts a new
// line, a CR counts nothing, and the continuation bytes of a UTF-8 sequence
// add nothing to the column. They saturate at INT32_MAX.
//
// Errors (all raised from the constructor; no lexer is left behind):
//   QTblException 1   a "(" not closed in its statement (its line, column)
//   QTblException 2   a ")" without its "(" (its line, column)
//   QTblException 3   an unterminated string or bracketed name
//   QTblException 44  a character that cannot belong to a number
//   EDatabaseError    "Parameter '<name>' not found" when the source has no
//                     parameter of that name (or the source's own error)
//
// Ownership: the lexer owns its statements and tokens; the parameter source
// is read during construction only.
// Thread use: none; one parser at a time moves the cursor.
//
// Invariants:
//   1. Every statement holds at least one token (";;" adds none).
//   2. CurrentCommand() is -1 before the first NextCommand() and never
//      exceeds CommandCount().
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sql/param_source.h"
#include "sql/token.h"

namespace vl {

class TQuorLexer {
 public:
  explicit TQuorLexer(std::string_view sql, const TParamSource* params = nullptr);
  TQuorLexer(const TQuorLexer&) = delete;
  TQuorLexer& operator=(const TQuorLexer&) = delete;

  int32_t CommandCount() const { return static_cast<int32_t>(commands_.size()); }
  int32_t CurrentCommand() const { return current_; }
  const std::vector<TSQLCommand>& Commands() const { return commands_; }

  // Selects the next statement; true while there is one.
  bool NextCommand();

  // The cursor operations below work on the current statement; calling them
  // while there is none raises EInternalError. Past the end of the statement
  // they set only token.TokenType (to tktNone) and return false, so a parser
  // keeps the text and place of the last token it read.

  // Copies the token at the cursor.
  bool GetCurrentToken(TToken& token) const;
  // Copies the token after the cursor without moving it.
  bool PeekNextToken(TToken& token) const;
  // PeekNextToken, then moves the cursor one on, found or not.
  bool GetNextToken(TToken& token);
  int32_t GetPosition() const;
  // Moves the cursor to `position` and copies the token there.
  bool SetPosition(int32_t position, TToken& token);
  // Replaces `count` tokens of the current statement from `first` on by
  // `tokens` and moves the cursor to the statement's start: UPDATE and
  // DELETE are read as the SELECT of the rows they change.
  void ReplaceTokens(int32_t first, int32_t count, std::vector<TToken> tokens);

 private:
  TSQLCommand& Current();
  const TSQLCommand& Current() const;

  std::vector<TSQLCommand> commands_;
  int32_t current_ = -1;
};

// The value of a run of hexadecimal digits; any other character counts as
// the digit 0, and only the last 16 digits matter (the value wraps into 64
// bits as two's complement: "FFFFFFFFFFFFFFFF" is -1).
int64_t HexToInt64(std::string_view text);

}  // namespace vl
