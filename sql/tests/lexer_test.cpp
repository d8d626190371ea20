/*
 * Pins down how SQL text becomes statements and tokens, where each token stands, which texts are
 * refused, how the cursor moves and how parameters turn into literals. Most tests run a table of
 * inputs against expected results, and Render flattens all tokens into one string so that a
 * mismatch shows the whole split. The lexer does its work in the constructor: malformed text and
 * missing parameters raise there, and Commands() can be read at once. The cursor functions, in
 * contrast, need a NextCommand call first. Parameter values come from a TestParams list that is
 * handed to the constructor.
 */
#include "sql/lexer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "base/tbl_exception.h"
#include "platform/database_error.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "sql/reserved_word_lookup.h"

namespace vl {
namespace {

// Every token of every statement as "<kind>:<text>", statements joined by
// " ; ". Kinds: S word or operator, Q quoted, B bracketed, I integer,
// F float, R<n> reserved word n, P parameter; punctuation stands alone.
std::string Render(const TQuorLexer& lexer) {
  // Indexed by the numeric value of TokenType, so the entries must stay in the order of that
  // enumeration. "R" has no colon because the word's number follows it.
  static constexpr const char* kPrefix[] = {
      "?", "S:", "Q:", "B:", "I:", "F:", "R", "P:", "(", ")", ",", "."};
  std::string out;
  for (const TSQLCommand& command : lexer.Commands()) {
    // The blank before the next token completes the separator, giving " ; " between statements.
    if (!out.empty()) out += " ;";
    for (const TToken& token : command.Tokens) {
      if (!out.empty()) out += ' ';
      out += kPrefix[token.TokenType];
      // The token's type decides here, not its number, because 0 is the number of a real reserved
      // word (absolute).
      if (token.TokenType == tktReservedWord) out += std::to_string(token.ReservedWord) + ":";
      // Kinds from tktLeftParenthesis on are punctuation whose prefix already is the whole output;
      // adding Text could print them twice.
      if (token.TokenType < tktLeftParenthesis) out += token.Text;
    }
  }
  return out;
}

// The temporary lexer lives until Render has returned, and the result is a string of its own.
std::string Tokens(std::string_view sql) { return Render(TQuorLexer(sql)); }

struct TokenCase {
  const char* sql;
  const char* tokens;
};

TEST(Lexer, SplitsTextIntoTokens) {
  // Decimal numbers keep their spelling, even 12ab or 1.2.3, while hexadecimal ones are rewritten
  // in decimal, $FF as 255. In 0x1E-1 the E is a digit, so the minus is an operator and the tokens
  // are 30, - and 1; in 1.5e-3 the minus belongs to the exponent. Of more than sixteen hexadecimal
  // digits the leading ones are lost, so $10000000000000000 gives 0.
  const TokenCase cases[] = {
      // Statements, blanks and comments.
      {"", ""},
      {" \t\r\n -- only a comment\n /* and another */ ", ""},
      {";;", ""},
      {"a;;b;", "S:a ; S:b"},
      {"x--note\ny", "S:xy"},
      {"x --note\ny", "S:x S:y"},
      {"x/*c*/y", "S:xy"},
      {"a /* never closed", "S:a"},
      {"a -- to the end", "S:a"},
      // Operators.
      {"a != b", "S:a S:!= S:b"},
      {"a!=b", "S:a! S:= S:b"},
      {"a&&b", "S:a&&b"},
      {"a && b", "S:a S:&& S:b"},
      {"x<<2", "S:x S:<< I:2"},
      {"x>>y", "S:x S:>> S:y"},
      {"a<=b<>c>=d>e<f", "S:a S:<= S:b S:<> S:c S:>= S:d S:> S:e S:< S:f"},
      {"a==b=c", "S:a S:== S:b S:= S:c"},
      {"a||b|c", "S:a S:|| S:b S:| S:c"},
      {"a|||b", "S:a S:|| S:| S:b"},
      {"a*b/c", "S:a S:* S:b S:/ S:c"},
      {"-1 + +2", "S:- I:1 S:+ S:+ I:2"},
      {"a-b+c", "S:a S:- S:b S:+ S:c"},
      {"~a !b", "S:~ S:a S:! S:b"},
      {"a%b a^b a$b", "S:a%b S:a^b S:a$b"},
      {"a % b", "S:a S:% S:b"},
      {"f(a, b)", "S:f ( S:a , S:b )"},
      {"((a)(b))", "( ( S:a ) ( S:b ) )"},
      {"t.[Order Date]", "S:t . B:Order Date"},
      {"a.b", "S:a . S:b"},
      // Strings and bracketed names.
      {"'It''s'", "Q:It's"},
      {"\"say \"\"hi\"\" 'x'\"", "Q:say \"hi\" 'x'"},
      {"''", "Q:"},
      {"[Order Date]", "B:Order Date"},
      {"[a]]b]", "B:a]b"},
      {"'a\r\nb'", "Q:a\r\nb"},
      {"ab'c", "S:ab'c"},
      {"'a'b", "Q:a S:b"},
      // Numbers.
      {"1.5e-3", "F:1.5e-3"},
      {"1E+5 2e5", "F:1E+5 F:2e5"},
      {"2-1", "I:2 S:- I:1"},
      {".5", "F:.5"},
      {"12ab", "I:12ab"},
      {"1.2.3", "F:1.2.3"},
      {"$FF 0xff 0x1E", "I:255 I:255 I:30"},
      {"0x1E-1 $1e+2", "I:30 S:- I:1 I:30 S:+ I:2"},
      {"$", "I:0"},
      {"0x", "I:0"},
      {"$FFFFFFFFFFFFFFFF", "I:-1"},
      {"$10000000000000000", "I:0"},
      {"1,2", "I:1 , I:2"},
      // Reserved words and parameters.
      {"select absolute", "R180:select R0:absolute"},
      {"SeLeCt hex Password", "R180:SeLeCt R271:hex R231:Password"},
      {"selects", "S:selects"},
      {":p", "P:p"},
      {"a:b", "S:a P:b"},
      {":select", "P:select"},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Tokens(c.sql), c.tokens);
  }
}

TEST(Lexer, NonAsciiWordsAreNeverReservedWords) {
  // U+017F (long s) upper-cases to "S" in Unicode; it must not make a keyword.
  EXPECT_EQ(Tokens("\u017Felect"), "S:\u017Felect");
  // The bytes of a multibyte character do not end a word, so the name stays one token.
  EXPECT_EQ(Tokens("n\xC3\xA4me"), "S:n\xC3\xA4me");
}

TEST(Lexer, TokensCarryTheirLineAndColumn) {
  // CR counts nothing; LF starts a line; comments, strings and ";" count as
  // characters; a UTF-8 character counts once.
  TQuorLexer lexer("SELECT a,\r\n  'x\ny' b; /* c */ [\xC3\xA9] d\n-- x\n e");
  struct Where {
    const char* text;
    int32_t line;
    int32_t column;
  };
  const Where expected[] = {{"SELECT", 1, 1}, {"a", 1, 8},         {",", 1, 9},  {"x\ny", 2, 3},
                            {"b", 3, 4},      {"\xC3\xA9", 3, 15}, {"d", 3, 19}, {"e", 5, 2}};
  size_t i = 0;
  for (const TSQLCommand& command : lexer.Commands()) {
    for (const TToken& token : command.Tokens) {
      // Stops the test before a surplus token would index past the table; the check after the
      // loops catches tokens that are missing.
      ASSERT_LT(i, std::size(expected));
      SCOPED_TRACE(expected[i].text);
      EXPECT_EQ(token.Text, expected[i].text);
      EXPECT_EQ(token.Line, expected[i].line);
      EXPECT_EQ(token.Column, expected[i].column);
      ++i;
    }
  }
  EXPECT_EQ(i, std::size(expected));
}

struct ErrorCase {
  const char* sql;
  int32_t code;
  const char* message;
};

// The order of the checks shows in the cases. (( 'ab has open parentheses and an open string, and
// the parenthesis is reported. In f(a, g(b) the only ")" closes the inner "(" at column 7, leaving
// the one at column 2. In f(1; 2) the semicolon ends the statement, so the later ")" cannot close
// the "(" before it.
TEST(Lexer, RejectsMalformedText) {
  const ErrorCase cases[] = {
      {"SELECT (1", 1, "Missing right parenthesis at line 1, column 8 - Native error: 00001"},
      {"SELECT 1)", 2, "Unexpected symbol ')' found at line 1, column 9 - Native error: 00002"},
      {"SELECT 'ab", 3, "Unterminated string at line 1, column 8 - Native error: 00003"},
      {"x\n  [ab", 3, "Unterminated string at line 2, column 3 - Native error: 00003"},
      // Parentheses pair up in order within a statement; a missing ")" is
      // reported first, at the innermost "(" left open, a surplus ")" at the
      // first one without its "(".
      {"f(1; 2)", 1, "Missing right parenthesis at line 1, column 2 - Native error: 00001"},
      {"f(a, g(b)", 1, "Missing right parenthesis at line 1, column 2 - Native error: 00001"},
      {"(( 'ab", 1, "Missing right parenthesis at line 1, column 2 - Native error: 00001"},
      {"a) (b", 1, "Missing right parenthesis at line 1, column 4 - Native error: 00001"},
      {"a) (b))", 2, "Unexpected symbol ')' found at line 1, column 2 - Native error: 00002"},
      // A character that cannot belong to a number, raised where it stands.
      {"12g", 44, "Invalid numeric symbol 'g' at line 1, column 3 - Native error: 00044"},
      {"0X1F", 44, "Invalid numeric symbol 'X' at line 1, column 2 - Native error: 00044"},
      // "x" marks a hexadecimal number only right after a leading "0".
      {"123x45", 44, "Invalid numeric symbol 'x' at line 1, column 4 - Native error: 00044"},
      {"00x1", 44, "Invalid numeric symbol 'x' at line 1, column 3 - Native error: 00044"},
      {"0x1x2", 44, "Invalid numeric symbol 'x' at line 1, column 4 - Native error: 00044"},
      {"$0x1", 44, "Invalid numeric symbol 'x' at line 1, column 3 - Native error: 00044"},
      {"1'a'", 44, "Invalid numeric symbol ''' at line 1, column 2 - Native error: 00044"},
      {"x;\n 1\xC3\xA9", 44,
       "Invalid numeric symbol '\xC3\xA9' at line 2, column 3 - Native error: 00044"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      TQuorLexer lexer(c.sql);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const QTblException& e) {
      EXPECT_EQ(e.NativeError(), c.code);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(Lexer, CursorWalksTheCurrentStatement) {
  TQuorLexer lexer("SELECT a FROM t; DELETE");
  ASSERT_EQ(lexer.CommandCount(), 2);
  // Before the first NextCommand there is no current statement, and reading a token raises instead
  // of returning false.
  EXPECT_EQ(lexer.CurrentCommand(), -1);
  TToken token;
  EXPECT_THROW(lexer.GetCurrentToken(token), EInternalError);

  ASSERT_TRUE(lexer.NextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_TRUE(IsReservedWord(token, 180));
  // Passing kNoReservedWord asks whether the token is any reserved word at all; further down it is
  // false for the plain name a.
  EXPECT_TRUE(IsReservedWord(token, kNoReservedWord));
  EXPECT_FALSE(IsReservedWord(token, 90));
  // Peeking fills the token but leaves the cursor at 0, so the GetNextToken below returns the same
  // a.
  ASSERT_TRUE(lexer.PeekNextToken(token));
  EXPECT_EQ(token.Text, "a");
  EXPECT_EQ(lexer.GetPosition(), 0);
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.Text, "a");
  EXPECT_FALSE(IsReservedWord(token, kNoReservedWord));
  EXPECT_EQ(lexer.GetPosition(), 1);

  // Saving and restoring the cursor is how the parsers backtrack.
  const int32_t saved = lexer.GetPosition();
  ASSERT_TRUE(lexer.GetNextToken(token));
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.Text, "t");
  ASSERT_TRUE(lexer.SetPosition(saved, token));
  EXPECT_EQ(token.Text, "a");

  // Past the end only the kind changes, and the cursor still moves.
  ASSERT_TRUE(lexer.SetPosition(3, token));
  // The token t at position 3 is the last one. Its text and column stay in the variable after the
  // failed read, so a caller must go by the result or by TokenType.
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(token.TokenType, tktNone);
  EXPECT_EQ(token.Text, "t");
  EXPECT_EQ(token.Column, 15);
  EXPECT_EQ(lexer.GetPosition(), 4);
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(lexer.GetPosition(), 5);
  EXPECT_FALSE(lexer.SetPosition(-1, token));
  EXPECT_FALSE(lexer.SetPosition(INT32_MAX, token));
  // The cursor moves on even past the end, but at INT32_MAX it stays put instead of overflowing.
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(lexer.GetPosition(), INT32_MAX);

  // Each statement keeps a cursor of its own.
  ASSERT_TRUE(lexer.NextCommand());
  EXPECT_EQ(lexer.GetPosition(), 0);
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.ReservedWord, 62);  // DELETE
  EXPECT_FALSE(lexer.PeekNextToken(token));
  EXPECT_FALSE(lexer.NextCommand());
  EXPECT_FALSE(lexer.NextCommand());
  // A further NextCommand does not move beyond CommandCount(). There, as before the first
  // statement, the cursor functions raise.
  EXPECT_EQ(lexer.CurrentCommand(), lexer.CommandCount());
  EXPECT_THROW(lexer.GetPosition(), EInternalError);
}

// A parameter list of the test's own: names compared without case.
class TestParams : public TParamSource {
 public:
  // An equal name replaces the earlier value. Names that differ only in case are separate keys,
  // and FindParam then returns the first in byte order, P before p.
  void Add(std::string name, TParamValue value) { params_[std::move(name)] = std::move(value); }

  // Walks the whole map because its own lookup compares case. When nothing matches, value is left
  // untouched.
  bool FindParam(std::string_view name, TParamValue& value) const override {
    for (const auto& [key, param] : params_) {
      if (SameText(key, name)) {
        value = param;
        return true;
      }
    }
    return false;
  }

 private:
  std::map<std::string, TParamValue> params_;
};

// Strings and integers travel in text, dates, times and floats in number. IsNull must be cleared
// by hand, since Null below relies on a fresh TParamValue being null.
TParamValue Value(TFieldType type, std::string text, double number = 0) {
  TParamValue value;
  value.DataType = type;
  value.IsNull = false;
  value.Text = std::move(text);
  value.Number = number;
  return value;
}

// BLOB data goes into Bytes, not Text; copying by iterators keeps zero bytes.
TParamValue Blob(TFieldType type, const std::string& data) {
  TParamValue value;
  value.DataType = type;
  value.IsNull = false;
  value.Bytes.assign(data.begin(), data.end());
  return value;
}

TParamValue Null(TFieldType type) {
  TParamValue value;
  value.DataType = type;
  return value;
}

struct ParamCase {
  TParamValue value;
  TTokenType kind;
  std::string text;
  // Stays at this default for the cases whose token is not a reserved word.
  uint16_t reserved_word = kNoReservedWord;
};

TEST(Lexer, ParametersBecomeLiteralsOfTheirType) {
  // The date and the time of day add up to a single TDateTime.
  const TDateTime when = EncodeDate(2021, 3, 5) + EncodeTime(7, 30, 0, 0);
  // Looks the number up by its word, so the expected values follow the reserved word table instead
  // of repeating its numbers.
  const auto word = [](const char* text) { return static_cast<uint16_t>(FindReservedWord(text)); };
  // The BLOB case passes the length 15 because its data starts with a zero byte, where a plain C
  // string would end. Floats are written with as many digits as they need and without grouping, as
  // in -1234.75. A null keeps the token kind of its type but has empty text; only a null Boolean
  // becomes the word NULL.
  const ParamCase cases[] = {
      {Value(ftString, "O'Neil"), tktQuotedString, "O'Neil"},
      {Value(ftDate, "", EncodeDate(2021, 3, 5)), tktQuotedString, "2021-03-05"},
      {Value(ftTime, "", EncodeTime(7, 30, 0, 0)), tktQuotedString, "07:30:00"},
      {Value(ftDateTime, "", when), tktQuotedString, "2021-03-05 07:30:00"},
      // BLOB data is the token's text, marked in the token (below).
      {Blob(ftMemo, "notes"), tktQuotedString, "notes"},
      {Blob(ftBlob, std::string("\0$Blob$Marker$p", 15)), tktQuotedString,
       std::string("\0$Blob$Marker$p", 15)},
      {Blob(ftBlob, ""), tktQuotedString, ""},
      {Value(ftInteger, "42"), tktInt, "42"},
      {Value(ftLargeint, "-9000000000"), tktInt, "-9000000000"},
      {Value(ftWord, "7"), tktInt, "7"},
      {Value(ftFloat, "", 2.5), tktFloat, "2.5"},
      {Value(ftCurrency, "", -1234.75), tktFloat, "-1234.75"},
      {Value(ftBCD, "", 1e20), tktFloat, "1e+20"},
      {Value(ftFloat, "", 0.1 + 0.2), tktFloat, "0.30000000000000004"},
      {Value(ftBytes, "ab"), tktString, "ab"},
      // A Boolean is the word TRUE or FALSE, never a name.
      {Value(ftBoolean, "True"), tktReservedWord, "TRUE", word("TRUE")},
      {Value(ftBoolean, "False"), tktReservedWord, "FALSE", word("FALSE")},
      // Null values are null, never a zero or a zero date.
      {Null(ftString), tktQuotedString, ""},
      {Null(ftInteger), tktInt, ""},
      {Null(ftFloat), tktFloat, ""},
      {Null(ftCurrency), tktFloat, ""},
      {Null(ftDate), tktQuotedString, ""},
      {Null(ftTime), tktQuotedString, ""},
      {Null(ftDateTime), tktQuotedString, ""},
      {Null(ftBoolean), tktReservedWord, "NULL", word("NULL")},
  };
  for (const ParamCase& c : cases) {
    SCOPED_TRACE(c.text + " / type " + std::to_string(c.value.DataType));
    TestParams params;
    params.Add("P", c.value);
    // The parameter was added as P and is asked for as p, so the lookup has to ignore case. Tokens
    // 0 and 1 are x and =, and the literal at index 2 keeps the column of the colon, 5.
    TQuorLexer lexer("x = :p", &params);
    const TToken& token = lexer.Commands().at(0).Tokens.at(2);
    EXPECT_EQ(token.TokenType, c.kind);
    EXPECT_EQ(token.Text, c.text);
    EXPECT_EQ(token.ReservedWord, c.reserved_word);
    EXPECT_TRUE(token.WideText.empty());
    // Only BLOB and memo values that hold data are marked; an empty BLOB gives an unmarked empty
    // string.
    EXPECT_EQ(token.IsBlob, c.value.DataType == ftBlob || c.value.DataType == ftMemo
                                ? !c.value.Bytes.empty() : false);
    EXPECT_EQ(token.Column, 5);
  }
}

TEST(Lexer, FloatParameterReadsBackExactly) {
  // The list includes the smallest denormal and the largest finite double. A negative value stays
  // one token here, whereas -1 written in SQL text splits into a sign and a number.
  for (const double number :
       {0.1 + 0.2, 1.0 / 3.0, -5e-324, 1.7976931348623157e308, 123456789.125}) {
    SCOPED_TRACE(number);
    TestParams params;
    params.Add("p", Value(ftFloat, "", number));
    TQuorLexer lexer(":p", &params);
    // Compares exactly, not within a tolerance: a single digit too few in the text would yield
    // another double.
    EXPECT_EQ(StrToFloat(lexer.Commands().at(0).Tokens.at(0).Text), number);
  }
}

TEST(Lexer, WideStringParameterKeepsItsWideText) {
  TestParams params;
  TParamValue value = Value(ftWideString, "K\xC3\xB6ln");
  value.WideText = u"K\u00F6ln";
  params.Add("city", value);
  // No blanks are needed around the equals sign, so the parameter is still token 2. Both forms of
  // its value are kept, UTF-8 in Text and UTF-16 in WideText.
  TQuorLexer lexer("city=:City", &params);
  const TToken& token = lexer.Commands().at(0).Tokens.at(2);
  EXPECT_EQ(token.TokenType, tktQuotedString);
  EXPECT_EQ(token.Text, "K\xC3\xB6ln");
  EXPECT_EQ(token.WideText, u"K\u00F6ln");
}

TEST(Lexer, MissingParameterRaisesTheLookupError) {
  TestParams params;
  params.Add("a", Value(ftInteger, "1"));
  try {
    // The name a is found, so the error concerns b alone. Its message carries no line, column or
    // native error number, unlike those for malformed text.
    TQuorLexer lexer("select :a, :b", &params);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'b' not found");
  }
  // Without a list the parameter stays a parameter token.
  EXPECT_EQ(Tokens("select :b"), "R180:select P:b");
}

// Each digit moves the earlier ones up by four bits, so whatever lies before the last sixteen
// falls out of the 64 bits: 123 followed by sixteen F digits is -1. The top bit becomes the sign,
// which makes 8000000000000000 the smallest value. In 1g the g counts as 0, giving 1 * 16 + 0 =
// 16.
TEST(Lexer, HexToInt64KeepsTheLastSixteenDigits) {
  const struct {
    const char* text;
    int64_t value;
  } cases[] = {
      {"", 0},
      {"ff", 255},
      {"FF", 255},
      {"1g", 16},  // a character that is no digit counts as 0
      {"7FFFFFFFFFFFFFFF", INT64_MAX},
      {"8000000000000000", INT64_MIN},
      {"FFFFFFFFFFFFFFFF", -1},
      {"123FFFFFFFFFFFFFFFF", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexToInt64(c.text), c.value);
  }
}

}  // namespace
}  // namespace vl
