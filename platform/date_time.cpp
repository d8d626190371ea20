/*
 * Converts between TDateTime, time stamps, calendar parts and the fixed text forms. Decoding and
 * formatting go through DateTimeToTimeStamp, which rounds to whole milliseconds and checks the
 * range, so the date and time parts of one value agree. Parsing runs from Scanner through ScanDate
 * and ScanTime to TryEncodeDate and TryEncodeTime, which report bad parts by returning false. The
 * Encode and StrTo functions turn such a failure into EConvertError.
 */
#include "platform/date_time.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/convert_error.h"
#include "platform/text.h"

namespace vl {
namespace {

// Days between 0001-01-01 and 1970-01-01 (the civil algorithms below count
// from 1970).
constexpr int64_t kDaysToUnixEpoch = 719162;

// Days from 1970-01-01 to the given date, negative before it: 1899-12-30 gives -25569. Years are
// counted from 1 March, so a leap day falls at the end of its year and needs no special case.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Maps March to 0 and February to 11; (153 * m + 2) / 5 then gives the days before that month,
  // for example 31 for April.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, using the same 400-year eras of 146097 days and years that start
// in March.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term keeps the era's final day,
  // 146096, in year 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so they need one year added back.
  year = static_cast<int>(y + (month <= 2));
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The month must be 1 to 12, because it indexes the table unchecked.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

[[noreturn]] void InvalidStamp(const TTimeStamp& stamp) {
  throw EConvertError("'" + std::to_string(stamp.Date) + "." + std::to_string(stamp.Time) +
                      "' is not a valid timestamp");
}

[[noreturn]] void InvalidDateTimeValue(double value) {
  char text[64];
  // Seventeen significant digits identify a double exactly, so a value just outside the range is
  // not shown rounded to the limit.
  std::snprintf(text, sizeof text, "%.17g", value);
  throw EConvertError(std::string("Invalid date/time value ") + text);
}

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

// A small scanner over the fixed text forms.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }

  // Reads one to max_digits digits and leaves further ones unread, so "123:00" read as an hour
  // stops after 12 and then fails on the colon. The small limits also keep value from overflowing.
  std::optional<int> Number(size_t max_digits) {
    size_t start = pos_;
    int value = 0;
    while (pos_ < text_.size() && pos_ - start < max_digits && text_[pos_] >= '0' &&
           text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (pos_ == start) return std::nullopt;
    return value;
  }

  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool SkipBlanks() {
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    return pos_ > start;
  }

  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  size_t Pos() const { return pos_; }
  void Rewind(size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// On failure the position goes back to the start, so StrToDateTime can try the same text as a
// time: "12:30" reads 12 as a year, finds no '-' and is rewound.
std::optional<TDateTime> ScanDate(Scanner& in) {
  size_t start = in.Pos();
  std::optional<int> year = in.Number(4);
  if (year && in.Take('-')) {
    std::optional<int> month = in.Number(2);
    if (month && in.Take('-')) {
      std::optional<int> day = in.Number(2);
      TDateTime result = 0;
      if (day && TryEncodeDate(*year, *month, *day, result)) return result;
    }
  }
  in.Rewind(start);
  return std::nullopt;
}

// Seconds and milliseconds are optional, but a separator commits to the part after it: "12:30" is
// accepted, "12:30:" is not.
std::optional<TDateTime> ScanTime(Scanner& in) {
  size_t start = in.Pos();
  std::optional<int> hour = in.Number(2);
  if (hour && in.Take(':')) {
    std::optional<int> minute = in.Number(2);
    int second = 0;
    int msec = 0;
    bool ok = minute.has_value();
    if (ok && in.Take(':')) {
      std::optional<int> s = in.Number(2);
      ok = s.has_value();
      if (ok) second = *s;
      if (ok && in.Take('.')) {
        // The number of digits sets the scale, not the value: ".05" reads 5 from two digits and
        // becomes 50 ms.
        size_t digits_start = in.Pos();
        std::optional<int> ms = in.Number(3);
        ok = ms.has_value();
        if (ok) {
          msec = *ms;
          for (size_t n = in.Pos() - digits_start; n < 3; ++n) msec *= 10;  // ".5" is 500 ms
        }
      }
    }
    TDateTime result = 0;
    if (ok && TryEncodeTime(*hour, *minute, second, msec, result)) return result;
  }
  in.Rewind(start);
  return std::nullopt;
}

// Before 30 December 1899 the time is subtracted, because the fraction counts forward from
// midnight whatever the sign: day -1 with 0.25 gives -1.25.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  return date < 0 ? date - time : date + time;
}

}  // namespace

bool IsValidTimeStamp(const TTimeStamp& stamp) {
  return stamp.Date >= 1 && stamp.Date <= kMaxDateNumber && stamp.Time >= 0 &&
         stamp.Time < kMSecsPerDay;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  // The valid range, with a day of margin, keeps the product below 2^53.
  if (!std::isfinite(value) || value < -kDateDelta - 1.0 ||
      value > static_cast<double>(kMaxDateNumber - kDateDelta + 1)) {
    InvalidDateTimeValue(value);
  }
  // Rounding the whole value before splitting it carries 23:59:59.9999 into the next day instead
  // of giving a Time of 86400000.
  const int64_t msecs = std::llround(value * kMSecsPerDay);
  TTimeStamp stamp;
  // Division and remainder both truncate toward zero, which suits the signed form: -1.25 is
  // -108000000 ms, giving day 693593 and, after llabs, 21600000 ms or 06:00.
  stamp.Date = static_cast<int32_t>(kDateDelta + msecs / kMSecsPerDay);
  stamp.Time = static_cast<int32_t>(std::llabs(msecs % kMSecsPerDay));
  // Rejects what the margin above let through, including a last day that rounded up past
  // kMaxDateNumber.
  if (!IsValidTimeStamp(stamp)) InvalidDateTimeValue(value);
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  if (!IsValidTimeStamp(stamp)) InvalidStamp(stamp);
  return ComposeDateTime(static_cast<double>(stamp.Date - kDateDelta),
                         static_cast<double>(stamp.Time) / kMSecsPerDay);
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  // The product is taken in double because it would overflow int32; it stays below 2^53 and is
  // therefore exact.
  return static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time;
}

// Drops any fraction of a millisecond. Input below one day yields Date 0, which
// TimeStampToDateTime refuses.
TTimeStamp MSecsToTimeStamp(double msecs) {
  if (!std::isfinite(msecs) || msecs < 0 ||
      msecs >= (static_cast<double>(kMaxDateNumber) + 1) * kMSecsPerDay) {
    InvalidDateTimeValue(msecs);
  }
  const int64_t whole = static_cast<int64_t>(msecs);
  TTimeStamp stamp;
  stamp.Date = static_cast<int32_t>(whole / kMSecsPerDay);
  stamp.Time = static_cast<int32_t>(whole % kMSecsPerDay);
  return stamp;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // The month is tested before DaysInMonth is called, which relies on that.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return false;
  }
  // Adding 1 makes 0001-01-01 day 1: 1970-01-01 becomes 719163, and less kDateDelta that is 25569.
  const int64_t day_number = DaysFromCivil(year, static_cast<unsigned>(month),
                                           static_cast<unsigned>(day)) +
                             kDaysToUnixEpoch + 1;
  result = static_cast<double>(day_number - kDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) {
    throw EConvertError("Invalid argument to date encode");
  }
  return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  CivilFromDays(static_cast<int64_t>(stamp.Date) - 1 - kDaysToUnixEpoch, year, month, day);
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999) {
    return false;
  }
  // Whole milliseconds are summed in int and divided once in double: 06:00 is 21600000 ms, or
  // 0.25.
  result = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime result = 0;
  if (!TryEncodeTime(hour, minute, second, msec, result)) {
    throw EConvertError("Invalid argument to time encode");
  }
  return result;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int32_t time = DateTimeToTimeStamp(value).Time;
  msec = time % 1000;
  time /= 1000;
  second = time % 60;
  time /= 60;
  minute = time % 60;
  hour = time / 60;
}

