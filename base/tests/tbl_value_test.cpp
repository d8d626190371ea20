/*
 * Tests the tagged value type TQTblValue and the free functions that set, read, convert, compare
 * and calculate with it. Short makers build the operands, Show and Same print and compare results
 * by type, null flag and bytes, and NativeCodeOf turns a raised engine error into a number. Much
 * of the behaviour is held in tables whose rows give operands and either an expected value or an
 * error code. Conversion, comparison and arithmetic work in place, so the loops run them on copies
 * of the rows. The comparison tests depend on the global collation, which their fixture switches
 * and restores.
 */
#include "base/tbl_value.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/collation.h"
#include "base/tbl_exception.h"
#include "base/value_arithmetic.h"
#include "base/value_compare.h"
#include "base/value_convert.h"
#include "base/value_types.h"
#include "platform/date_time.h"
#include "platform/math_error.h"

namespace vl {
namespace {

// --- Value makers ---------------------------------------------------------

TQTblValue SI(int16_t n) { TQTblValue v; ValueSetSmallInt(v, n); return v; }
TQTblValue I(int32_t n) { TQTblValue v; ValueSetInteger(v, n); return v; }
TQTblValue W(uint16_t n) { TQTblValue v; ValueSetWord(v, n); return v; }
TQTblValue L(int64_t n) { TQTblValue v; ValueSetLargeInt(v, n); return v; }
TQTblValue B(bool f) { TQTblValue v; ValueSetBoolean(v, f); return v; }
TQTblValue F(double x) { TQTblValue v; ValueSetFloat(v, x); return v; }
TQTblValue Cur(double x) { TQTblValue v; ValueSetCurrency(v, x); return v; }
TQTblValue S(std::string_view s) { TQTblValue v; ValueSetString(v, s); return v; }
TQTblValue WS(std::u16string_view s) { TQTblValue v; ValueSetWideString(v, s); return v; }
TQTblValue N(TFieldType t) { TQTblValue v; ValueSetNull(v, t); return v; }
TQTblValue AI(int32_t n) {
  TQTblValue v;
  ValueSetData(v, ftAutoInc, {reinterpret_cast<const uint8_t*>(&n), 4});
  return v;
}
// Memo bytes carry no terminator, unlike the result of S, so Memo("ab") has size 2 and S("ab")
// size 3. The type can be overridden to build an ftFmtMemo with the same bytes.
TQTblValue Memo(std::string_view s, TFieldType t = ftMemo) {
  TQTblValue v;
  ValueSetData(v, t, {reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  return v;
}
TQTblValue Date(int y, int m, int d) { TQTblValue v; ValueSetDate(v, EncodeDate(y, m, d)); return v; }
TQTblValue Time(int h, int n, int s, int ms = 0) {
  TQTblValue v;
  ValueSetTime(v, EncodeTime(h, n, s, ms));
  return v;
}
TQTblValue DT(int y, int m, int d, int h, int n, int s, int ms = 0) {
  TQTblValue v;
  ValueSetDateTime(v, EncodeDate(y, m, d) + EncodeTime(h, n, s, ms));
  return v;
}

// Text for failure messages: the type name, its number and the bytes in hex. The number is needed
// because ftMemo, for one, has no name of its own and prints as unknown.
std::string Show(const TQTblValue& v) {
  std::string text = std::string(FieldTypeToStr(v.FieldType())) + "(" +
                     std::to_string(int{v.FieldType()}) + ")";
  if (v.IsNull()) return text + " null";
  return text + " " + BufferToHexStr(v.Bytes());
}

// Same type, null flag and bytes.
::testing::AssertionResult Same(const TQTblValue& actual, const TQTblValue& expected) {
  // Sizes are compared before the bytes, so memcmp does not read past the shorter value. It is
  // skipped for size 0, where the data pointers need not be valid.
  const bool same = actual.FieldType() == expected.FieldType() &&
                    actual.IsNull() == expected.IsNull() && actual.Size() == expected.Size() &&
                    (actual.Size() == 0 ||
                     std::memcmp(actual.Data(), expected.Data(), actual.Size()) == 0);
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Show(actual) << " expected " << Show(expected);
}

// Runs f and returns the code of the QTblException it raises, or 0 when it returns normally. Other
// exceptions pass through and fail the test, so a plain Exception cannot be mistaken for an engine
// error.
int32_t NativeCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const QTblException& e) {
    return e.NativeError();
  }
  return 0;
}

// --- Life cycle, setters, native forms ------------------------------------

TEST(TblValue, NativeFormsOfDatesAndTimes) {
  const TQTblValue date = Date(2024, 1, 5);
  ASSERT_EQ(date.Size(), 8);
  int32_t day = 0;
  std::memcpy(&day, date.Data(), 4);
  // The day number lies in the first four of the eight bytes. 1899-12-30 is day 693594 and
  // 2024-01-05 lies 45296 days later, which gives 738890.
  EXPECT_EQ(day, 738890);  // day 1 is 0001-01-01
  EXPECT_EQ(ValueGetDateTime(date), EncodeDate(2024, 1, 5));

  const TQTblValue time = Time(6, 0, 0, 250);
  ASSERT_EQ(time.Size(), 8);
  int32_t ms = 0;
  std::memcpy(&ms, time.Data(), 4);
  EXPECT_EQ(ms, 6 * 3600000 + 250);
  EXPECT_DOUBLE_EQ(ValueGetDateTime(time), EncodeTime(6, 0, 0, 250));  // on 1899-12-30

  // A date-time is a single double of milliseconds: the day number times 86400000 plus the time of
  // day. Read back, it becomes days counted from 1899-12-30, so six hours on that day are 0.25.
  const TQTblValue stamp = DT(1899, 12, 30, 6, 0, 0);
  ASSERT_EQ(stamp.Size(), 8);
  double msecs = 0;
  std::memcpy(&msecs, stamp.Data(), 8);
  EXPECT_EQ(msecs, 693594.0 * 86400000 + 6 * 3600000);
  EXPECT_EQ(ValueGetDateTime(stamp), 0.25);

  TQTblValue v;
  // Casting such a double to an integer is undefined in C++, so 1e300 and NaN have to be refused,
  // here with the conversion error 2093.
  EXPECT_EQ(NativeCodeOf([&] { ValueSetDate(v, 1e300); }), 2093);
  EXPECT_EQ(NativeCodeOf([&] { ValueSetDateTime(v, std::nan("")); }), 2093);
  // A damaged stored date-time is refused, not turned into a wild date.
  const double bad = -5;
  ValueSetData(v, ftDateTime, {reinterpret_cast<const uint8_t*>(&bad), 8});
  EXPECT_EQ(NativeCodeOf([&] { ValueGetDateTime(v); }), 2140);
}

// Text is stored with its terminator: "abc" takes 4 bytes, and two UTF-16 units take 2 * 2 + 2 =
// 6. Empty text is not a value of its own but a null of the string type.
TEST(TblValue, StringsAndNulls) {
  const TQTblValue s = S("abc");
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(s.Data()[3], 0);
  EXPECT_TRUE(Same(S(""), N(ftString)));
  EXPECT_TRUE(Same(WS(u""), N(ftWideString)));
  EXPECT_EQ(WS(u"ab").Size(), 6);
  EXPECT_EQ(ValueGetWideString(WS(u"ab")), u"ab");
  EXPECT_EQ(ValueGetString(Memo("x\0y")), "x");  // the literal stops at the zero
  EXPECT_EQ(ValueGetString(Memo(std::string_view("x\0y", 3))), std::string("x\0y", 3));
  EXPECT_EQ(ValueGetString(I(-7)), "-7");
  EXPECT_EQ(ValueGetString(F(2.5)), "2.5");
  // ValueGetString turns an Integer or a Float into text, but a SmallInt or a null gives empty
  // text instead of an error.
  EXPECT_EQ(ValueGetString(SI(3)), "");
  EXPECT_EQ(ValueGetString(N(ftString)), "");

  TQTblValue v = I(5);
  ValueClear(v);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.FieldType(), ftUnknown);
}

// The getters do not convert. AutoInc passes as Integer, Currency as Float and Time as DateTime,
// while a neighbouring type raises the getter's own code. A null raises that code even when its
// type is the accepted one, so callers have to test IsNull first.
TEST(TblValue, GettersRaiseTheirCodeOnOtherTypesAndNull) {
  struct Case {
    std::function<void(const TQTblValue&)> get;
    TQTblValue accepted;
    TQTblValue refused;
    int32_t code;
  };
  const Case cases[] = {
      {[](const TQTblValue& v) { ValueGetInteger(v); }, AI(1), SI(1), 2107},
      {[](const TQTblValue& v) { ValueGetFloat(v); }, Cur(1), I(1), 60},
      {[](const TQTblValue& v) { ValueGetSmallInt(v); }, SI(1), W(1), 61},
      {[](const TQTblValue& v) { ValueGetLargeInt(v); }, L(1), I(1), 62},
      {[](const TQTblValue& v) { ValueGetWord(v); }, W(1), SI(1), 63},
      {[](const TQTblValue& v) { ValueGetBoolean(v); }, B(true), I(1), 2113},
      {[](const TQTblValue& v) { ValueGetDateTime(v); }, Time(1, 0, 0), F(1), 2140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.accepted));
    EXPECT_EQ(NativeCodeOf([&] { c.get(c.accepted); }), 0);
    EXPECT_EQ(NativeCodeOf([&] { c.get(c.refused); }), c.code);
    EXPECT_EQ(NativeCodeOf([&] { c.get(N(c.accepted.FieldType())); }), c.code);
  }
}

