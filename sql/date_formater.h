// TDateFormater: a date-format text such as "YYYY-MM-DD HH24:NN:SS" turned
// into format tokens once, then used to write date-and-time values as text
// and to read text back into them (the SQL functions TOSTRING and TODATE
// each own one, made from the constant format of the call).
//
// Format tokens are matched without case, the longest first ("YYY" is YY and
// the literal "Y"); text in single or double quotes is literal, and so is
// every character that begins no token. Reading takes fixed widths, not
// separators:
//
//   token            writes                         reads
//   YYYY, YEAR       year, 4 digits                 4 characters
//   YY               last two digits of the year    2 characters; < 30 is
//                                                   20xx, else 19xx
//   Q                quarter 1 to 4                 1 character: the first
//                                                   month of that quarter
//   MONTH, MON       long / short month name        that name, any case
//   MM, M            month, 2 digits / no zero      up to 2 digits
//   RM               month in Roman numerals        I to XII
//   DDD              day of the year                skipped
//   DD, D            day, 2 digits / no zero        up to 2 digits
//   DAY, DY          long / short day name          that name, any case,
//                                                   skipped
//   DW               day of week, 1 Monday          skipped
//   HH12, HH, H12, H hour on the 12-hour clock      up to 2 digits
//                    (01 to 12; noon and midnight
//                    are 12)
//   HH24, H24        hour 00 to 23                  up to 2 digits
//   NN, N            minute                         up to 2 digits
//   SS, S            second                         up to 2 digits
//   ZZZ, Z           millisecond                    up to 3 digits
//   AMPM             "AM" before noon, else "PM"    "AM" or "PM", any case;
//                                                   12 AM is midnight, 12 PM
//                                                   noon; PM adds 12 to any
//                                                   other hour
//   literal          its text                       skipped
//
// A token without a leading zero writes none; "up to n digits" takes the
// character at the reading position whatever it is and then digits. Other
// skipped tokens advance the reading position by their length as written
// in the format. Month and day names are English (sql/date_names.h).
//
// Reading: when the year, the month or the day is not read or is read as 0,
// the date part is 30 December 1899. Errors: text that is not a number
// where one is read raises the platform's EConvertError, as do a date or
// time out of range, a Roman month that is none of I to XII and a month or
// day name that is not there; a word
// other than AM or PM raises QTblException 2146.
//
// Thread use: immutable after construction; Format and Parse are const.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

namespace vl {

// The order follows the table of token names in date_formater.cpp.
enum TDateFormatType : uint8_t {
  dftYYYY,
  dftYY,
  dftYEAR,
  dftQ,
  dftMONTH,
  dftMON,
  dftMM,
  dftM,
  dftRM,
  dftDDD,
  dftDD,
  dftDAY,
  dftDY,
  dftDW,
  dftD,
  dftHH12,
  dftHH24,
  dftHH,
  dftH12,
  dftH24,
  dftH,
  dftNN,
  dftN,
  dftSS,
  dftS,
  dftZZZ,
  dftZ,
  dftAMPM,
  dftLiteral,
};

struct TDateFormatToken {
  TDateFormatType Kind = dftLiteral;
  // The token as written in the format, or the literal text.
  std::string Text;
};

class TDateFormater {
 public:
  explicit TDateFormater(std::string_view format);

  const std::vector<TDateFormatToken>& Tokens() const { return tokens_; }

  std::string Format(TDateTime value) const;
  TDateTime Parse(std::string_view text) const;

  // The width a formatted value is given as a result column (saturating at
  // INT32_MAX).
  int32_t GetFormattedLength() const;

 private:
  std::vector<TDateFormatToken> tokens_;
};

}  // namespace vl
