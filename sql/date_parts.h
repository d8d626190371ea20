// The parts of a date-and-time that the date formats and the SQL date
// functions compute: year, month, hour, the start and the day of the year,
// and the day of the week counted from Sunday or from Monday.
//
// A value outside the platform's date range (0001-01-01 to 9999-12-31) or
// not finite raises the platform's EConvertError.
//
// Thread use: free functions without shared state.
#pragma once

#include "platform/date_time.h"

namespace vl {

int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int HourOf(TDateTime value);

// Midnight of 1 January of the value's year.
TDateTime StartOfTheYear(TDateTime value);
// 1 for 1 January.
int DayOfTheYear(TDateTime value);
// 1 Sunday to 7 Saturday.
int DayOfWeekFromSunday(TDateTime value);
// 1 Monday to 7 Sunday.
int DayOfWeekFromMonday(TDateTime value);

}  // namespace vl