// ValueSetRef keeps a pointer into the caller's buffer, which has to outlive the value. Copying
// such a value gives the copy its own bytes, so it does not depend on the record.
TEST(TblValue, CopiesOwnTheirBytesAndBorrowedDataStaysUntouched) {
  std::vector<uint8_t> record = {'m', 'e', 'm', 'o'};
  TQTblValue borrowed;
  ValueSetRef(borrowed, ftMemo, record);
  EXPECT_TRUE(borrowed.DataIsRef());
  TQTblValue copy = borrowed;
  EXPECT_FALSE(copy.DataIsRef());
  EXPECT_NE(copy.Data(), record.data());

  // Memo to String copies before adding the terminator: the record buffer
  // (exactly four bytes here) is neither written nor read past.
  ConvertValue(borrowed, ftString);
  EXPECT_FALSE(borrowed.DataIsRef());
  EXPECT_TRUE(Same(borrowed, S("memo")));
  EXPECT_EQ(record, (std::vector<uint8_t>{'m', 'e', 'm', 'o'}));

  // Fixed-size types need their exact size: an Integer has 4 bytes and gets 2 here, a DateTime has
  // 8 and gets 4.
  EXPECT_THROW(ValueSetRef(borrowed, ftInteger, std::span(record).first(2)), Exception);
  EXPECT_THROW(ValueSetData(borrowed, ftDateTime, std::span(record)), Exception);

  TQTblValue moved = std::move(copy);
  EXPECT_TRUE(copy.IsNull());  // NOLINT(bugprone-use-after-move): a moved value is null
  EXPECT_TRUE(Same(moved, Memo("memo")));
}

// --- Type rules and names -------------------------------------------------

TEST(TblValue, CommonTypesIncludingTheMendedWordPairs) {
  // The common type depends on the order of the pair: Boolean with Currency has none, while
  // Currency with Boolean gives Currency. Word and SmallInt meet in Integer because neither holds
  // the other's range, such as 40000 and -1. ftUnknown stands for no common type.
  struct Case {
    TFieldType a, b, common;
  };
  const Case cases[] = {
      {ftWord, ftInteger, ftInteger},  {ftInteger, ftWord, ftInteger},
      {ftWord, ftSmallint, ftInteger}, {ftSmallint, ftWord, ftInteger},
      {ftWord, ftAutoInc, ftInteger},  {ftAutoInc, ftWord, ftInteger},
      {ftWord, ftBoolean, ftWord},     {ftBoolean, ftSmallint, ftSmallint},
      {ftBoolean, ftCurrency, ftUnknown}, {ftCurrency, ftBoolean, ftCurrency},
      {ftMemo, ftMemo, ftUnknown},     {ftMemo, ftString, ftString},
      {ftDate, ftTime, ftDateTime},    {ftDate, ftDate, ftDate},
      {ftLargeint, ftFloat, ftFloat},  {ftString, ftWideString, ftWideString},
      {ftBlob, ftString, ftUnknown},   {ftString, ftBCD, ftUnknown},
      {ftUnknown, ftInteger, ftUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetCommonType(c.a, c.b), c.common)
        << FieldTypeToStr(c.a) << " with " << FieldTypeToStr(c.b);
  }
}

