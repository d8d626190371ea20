/*
 * Runs regular expressions over UTF-8 values through Qt, which works on UTF-16. A search takes its
 * expression from a per-thread cache, converts the value together with a table of byte offsets,
 * and uses that table both to find the starting unit and to turn the match back into byte
 * positions. Search patterns are first translated to expressions and then take the same path.
 */
#include "lib/reg_expr.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <vector>

#include "lib/char_tables.h"
#include "lib/char_text.h"
#include "lib/start_position.h"

namespace vl {
namespace {

// A UTF-8 value as the UTF-16 text the expression engine searches, with the
// byte offset of every UTF-16 unit.
struct TSubject {
  QString text;
  // byte_offsets[u] is the byte offset of the character that unit u belongs
  // to; byte_offsets[text.size()] is the value's length.
  std::vector<size_t> byte_offsets;
};

// Builds text and byte_offsets in step, one offset per UTF-16 unit plus the closing length. "aé"
// gives two units and the offsets 0, 1, 3.
TSubject MakeSubject(std::string_view value) {
  const TCharText chars = SplitChars(value, false);
  TSubject subject;
  subject.text.reserve(static_cast<qsizetype>(chars.size()));
  subject.byte_offsets.reserve(chars.size() + 1);
  for (size_t i = 0; i < chars.size(); ++i) {
    // Exactly one unit replaces an ill-formed byte, so the offsets after it stay right.
    const char32_t c = chars.chars[i] >= kIllFormedBase ? U'\uFFFD' : chars.chars[i];
    if (QChar::requiresSurrogates(c)) {
      subject.text.append(QChar(QChar::highSurrogate(c)));
      subject.text.append(QChar(QChar::lowSurrogate(c)));
      // The high surrogate's entry; the shared push below adds the low one's, so both units of a
      // pair carry the same offset.
      subject.byte_offsets.push_back(chars.offsets[i]);
    } else {
      subject.text.append(QChar(static_cast<char16_t>(c)));
    }
    subject.byte_offsets.push_back(chars.offsets[i]);
  }
  subject.byte_offsets.push_back(value.size());
  return subject;
}

// The compiled expression for `expression`, compiled once per thread for as
// long as the same expression is asked for again (a search runs one
// expression over many values).
const QRegularExpression& Compiled(std::string_view expression) {
  // The returned reference is to this thread's single cache slot, so the next call with another
  // expression changes what it refers to.
  thread_local std::string cached_text;
  thread_local QRegularExpression cached;
  thread_local bool have_cached = false;
  if (have_cached && cached_text == expression) return cached;

  QRegularExpression compiled(
      QString::fromUtf8(expression.data(), static_cast<qsizetype>(expression.size())),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::InvertedGreedinessOption |
          QRegularExpression::UseUnicodePropertiesOption);
  if (!compiled.isValid()) {
    throw ERegExprError("Invalid regular expression \"" + std::string(expression) +
                        "\": " + compiled.errorString().toStdString() + " at offset " +
                        std::to_string(compiled.patternErrorOffset()) + ".");
  }
  have_cached = false;  // stays false if an assignment below throws
  cached = std::move(compiled);
  cached_text.assign(expression);
  have_cached = true;
  return cached;
}

}  // namespace

std::string PatternToRegExpr(std::string_view pattern) {
  std::string expression;
  expression.reserve(pattern.size() * 2);
  for (const char c : pattern) {
    switch (c) {
      case ' ': expression += "\\x20"; break;
      case '#': expression += "\\d"; break;
      case '$': expression += "\\w"; break;
      case '*': expression += ".*"; break;
      case '.': expression += "\\."; break;
      case '?': expression += ".{1}"; break;
      case '@': expression += "[a-zA-Z]"; break;
      // With greediness inverted, the "?" makes this greedy, so "^" takes a whole run of digits:
      // all of "123", not just "1".
      case '^': expression += "\\d+?"; break;
      case '~': expression += "\\W"; break;
      default: expression += c; break;
    }
  }
  return expression;
}

int64_t MatchRegExprStr(std::string_view value, std::string_view expression, int64_t& position) {
  // Compiling comes first, so an invalid expression raises before position is changed, even when
  // the start lies past the value.
  const QRegularExpression& re = Compiled(expression);
  const uint64_t from = OffsetOfAbsoluteStart(position);
  position = 0;
  if (from > value.size()) return 0;

  const TSubject subject = MakeSubject(value);
  // A start inside a character moves on to the next one, and a start at a surrogate pair finds its
  // first unit. Leaving out the closing entry still yields text.size() when no character starts
  // that late, so an empty match at the end remains possible.
  const auto first_unit = std::lower_bound(subject.byte_offsets.begin(),
                                           subject.byte_offsets.end() - 1, from) -
                          subject.byte_offsets.begin();
  // The whole text is passed with an offset, not cut, so lookbehind still sees what precedes the
  // start.
  const QRegularExpressionMatch match = re.match(subject.text, first_unit);
  if (!match.hasMatch()) return 0;
  const size_t begin = subject.byte_offsets[static_cast<size_t>(match.capturedStart(0))];
  const size_t end = subject.byte_offsets[static_cast<size_t>(match.capturedEnd(0))];
  position = static_cast<int64_t>(begin) + 1;
  return static_cast<int64_t>(end - begin);
}

int64_t MatchPatternStr(std::string_view value, std::string_view pattern, int64_t& position) {
  return MatchRegExprStr(value, PatternToRegExpr(pattern), position);
}

bool ContainsRegExpr(std::string_view value, std::string_view expression) {
  int64_t position = 1;
  MatchRegExprStr(value, expression, position);
  // The position is tested, not the length, because an empty match has length 0 but a non-zero
  // position.
  return position != 0;
}

}  // namespace vl
