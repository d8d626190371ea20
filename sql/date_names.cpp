/*
 * Holds the name lists once and serves them both ways: a number picks a name for writing, and the
 * whole list lets a reader turn a name back into its number. Both directions rest on list position
 * plus one, so reordering a list changes what is written and what is read.
 */
#include "sql/date_names.h"

#include <array>
#include <cstddef>

namespace vl {
namespace {

constexpr std::array<std::string_view, 12> kLongMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 12> kShortMonths = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday must stay first, to match DayOfWeekFromSunday.
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> kShortDays = {"Sun", "Mon", "Tue", "Wed",
                                                        "Thu", "Fri", "Sat"};

template <size_t N>
std::string_view NameAt(const std::array<std::string_view, N>& names, int number) {
  // Checked before the cast, since 0 would otherwise become a huge index. Month 12 reads element
  // 11; month 13 gives an empty view.
  if (number < 1 || number > static_cast<int>(N)) return {};
  return names[static_cast<size_t>(number - 1)];
}

}  // namespace

std::string_view LongMonthName(int month) { return NameAt(kLongMonths, month); }
std::string_view ShortMonthName(int month) { return NameAt(kShortMonths, month); }
std::string_view LongDayName(int day_of_week) { return NameAt(kLongDays, day_of_week); }
std::string_view ShortDayName(int day_of_week) { return NameAt(kShortDays, day_of_week); }

const std::array<std::string_view, 12>& LongMonthNames() { return kLongMonths; }
const std::array<std::string_view, 12>& ShortMonthNames() { return kShortMonths; }
const std::array<std::string_view, 7>& LongDayNames() { return kLongDays; }
const std::array<std::string_view, 7>& ShortDayNames() { return kShortDays; }

}  // namespace vl