// The two name lookups are not inverse to each other. StrToFieldType takes several spellings for
// one type, such as logical and Boolean, while ftMemo prints as unknown. Unmatched names and
// operator numbers give a fallback instead of an error.
TEST(TblValue, TypeAndOperatorNames) {
  EXPECT_EQ(FieldTypeToStr(ftLargeint), "LargeInt");
  EXPECT_EQ(FieldTypeToStr(ftMemo), "unknown");
  EXPECT_EQ(FieldTypeToStr(ftUnknown), "unknown");
  EXPECT_EQ(StrToFieldType("varchar2"), ftString);
  EXPECT_EQ(StrToFieldType("Boolean"), ftBoolean);
  EXPECT_EQ(StrToFieldType("logical"), ftBoolean);
  EXPECT_EQ(StrToFieldType("LargeInt"), ftLargeint);
  EXPECT_EQ(StrToFieldType("bytes"), ftBytes);
  EXPECT_EQ(StrToFieldType("text"), ftUnknown);
  EXPECT_EQ(OperatorToStr(26), "||");
  EXPECT_EQ(OperatorToStr(40), "COUNT(*)");
  EXPECT_EQ(OperatorToStr(73), "HEX");
  EXPECT_EQ(OperatorToStr(25), "unknown");
  const std::string name = GetRandomName("tmp");
  ASSERT_GT(name.size(), 3u);
  EXPECT_EQ(name.substr(0, 3), "tmp");
  EXPECT_TRUE(IsIntegerType(ftAutoInc));
  EXPECT_FALSE(IsIntegerType(ftCurrency));
  EXPECT_TRUE(IsNumericType(ftCurrency));
  EXPECT_FALSE(IsNumericType(ftBoolean));
  EXPECT_TRUE(IsStringType(ftWideString));
  EXPECT_FALSE(IsStringType(ftMemo));
}

// --- Conversions ----------------------------------------------------------

struct ConvertCase {
  const char* what;
  TQTblValue from;
  TFieldType to;
  std::optional<TQTblValue> expected;  // none: raises code
  // Rows that raise have to set a code other than 0, because NativeCodeOf also returns 0 when
  // nothing was raised.
  int32_t code = 0;
};

