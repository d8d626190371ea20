// The names of months and days that the SQL engine writes (date formats
// MONTH, MON, DAY and DY; the day and month name functions).
//
// They are the English names, whatever the process locale: text the engine
// writes for itself never depends on the locale, and the widths the result
// columns reserve for them (9 for a long month name, 3 for a short one) are
// those of the English names.
//
// Thread use: constant data.
#pragma once

#include <array>
#include <string_view>

namespace vl {

// month 1 (January) to 12; an empty view outside.
std::string_view LongMonthName(int month);
std::string_view ShortMonthName(int month);
// day_of_week 1 (Sunday) to 7 (Saturday); an empty view outside.
std::string_view LongDayName(int day_of_week);
std::string_view ShortDayName(int day_of_week);

// The whole lists, in the same order, for reading names back.
const std::array<std::string_view, 12>& LongMonthNames();
const std::array<std::string_view, 12>& ShortMonthNames();
const std::array<std::string_view, 7>& LongDayNames();
const std::array<std::string_view, 7>& ShortDayNames();

}  // namespace vl
