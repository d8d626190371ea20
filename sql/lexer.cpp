#include "sql/lexer.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/tbl_exception.h"
#include "platform/database_error.h"
#include "platform/exception.h"
#include "platform/number_text.h"
#include "sql/param_token.h"
#include "sql/reserved_word_lookup.h"

namespace vl {
namespace {

struct Place {
  int32_t line = 1;
  int32_t column = 1;
};

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The characters an open number may hold: digits, the point, hexadecimal
// letters, exponent signs and the "x" of "0x".
bool IsNumberCharacter(char c) {
  return IsDigit(c) || c == '.' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '+' ||
         c == '-' || c == 'x';
}

// Characters that, doubled, make one operator: "<<", ">>", "&&", "||", "==".
bool IsDoublingOperator(char c) { return c == '<' || c == '>' || c == '&' || c == '|' || c == '='; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// One pass over the text, appending statements and tokens to `commands`.
// A token is open while characters may still be added to it; it is always
// the last token of the last statement.
class Tokenizer {
 public:
  Tokenizer(std::string_view sql, const TParamSource* params, std::vector<TSQLCommand>& commands)
      : sql_(sql), params_(params), commands_(commands) {}

  void Run() {
    while (pos_ < sql_.size()) {
      const char c = sql_[pos_];
      if (c == ';') {
        Consume();
        EndStatement();
        continue;
      }
      // A comment does not end an open token: what follows it with no
      // separator between continues that token.
      if (c == '-' && NextIs(1, '-')) {
        SkipLineComment();
        continue;
      }
      if (c == '/' && NextIs(1, '*')) {
        SkipBlockComment();
        continue;
      }
      const Place place = here_;
      const bool separator = IsSeparator(c);
      const bool starts = !separator && StartsToken(c);
      if (separator || starts) FinishToken();
      Consume();
      if (starts) {
        StartToken(c, place);
      } else if (!separator) {
        ContinueToken(c, place);
      }
      previous_ = c;
    }
    EndStatement();
  }

 private:
  TToken& OpenToken() { return commands_.back().Tokens.back(); }

  bool NextIs(size_t offset, char c) const {
    return pos_ + offset < sql_.size() && sql_[pos_ + offset] == c;
  }

  // Reads one byte and moves the line and column past it.
  void Consume() {
    const auto c = static_cast<unsigned char>(sql_[pos_++]);
    if (c == '\n') {
      if (here_.line < INT32_MAX) ++here_.line;
      here_.column = 1;
    } else if (c != '\r' && (c & 0xC0) != 0x80 && here_.column < INT32_MAX) {
      ++here_.column;
    }
  }

  void SkipLineComment() {
    while (pos_ < sql_.size()) {
      const char c = sql_[pos_];
      Consume();
      if (c == '\n') return;
    }
  }

  // An unterminated block comment runs silently to the end of the text.
  void SkipBlockComment() {
    Consume();
    Consume();
    while (pos_ < sql_.size()) {
      if (sql_[pos_] == '*' && NextIs(1, '/')) {
        Consume();
        Consume();
        return;
      }
      Consume();
    }
  }

  bool StartsToken(char c) const {
    if (!token_open_) return true;
    switch (c) {
      case '>':
      case '<':
      case '=':
      case '(':
      case ')':
      case ',':
      case '/':
      case '*':
      case ':':
      case '|':
        return true;
      default:
        break;
    }
    const TTokenType kind = commands_.back().Tokens.back().TokenType;
    if (c == '.') return kind != tktInt;
    switch (kind) {
      case tktDot:
        return !IsDigit(c);
      case tktString:
        return c == '+' || c == '-';
      case tktInt:
        // After "e" a sign belongs to the exponent of a decimal number
        // (1.5e-3); in a hexadecimal one "E" is a digit (0x1E-1 is 30 - 1).
        return (c == '+' || c == '-') && (hexadecimal_ || (previous_ != 'e' && previous_ != 'E'));
      default:
        return false;
    }
  }

  void StartToken(char c, Place place) {
    if (!statement_open_) {
      commands_.emplace_back();
      statement_open_ = true;
    }
    TToken token;
    token.TokenType = tktString;
    token.Text.assign(1, c);
    token.Line = place.line;
    token.Column = place.column;
    commands_.back().Tokens.push_back(std::move(token));
    token_open_ = true;
    hexadecimal_ = false;
    TToken& open = OpenToken();
    switch (c) {
      case '\'':
      case '"':
      case '[':
        ReadString(open, c, place);
        FinishToken();
        return;
      case '$':
        open.TokenType = tktInt;
        open.Text.clear();
        hexadecimal_ = true;
        return;
      case '!':
        if (NextIs(0, '=')) {
          Consume();
          open.Text = "!=";
        }
        FinishToken();
        return;
      case '~':
        FinishToken();
        return;
      case '(':
        open.TokenType = tktLeftParenthesis;
        open_parentheses_.push_back(place);
        FinishToken();
        return;
      case ')':
        open.TokenType = tktRightParenthesis;
        if (!open_parentheses_.empty()) {
          open_parentheses_.pop_back();
        } else if (!unmatched_right_) {
          unmatched_right_ = place;
        }
        FinishToken();
        return;
      case '.':
        open.TokenType = tktDot;
        return;
      case ',':
        open.TokenType = tktComma;
        FinishToken();
        return;
      case '-':
      case '+':
      case '*':
      case '/':
        FinishToken();
        return;
      default:
        break;
    }
    if (IsDigit(c)) {
      open.TokenType = tktInt;
      return;
    }
    if (!IsDoublingOperator(c)) return;
    // Operators of two characters: "||", "<=", "<>", ">=", then the doubled
    // ones "<<", ">>", "&&", "==". An operator token ends here, so that the
    // operand after it is a token of its own: "x<<2" is x, "<<", 2.
    const char next = pos_ < sql_.size() ? sql_[pos_] : '\0';
    const bool pair = (c == '|' && next == '|') || (c == '<' && (next == '=' || next == '>')) ||
                      (c == '>' && next == '=') || next == c;
    if (pos_ < sql_.size() && pair) {
      Consume();
      open.Text.push_back(next);
    }
    FinishToken();
  }

  // Reads a quoted string or a bracketed name after its opening character.
  // A doubled closing character stands for one; line breaks are kept.
  void ReadString(TToken& token, char opening, Place place) {
    token.TokenType = opening == '[' ? tktBracketedString : tktQuotedString;
    const char closing = opening == '[' ? ']' : opening;
    token.Text.clear();
    unterminated_ = true;
    string_start_ = place;
    while (pos_ < sql_.size()) {
      const char c = sql_[pos_];
      Consume();
      if (c != closing) {
        token.Text.push_back(c);
      } else if (NextIs(0, closing)) {
        Consume();
        token.Text.push_back(closing);
      } else {
        unterminated_ = false;
        return;
      }
    }
  }

  void ContinueToken(char c, Place place) {
    TToken& open = OpenToken();
    if (open.TokenType == tktInt) {
      // An "x" makes a hexadecimal number only right after a leading "0":
      // read anywhere else ("123x45") it would silently drop the digits
      // before it.
      const bool hex_mark = c == 'x' && !hexadecimal_ && open.Text == "0";
      if (!IsNumberCharacter(c) || (c == 'x' && !hex_mark)) {
        throw QTblException::Fmt(
            44, {CharacterAt(pos_ - 1), int64_t{place.line}, int64_t{place.column}});
      }
      if (hex_mark) {  // 0x1F continues as 1F
        open.Text.clear();
        hexadecimal_ = true;
        return;
      }
    } else if (open.TokenType == tktDot) {  // .5
      open.TokenType = tktInt;
    }
    open.Text.push_back(c);
  }

  // The whole UTF-8 sequence that begins at `index`, for messages.
  std::string CharacterAt(size_t index) const {
    size_t end = index + 1;
    while (end < sql_.size() && end - index < 4 &&
           (static_cast<unsigned char>(sql_[end]) & 0xC0) == 0x80) {
      ++end;
    }
    return std::string(sql_.substr(index, end - index));
  }

  void FinishToken() {
    if (!token_open_) return;
    token_open_ = false;
    TToken& token = OpenToken();
    if (token.TokenType == tktInt) {
      const bool exponent = !hexadecimal_ && token.Text.find_first_of("eE") != std::string::npos;
      if (exponent || token.Text.find('.') != std::string::npos) token.TokenType = tktFloat;
      if (hexadecimal_) token.Text = IntToStr(HexToInt64(token.Text));
    } else if (token.TokenType == tktString) {
      FinishWord(token);
    }
  }

  void FinishWord(TToken& token) {
    token.WideText.clear();
    if (!token.Text.empty() && token.Text[0] == ':') {
      token.TokenType = tktParam;
      token.Text.erase(0, 1);
      if (params_ != nullptr) {
        TParamValue value;
        if (!params_->FindParam(token.Text, value)) {
          DatabaseError("Parameter '" + token.Text + "' not found");
        }
        SetParamToken(token, value);
      }
      return;
    }
    const int word = FindReservedWord(token.Text);
    if (word >= 0) {
      token.TokenType = tktReservedWord;
      token.ReservedWord = static_cast<uint16_t>(word);
    }
  }

  // At ";" and at the end of the text. The parenthesis and string checks
  // run per statement, so a "(" closed in a later statement still counts as
  // missing. Parentheses must pair up in order, not merely add up: in ") ("
  // both are wrong. A missing ")" is reported at the innermost "(" left
  // open, a surplus ")" at the first one that found no "(".
  void EndStatement() {
    FinishToken();
    statement_open_ = false;
    if (!open_parentheses_.empty()) {
      const Place left = open_parentheses_.back();
      throw QTblException::Fmt(1, {int64_t{left.line}, int64_t{left.column}});
    }
    if (unmatched_right_) {
      throw QTblException::Fmt(
          2, {int64_t{unmatched_right_->line}, int64_t{unmatched_right_->column}});
    }
    if (unterminated_) {
      throw QTblException::Fmt(3, {int64_t{string_start_.line}, int64_t{string_start_.column}});
    }
    previous_ = ' ';
  }

  std::string_view sql_;
  const TParamSource* params_;
  std::vector<TSQLCommand>& commands_;

  size_t pos_ = 0;
  Place here_;
  bool token_open_ = false;
  bool statement_open_ = false;
  bool hexadecimal_ = false;  // the open number is hexadecimal ($FF, 0xFF)
  bool unterminated_ = false;
  // Statement state, checked and left empty by EndStatement (which raises
  // when it is not).
  std::vector<Place> open_parentheses_;   // "(" not closed yet, innermost last
  std::optional<Place> unmatched_right_;  // the first ")" without its "("
  Place string_start_;
  char previous_ = ' ';
};

}  // namespace

TQuorLexer::TQuorLexer(std::string_view sql, const TParamSource* params) {
  Tokenizer(sql, params, commands_).Run();
}

bool TQuorLexer::NextCommand() {
  if (current_ < CommandCount()) ++current_;
  return current_ < CommandCount();
}

TSQLCommand& TQuorLexer::Current() {
  if (current_ < 0 || current_ >= CommandCount()) {
    throw EInternalError("The SQL lexer has no current statement");
  }
  return commands_[static_cast<size_t>(current_)];
}

const TSQLCommand& TQuorLexer::Current() const { return const_cast<TQuorLexer*>(this)->Current(); }

namespace {

bool CopyTokenAt(const TSQLCommand& command, int64_t index, TToken& token) {
  if (index < 0 || index >= command.TokenCount()) {
    token.TokenType = tktNone;
    return false;
  }
  token = command.Tokens[static_cast<size_t>(index)];
  return true;
}

}  // namespace

bool TQuorLexer::GetCurrentToken(TToken& token) const {
  const TSQLCommand& command = Current();
  return CopyTokenAt(command, command.Position, token);
}

bool TQuorLexer::PeekNextToken(TToken& token) const {
  const TSQLCommand& command = Current();
  return CopyTokenAt(command, int64_t{command.Position} + 1, token);
}

bool TQuorLexer::GetNextToken(TToken& token) {
  const bool found = PeekNextToken(token);
  TSQLCommand& command = Current();
  if (command.Position < INT32_MAX) ++command.Position;
  return found;
}

int32_t TQuorLexer::GetPosition() const { return Current().Position; }

bool TQuorLexer::SetPosition(int32_t position, TToken& token) {
  Current().Position = position;
  return GetCurrentToken(token);
}

void TQuorLexer::ReplaceTokens(int32_t first, int32_t count, std::vector<TToken> tokens) {
  TSQLCommand& command = Current();
  if (first < 0 || count < 0 || first > command.TokenCount() ||
      count > command.TokenCount() - first) {
    throw EInternalError("The SQL lexer cannot replace tokens beyond its statement");
  }
  const auto begin = command.Tokens.begin() + first;
  command.Tokens.erase(begin, begin + count);
  command.Tokens.insert(command.Tokens.begin() + first, std::make_move_iterator(tokens.begin()),
                        std::make_move_iterator(tokens.end()));
  command.Position = 0;
}

int64_t HexToInt64(std::string_view text) {
  uint64_t value = 0;
  for (const char c : text) value = (value << 4) | static_cast<uint64_t>(HexDigitValue(c));
  return static_cast<int64_t>(value);
}

}  // namespace vl
