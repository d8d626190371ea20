/*
 * Turns text into numbers and Booleans by way of optionals, which the Safe functions replace with
 * 0 or false.
 */
#include "lib/safe_convert.h"

#include <limits>

#include "lib/string_manager.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace vl {
namespace {

// Numbers are tried first, in 64 bits, so "4294967296" is true here although TryStrToInt32 rejects
// it.
std::optional<bool> TryStrToBool(std::string_view s) {
  if (const std::optional<int64_t> number = TryStrToInt64(s)) return *number != 0;
  const std::string_view text = Trim(s);
  if (StringManager.SameText(text, "True")) return true;
  if (StringManager.SameText(text, "False")) return false;
  return std::nullopt;
}

}  // namespace

std::optional<int32_t> TryStrToInt32(std::string_view s) {
  const std::optional<int64_t> value = TryStrToInt64(s);
  // The range check must precede the narrowing cast: 2147483648 gives nullopt, not a wrapped
  // negative number.
  if (!value || *value < std::numeric_limits<int32_t>::min() ||
      *value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*value);
}

int32_t StrToIntSafe(std::string_view s) { return TryStrToInt32(s).value_or(0); }

bool StrToBoolSafe(std::string_view s) { return TryStrToBool(s).value_or(false); }

}  // namespace vl
