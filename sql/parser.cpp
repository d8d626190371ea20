/*
 * Steps the token cursor kept in the lexer's current statement and holds a copy of the token
 * there, which the checks and errors read; callers backtrack by saving and restoring the position.
 */
#include "sql/parser.h"

#include <string>

#include "base/tbl_exception.h"
#include "platform/exception.h"

namespace vl {

bool TQuorParser::GetToken() {
  if (Lexer == nullptr) throw EInternalError("TQuorParser: no lexer");
  return Lexer->GetCurrentToken(CurrentToken);
}

bool TQuorParser::NextToken() {
  if (Lexer == nullptr) throw EInternalError("TQuorParser: no lexer");
  // The cursor advances even when nothing is found: in a five-token statement it goes from 4 to 5,
  // then to 6.
  return Lexer->GetNextToken(CurrentToken);
}

bool TQuorParser::NextTokenRequired(int32_t error_code) {
  if (!NextToken()) RaiseAtToken(error_code);
  return true;
}

bool TQuorParser::ExpectNextToken(std::initializer_list<TTokenType> token_types,
                                  int32_t error_code, bool required) {
  if (!NextToken()) {
    if (required) throw QTblException::Fmt(1008, {int64_t{CurrentToken.Line}});
    return false;
  }
  if (token_types.size() != 0 && error_code != -1) {
    for (const TTokenType type : token_types) {
      if (type == CurrentToken.TokenType) return true;
    }
    if (required) RaiseAtToken(error_code);
    // The cursor stays on the rejected token; to try another reading, restore a position saved
    // before the call.
    return false;
  }
  return true;
}

int32_t TQuorParser::SavePosition() const {
  if (Lexer == nullptr) throw EInternalError("TQuorParser: no lexer");
  // An index into the current statement's tokens, meaningless after NextCommand or ReplaceTokens.
  return Lexer->GetPosition();
}

void TQuorParser::RestorePosition(int32_t position) {
  if (Lexer == nullptr) throw EInternalError("TQuorParser: no lexer");
  // Rereads the token so the copy matches the cursor; past the end, only its type changes.
  Lexer->SetPosition(position, CurrentToken);
}

void TQuorParser::RaiseAtToken(int32_t error_code) const {
  throw QTblException::Fmt(error_code, {CurrentToken.Text, int64_t{CurrentToken.Line},
                                        int64_t{CurrentToken.Column}});
}

void TQuorParser::RaiseAtToken(int32_t error_code, std::string_view first) const {
  throw QTblException::Fmt(error_code, {std::string(first), CurrentToken.Text,
                                        int64_t{CurrentToken.Line},
                                        int64_t{CurrentToken.Column}});
}

}  // namespace vl
