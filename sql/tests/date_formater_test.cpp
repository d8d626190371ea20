/*
 * Checks the date formatter, which splits a format into tokens and works from them in three ways:
 * writing a date as text, reading text back into a date, and giving the length of the output. The
 * splitting is tested first, since the rest depends on it, then each direction by a table of
 * cases, then both together by a round trip. Text that does not fit raises an error: QTblException
 * for a bad AM/PM word, EConvertError for the other cases here.
 */
#include "sql/date_formater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/tbl_exception.h"
#include "platform/convert_error.h"
#include "platform/date_time.h"

namespace vl {
namespace {

// Tokens as "NAME" (with "/as written" when the case differs) or 'literal'.
std::string Render(const TDateFormater& formater) {
  // Indexed by token.Kind, so the names must stand in the order of the enum's values; a new kind
  // needs its name at the same place. Literals have no entry and are handled before the lookup.
  static constexpr const char* kNames[] = {"YYYY", "YY",   "YEAR", "Q",  "MONTH", "MON", "MM",
                                           "M",    "RM",   "DDD",  "DD", "DAY",   "DY",  "DW",
                                           "D",    "HH12", "HH24", "HH", "H12",   "H24", "H",
                                           "NN",   "N",    "SS",   "S",  "ZZZ",   "Z",   "AMPM"};
  std::string out;
  for (const TDateFormatToken& token : formater.Tokens()) {
    if (!out.empty()) out += ' ';
    if (token.Kind == dftLiteral) {
      out += "'" + token.Text + "'";
    } else {
      out += kNames[token.Kind];
      if (token.Text != kNames[token.Kind]) out += "/" + token.Text;
    }
  }
  return out;
}

// The longest token wins at each position, without regard to case: DDDD is DDD and then D, and YYY
// is YY with a leftover Y that becomes a literal. Words meant as text therefore need quotes, or
// "Year" is taken for the YEAR token.
TEST(DateFormater, SplitsTheFormatIntoTokens) {
  const struct {
    const char* format;
    const char* tokens;
  } cases[] = {
      {"", ""},
      {"YYYY-MM-DD", "YYYY '-' MM '-' DD"},
      {"DDMMYYYY", "DD MM YYYY"},
      {"yyyy", "YYYY/yyyy"},
      {"'Year: 'YYYY", "'Year: ' YYYY"},
      {"Year: YYYY", "YEAR/Year ': ' YYYY"},
      {"YYY", "YY 'Y'"},
      {"DDDD", "DDD D"},
      {"MONTH MON Mon", "MONTH ' ' MON ' ' MON/Mon"},
      {"HH24:NN:SS.ZZZ AMPM", "HH24 ':' NN ':' SS '.' ZZZ ' ' AMPM"},
      {"H12H24HH", "H12 H24 HH"},
      {"DY DW DAY RM", "DY ' ' DW ' ' DAY ' ' RM"},
      // Quoted runs: the other quote is literal inside, an empty run still
      // adds a literal, an unclosed one runs to the end.
      {"\"it's\"''", "'it's' ''"},
      {"T'", "'T'"},
      {"xYYYY'abc", "'x' YYYY 'abc'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Render(TDateFormater(c.format)), c.tokens);
  }
}

// The 7th of April is day 31 + 28 + 31 + 7 = 97 of 2021, in quarter 2, and DW counts from Monday,
// so Wednesday is 3. The last day of the leap year 2020 is day 366.
TEST(DateFormater, FormatsEveryToken) {
  // Wednesday 7 April 2021, 13:05:09.045.
  const TDateTime wednesday = EncodeDate(2021, 4, 7) + EncodeTime(13, 5, 9, 45);
  const TDateTime noon = EncodeDate(2020, 12, 31) + EncodeTime(12, 0, 0, 0);
  const TDateTime early = EncodeDate(5, 1, 1);
  // Dates before 30 December 1899 are negative, and the fraction counts as time of day by its size
  // alone, so the time is subtracted. Adding it would land on another day.
  const TDateTime before_1899 = EncodeDate(1850, 6, 15) - EncodeTime(10, 30, 0, 0);
  const struct {
    TDateTime value;
    const char* format;
    const char* text;
  } cases[] = {
      {wednesday, "YYYY-MM-DD HH24:NN:SS.ZZZ", "2021-04-07 13:05:09.045"},
      {wednesday, "YY Q M D", "21 2 4 7"},
      {wednesday, "MONTH MON DAY DY", "April Apr Wednesday Wed"},
      {wednesday, "RM DDD DW", "IV 97 3"},
      {wednesday, "HH12 HH H12 H H24 AMPM", "01 01 1 1 13 PM"},
      {wednesday, "N S Z", "5 9 45"},
      {wednesday, "'Year: 'YEAR", "Year: 2021"},
      // Noon and midnight are 12 on the 12-hour clock.
      {noon, "HH12 HH24 AMPM RM DDD", "12 12 PM XII 366"},
      {noon, "H12 H", "12 12"},
      {noon - EncodeTime(1, 0, 0, 0), "HH12 H AMPM", "11 11 AM"},
      {EncodeDate(2021, 8, 1), "RM", "VIII"},
      {noon, "DY DW", "Thu 4"},
      {0.0, "HH AMPM DAY", "12 AM Saturday"},
      {early, "YYYY YY", "0005 05"},
      {before_1899, "YYYY-MM-DD HH24:NN", "1850-06-15 10:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(TDateFormater(c.format).Format(c.value), c.text);
  }
  // Neither value is a date: NaN compares false with every bound, and 1e10 days is some 27 million
  // years. Both have to raise an error instead of giving text.
  EXPECT_THROW(TDateFormater("YYYY").Format(NAN), EConvertError);
  EXPECT_THROW(TDateFormater("YYYY").Format(1e10), EConvertError);
}

// Two-digit years change century between 29, read as 2029, and 30, read as 1930. A quarter stands
// for its first month: 2 gives (2 - 1) * 3 + 1 = 4, April. PM adds 12 to hours below 12, so 00:30
// PM is 12:30, while 12 AM becomes hour 0. Z reads a number of milliseconds, not a decimal
// fraction: "9.5" is 9.005 seconds.
TEST(DateFormater, ParsesTextBack) {
  const struct {
    const char* text;
    const char* format;
    const char* value;  // DateTimeToStr of the result
  } cases[] = {
      {"05/03/2021", "DD/MM/YYYY", "2021-03-05"},
      {"5/3/2021", "D/M/YYYY", "2021-03-05"},
      {"01.02.21", "dd.mm.yy", "2021-02-01"},
      {"01.02.45", "DD.MM.YY", "1945-02-01"},
      {"01.02.29", "DD.MM.YY", "2029-02-01"},
      {"01.02.30", "DD.MM.YY", "1930-02-01"},
      // Without a year, a month and a day the date is 30 December 1899.
      {"2021", "YYYY", "1899-12-30"},
      {"03/2021", "MM/YYYY", "1899-12-30"},
      {"07-IV-2021", "DD-RM-YYYY", "2021-04-07"},
      {"07-VIII-2021", "DD-RM-YYYY", "2021-08-07"},
      {"07-XII-2021", "DD-RM-YYYY", "2021-12-07"},
      {"2 2021 07", "Q YYYY DD", "2021-04-07"},
      {"07:30 PM", "HH:NN AMPM", "1899-12-30 19:30:00"},
      {"07:30 am", "HH:NN AMPM", "1899-12-30 07:30:00"},
      {"00:30 pM", "HH12:NN AMPM", "1899-12-30 12:30:00"},
      {"12:15 PM", "HH12:NN AMPM", "1899-12-30 12:15:00"},
      {"12:15 AM", "HH12:NN AMPM", "1899-12-30 00:15:00"},
      {"AM 12:15", "AMPM HH:NN", "1899-12-30 00:15:00"},
      {"12:15", "HH12:NN", "1899-12-30 12:15:00"},
      // Month names are read, without case; day names are skipped by the
      // name the text holds.
      {"07 August 2021", "DD MONTH YYYY", "2021-08-07"},
      {"07 may 2021", "DD MONTH YYYY", "2021-05-07"},
      {"07-SEP-2021", "DD-MON-YYYY", "2021-09-07"},
      {"Wednesday, 07/04/2021", "DAY, DD/MM/YYYY", "2021-04-07"},
      {"Fri 09/04/2021", "DY DD/MM/YYYY", "2021-04-09"},
      {"May 7 2021 Friday", "MONTH D YYYY DAY", "2021-05-07"},
      // PM counts wherever it stands.
      {"PM 07:30", "AMPM HH:NN", "1899-12-30 19:30:00"},
      {"2021-04-07 13:05:09.045", "YYYY-MM-DD HH24:NN:SS.ZZZ", "2021-04-07 13:05:09.045"},
      {"7:5:9.5", "H24:N:S.Z", "1899-12-30 07:05:09.005"},
      // Skipped tokens move on by their length as written.
      {"097 07/04/2021", "DDD DD/MM/YYYY", "2021-04-07"},
      {"on 07/04/2021", "'on' DD/MM/YYYY", "2021-04-07"},
      // Up to two digits: the first character is taken whatever it is.
      {" 7/04/2021", "DD/MM/YYYY", "2021-04-07"},
      {"15/06/1850 10:30", "DD/MM/YYYY HH24:NN", "1850-06-15 10:30:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " as " + c.format);
    EXPECT_EQ(DateTimeToStr(TDateFormater(c.format).Parse(c.text)), c.value);
  }
}

TEST(DateFormater, FormatAndParseAgree) {
  // HH12 loses the half of the day, so AMPM is needed for the text to lead back to one time. The
  // values include just past noon, half past midnight and the last millisecond of a day before
  // 1899.
  const TDateFormater formater("YYYY-MM-DD HH12:NN:SS.ZZZ AMPM");
  for (const TDateTime value :
       {EncodeDate(2021, 4, 7) + EncodeTime(13, 5, 9, 45), EncodeDate(1999, 12, 31),
        EncodeDate(2000, 1, 1) + EncodeTime(12, 0, 0, 1),
        EncodeDate(2000, 1, 1) + EncodeTime(0, 30, 0, 0),
        EncodeDate(1700, 3, 1) - EncodeTime(23, 59, 59, 999)}) {
    const std::string text = formater.Format(value);
    SCOPED_TRACE(text);
    // An exact floating-point comparison: Parse has to join date and time just as the sums above
    // do, subtracting the time for negative dates.
    EXPECT_EQ(formater.Parse(text), value);
  }
}

// An unknown AM/PM word has its own code and names the word found; a text too short to hold one
// raises the same type of exception. Among the others, quarter 5 would give month (5 - 1) * 3 + 1
// = 13, and IIII is no accepted spelling of month 4.
TEST(DateFormater, RejectsTextThatDoesNotFit) {
  try {
    TDateFormater("HH:NN AMPM").Parse("07:30 XM");
    ADD_FAILURE() << "no error";
  } catch (const QTblException& e) {
    EXPECT_EQ(e.NativeError(), 2146);
    EXPECT_EQ(e.Message(), "AM/PM word expected, but 'XM' found - Native error: 02146");
  }
  EXPECT_THROW(TDateFormater("AMPM").Parse("P"), QTblException);
  const struct {
    const char* text;
    const char* format;
  } cases[] = {
      {"13:00 PM", "HH:NN AMPM"},  // hour 25
      {"ab/03/2021", "DD/MM/YYYY"},
      {"05/03", "DD/MM/YYYY"},  // no year left to read
      {"", "DD"},
      {"31/02/2021", "DD/MM/YYYY"},
      {"01/13/2021", "DD/MM/YYYY"},
      {"07-IIII-2021", "DD-RM-YYYY"},
      {"07-XX-2021", "DD-RM-YYYY"},
      {"07-A-2021", "DD-RM-YYYY"},
      {"5 2021 07", "Q YYYY DD"},
      {"07 Agosto 2021", "DD MONTH YYYY"},
      {"07-Xyz-2021", "DD-MON-YYYY"},
      {"xx 07/04/2021", "DY DD/MM/YYYY"},
      {"24:00", "HH24:NN"},
      {"12:60", "HH24:NN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " as " + c.format);
    EXPECT_THROW(TDateFormater(c.format).Parse(c.text), EConvertError);
  }
}

// No date is involved: each token counts a fixed width, even where Format may write less. RM
// counts 4, for VIII. In the long time format ten tokens count 2 each, H and N included, ZZZ
// counts 3 and the ten spaces 10, together 33.
TEST(DateFormater, FormattedLengthIsFixedPerToken) {
  const struct {
    const char* format;
    int32_t length;
  } cases[] = {
      {"", 0},
      {"YYYY-MM-DD", 10},
      {"RM", 4},
      {"MONTH DAY", 22},
      {"YY Q MON M DY D", 18},
      {"DDD DW Z AMPM", 13},
      {"HH12 HH24 HH H12 H24 H NN N SS S ZZZ", 33},
      {"'abc'", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(TDateFormater(c.format).GetFormattedLength(), c.length);
  }
}

}  // namespace
}  // namespace vl
