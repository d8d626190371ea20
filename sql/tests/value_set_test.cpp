/*
 * Checks set membership against a fixed table of cases and then against a plain scan that serves
 * as the reference answer. The tests fill a set with Add and ask through Contains, which sorts on
 * demand, so probes of several types and an Add or Clear after a probe exercise the sorted copies
 * it keeps. A probe whose type cannot be compared with the members' must raise.
 */
#include "sql/value_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/tbl_exception.h"
#include "base/value_compare.h"
#include "platform/date_time.h"
#include "sql/tests/fake_operator.h"

namespace vl::testing {
namespace {

TQTblValue Cur(double d) {
  TQTblValue v;
  ValueSetCurrency(v, d);
  return v;
}

TQTblValue Date(double d) {
  TQTblValue v;
  ValueSetDate(v, d);
  return v;
}

// The answer of comparing the probe with each value in turn.
bool LinearContains(const std::vector<TQTblValue>& values, const TQTblValue& probe) {
  for (const TQTblValue& value : values) {
    // CompareValues may convert its arguments in place, so each round takes fresh copies; a probe
    // converted for one member would otherwise reach the next one changed.
    TQTblValue a(probe);
    TQTblValue b(value);
    if (CompareValues(a, b, false, false) == kCompareEqual) return true;
  }
  return false;
}

TEST(ValueSet, FindsExactlyTheMembersInTheCommonType) {
  const double noon = EncodeDate(2021, 3, 14) + EncodeTime(12, 0, 0, 0);
  const double one_ms = EncodeTime(0, 0, 0, 1);
  const struct {
    const char* name;
    std::vector<TQTblValue> members;
    TQTblValue probe;
    bool found;
  } cases[] = {
      {"integer", {Int(5), Int(-3), Int(12)}, Int(-3), true},
      {"integer absent", {Int(5), Int(-3), Int(12)}, Int(4), false},
      {"Float probe of an Integer set", {Int(5), Int(2)}, Flt(2.0), true},
      {"fraction of an Integer set", {Int(5), Int(2)}, Flt(2.5), false},
      {"LargeInt beyond 32 bits", {Large(4294967297), Int(1)}, Large(4294967297), true},
      {"floats exactly", {Flt(0.1 + 0.2), Flt(1.5)}, Flt(0.1 + 0.2), true},
      {"floats never through text", {Flt(0.1 + 0.2), Flt(1.5)}, Flt(0.3), false},
      {"Currency", {Cur(19.99), Cur(5)}, Cur(19.99), true},
      {"date-time to the millisecond",
       {DateTime(noon), DateTime(noon + 2 * one_ms)},
       DateTime(noon + 2 * one_ms),
       true},
      {"a millisecond apart", {DateTime(noon)}, DateTime(noon + one_ms), false},
      {"Date probe of a DateTime set",
       {DateTime(EncodeDate(2021, 3, 14))},
       Date(EncodeDate(2021, 3, 14)),
       true},
      {"text read as a date", {DateTime(EncodeDate(2021, 3, 14))}, Str("2021-03-14"), true},
      {"strings case-sensitive", {Str("abc"), Str("ABD")}, Str("ABC"), false},
      {"strings", {Str("abc"), Str("ABD"), Str("zz")}, Str("ABD"), true},
      {"null probe", {Int(1)}, Null(ftInteger), false},
      {"null members are left out", {Null(ftInteger), Int(1)}, Null(ftInteger), false},
      {"empty set", {}, Int(1), false},
      {"not a number is never found", {Flt(NAN), Flt(1)}, Flt(NAN), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQTblValueSet set;
    for (const TQTblValue& member : c.members) set.Add(member);
    EXPECT_EQ(set.Contains(c.probe), c.found);
  }
}

// A set probed by values of several types sorts itself again for each and
// agrees with a compare against every member.
TEST(ValueSet, AgreesWithAComparisonOfEveryMember) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> number(-500, 500);
  std::vector<TQTblValue> members;
  TQTblValueSet set;
  for (int i = 0; i < 400; ++i) {
    // Every fifth value is null, 80 of the 400, which leaves the 320 that Size must report;
    // repeated numbers are counted each time.
    TQTblValue value = i % 5 == 0 ? Null(ftInteger) : Int(number(random));
    members.push_back(value);
    set.Add(value);
  }
  EXPECT_EQ(set.Size(), 320u);
  for (int i = 0; i < 600; ++i) {
    const int n = number(random);
    TQTblValue probe;
    switch (i % 3) {
      case 0:
        probe = Int(n);
        break;
      case 1:
        // An odd n gives a fraction, which no integer member may match: 7 becomes 3.5.
        probe = Flt(n / 2.0);
        break;
      default:
        // Odd rounds shift by 33, which leaves the low 32 bits zero: a lookup that cut the probe
        // to 32 bits would take 3 << 33 for 0.
        probe = Large(int64_t{n} << (i % 2 == 0 ? 0 : 33));
        break;
    }
    SCOPED_TRACE(i);
    EXPECT_EQ(set.Contains(probe), LinearContains(members, probe));
  }
  // This lies outside -500 to 500, so only the new member can match. The copy sorted for the Flt
  // probes above lacks it and must have been discarded by Add.
  set.Add(Int(100000));
  EXPECT_TRUE(set.Contains(Flt(100000)));
  set.Clear();
  EXPECT_FALSE(set.Contains(Int(100000)));
}

TEST(ValueSet, ValuesWithoutAComparisonTypeRaise) {
  TQTblValueSet booleans;
  TQTblValue yes;
  ValueSetBoolean(yes, true);
  // The set needs a member here: an empty one answers false before it looks at types.
  booleans.Add(yes);
  EXPECT_THROW(booleans.Contains(DateTime(1)), QTblException);
}

}  // namespace
}  // namespace vl::testing
