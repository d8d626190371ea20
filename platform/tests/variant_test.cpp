/*
 * Checks variant conversions, arrays and equality, then the number and date text functions those
 * conversions rest on. Most cases are tables of a value and its exact text, run in a loop with a
 * trace that names the failing row. Errors are checked by message where the wording matters, and
 * by exception type elsewhere.
 */
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/convert_error.h"
#include "platform/date_time.h"
#include "platform/number_text.h"

namespace vl {
namespace {

TEST(Variant, TextOfEveryKind) {
  // The date row adds a day number and a fraction of a day, since a date value holds both in one
  // double.
  const std::vector<std::pair<Variant, std::string>> cases = {
      {Variant(), ""},
      {Variant(int32_t{-5}), "-5"},
      {Variant(int64_t{1} << 40), "1099511627776"},
      {Variant::Word(65535), "65535"},
      {Variant(1.5), "1.5"},
      {Variant::Currency(-0.25), "-0.25"},
      {Variant(true), "True"},
      {Variant::Date(EncodeDate(2000, 1, 2) + EncodeTime(3, 4, 5, 0)), "2000-01-02 03:04:05"},
      {Variant(u"\u00e9"), "\xC3\xA9"},
      {Variant("abc"), "abc"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(value.AsString(), text);
  }
  EXPECT_EQ(VarToStr(Variant::Null()), "");
}

TEST(Variant, ConversionsCheckRangeAndForm) {
  EXPECT_EQ(Variant("12").AsInteger(), 12);
  // 2.5 lies midway between 2 and 3 and goes to the even one; rounding halves up would give 3.
  EXPECT_EQ(Variant(2.5).AsInt64(), 2);  // half to even
  EXPECT_EQ(Variant("1.5").AsDouble(), 1.5);
  EXPECT_EQ(Variant("2000-01-02").AsDateTime(), EncodeDate(2000, 1, 2));
  EXPECT_TRUE(Variant("TRUE").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  EXPECT_TRUE(Variant("2").AsBoolean());
  EXPECT_EQ(Variant("ab").AsBytes(), (std::vector<uint8_t>{'a', 'b'}));
  // Each action must raise, and its message must name the source kind and the type asked for.
  // 3000000000 is above the int32 maximum of 2147483647, so that row fails on range, not on form.
  const std::vector<std::pair<std::function<void()>, std::string>> errors = {
      {[] { Variant("x").AsInteger(); },
       "Could not convert variant of type (String) into type (Integer)"},
      {[] { Variant(int64_t{3000000000}).AsInteger(); },
       "Could not convert variant of type (Int64) into type (Integer)"},
      {[] { Variant::Null().AsString(); },
       "Could not convert variant of type (Null) into type (String)"},
      {[] { Variant("yes").AsBoolean(); },
       "Could not convert variant of type (String) into type (Boolean)"},
      {[] { Variant(NAN).AsInt64(); },
       "Could not convert variant of type (Double) into type (Int64)"},
      {[] { Variant(true).AsDateTime(); },
       "Could not convert variant of type (Boolean) into type (Date)"},
      {[] { Variant::Bytes({1}).AsString(); },
       "Could not convert variant of type (Array of Byte) into type (String)"},
  };
  for (const auto& [action, message] : errors) {
    SCOPED_TRACE(message);
    try {
      action();
      // Records a failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const EVariantError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

TEST(Variant, ArraysAndEquality) {
  const Variant array = Variant::Array({Variant(int32_t{1}), Variant("a")});
  EXPECT_TRUE(array.IsArray());
  ASSERT_EQ(array.ArrayLength(), 2u);
  EXPECT_EQ(array.ArrayElement(1), Variant("a"));
  EXPECT_THROW(array.ArrayElement(2), EVariantError);
  EXPECT_THROW(Variant(1.0).ArrayLength(), EVariantError);
  const Variant bytes = Variant::Bytes({7, 8});
  // Equality compares kinds as well, so the expected value has to be a Byte; an Integer 7 would
  // not match.
  EXPECT_EQ(bytes.ArrayElement(0), Variant::Byte(7));
  EXPECT_EQ(VarTypeName(bytes.VarType()), "Array of Byte");
  EXPECT_FALSE(Variant(int32_t{1}) == Variant(int64_t{1}));  // kinds differ
  EXPECT_TRUE(Variant::Null().IsClear() && Variant().IsClear());
}

TEST(NumberText, FixedFormsAndErrors) {
  EXPECT_EQ(StrToInt(" 42 "), 42);
  EXPECT_EQ(StrToInt("$FF"), 255);
  // The lowest int32 must parse although its digits without the sign, 2147483648, exceed the
  // highest one.
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(StrToInt64("0x10"), 16);
  // Caught by hand instead of with EXPECT_THROW, because the message is compared too.
  try {
    StrToInt("2147483648");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'2147483648' is not a valid integer value");
  }
  EXPECT_THROW(StrToInt("1.0"), EConvertError);
  // Fixes where plain digits give way to an exponent: fifteen digits stay plain, while 1e20 and
  // 1e-7 do not.
  const std::vector<std::pair<double, std::string>> floats = {
      {1.5, "1.5"}, {0.1, "0.1"}, {-2, "-2"}, {1e20, "1E20"}, {1e-7, "1E-7"},
      {123456789012345.0, "123456789012345"}, {NAN, "NAN"}, {-INFINITY, "-INF"}};
  for (const auto& [value, text] : floats) {
    EXPECT_EQ(FloatToStr(value), text);
  }
  EXPECT_EQ(StrToFloat(" 1.5e3 "), 1500);
  EXPECT_THROW(StrToFloat("1,5"), EConvertError);
  EXPECT_THROW(StrToFloat("1e999"), EConvertError);
}

TEST(DateTime, DaysCountFromTheEndOf1899) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  // Before day 0 the whole part counts days back but the fraction still counts forward: -1 is 29
  // December and .25 is six hours into it.
  EXPECT_EQ(DateTimeToStr(-1.25), "1899-12-29 06:00:00");
  const TTimeStamp stamp = DateTimeToTimeStamp(EncodeDate(2000, 1, 1) + 0.5);
  // The stamp counts days with 1 January of year 1 as day 1, and the time in milliseconds: half a
  // day is 43200000.
  EXPECT_EQ(stamp.Date, 730120);
  EXPECT_EQ(stamp.Time, 43200000);
  EXPECT_EQ(TimeStampToDateTime(MSecsToTimeStamp(TimeStampToMSecs(stamp))),
            EncodeDate(2000, 1, 1) + 0.5);
  EXPECT_EQ(StrToDateTime("2024-02-29 13:45"), EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 0, 0));
  EXPECT_EQ(TimeToStr(EncodeTime(1, 2, 3, 40)), "01:02:03.040");
  EXPECT_THROW(StrToDate("2023-02-29"), EConvertError);
  // Day 0 lies just before the first day a stamp can hold.
  EXPECT_THROW(TimeStampToDateTime(TTimeStamp{0, 0}), EConvertError);
  EXPECT_THROW(MSecsToTimeStamp(-1), EConvertError);
  EXPECT_THROW(DateTimeToTimeStamp(1e10), EConvertError);
}

}  // namespace
}  // namespace vl
