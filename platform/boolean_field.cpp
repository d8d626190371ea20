/*
 * Keeps a boolean as a 16-bit 1 or 0 in the record and converts it to and from text.
 */
#include "platform/boolean_field.h"

#include "platform/database_error.h"

namespace vl {
namespace {

// True when text is a leading part of word, compared without ASCII case.
bool IsPrefixOf(std::string_view text, std::string_view word) {
  // Without the empty test the loop would accept empty text as a prefix of any word.
  if (text.empty() || text.size() > word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only text is lowered ('T', 84, becomes 't', 116), so word must be given in lower case.
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

bool TBooleanField::GetAsBoolean() const {
  uint8_t bytes[2] = {};
  return GetNative(bytes) && bytes[0] != 0;
}

void TBooleanField::WriteAsBoolean(bool value) { SetNative(static_cast<uint16_t>(value ? 1 : 0)); }

std::string TBooleanField::GetAsString() const {
  if (IsNull()) return {};
  return GetAsBoolean() ? "True" : "False";
}

// Empty text clears the field; "TR" writes true, while "truex" is longer than either word's match
// and raises.
void TBooleanField::WriteAsString(std::string_view value) {
  if (value.empty()) {
    Clear();
  } else if (IsPrefixOf(value, "true")) {
    WriteAsBoolean(true);
  } else if (IsPrefixOf(value, "false")) {
    WriteAsBoolean(false);
  } else {
    DatabaseError("'" + std::string(value) + "' is not a valid boolean value for field '" +
                  DisplayName() + "'");
  }
}

}  // namespace vl
