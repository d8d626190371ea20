/*
 * Maps date and time fields between their native record forms and TDateTime or text. Reads build a
 * time stamp from the stored number, and writes split the value into one and store the part that
 * the data type keeps. Text goes through the same two conversions, in the form that matches the
 * type.
 */
#include "platform/date_time_fields.h"

namespace vl {

TDateTime TDateTimeField::GetAsDateTime() const {
  switch (DataType()) {
    case ftDate: {
      int32_t day = 0;
      if (!GetNative(day)) return 0;
      return TimeStampToDateTime(TTimeStamp{0, day});
    }
    case ftTime: {
      int32_t msecs = 0;
      if (!GetNative(msecs)) return 0;
      // kDateDelta is day 0 of TDateTime, so the result is the bare fraction of a day.
      return TimeStampToDateTime(TTimeStamp{msecs, kDateDelta});
    }
    default: {
      double msecs = 0;
      if (!GetNative(msecs)) return 0;
      return TimeStampToDateTime(MSecsToTimeStamp(msecs));
    }
  }
}

void TDateTimeField::WriteAsDateTime(TDateTime value) {
  // An ftDate field drops the time of day and an ftTime field drops the date.
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  switch (DataType()) {
    case ftDate:
      SetNative(stamp.Date);
      break;
    case ftTime:
      SetNative(stamp.Time);
      break;
    default:
      SetNative(TimeStampToMSecs(stamp));
      break;
  }
}

std::string TDateTimeField::GetAsString() const {
  // Tested first because GetAsDateTime returns 0 when there is no value, which would print as a
  // real date or midnight.
  if (IsNull()) return {};
  const TDateTime value = GetAsDateTime();
  switch (DataType()) {
    case ftDate:
      return DateToStr(value);
    case ftTime:
      return TimeToStr(value);
    default:
      return DateTimeToStr(value);
  }
}

void TDateTimeField::WriteAsString(std::string_view value) {
  // Empty text clears the field instead of reaching the parsers, which would raise EConvertError.
  if (value.empty()) {
    Clear();
    return;
  }
  switch (DataType()) {
    case ftDate:
      WriteAsDateTime(StrToDate(value));
      break;
    case ftTime:
      WriteAsDateTime(StrToTime(value));
      break;
    default:
      WriteAsDateTime(StrToDateTime(value));
      break;
  }
}

}  // namespace vl