std::string DateToStr(TDateTime value) {
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  std::string year_text = std::to_string(year);
  // DecodeDate yields years 1 to 9999, so the unsigned subtraction cannot wrap; year 33 becomes
  // "0033".
  year_text.insert(0, 4 - year_text.size(), '0');
  return year_text + "-" + TwoDigits(month) + "-" + TwoDigits(day);
}

std::string TimeToStr(TDateTime value) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(value, hour, minute, second, msec);
  std::string text = TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
  if (msec != 0) {
    std::string ms = std::to_string(msec);
    text += "." + std::string(3 - ms.size(), '0') + ms;
  }
  return text;
}

std::string DateTimeToStr(TDateTime value) {
  std::string text = DateToStr(value);
  // Tests the rounded time, so a value within half a millisecond of midnight prints as a date
  // alone.
  if (DateTimeToTimeStamp(value).Time != 0) text += " " + TimeToStr(value);
  return text;
}

TDateTime StrToDate(std::string_view text) {
  Scanner in(Trim(text));
  std::optional<TDateTime> date = ScanDate(in);
  if (!date || !in.AtEnd()) throw EConvertError("'" + std::string(text) + "' is not a valid date");
  return *date;
}

TDateTime StrToTime(std::string_view text) {
  Scanner in(Trim(text));
  std::optional<TDateTime> time = ScanTime(in);
  if (!time || !in.AtEnd()) throw EConvertError("'" + std::string(text) + "' is not a valid time");
  return *time;
}

TDateTime StrToDateTime(std::string_view text) {
  Scanner in(Trim(text));
  std::optional<TDateTime> date = ScanDate(in);
  std::optional<TDateTime> time;
  if (date) {
    // A time after a date needs a blank between them; otherwise the unread rest fails the AtEnd
    // test.
    if (in.SkipBlanks()) time = ScanTime(in);
  } else {
    time = ScanTime(in);
  }
  if ((!date && !time) || !in.AtEnd()) {
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  }
  return ComposeDateTime(date.value_or(0), time.value_or(0));
}

}  // namespace vl