// The table separates two errors: 2092 for a pair with no conversion, such as Memo to Integer, and
// 2093 for one that fails, such as "12x" to Integer or Boolean to Currency. Narrowing integers
// keeps the low bits, so 0x100000005 becomes 5 as Integer. Text behaves by target: 70000 wraps to
// 70000 - 65536 = 4464 as SmallInt, but 9000000000 is refused for Integer.
TEST(TblValue, ConversionTable) {
  const double noon = EncodeTime(12, 0, 0, 0);
  // Float to integer rounds halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Dates
  // count as days from 1899-12-30, which makes Integer 1 the date 1899-12-31. A time has no whole
  // day and gives 0 without rounding: 23:00 is about 0.96 of a day and still gives 0.
  const ConvertCase cases[] = {
      {"null takes the type", N(ftString), ftInteger, N(ftInteger)},
      {"text to Integer", S(" 42 "), ftInteger, I(42)},
      {"text to LargeInt, 64 bits", S("9000000000"), ftLargeint, L(9000000000)},
      {"text to SmallInt keeps low bits", S("70000"), ftSmallint, SI(4464)},
      {"text to AutoInc", S("7"), ftAutoInc, AI(7)},
      {"bad text to Integer", S("12x"), ftInteger, std::nullopt, 2093},
      {"text over 32 bits to Integer", S("9000000000"), ftInteger, std::nullopt, 2093},
      {"text to Boolean", S("TRUE"), ftBoolean, B(true)},
      {"other text to Boolean", S("yes"), ftBoolean, B(false)},
      {"text to Float", S("2.5"), ftFloat, F(2.5)},
      {"text to Date", S("2024-01-05"), ftDate, Date(2024, 1, 5)},
      {"text to Time", S("12:00:00"), ftTime, Time(12, 0, 0)},
      {"text to DateTime", S("2024-01-05 06:30:00"), ftDateTime, DT(2024, 1, 5, 6, 30, 0)},
      {"bad date text", S("2024-13-05"), ftDate, std::nullopt, 2093},
      {"text to Memo drops the terminator", S("ab"), ftMemo, Memo("ab")},
      {"text to WideString", S("\xC3\xA9t\xC3\xA9"), ftWideString, WS(u"\u00e9t\u00e9")},
      {"Integer to text", I(-12), ftString, S("-12")},
      {"Word to text is unsigned", W(65535), ftString, S("65535")},
      {"SmallInt widens with sign", SI(-2), ftLargeint, L(-2)},
      {"Word widens without sign", W(65534), ftInteger, I(65534)},
      {"SmallInt to Word shares bits", SI(-1), ftWord, W(65535)},
      {"LargeInt to Integer keeps low bits", L(0x100000005), ftInteger, I(5)},
      {"Integer to AutoInc relabels", I(9), ftAutoInc, AI(9)},
      {"Integer to Boolean", I(-3), ftBoolean, B(true)},
      {"Integer to Date reads days", I(1), ftDate, Date(1899, 12, 31)},
      {"Integer to Memo is not provided", I(1), ftMemo, std::nullopt, 2092},
      {"Integer to BLOB", I(1), ftBlob, std::nullopt, 2092},
      {"Integer to type 0", I(1), ftUnknown, std::nullopt, 2092},
      {"Boolean to text", B(false), ftString, S("false")},
      {"Boolean to Word", B(true), ftWord, W(1)},
      {"Boolean to Float", B(true), ftFloat, F(1)},
      {"Boolean to Currency fails", B(true), ftCurrency, std::nullopt, 2093},
      {"Boolean to Date fails", B(true), ftDate, std::nullopt, 2093},
      {"Float 2.5 to Integer", F(2.5), ftInteger, I(2)},
      {"Float 3.5 to Integer", F(3.5), ftInteger, I(4)},
      {"Float -2.5 to Integer", F(-2.5), ftInteger, I(-2)},
      {"Float 2.6 to SmallInt", F(2.6), ftSmallint, SI(3)},
      {"huge Float to LargeInt", F(1e30), ftLargeint, std::nullopt, 2093},
      {"NaN to Integer", F(std::nan("")), ftInteger, std::nullopt, 2093},
      {"Float to text", F(0.5), ftString, S("0.5")},
      {"Float to Currency", F(1.25), ftCurrency, Cur(1.25)},
      {"Float to DateTime", F(0.25), ftDateTime, DT(1899, 12, 30, 6, 0, 0)},
      {"Float beyond the calendar to Date", F(1e9), ftDate, std::nullopt, 2093},
      {"Currency to Float", Cur(1.5), ftFloat, F(1.5)},
      {"Currency to Date fails", Cur(1.5), ftDate, std::nullopt, 2093},
      {"Date to text", Date(2024, 1, 5), ftString, S("2024-01-05")},
      {"Date to Integer", Date(1900, 1, 1), ftInteger, I(2)},
      {"Date to Float", Date(1899, 12, 29), ftFloat, F(-1)},
      {"DateTime to Date keeps the day", DT(2024, 1, 5, 18, 0, 0), ftDate, Date(2024, 1, 5)},
      {"DateTime to Time keeps the time", DT(2024, 1, 5, 18, 0, 0), ftTime, Time(18, 0, 0)},
      {"DateTime to text", DT(2024, 1, 5, 18, 0, 0), ftString, S("2024-01-05 18:00:00")},
      {"Time to Integer is 0", Time(12, 0, 0), ftInteger, I(0)},
      {"Time to LargeInt is 0", Time(23, 0, 0), ftLargeint, L(0)},
      {"Time to Float", Time(12, 0, 0), ftFloat, F(noon)},
      {"Time to Date", Time(12, 0, 0), ftDate, Date(1899, 12, 30)},
      {"Time to DateTime", Time(12, 0, 0), ftDateTime, DT(1899, 12, 30, 12, 0, 0)},
      {"Time to text", Time(12, 0, 0, 5), ftString, S("12:00:00.005")},
      {"Memo to String", Memo("hi"), ftString, S("hi")},
      {"FmtMemo to Memo keeps its code", Memo("hi", ftFmtMemo), ftMemo, Memo("hi", ftFmtMemo)},
      {"Memo to WideString", Memo("hi"), ftWideString, WS(u"hi")},
      {"Memo to Integer", Memo("1"), ftInteger, std::nullopt, 2092},
      {"WideString to String", WS(u"\u00e9"), ftString, S("\xC3\xA9")},
      {"WideString to Integer", WS(u"17"), ftInteger, I(17)},
      {"bad WideString to Integer", WS(u"x"), ftInteger, std::nullopt, 2093},
      {"WideString to FmtMemo", WS(u"ab"), ftFmtMemo, Memo("ab", ftFmtMemo)},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.what);
    TQTblValue v = c.from;
    if (c.expected) {
      EXPECT_NO_THROW(ConvertValue(v, c.to));
      // Same also compares the type, so a right number under the wrong type fails, and so would a
      // memo that lost its ftFmtMemo code.
      EXPECT_TRUE(Same(v, *c.expected));
    } else {
      EXPECT_EQ(NativeCodeOf([&] { ConvertValue(v, c.to); }), c.code);
    }
  }
}

TEST(TblValue, ConversionErrorNamesTheTypes) {
  TQTblValue v = S("abc");
  try {
    ConvertValue(v, ftInteger);
    FAIL();
  } catch (const QTblException& e) {
    EXPECT_EQ(e.Message(), "Can't convert data type from 'String' to 'Integer' - Native error: 02093");
  }
}

// A memo becomes a Null variant even when it holds data. AutoInc turns into varInteger and
// Currency into varDouble, so the variant does not show the exact field type.
TEST(TblValue, VariantsOfValues) {
  EXPECT_TRUE(ValueToVariant(N(ftInteger)).IsNull());
  EXPECT_TRUE(ValueToVariant(Memo("x")).IsNull());
  EXPECT_EQ(ValueToVariant(S("a")).VarType(), varString);
  EXPECT_EQ(ValueToVariant(SI(1)).VarType(), varSmallint);
  EXPECT_EQ(ValueToVariant(AI(1)).VarType(), varInteger);
  EXPECT_EQ(ValueToVariant(W(1)).VarType(), varWord);
  EXPECT_EQ(ValueToVariant(B(true)).VarType(), varBoolean);
  EXPECT_EQ(ValueToVariant(Cur(1)).VarType(), varDouble);
  EXPECT_EQ(ValueToVariant(L(1)).VarType(), varInt64);
  EXPECT_EQ(ValueToVariant(WS(u"a")).VarType(), varOleStr);
  const Variant date = ValueToVariant(Time(6, 0, 0));
  EXPECT_EQ(date.VarType(), varDate);
  EXPECT_EQ(date.AsDateTime(), 0.25);
}

// --- Comparison -----------------------------------------------------------

struct CompareCase {
  const char* what;
  TQTblValue v1;
  TQTblValue v2;
  bool case_insensitive;
  // With partial set, a longer v1 is compared over the length of v2, counted in characters and not
  // in UTF-8 bytes, so "abcdef" equals "abc".
  bool partial;
  int expected;  // a result 0..5, or a negative native code
};

// InitCollation changes state that outlives a test, and the order of text depends on it. The
// fixture sets en_US for a known order, in which "abc" comes before "ABC", and puts the former
// locale back for the tests that follow.
class TblValueCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be read before InitCollation replaces the locale.
    saved_ = Collation().LocaleId();
    InitCollation("en_US");
  }
  void TearDown() override { InitCollation(saved_); }

 private:
  std::string saved_;
};

