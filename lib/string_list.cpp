/*
 * Keeps lines as plain strings and parses names and values afresh on each lookup, so there is no
 * index to keep in step with edits. Lookups by name rest on IndexOfName, which makes the first of
 * several equal names the one that is read or changed. The typed getters add the conversions of
 * safe_convert to that.
 */
#include "lib/string_list.h"

#include "lib/safe_convert.h"
#include "lib/string_manager.h"

namespace vl {

// text must not view this list's own lines, as they are cleared before it is read.
void TBrxStringList::SetText(std::string_view text) {
  lines_.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines_.emplace_back(text.substr(pos, end - pos));
    const bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
    // After a last line without a break this steps past the end, which stops the loop.
    // "a\r\n\r\nb" gives "a", "" and "b".
    pos = end + (crlf ? 2 : 1);
  }
}

std::string TBrxStringList::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::ptrdiff_t TBrxStringList::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const size_t eq = lines_[i].find('=');
    if (eq != std::string::npos &&
        StringManager.SameText(std::string_view(lines_[i]).substr(0, eq), name)) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

void TBrxStringList::AddCondition(std::string_view op, std::string_view condition,
                                  bool bracket) {
  std::string line;
  // The first condition drops op, so the joined lines do not begin with an operator.
  if (!lines_.empty()) {
    line += op;
    line += ' ';
  }
  if (bracket) line += '(';
  line += condition;
  if (bracket) line += ')';
  lines_.push_back(std::move(line));
}

void TBrxStringList::SetNameValue(std::string_view name, std::string_view value) {
  const std::ptrdiff_t index = IndexOfName(name);
  if (index < 0) {
    std::string line(name);
    line += '=';
    line += value;
    lines_.push_back(std::move(line));
    return;
  }
  std::string& line = lines_[static_cast<size_t>(index)];
  // IndexOfName returns only lines that contain "=", so find succeeds here and in FindValue. Later
  // "=" characters belong to the value and are replaced with it.
  line.replace(line.find('=') + 1, std::string::npos, value);
}

std::string TBrxStringList::GetNameValue(std::string_view name,
                                         std::string_view default_value) const {
  return std::string(FindValue(name).value_or(default_value));
}

// The view points into the stored line and holds only until the list changes; GetNameValue copies
// it for its callers.
std::optional<std::string_view> TBrxStringList::FindValue(std::string_view name) const {
  const std::ptrdiff_t index = IndexOfName(name);
  if (index < 0) return std::nullopt;
  const std::string_view line = lines_[static_cast<size_t>(index)];
  return line.substr(line.find('=') + 1);
}

int32_t TBrxStringList::GetNameInteger(std::string_view name, int32_t default_value) const {
  const std::optional<std::string_view> value = FindValue(name);
  // A line "n=abc" gives 0 even when default_value is 5, since the name was found.
  return value ? StrToIntSafe(*value) : default_value;
}

bool TBrxStringList::GetNameBoolean(std::string_view name, bool default_value) const {
  const std::optional<std::string_view> value = FindValue(name);
  return value ? StrToBoolSafe(*value) : default_value;
}

std::string TBrxStringList::JoinWith(char separator) const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += separator;
    text += lines_[i];
  }
  return text;
}

}  // namespace vl
