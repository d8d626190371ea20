/*
 * Converts integers and doubles to text and back. The integer readers share one parser that yields
 * a 64-bit value or nothing; the raising forms turn nothing into EConvertError, and the 32-bit one
 * adds its own range check. Doubles are written by rearranging the digits of a scientific form,
 * and read only after a filter on their characters.
 */
#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "platform/convert_error.h"
#include "platform/text.h"

namespace vl {
namespace {

// The sign comes before the base prefix, so "-$10" gives -16.
std::optional<int64_t> ParseInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  // Read unsigned because the lowest int64_t has a magnitude one above the highest. It also makes
  // from_chars refuse a second minus sign.
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // Parsing stops at the first foreign character, so the end is checked: "12a" stops after "12"
  // and is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    if (magnitude > kMaxPositive + 1) return std::nullopt;
    // The lowest value is returned directly, since its magnitude does not fit int64_t and could
    // not be negated after the cast.
    return magnitude == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                         : -static_cast<int64_t>(magnitude);
  }
  // "$FFFFFFFFFFFFFFFF" is refused here, not read as -1.
  if (magnitude > kMaxPositive) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

[[noreturn]] void InvalidInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::optional<int64_t> TryStrToInt64(std::string_view text) { return ParseInteger(text); }

int64_t StrToInt64(std::string_view text) {
  std::optional<int64_t> value = ParseInteger(text);
  if (!value) InvalidInteger(text);
  return *value;
}

int32_t StrToInt(std::string_view text) {
  std::optional<int64_t> value = ParseInteger(text);
  if (!value || *value < std::numeric_limits<int32_t>::min() ||
      *value > std::numeric_limits<int32_t>::max()) {
    InvalidInteger(text);
  }
  return static_cast<int32_t>(*value);
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Negative zero compares equal too, so it gives "0" without a sign.
  if (value == 0) return "0";
  // 15 significant digits in scientific form: d.dddddddddddddde[+-]x.
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  if (error != std::errc()) return "0";
  std::string_view text(buffer, static_cast<size_t>(end - buffer));
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  const size_t e_pos = text.find('e');
  std::string digits;
  // Without the point the digits stand alone and the exponent places them: 1234.5 leaves "12345",
  // once trailing zeros go, with exponent 3.
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(text.substr(e_pos + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string result = negative ? "-" : "";
  // The exponent is the one after rounding, so 999999999999999.9 becomes "1E15".
  if (exponent >= 15 || exponent < -4) {
    result += digits[0];
    if (digits.size() > 1) {
      result += '.';
      result.append(digits, 1, std::string::npos);
    }
    result += 'E';
    result += std::to_string(exponent);
  } else if (exponent < 0) {
    // 0.00015 has digits "15" and exponent -4, so three zeros follow the point.
    result += "0.";
    result.append(static_cast<size_t>(-exponent - 1), '0');
    result += digits;
  } else {
    // Exponent 3 means four integer digits: "12345" splits into "1234.5", while 1500, with digits
    // "15", is padded with two zeros.
    const size_t integer_digits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integer_digits) {
      result += digits;
      result.append(integer_digits - digits.size(), '0');
    } else {
      result.append(digits, 0, integer_digits);
      result += '.';
      result.append(digits, integer_digits, std::string::npos);
    }
  }
  return result;
}

std::optional<double> TryStrToFloat(std::string_view text) {
  text = Trim(text);
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // from_chars would also take "inf", "nan" and the like; only digits, the
  // point, a sign and an exponent belong to a number here.
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
      return std::nullopt;
    }
  }
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::general);
  // A value too large for a double, such as "1E999", comes back as an error and is refused.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

double StrToFloat(std::string_view text) {
  std::optional<double> value = TryStrToFloat(text);
  if (!value) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return *value;
}

}  // namespace vl