// Mixed integer types must not be compared by their raw low bits. 65541 is 65536 + 5 and shares
// its low 16 bits with Word 5, and Word 40000 has the same 16 bits as SmallInt -25536; both pairs
// would look equal if width or sign were lost.
TEST_F(TblValueCompare, CompareTable) {
  // An Integer against text is compared as text, so 10 is less than "9" because the character 1
  // sorts before 9. Against a date, text is parsed as a date instead, and "soon" raises 2093.
  // Pairs that cannot be compared, such as two memos, raise 25.
  const CompareCase cases[] = {
      {"both null", N(ftInteger), N(ftString), false, false, kCompareBothNull},
      {"two empty strings are null", S(""), S(""), false, false, kCompareBothNull},
      {"first null", N(ftInteger), I(1), false, false, kCompareFirstNull},
      {"second null", I(1), N(ftInteger), false, false, kCompareSecondNull},
      {"integers", I(-5), I(3), false, false, kCompareLess},
      {"Word 5 and Integer 65541 differ", W(5), I(65541), false, false, kCompareLess},
      {"Word 40000 above SmallInt -25536", W(40000), SI(-25536), false, false, kCompareGreater},
      {"Words unsigned", W(65535), W(1), false, false, kCompareGreater},
      {"LargeInt and Float", L(3), F(2.5), false, false, kCompareGreater},
      {"Booleans", B(true), B(false), false, false, kCompareGreater},
      {"Integer and text compare as text", I(10), S("9"), false, false, kCompareLess},
      {"case counts", S("abc"), S("ABC"), false, false, kCompareLess},
      {"case ignored", S("abc"), S("ABC"), true, false, kCompareEqual},
      {"accent kept when case is ignored", S("e"), S("\xC3\xA9"), true, false, kCompareLess},
      {"partial takes v2's length", S("abcdef"), S("abc"), false, true, kCompareEqual},
      {"partial counts characters", S("\xC3\xA9\xC3\xA9x"), S("\xC3\xA9\xC3\xA9"), false, true,
       kCompareEqual},
      {"partial and case", S("ABCdef"), S("abc"), true, true, kCompareEqual},
      {"not partial", S("abcdef"), S("abc"), false, false, kCompareGreater},
      {"wide text", WS(u"abc"), WS(u"abd"), false, false, kCompareLess},
      {"wide partial", WS(u"ABCD"), WS(u"abc"), true, true, kCompareEqual},
      {"text and wide text", S("b"), WS(u"a"), false, false, kCompareGreater},
      {"text parsed as a date", S("2024-01-05"), Date(2024, 1, 5), false, false, kCompareEqual},
      {"date and parsed text", Date(2024, 1, 6), S("2024-01-05"), false, false, kCompareGreater},
      {"unparsable date text", S("soon"), Date(2024, 1, 5), false, false, -2093},
      {"times", Time(1, 0, 0), Time(0, 59, 59, 999), false, false, kCompareGreater},
      {"date and date-time", Date(2024, 1, 5), DT(2024, 1, 5, 0, 0, 0), false, false,
       kCompareEqual},
      {"date-times", DT(2024, 1, 5, 0, 0, 0, 1), DT(2024, 1, 5, 0, 0, 0), false, false,
       kCompareGreater},
      {"memo with text", Memo("abc"), S("abc"), false, false, kCompareEqual},
      {"memo with memo", Memo("a"), Memo("a"), false, false, -25},
      {"Boolean with Currency", B(true), Cur(1), false, false, -25},
      {"Boolean with Date", B(true), Date(2024, 1, 1), false, false, -25},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.what);
    // CompareValues takes both operands by reference and may convert them, so both are copied.
    TQTblValue v1 = c.v1;
    TQTblValue v2 = c.v2;
    if (c.expected < 0) {
      EXPECT_EQ(NativeCodeOf([&] { CompareValues(v1, v2, c.case_insensitive, c.partial); }),
                -c.expected);
    } else {
      EXPECT_EQ(CompareValues(v1, v2, c.case_insensitive, c.partial), c.expected);
    }
  }
}

// The conversion done for a comparison remains in the operand: Word 5 is the text "5" afterwards.
// A caller who needs the first type again has to keep a copy.
TEST_F(TblValueCompare, OperandsStayConverted) {
  TQTblValue v1 = W(5);
  TQTblValue v2 = S("5");
  EXPECT_EQ(CompareValues(v1, v2, false, false), kCompareEqual);
  EXPECT_TRUE(Same(v1, S("5")));
  TQTblValue d1 = Date(2024, 1, 1);
  TQTblValue d2 = Date(2024, 1, 1);
  ValueSetData(d1, ftDate, std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0});  // day 0 counts as 1
  ValueSetData(d2, ftDate, std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(CompareValues(d1, d2, false, false), kCompareEqual);
}

// --- Arithmetic -----------------------------------------------------------

using BinaryOp = std::function<void(TQTblValue&, const TQTblValue&)>;

struct ArithmeticCase {
  const char* what;
  BinaryOp op;
  TQTblValue a;
  TQTblValue b;
  std::optional<TQTblValue> expected;  // none: raises code
  int32_t code = 0;
};

