// TBrxStringList: a list of text lines (not sorted, duplicates kept) with
// name=value lines and filter-condition building.
//
// A line's name is the text before its first "=", its value the text after
// it; a line without "=" has no name. Names are compared case-insensitively
// (TStringManager::SameText).
//
// Thread use: a plain value; no sharing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class TBrxStringList {
 public:
  size_t Count() const { return lines_.size(); }
  const std::string& operator[](size_t index) const { return lines_.at(index); }
  const std::vector<std::string>& Lines() const { return lines_; }

  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }

  // Replaces the lines by those of text, split at CR LF, LF or CR; a break at
  // the very end starts no further line.
  void SetText(std::string_view text);
  // Every line followed by CR LF.
  std::string Text() const;

  // The index of the first line with the name, or -1.
  std::ptrdiff_t IndexOfName(std::string_view name) const;

  // Appends a condition line: on an empty list condition, or "(" condition
  // ")" when bracket; otherwise op, a blank and the condition (bracketed when
  // bracket).
  void AddCondition(std::string_view op, std::string_view condition, bool bracket);
  void AddAndCondition(std::string_view condition) { AddCondition("AND", condition, true); }

  // Sets the value of the first line with the name, or appends name=value.
  void SetNameValue(std::string_view name, std::string_view value);
  // The value of the first line with the name, or default_value.
  std::string GetNameValue(std::string_view name, std::string_view default_value) const;
  // That value through StrToIntSafe / StrToBoolSafe; default_value only when
  // no line has the name.
  int32_t GetNameInteger(std::string_view name, int32_t default_value) const;
  bool GetNameBoolean(std::string_view name, bool default_value) const;

  // The lines joined by separator.
  std::string JoinWith(char separator) const;

 private:
  // The value of the first line with the name, or nullopt.
  std::optional<std::string_view> FindValue(std::string_view name) const;

  std::vector<std::string> lines_;
};

}  // namespace vl
