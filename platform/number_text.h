// Numbers as text in one fixed form: "." as the decimal separator, no
// thousands separators, never the process locale (which the program never
// switches, and which a GUI toolkit may have set to anything).
//
// Thread use: free functions without shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

std::string IntToStr(int64_t value);

// Decimal integers with an optional sign, or hexadecimal after "$" or "0x";
// blanks around the number are ignored. Anything else, and a value outside
// the result type, raises EConvertError "'<text>' is not a valid integer
// value".
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
std::optional<int64_t> TryStrToInt64(std::string_view text);

// The general form with up to 15 significant digits: plain decimals for
// 1E-4 <= |value| < 1E15, otherwise a mantissa and an exponent ("1.5E20",
// "1E-7"); trailing zeros dropped; "NAN", "INF" and "-INF" for the non-finite
// values.
std::string FloatToStr(double value);

// A decimal number with "." and an optional exponent; blanks around it are
// ignored. Anything else, and a non-finite result, raises EConvertError
// "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text);
std::optional<double> TryStrToFloat(std::string_view text);

}  // namespace vl
