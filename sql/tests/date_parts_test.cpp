#include "sql/date_parts.h"

#include <gtest/gtest.h>

#include "platform/date_time.h"

namespace vl {
namespace {

TEST(DateParts, DaysOfTheWeekAndOfTheYear) {
  const struct {
    int year, month, day;
    int from_sunday, from_monday, day_of_year;
  } cases[] = {
      {1899, 12, 30, 7, 6, 364},                      // day 0 of TDateTime, a Saturday
      {1899, 12, 31, 1, 7, 365}, {1, 1, 1, 2, 1, 1},  // the first valid date, a Monday
      {1850, 6, 15, 7, 6, 166},                       // before day 0: a negative TDateTime
      {2000, 2, 29, 3, 2, 60},   {2020, 12, 31, 5, 4, 366},
      {2021, 12, 31, 6, 5, 365}, {9999, 12, 31, 6, 5, 365},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    // Late in the day, so that a wrong rounding of the fraction would show.
    const TDateTime date = EncodeDate(c.year, c.month, c.day);
    const TDateTime value = date < 0 ? date - 0.9 : date + 0.9;
    EXPECT_EQ(DayOfWeekFromSunday(value), c.from_sunday);
    EXPECT_EQ(DayOfWeekFromMonday(value), c.from_monday);
    EXPECT_EQ(DayOfTheYear(value), c.day_of_year);
    EXPECT_EQ(YearOf(value), c.year);
    EXPECT_EQ(MonthOf(value), c.month);
    EXPECT_EQ(HourOf(value), 21);
    EXPECT_EQ(StartOfTheYear(value), EncodeDate(c.year, 1, 1));
  }
}

}  // namespace
}  // namespace vl
