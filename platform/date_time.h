// TDateTime and the platform's time stamps.
//
// TDateTime is a double of days since 30 December 1899; its fraction is the
// time of day. For values before that day the fraction still counts forward
// from midnight: -1.25 is 29 December 1899, 06:00.
//
// A time stamp (TTimeStamp) is the pair the record forms are made of:
//   Date  day number, day 1 = 1 January of the year 1 (Gregorian calendar
//         extended backwards), so 30 December 1899 is day 693594 (kDateDelta)
//   Time  milliseconds since midnight, 0 .. 86399999
// The native record forms of the dataset interface are: ftDate the int32 Date
// of a time stamp, ftTime its int32 Time, ftDateTime a double of
// Date * 86400000 + Time milliseconds (TimeStampToMSecs).
//
// Text: one fixed form, never the locale: "yyyy-mm-dd", "hh:nn:ss" (with
// ".zzz" when the milliseconds are not 0) and the two joined by a blank.
//
// Valid dates run from 0001-01-01 to 9999-12-31; anything outside raises
// EConvertError, as does a text that is not a date or time of the fixed form.
//
// Thread use: free functions without shared state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

using TDateTime = double;

constexpr int32_t kMSecsPerDay = 86400000;
constexpr int32_t kDateDelta = 693594;
constexpr int32_t kMaxDateNumber = 3652059;  // 9999-12-31

struct TTimeStamp {
  int32_t Time = 0;
  int32_t Date = 0;
};

bool IsValidTimeStamp(const TTimeStamp& stamp);
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
double TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
// The date, followed by a blank and the time unless the time is midnight.
std::string DateTimeToStr(TDateTime value);

TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
// A date, a time, or a date, blanks and a time.
TDateTime StrToDateTime(std::string_view text);

}  // namespace vl
