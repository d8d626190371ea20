/*
 * Evaluates concatenation and the string functions on UTF-8 and wide text. Evaluate copies the
 * first argument into the node's Value, then a helper chosen by the node type evaluates the other
 * arguments it needs and overwrites Value with the result. The helpers therefore depend on Value
 * holding the first argument when they start, and must finish reading it before they store into
 * it. Byte offsets in UTF-8 text are turned into character counts, and back, at the edges of each
 * search or cut.
 */
#include "sql/expr_node_string_function.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <string>

#include "base/collation.h"
#include "base/tbl_exception.h"
#include "base/value_arithmetic.h"
#include "base/value_convert.h"
#include "base/value_types.h"
#include "platform/exception.h"

namespace vl {

namespace {

// True for codes 0 to 32. Bytes of a multi-byte UTF-8 character are 128 or more, so trimming byte
// by byte cannot cut such a character apart.
bool IsBlankOrControl(char16_t c) { return c <= 32; }

// Byte offset of the character with the 0-based index `chars` (the end when
// the text is shorter).
size_t Utf8Offset(std::string_view text, int64_t chars) {
  int32_t offset = 0;
  const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // Each step passes one whole UTF-8 sequence: in "aéb", index 2 gives byte offset 3, because é
  // takes two bytes. A negative index gives 0.
  for (int64_t i = 0; i < chars && offset < length; ++i) U8_FWD_1(bytes, offset, length);
  return static_cast<size_t>(offset);
}

// Characters from 0-based start, at most count of them.
std::string Utf8Substring(std::string_view text, int64_t start, int64_t count) {
  const size_t begin = Utf8Offset(text, start);
  // The end is counted from begin, not from the start of the text. For "aéb" with start 1 and
  // count 1, begin is 1, the tail's offset is 2 and end is 3, which yields "é".
  const size_t end = begin + Utf8Offset(text.substr(begin), count);
  return std::string(text.substr(begin, end - begin));
}

// Maps the case of the whole text through UTF-16 rather than letter by letter, so the result can
// differ in length: upper case turns "ß" into "SS". The rules are those of ICU's default locale,
// so the same text may give different results under another one, as with the Turkish i.
std::string ChangeCase(std::string_view text, bool upper) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (upper) {
    unicode.toUpper(icu::Locale::getDefault());
  } else {
    unicode.toLower(icu::Locale::getDefault());
  }
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace

const TQTblValue& TQTblExprNodeStringFunction::Evaluate(TQuorExprDataset* dataset) {
  ValueCopy(Arg(0).Evaluate(dataset), Value);
  switch (NodeType) {
    case ncConcat:
      // Null operands are skipped wherever they stand: an empty text is
      // null here, so 'a' || '' || 'b' must not lose its ends.
      for (size_t i = 1; i < Children.size(); ++i) {
        const TQTblValue& operand = Children[i]->Evaluate(dataset);
        if (operand.IsNull()) continue;
        // The first operand that is not null is copied whole and so sets the type that later
        // operands are added to.
        if (Value.IsNull()) {
          ValueCopy(operand, Value);
        } else {
          ValueAdd(Value, operand, false);
        }
      }
      break;
    case ncUpper: EvaluateCase(2098); break;
    case ncLower: EvaluateCase(2099); break;
    case ncTrim:
    case ncLTrim:
    case ncRTrim: EvaluateTrim(); break;
    case ncLength: EvaluateLength(); break;
    case ncPos: EvaluatePos(dataset); break;
    case ncSubstring: EvaluateSubstring(dataset); break;
    default: throw Exception("Unknown Operator");
  }
  return Value;
}

void TQTblExprNodeStringFunction::EvaluateCase(int32_t error_code) {
  if (Value.FieldType() != ftString) ConvertValue(Value, ftString);
  // Tested again after the conversion, so a value that did not become ftString raises the caller's
  // error code instead of being read as text.
  if (Value.FieldType() != ftString) {
    throw QTblException::Fmt(error_code, {std::string(OperatorToStr(NodeType))});
  }
  ValueSetString(Value, ChangeCase(ValueTextView(Value), NodeType == ncUpper));
}

void TQTblExprNodeStringFunction::EvaluateTrim() {
  if (Value.FieldType() != ftString) ConvertValue(Value, ftString);
  if (Value.FieldType() != ftString) {
    const int32_t code = NodeType == ncTrim ? 2100 : NodeType == ncLTrim ? 2101 : 2102;
    throw QTblException::Fmt(code, {std::string(OperatorToStr(NodeType))});
  }
  std::string_view text = ValueTextView(Value);
  // LTRIM skips the loop over the end and RTRIM the loop over the start; TRIM runs both. Text made
  // only of blanks ends up empty, which stops either loop.
  if (NodeType != ncRTrim) {
    while (!text.empty() && IsBlankOrControl(static_cast<uint8_t>(text.front()))) {
      text.remove_prefix(1);
    }
  }
  if (NodeType != ncLTrim) {
    while (!text.empty() && IsBlankOrControl(static_cast<uint8_t>(text.back()))) {
      text.remove_suffix(1);
    }
  }
  // The trimmed part is copied into a string of its own before Value, which the view was taken
  // from, is overwritten.
  ValueSetString(Value, std::string(text));
}

void TQTblExprNodeStringFunction::EvaluateLength() {
  // A null of whatever type has length 0; the type is checked only for values that are not null.
  int64_t length = 0;
  if (!Value.IsNull()) {
    switch (Value.FieldType()) {
      case ftString:
      case ftMemo:
        length = static_cast<int64_t>(CharCount(ValueTextView(Value)));
        break;
      case ftWideString:
        // Counts 16-bit units, so a character outside the basic plane counts as 2 here but as 1 in
        // UTF-8 text.
        length = static_cast<int64_t>(ValueGetWideString(Value).size());
        break;
      default:
        throw QTblException::Fmt(2121, {std::string("LENGTH")});
    }
  }
  ValueSetInteger(Value, static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)));
}

