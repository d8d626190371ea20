#include "sql/date_parts.h"

namespace vl {
namespace {

// Day numbers of time stamps count from 0001-01-01, a Monday; working on them
// keeps dates before 1899 (negative TDateTime values) right.
int DayNumber(TDateTime value) { return DateTimeToTimeStamp(value).Date; }

}  // namespace

int YearOf(TDateTime value) {
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  return year;
}

int MonthOf(TDateTime value) {
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  return month;
}

int HourOf(TDateTime value) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(value, hour, minute, second, msec);
  return hour;
}

TDateTime StartOfTheYear(TDateTime value) { return EncodeDate(YearOf(value), 1, 1); }

int DayOfTheYear(TDateTime value) {
  return DayNumber(value) - DayNumber(StartOfTheYear(value)) + 1;
}

int DayOfWeekFromSunday(TDateTime value) { return DayNumber(value) % 7 + 1; }

int DayOfWeekFromMonday(TDateTime value) { return (DayNumber(value) - 1) % 7 + 1; }

}  // namespace vl
