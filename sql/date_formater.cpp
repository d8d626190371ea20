#include "sql/date_formater.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "base/tbl_exception.h"
#include "platform/convert_error.h"
#include "platform/exception.h"
#include "platform/number_text.h"
#include "sql/date_names.h"
#include "sql/date_parts.h"

namespace vl {
namespace {

struct TokenName {
  std::string_view name;
  int32_t width;  // the result-column width of a formatted value
};

// Indexed by TDateFormatType, literal excluded.
constexpr std::array<TokenName, dftLiteral> kTokenNames = {{
    {"YYYY", 4}, {"YY", 2},   {"YEAR", 4}, {"Q", 1},  {"MONTH", 9}, {"MON", 3}, {"MM", 2},
    {"M", 2},    {"RM", 4},   {"DDD", 3},  {"DD", 2}, {"DAY", 12},  {"DY", 3},  {"DW", 2},
    {"D", 2},    {"HH12", 2}, {"HH24", 2}, {"HH", 2}, {"H12", 2},   {"H24", 2}, {"H", 2},
    {"NN", 2},   {"N", 2},    {"SS", 2},   {"S", 2},  {"ZZZ", 3},   {"Z", 3},   {"AMPM", 2},
}};

constexpr size_t LongestTokenName() {
  size_t longest = 0;
  for (const TokenName& token : kTokenNames) longest = std::max(longest, token.name.size());
  return longest;
}

constexpr size_t kMaxTokenLength = LongestTokenName();
static_assert(kMaxTokenLength == 5, "MONTH is the longest token name");

constexpr std::array<std::string_view, 12> kRomanMonths = {"I",   "II",   "III", "IV", "V",  "VI",
                                                           "VII", "VIII", "IX",  "X",  "XI", "XII"};

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// The token whose name is exactly `text`, without case; dftLiteral for none.
TDateFormatType MatchTokenName(std::string_view text) {
  for (size_t kind = 0; kind < kTokenNames.size(); ++kind) {
    if (SameAsciiText(kTokenNames[kind].name, text)) return static_cast<TDateFormatType>(kind);
  }
  return dftLiteral;
}

std::string Padded(int value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the text from a position that only moves forward and never past
// the end.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The next `count` characters, fewer at the end.
  std::string_view Take(size_t count) {
    const std::string_view taken = text_.substr(pos_, count);
    pos_ += taken.size();
    return taken;
  }

  void Skip(size_t count) { pos_ += std::min(count, text_.size() - pos_); }

  // The character at the position, whatever it is, and then up to
  // max_digits - 1 digits, as an integer.
  int Number(size_t max_digits) {
    const size_t start = pos_;
    if (pos_ < text_.size()) ++pos_;
    while (pos_ < text_.size() && pos_ - start < max_digits && IsDigit(text_[pos_])) ++pos_;
    return StrToInt(text_.substr(start, pos_ - start));
  }

  // The number (1 up) of the longest of `names` that the text holds at the
  // position, compared without case, and the position moved past it;
  // EConvertError naming `what` when none is there.
  template <size_t N>
  int Name(const std::array<std::string_view, N>& names, const char* what) {
    size_t found = N;
    for (size_t i = 0; i < N; ++i) {
      const std::string_view name = names[i];
      if (SameAsciiText(text_.substr(pos_, name.size()), name) &&
          (found == N || name.size() > names[found].size())) {
        found = i;
      }
    }
    if (found == N) {
      throw EConvertError("'" + std::string(text_.substr(pos_)) + "' is not a valid " + what);
    }
    pos_ += names[found].size();
    return static_cast<int>(found) + 1;
  }

  // The character at the position, whatever it is, and then up to three
  // more of I, V and X, read as a month.
  int RomanMonth() {
    const size_t start = pos_;
    if (pos_ < text_.size()) ++pos_;
    while (pos_ < text_.size() && pos_ - start < 4 &&
           (text_[pos_] == 'I' || text_[pos_] == 'V' || text_[pos_] == 'X')) {
      ++pos_;
    }
    const std::string_view run = text_.substr(start, pos_ - start);
    for (size_t i = 0; i < kRomanMonths.size(); ++i) {
      if (kRomanMonths[i] == run) return static_cast<int>(i) + 1;
    }
    throw EConvertError("'" + std::string(run) + "' is not a valid month");
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The hour on the 12-hour clock: noon and midnight are 12, not 0.
int TwelveHour(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }

[[noreturn]] void UnknownFormatType() { throw EInternalError("Unknown DateFormatType"); }

}  // namespace

TDateFormater::TDateFormater(std::string_view format) {
  std::string literal;
  const auto add_literal = [&] {
    if (!literal.empty()) tokens_.push_back({dftLiteral, std::move(literal)});
    literal.clear();
  };
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '\'' || c == '"') {
      // A quoted run is literal text, quotes dropped; an empty one still
      // adds a literal. An unclosed one runs to the end of the format.
      add_literal();
      const size_t close = format.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? format.size() : close;
      std::string quoted(format.substr(i + 1, end - i - 1));
      if (close != std::string_view::npos || !quoted.empty()) {
        tokens_.push_back({dftLiteral, std::move(quoted)});
      }
      i = close == std::string_view::npos ? format.size() : close + 1;
      continue;
    }
    TDateFormatType kind = dftLiteral;
    size_t length = std::min(kMaxTokenLength, format.size() - i);
    for (; length > 0; --length) {
      kind = MatchTokenName(format.substr(i, length));
      if (kind != dftLiteral) break;
    }
    if (kind == dftLiteral) {
      literal.push_back(c);
      ++i;
      continue;
    }
    add_literal();
    tokens_.push_back({kind, std::string(format.substr(i, length))});
    i += length;
  }
  add_literal();
}

std::string TDateFormater::Format(TDateTime value) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  std::string out;
  for (const TDateFormatToken& token : tokens_) {
    switch (token.Kind) {
      case dftYYYY:
      case dftYEAR:
        out += Padded(year, 4);
        break;
      case dftYY:
        out += Padded(year % 100, 2);
        break;
      case dftQ:
        out += std::to_string((month - 1) / 3 + 1);
        break;
      case dftMONTH:
        out += LongMonthName(month);
        break;
      case dftMON:
        out += ShortMonthName(month);
        break;
      case dftMM:
        out += Padded(month, 2);
        break;
      case dftM:
        out += std::to_string(month);
        break;
      case dftRM:
        out += kRomanMonths[static_cast<size_t>(month - 1)];
        break;
      case dftDDD:
        out += std::to_string(DayOfTheYear(value));
        break;
      case dftDD:
        out += Padded(day, 2);
        break;
      case dftDAY:
        out += LongDayName(DayOfWeekFromSunday(value));
        break;
      case dftDY:
        out += ShortDayName(DayOfWeekFromSunday(value));
        break;
      case dftDW:
        out += std::to_string(DayOfWeekFromMonday(value));
        break;
      case dftD:
        out += std::to_string(day);
        break;
      case dftHH12:
      case dftHH:
        out += Padded(TwelveHour(hour), 2);
        break;
      case dftHH24:
        out += Padded(hour, 2);
        break;
      case dftH12:
      case dftH:
        out += std::to_string(TwelveHour(hour));
        break;
      case dftH24:
        out += std::to_string(hour);
        break;
      case dftNN:
        out += Padded(minute, 2);
        break;
      case dftN:
        out += std::to_string(minute);
        break;
      case dftSS:
        out += Padded(second, 2);
        break;
      case dftS:
        out += std::to_string(second);
        break;
      case dftZZZ:
        out += Padded(msec, 3);
        break;
      case dftZ:
        out += std::to_string(msec);
        break;
      case dftAMPM:
        out += hour < 12 ? "AM" : "PM";
        break;
      case dftLiteral:
        out += token.Text;
        break;
      default:
        UnknownFormatType();
    }
  }
  return out;
}