// POS (sub, text): Value holds sub.
void TQTblExprNodeStringFunction::EvaluatePos(TQuorExprDataset* dataset) {
  TQTblValue text(Arg(1).Evaluate(dataset));
  TQTblValue& sub = Value;
  // Stays 0 when either argument is null or the text does not contain sub.
  int64_t position = 0;
  if (!sub.IsNull() && !text.IsNull()) {
    if (text.FieldType() == ftString) {
      // The type of the text decides how the search is done; sub is converted to match it, never
      // the other way round.
      if (sub.FieldType() == ftWideString) ConvertValue(sub, ftString);
      if (sub.FieldType() != ftString) throw QTblException::Fmt(2122, {std::string("POS")});
      const std::string_view haystack = ValueTextView(text);
      const size_t at = haystack.find(ValueTextView(sub));
      if (at != std::string_view::npos) {
        // The byte offset becomes a 1-based character position: in "éab", b is at byte 3, two
        // characters stand before it, and the result is 3.
        position = static_cast<int64_t>(CharCount(haystack.substr(0, at))) + 1;
      }
    } else if (text.FieldType() == ftWideString) {
      if (sub.FieldType() == ftString) ConvertValue(sub, ftWideString);
      if (sub.FieldType() != ftWideString) throw QTblException::Fmt(2123, {std::string("POS")});
      const std::u16string haystack = ValueGetWideString(text);
      const size_t at = haystack.find(ValueGetWideString(sub));
      if (at != std::u16string::npos) position = static_cast<int64_t>(at) + 1;
    } else {
      throw QTblException::Fmt(2124, {std::string("POS")});
    }
  }
  ValueSetInteger(Value, static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX)));
}

// SUBSTRING (text, start [, length]): Value holds text. A start below 1
// counts as 1, and the length runs from there; a negative length takes
// nothing.
void TQTblExprNodeStringFunction::EvaluateSubstring(TQuorExprDataset* dataset) {
  // The start, and the length below, are evaluated even when the text is null, so an error in
  // either argument is raised in that case too.
  const int64_t start = ValueGetInteger(Arg(1).Evaluate(dataset));
  const bool is_text = Value.FieldType() == ftString || Value.FieldType() == ftWideString;
  if (!Value.IsNull() && !is_text) throw QTblException::Fmt(2125, {std::string("SUBSTRING")});
  int64_t count;
  if (Children.size() > 2) {
    count = ValueGetInteger(Children[2]->Evaluate(dataset));
  } else if (Value.FieldType() == ftWideString) {
    count = static_cast<int64_t>(ValueGetWideString(Value).size());
  } else {
    // Without a length argument the count is that of the whole text. This may run past the end
    // when start is above 1, but the cut stops at the end of the text.
    count = static_cast<int64_t>(CharCount(ValueTextView(Value)));
  }
  if (Value.IsNull()) return;  // an empty text gives null
  // Turns the 1-based start into a 0-based index. SUBSTRING ('abcd', -2, 2) gets from = 0 and
  // gives 'ab': the characters before position 1 do not use up the length.
  const int64_t from = std::max<int64_t>(start, 1) - 1;
  count = std::max<int64_t>(count, 0);
  if (Value.FieldType() == ftWideString) {
    const std::u16string text = ValueGetWideString(Value);
    // substr throws when its position is past the end, so a start beyond the text is held to its
    // size and yields an empty result.
    const size_t begin = std::min<size_t>(static_cast<size_t>(from), text.size());
    ValueSetWideString(Value, std::u16string_view(text).substr(begin, static_cast<size_t>(count)));
  } else {
    ValueSetString(Value, Utf8Substring(ValueTextView(Value), from, count));
  }
}

// LENGTH and POS are integers whatever they are given, SUBSTRING keeps the type of its text, and
// the other functions leave the choice to the base class.
TFieldType TQTblExprNodeStringFunction::GetDataType() {
  switch (NodeType) {
    case ncLength:
    case ncPos: return ftInteger;
    case ncSubstring:
      return Children.empty() ? ftUnknown : Children[0]->GetDataType();
    default: return TQTblExprNode::GetDataType();
  }
}

int32_t TQTblExprNodeStringFunction::GetDataSize() {
  switch (NodeType) {
    case ncConcat: return BaseDataSize();
    case ncLength:
    case ncPos: return 0;
    // The case, trim and SUBSTRING functions report the size of their first argument, without
    // looking at a constant length or at the value.
    default: return Children.empty() ? 0 : Children[0]->GetDataSize();
  }
}

void TQTblExprNodeStringFunction::Dump(int32_t level, std::string& text) {
  DumpHeader(level, text, "  <string function>");
  DumpChildren(level, text);
}

}  // namespace vl
