// Conversions of untrusted text that never raise: a text that does not
// convert gives a fixed fallback.
//
// Thread use: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vl {

// s without blanks around it as an integer (decimal, or hexadecimal after "$"
// or "0x"); nullopt when it is not one or lies outside 32 bits.
std::optional<int32_t> TryStrToInt32(std::string_view s);

// TryStrToInt32, 0 when s does not convert.
int32_t StrToIntSafe(std::string_view s);

// s as a Boolean: "True" and "False" in any case, or an integer, 0 being
// false; blanks around s are ignored. False when s is none of these.
bool StrToBoolSafe(std::string_view s);

}  // namespace vl
