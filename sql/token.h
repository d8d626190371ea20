// The tokens of the SQL lexer (sql/lexer.h): what every parser of the SQL
// engine reads, one statement at a time.
//
// Thread use: value types.
//
// Invariants:
//   1. ReservedWord is the keyword number (the index into ReservedWords() of
//      base/engine_messages.h) exactly when TokenType is tktReservedWord;
//      every other token holds kNoReservedWord.
//   2. WideText is empty unless the token stands for a wide-string
//      parameter.
//   3. IsBlob is set only on a tktQuotedString that stands for a BLOB or
//      memo parameter with data; its Text then holds the data's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/engine_messages.h"

namespace vl {

// The statement parsers compare token kinds by these values: DO NOT REORDER.
enum TTokenType : uint8_t {
  tktNone = 0,             // no token: past the end of a statement
  tktString = 1,           // a word or an operator that is not a reserved word
  tktQuotedString = 2,     // text between single or double quotes, quotes removed
  tktBracketedString = 3,  // text between "[" and "]", brackets removed
  tktInt = 4,              // integer literal; hexadecimal ones as decimal text
  tktFloat = 5,            // numeric literal with a point or an exponent
  tktReservedWord = 6,     // a word of ReservedWords(), any case
  tktParam = 7,            // ":name" with no parameter list to resolve it
  tktLeftParenthesis = 8,
  tktRightParenthesis = 9,
  tktComma = 10,
  tktDot = 11,
};

// One past the last keyword number: "no reserved word" in a token and "any
// reserved word" as the argument of IsReservedWord.
inline constexpr uint16_t kNoReservedWord = static_cast<uint16_t>(kReservedWordCount);

struct TToken {
  TTokenType TokenType = tktNone;
  uint16_t ReservedWord = kNoReservedWord;
  // The token's text; for a reserved word as written, not upper-cased.
  std::string Text;
  // The value of a wide-string parameter; empty otherwise.
  std::u16string WideText;
  // The token stands for the data of a BLOB parameter (held in Text): the
  // constant it becomes is a BLOB value, whatever bytes the data holds.
  bool IsBlob = false;
  // 1-based line and column of the token's first character.
  int32_t Line = 0;
  int32_t Column = 0;
};

// One statement: its tokens and the cursor the parsers move over them.
struct TSQLCommand {
  std::vector<TToken> Tokens;
  int32_t Position = 0;  // index of the current token; may run past the end

  int32_t TokenCount() const { return static_cast<int32_t>(Tokens.size()); }
};

// True when token is the reserved word with keyword number `number`, or is
// any reserved word and `number` is kNoReservedWord.
inline bool IsReservedWord(const TToken& token, uint16_t number) {
  return token.TokenType == tktReservedWord &&
         (number == kNoReservedWord || token.ReservedWord == number);
}

}  // namespace vl