// Without the flag, a is left alone when either side is null: null + 5 stays null and 5 + null
// stays 5. Integers wrap in the width of their common type, so 32767 + 1 is -32768 for SmallInt.
const BinaryOp kAdd = [](TQTblValue& a, const TQTblValue& b) { ValueAdd(a, b, false); };
// With the flag, a takes over b when either side is null: null and 5 give 5, while 5 and null give
// a null without a type.
const BinaryOp kAddTaking = [](TQTblValue& a, const TQTblValue& b) { ValueAdd(a, b, true); };
// Products wrap as well: 65536 * 65536 is 2^32, whose low 32 bits are 0. Text is not refused here
// but gives a null.
const BinaryOp kMul = [](TQTblValue& a, const TQTblValue& b) { ValueMultiply(a, b); };
// Integer and AutoInc divide as integers and drop the fraction, so -7 / 2 is -3. SmallInt and
// LargeInt go through Float, so 7 / 2 is 3.5.
const BinaryOp kDiv = [](TQTblValue& a, const TQTblValue& b) { ValueDivide(a, b); };
// Works on operands rounded to integers and gives a LargeInt with the sign of a: 7.4 by 3 leaves
// 1, and -7 by 3 leaves -1. The smallest LargeInt by -1 has to give 0 although C++ leaves that
// remainder undefined.
const BinaryOp kMod = [](TQTblValue& a, const TQTblValue& b) { ValueMod(a, b); };
const BinaryOp kPow = [](TQTblValue& a, const TQTblValue& b) { ValuePower(a, b); };
const BinaryOp kAnd = [](TQTblValue& a, const TQTblValue& b) { ValueBitAnd(a, b); };
// Word with SmallInt works in Integer, so 0x8000 | 1 stays the positive 0x8001.
const BinaryOp kOr = [](TQTblValue& a, const TQTblValue& b) { ValueBitOr(a, b); };
const BinaryOp kXor = [](TQTblValue& a, const TQTblValue& b) { ValueXor(a, b); };
// Counts work differently by type. Integer takes the count modulo 32, so 33 shifts by 1. SmallInt
// does the same and then keeps 16 bits, so 16 gives 0 but 32 leaves the value alone. LargeInt
// gives 0 for a count of 64 instead of starting over.
const BinaryOp kShl = [](TQTblValue& a, const TQTblValue& b) { ValueShl(a, b); };
// SmallInt keeps its sign, so -32768 by 1 is -16384, while Word, Integer and LargeInt fill with
// zeros: Integer -1 by 28 leaves four bits, 15. A LargeInt count such as 127 or -1 gives 0.
const BinaryOp kShr = [](TQTblValue& a, const TQTblValue& b) { ValueShr(a, b); };
// Rounds a Float to a LargeInt with halves away from zero, so 2.5 gives 3, where ConvertValue
// gives 2. An Integer keeps its type, and a null b makes the result null.
const BinaryOp kRound = [](TQTblValue& a, const TQTblValue& b) { ValueRound(a, b, false); };
// With the flag, b gives the number of decimals and a Float stays a Float: 1.25 to one digit is
// 1.3. Negative digits count as 0. 1e300 comes back as it is, while without the flag 1e30 raises
// 2093 because it does not fit a LargeInt.
const BinaryOp kRoundTo = [](TQTblValue& a, const TQTblValue& b) { ValueRound(a, b, true); };
// Cuts towards zero, so -2.7 gives -2, where rounding gives -3.
const BinaryOp kTrunc = [](TQTblValue& a, const TQTblValue& b) { ValueTruncate(a, b, false); };
const BinaryOp kTruncTo = [](TQTblValue& a, const TQTblValue& b) { ValueTruncate(a, b, true); };
// Numbers are padded to the width of their type, so SmallInt 255 gives 00FF. Text is written byte
// by byte without its terminator, and a wide A gives 4100, low byte first.
const BinaryOp kHex = [](TQTblValue& a, const TQTblValue&) { ValueToHex(a, TQTblValue(), false); };
// The style in b has to be an Integer, or 2107 is raised; style 1 puts $ in front and style 2 puts
// 0x. A negative SmallInt shows as 32 bits, so -1 has eight digits instead of four.
const BinaryOp kHexStyled = [](TQTblValue& a, const TQTblValue& b) { ValueToHex(a, b, true); };
// Word 1 becomes 65536 - 1 = 65535, and the smallest SmallInt stays itself because 32768 does not
// fit. Text raises 2089, whereas kAbs turns it into a null.
const BinaryOp kNeg = [](TQTblValue& a, const TQTblValue&) { ValueNegate(a); };
const BinaryOp kAbs = [](TQTblValue& a, const TQTblValue&) { ValueAbs(a); };
// A Float gives an Integer here, not a LargeInt, so 3e9 is refused because it is above 2147483647.
const BinaryOp kCeil = [](TQTblValue& a, const TQTblValue&) { ValueCeiling(a); };
const BinaryOp kFloor = [](TQTblValue& a, const TQTblValue&) { ValueFloor(a); };
const BinaryOp kSign = [](TQTblValue& a, const TQTblValue&) { ValueSign(a); };
const BinaryOp kNot = [](TQTblValue& a, const TQTblValue&) { ValueBitNot(a); };

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// A row fixes the type of the result as well as its value. Three outcomes have to be kept apart: a
// typed null, as from null + 5, the null without a type written as TQTblValue(), and a raised
// code. Adding two Booleans raises 2091, while Boolean with Date raises 2092.
TEST(TblValueArithmetic, OperationTable) {
  const TQTblValue none;  // unused second operand
  const ArithmeticCase cases[] = {
      // Add and nulls.
      {"null + 5 stays null", kAdd, N(ftInteger), I(5), N(ftInteger)},
      {"5 + null stays 5", kAdd, I(5), N(ftInteger), I(5)},
      {"null takes the other", kAddTaking, N(ftInteger), I(5), I(5)},
      {"null other makes null", kAddTaking, I(5), N(ftInteger), TQTblValue()},
      {"texts concatenate", kAdd, S("ab"), S("cd"), S("abcd")},
      {"text and number", kAdd, S("n"), I(1), S("n1")},
      {"wide texts", kAdd, WS(u"a"), S("b"), WS(u"ab")},
      {"SmallInt wraps", kAdd, SI(32767), SI(1), SI(-32768)},
      {"Word wraps", kAdd, W(65535), W(2), W(1)},
      {"Integer wraps", kAdd, I(2147483647), I(1), I(kMin32)},
      {"LargeInt wraps", kAdd, L(kMax64), L(1), L(kMin64)},
      {"Word and SmallInt meet in Integer", kAdd, W(40000), SI(-1), I(39999)},
      {"AutoInc keeps its type", kAdd, AI(1), AI(2), AI(3)},
      {"Float and Integer", kAdd, F(0.5), I(1), F(1.5)},
      {"Currency", kAdd, Cur(1.25), Cur(1), Cur(2.25)},
      {"date plus days", kAdd, Date(2024, 1, 5), I(2), DT(2024, 1, 7, 0, 0, 0)},
      {"Boolean is not numeric", kAdd, B(true), B(true), std::nullopt, 2091},
      {"memo is not numeric", kAdd, Memo("a"), Memo("b"), std::nullopt, 2091},
      {"no common type", kAdd, B(true), Date(2024, 1, 1), std::nullopt, 2092},
      // Negate, multiply.
      {"negate SmallInt min wraps", kNeg, SI(-32768), none, SI(-32768)},
      {"negate Word", kNeg, W(1), none, W(65535)},
      {"negate Integer min wraps", kNeg, I(kMin32), none, I(kMin32)},
      {"negate Float", kNeg, F(2), none, F(-2)},
      {"negate Currency", kNeg, Cur(2), none, Cur(-2)},
      {"negate text", kNeg, S("a"), none, std::nullopt, 2089},
      {"negate null", kNeg, N(ftInteger), none, N(ftInteger)},
      {"multiply wraps 32", kMul, I(65536), I(65536), I(0)},
      {"multiply wraps 64", kMul, L(kMin64), L(-1), L(kMin64)},
      {"multiply Word 16 bits", kMul, W(256), W(256), W(0)},
      {"multiply mixed", kMul, I(3), F(0.5), F(1.5)},
      {"multiply text gives null", kMul, S("2"), I(2), TQTblValue()},
      // Divide and mod.
      {"integer division truncates", kDiv, I(-7), I(2), I(-3)},
      {"AutoInc by Integer", kDiv, AI(7), I(2), AI(3)},
      {"SmallInt divides as Float", kDiv, SI(7), SI(2), F(3.5)},
      {"LargeInt divides as Float", kDiv, L(1), I(4), F(0.25)},
      {"divide by null", kDiv, I(1), N(ftInteger), TQTblValue()},
      {"mod has the sign of a", kMod, I(-7), I(3), L(-1)},
      {"mod of Float operands", kMod, F(7.4), I(3), L(1)},
      {"mod of the smallest by -1", kMod, L(kMin64), L(-1), L(0)},
      // Power.
      {"integer power exact", kPow, I(3), I(39), L(4052555153018976267)},
      {"negative base", kPow, I(-2), I(3), L(-8)},
      {"exponent 0", kPow, I(0), I(0), L(1)},
      {"negative exponent rounds", kPow, I(2), I(-1), L(0)},
      {"one to a negative power", kPow, I(-1), I(-3), L(-1)},
      {"Float power", kPow, F(2), F(0.5), F(1.4142135623730951)},
      {"Float base 0", kPow, F(0), F(3), F(0)},
      {"power of null", kPow, N(ftFloat), F(2), TQTblValue()},
      {"integer base, fractional exponent", kPow, I(4), F(0.5), F(2)},
      {"integer base, whole Float exponent", kPow, I(2), F(3), L(8)},
      {"integer base, negative fraction", kPow, L(4), F(-0.5), F(0.5)},
      // Round and truncate.
      {"round keeps an Integer", kRound, I(7), I(7), I(7)},
      {"round to digits keeps a LargeInt", kRoundTo, L(-9000000000), I(2), L(-9000000000)},
      {"round -2.4", kRound, F(-2.4), I(0), L(-2)},
      {"round -2.7", kRound, F(-2.7), I(0), L(-3)},
      {"round 2.5 away from zero", kRound, F(2.5), I(0), L(3)},
      {"round -2.5 away from zero", kRound, F(-2.5), I(0), L(-3)},
      {"round Currency", kRound, Cur(-0.5), I(0), L(-1)},
      {"round with null digits", kRound, F(2.5), N(ftInteger), TQTblValue()},
      {"round to 1 digit", kRoundTo, F(1.25), I(1), F(1.3)},
      {"negative halves round away from zero", kRoundTo, F(-2.45), I(1), F(-2.5)},
      {"round -2.44 to 1 digit", kRoundTo, F(-2.44), I(1), F(-2.4)},
      {"round to negative digits counts 0", kRoundTo, F(2.4), I(-3), F(2)},
      {"round a huge number to digits", kRoundTo, F(1e300), I(2), F(1e300)},
      {"round beyond 64 bits", kRound, F(1e30), I(0), std::nullopt, 2093},
      {"truncate", kTrunc, F(-2.7), I(0), L(-2)},
      {"truncate keeps a SmallInt", kTrunc, SI(-5), SI(-5), SI(-5)},
      {"truncate to digits keeps an Integer", kTruncTo, I(15), I(1), I(15)},
      {"truncate a null", kTrunc, N(ftInteger), N(ftInteger), TQTblValue()},
      {"truncate to 1 digit", kTruncTo, Cur(2.79), I(1), F(2.7)},
      // Abs, ceiling, floor, sign.
      {"abs Integer", kAbs, I(-4), none, I(4)},
      {"abs SmallInt min", kAbs, SI(-32768), none, SI(-32768)},
      {"abs Word", kAbs, W(65535), none, W(65535)},
      {"abs Currency", kAbs, Cur(-1.5), none, Cur(1.5)},
      {"abs text", kAbs, S("-1"), none, TQTblValue()},
      {"ceiling", kCeil, F(1.2), none, I(2)},
      {"floor", kFloor, Cur(-1.2), none, I(-2)},
      {"floor of an integer", kFloor, L(5), none, L(5)},
      {"ceiling beyond 32 bits", kCeil, F(3e9), none, std::nullopt, 2093},
      {"sign", kSign, L(-9), none, I(-1)},
      {"sign of Float 0", kSign, F(0), none, I(0)},
      // Bits and shifts.
      {"and", kAnd, I(12), I(10), I(8)},
      {"or Word with SmallInt", kOr, W(0x8000), SI(1), I(0x8001)},
      {"xor", kXor, L(-1), L(0xff), L(~int64_t{0xff})},
      {"and with Float is null", kAnd, I(1), F(1), TQTblValue()},
      {"not SmallInt", kNot, SI(0), none, SI(-1)},
      {"not Word", kNot, W(0), none, W(65535)},
      {"not LargeInt", kNot, L(0), none, L(-1)},
      {"shl Integer", kShl, I(1), I(31), I(kMin32)},
      {"shl Integer by 33 is by 1", kShl, I(1), I(33), I(2)},
      {"shl SmallInt by 16 is 0", kShl, SI(1), SI(16), SI(0)},
      {"shl SmallInt by 32 is by 0", kShl, SI(1), SI(32), SI(1)},
      {"shr SmallInt keeps its sign bits", kShr, SI(-1), SI(4), SI(-1)},
      {"shr SmallInt -32768", kShr, SI(-32768), SI(1), SI(-16384)},
      {"shr Word is logical", kShr, W(0x8000), W(15), W(1)},
      {"shr Integer is logical", kShr, I(-1), I(28), I(15)},
      {"shl LargeInt 63", kShl, L(1), L(63), L(kMin64)},
      {"shl LargeInt 64 is 0", kShl, L(1), L(64), L(0)},
      {"shr LargeInt 127 is 0", kShr, L(-1), L(127), L(0)},
      {"shr LargeInt negative count is 0", kShr, L(-1), L(-1), L(0)},
      {"shr LargeInt logical", kShr, L(-1), L(60), L(15)},
      // Hex.
      {"hex SmallInt -1 style 2", kHexStyled, SI(-1), I(2), S("0xffffffff")},
      {"hex SmallInt 255", kHex, SI(255), none, S("00FF")},
      {"hex Word style 1", kHexStyled, W(0xABC), I(1), S("$0ABC")},
      {"hex Integer", kHex, I(-2), none, S("FFFFFFFE")},
      {"hex LargeInt", kHex, L(255), none, S("00000000000000FF")},
      {"hex text", kHex, S("AZ"), none, S("415A")},
      {"hex wide text", kHex, WS(u"A"), none, S("4100")},
      {"hex Float is null", kHex, F(1), none, TQTblValue()},
      {"hex style must be an Integer", kHexStyled, I(1), S("2"), std::nullopt, 2107},
  };
  for (const ArithmeticCase& c : cases) {
    SCOPED_TRACE(c.what);
    TQTblValue a = c.a;
    // A snapshot taken before the call, so that a write into b shows up, also after an operation
    // that raised.
    const TQTblValue b_before = c.b;
    if (c.expected) {
      EXPECT_NO_THROW(c.op(a, c.b));
      EXPECT_TRUE(Same(a, *c.expected));
    } else {
      EXPECT_EQ(NativeCodeOf([&] { c.op(a, c.b); }), c.code);
    }
    EXPECT_TRUE(Same(c.b, b_before));  // b is never changed
  }
}