TDateTime TDateFormater::Parse(std::string_view text) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  bool pm = false;
  bool am = false;
  Reader in(text);
  for (const TDateFormatToken& token : tokens_) {
    switch (token.Kind) {
      case dftYYYY:
      case dftYEAR:
        year = StrToInt(in.Take(4));
        break;
      case dftYY:
        year = StrToInt(in.Take(2));
        if (year < 30) year += 100;
        year += 1900;
        break;
      case dftQ:
        month = 3 * StrToInt(in.Take(1)) - 2;
        break;
      case dftMONTH:
        month = in.Name(LongMonthNames(), "month name");
        break;
      case dftMON:
        month = in.Name(ShortMonthNames(), "month name");
        break;
      case dftMM:
      case dftM:
        month = in.Number(2);
        break;
      // Day names are skipped by the name the text holds, whose length
      // varies, not by the length of the format token.
      case dftDAY:
        in.Name(LongDayNames(), "day name");
        break;
      case dftDY:
        in.Name(ShortDayNames(), "day name");
        break;
      case dftRM:
        month = in.RomanMonth();
        break;
      case dftDD:
      case dftD:
        day = in.Number(2);
        break;
      case dftHH12:
      case dftHH24:
      case dftHH:
      case dftH12:
      case dftH24:
      case dftH:
        hour = in.Number(2);
        break;
      case dftNN:
      case dftN:
        minute = in.Number(2);
        break;
      case dftSS:
      case dftS:
        second = in.Number(2);
        break;
      case dftZZZ:
      case dftZ:
        msec = in.Number(3);
        break;
      case dftAMPM: {
        const std::string_view word = in.Take(2);
        if (SameAsciiText(word, "PM")) {
          pm = true;
        } else if (SameAsciiText(word, "AM")) {
          am = true;
        } else {
          throw QTblException::Fmt(2146, {std::string(word)});
        }
        break;
      }
      default:  // names, day of the year and of the week, literals
        in.Skip(token.Text.size());
        break;
    }
  }
  // AM and PM count once the hour is known, wherever AMPM stands in the
  // format. On the 12-hour clock 12 AM is midnight and 12 PM noon.
  if (pm && hour != 12) hour += 12;
  if (am && hour == 12) hour = 0;
  TTimeStamp stamp;
  stamp.Date = kDateDelta;
  if (year != 0 && month != 0 && day != 0) {
    stamp.Date = DateTimeToTimeStamp(EncodeDate(year, month, day)).Date;
  }
  stamp.Time = DateTimeToTimeStamp(EncodeTime(hour, minute, second, msec)).Time;
  return TimeStampToDateTime(stamp);
}

int32_t TDateFormater::GetFormattedLength() const {
  int64_t length = 0;
  for (const TDateFormatToken& token : tokens_) {
    if (token.Kind == dftLiteral) {
      length += static_cast<int64_t>(std::min<size_t>(token.Text.size(), INT32_MAX));
    } else if (token.Kind < dftLiteral) {
      length += kTokenNames[token.Kind].width;
    } else {
      UnknownFormatType();
    }
    if (length >= INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(length);
}

}  // namespace vl