// These cases are told apart by exception type and not by native code. Dividing integers by zero
// gives EDivByZero, dividing by zero as Float gives EZeroDivide, and an integer result too large
// for its type gives EIntOverflow.
TEST(TblValueArithmetic, DivisionTrapsBecomeExceptions) {
  struct Case {
    const char* what;
    BinaryOp op;
    TQTblValue a;
    TQTblValue b;
    // EXPECT_THROW needs its exception type at compile time, so a row carries a function that
    // makes the check.
    std::function<void(const BinaryOp&, TQTblValue&, const TQTblValue&)> expect;
  };
  const auto div_by_zero = [](const BinaryOp& op, TQTblValue& a, const TQTblValue& b) {
    EXPECT_THROW(op(a, b), EDivByZero);
  };
  const auto overflow = [](const BinaryOp& op, TQTblValue& a, const TQTblValue& b) {
    EXPECT_THROW(op(a, b), EIntOverflow);
  };
  const auto zero_divide = [](const BinaryOp& op, TQTblValue& a, const TQTblValue& b) {
    EXPECT_THROW(op(a, b), EZeroDivide);
  };
  // The types after conversion decide. SmallInt 0 / 0 runs as Float, so it raises EZeroDivide and
  // gives no NaN, and Float 0.4 is rounded to 0 before mod, so it raises EDivByZero. -2^31 / -1
  // would be 2^31, one more than an Integer holds.
  const Case cases[] = {
      {"Integer / 0", kDiv, I(1), I(0), div_by_zero},
      {"AutoInc / 0", kDiv, AI(1), AI(0), div_by_zero},
      {"-2^31 / -1", kDiv, I(kMin32), I(-1), overflow},
      {"Float / 0", kDiv, F(1), I(0), zero_divide},
      {"SmallInt / 0 as Float", kDiv, SI(0), SI(0), zero_divide},
      {"mod 0", kMod, L(kMin64), L(0), div_by_zero},
      {"mod Float 0.4 rounds to 0", kMod, I(5), F(0.4), div_by_zero},
      {"power beyond 64 bits", kPow, I(3), I(40), overflow},
      {"power of a large base", kPow, L(kMax64), I(2), overflow},
      {"0 to a negative power", kPow, I(0), I(-1), zero_divide},
      {"Float 0 to a negative power", kPow, F(0), F(-1), zero_divide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQTblValue a = c.a;
    c.expect(c.op, a, c.b);
  }
}

// The draws are random, so the test checks bounds over 50 runs and not single values. The flag
// asks for an integer from 0 up to but not including n; without it the result is a Float from 0 up
// to but not including 1.
TEST(TblValueArithmetic, RandomStaysInRange) {
  for (int i = 0; i < 50; ++i) {
    TQTblValue a = I(10);
    ValueRandom(a, true);
    // ASSERT ends the test here, because ValueGetLargeInt would raise on another type.
    ASSERT_EQ(a.FieldType(), ftLargeint);
    EXPECT_GE(ValueGetLargeInt(a), 0);
    EXPECT_LT(ValueGetLargeInt(a), 10);
    ValueRandom(a, false);
    EXPECT_GE(ValueGetFloat(a), 0.0);
    EXPECT_LT(ValueGetFloat(a), 1.0);
  }
  TQTblValue low_bits = L(0x100000003);  // n is the low 32 bits: 3
  ValueRandom(low_bits, true);
  EXPECT_LT(ValueGetLargeInt(low_bits), 3);
  // A negative n leaves no range to draw from, and the result is 0 instead of an error.
  TQTblValue negative = I(-5);
  ValueRandom(negative, true);
  EXPECT_EQ(ValueGetLargeInt(negative), 0);
  TQTblValue null = N(ftInteger);
  ValueRandom(null, true);
  EXPECT_TRUE(null.IsNull());
}

}  // namespace
}  // namespace vl
