/*
 * Holds an INI file as a vector of sections, each a vector of entries, both in file order. The
 * constructor parses the file once; after that, reads and writes work on memory and UpdateFile
 * turns the vectors back into text. Lookups go through FindSection and FindEntry, linear searches
 * in which the first match wins. Comment lines are not kept, so rewriting a file drops them.
 */
#include "app/ini_file.h"

#include <algorithm>
#include <optional>

#include "lib/safe_convert.h"
#include "lib/string_list.h"
#include "lib/string_manager.h"
#include "lib/text_file.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace vl {
namespace {

// name or value as one trimmed line.
std::string OneLine(std::string_view text) {
  std::string line(Trim(text));
  // Each character is replaced by its own blank, so "a\r\nb" becomes "a", two blanks and "b".
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return std::string(Trim(line));
}

}  // namespace

TIniFile::TIniFile(std::string file_name) : file_name_(std::move(file_name)) {
  // With no text returned there are no sections, and every read gives its default until something
  // is written.
  if (const std::optional<std::string> text = ReadSmallFile(file_name_, kMaxFileSize)) {
    Parse(*text);
  }
}

void TIniFile::Parse(std::string_view text) {
  TBrxStringList lines;
  lines.SetText(text);
  Section* current = nullptr;
  for (const std::string& raw : lines.Lines()) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.rfind(']');
      // In "[A]B] x" the last bracket is at 4, so the name is "A]B" and the rest is dropped;
      // without a bracket the name runs to the end of the line. The line starts with "[", so close
      // is at least 1 and close - 1 cannot wrap.
      const std::string_view name =
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      // Adding a section can move the vector's elements, so current is taken afresh from each call
      // and not kept across one.
      current = &SectionFor(Trim(name));
      continue;
    }
    // The first "=" splits the line: "Path=a=b" has the key "Path" and the value "a=b".
    const size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    // A repeated key is appended, not merged; later ones are hidden from lookups but are still
    // written back.
    current->entries.push_back({std::string(Trim(line.substr(0, eq))),
                                std::string(Trim(line.substr(eq + 1)))});
  }
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
  for (const Section& section : sections_) {
    if (StringManager.SameText(section.name, name)) return &section;
  }
  return nullptr;
}

TIniFile::Section& TIniFile::SectionFor(std::string_view name) {
  if (const Section* found = FindSection(name)) return const_cast<Section&>(*found);
  sections_.push_back({std::string(name), {}});
  // The reference holds only until a section is next added or erased.
  return sections_.back();
}

const TIniFile::Entry* TIniFile::FindEntry(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return nullptr;
  for (const Entry& entry : found->entries) {
    if (StringManager.SameText(entry.key, key)) return &entry;
  }
  return nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) != nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
  // A key present with an empty value returns the empty text, not the default.
  const Entry* entry = FindEntry(section, key);
  return std::string(entry != nullptr ? std::string_view(entry->value) : default_value);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t default_value) const {
  const Entry* entry = FindEntry(section, key);
  if (entry == nullptr) return default_value;
  return TryStrToInt32(entry->value).value_or(default_value);
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* found = FindSection(section)) {
    for (const Entry& entry : found->entries) keys.push_back(entry.key);
  }
  return keys;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  const std::string key_line = OneLine(key);
  // Creates the section when it is absent. An existing section or key keeps its spelling and
  // place; only the value changes.
  Section& target = SectionFor(OneLine(section));
  for (Entry& entry : target.entries) {
    if (StringManager.SameText(entry.key, key_line)) {
      entry.value = OneLine(value);
      return;
    }
  }
  target.entries.push_back({key_line, OneLine(value)});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, IntToStr(value));
}

void TIniFile::EraseSection(std::string_view section) {
  // An absent section is no error. Writing to an erased section later appends it after the others.
  std::erase_if(sections_, [&](const Section& s) { return StringManager.SameText(s.name, section); });
}

void TIniFile::UpdateFile() const {
  std::string text;
  for (const Section& section : sections_) {
    // Puts an empty line between sections but none before the first; a section without entries
    // still gets its heading.
    if (!text.empty()) text += "\r\n";
    text += "[" + section.name + "]\r\n";
    for (const Entry& entry : section.entries) text += entry.key + "=" + entry.value + "\r\n";
  }
  ReplaceFileContents(file_name_, text);
}

}  // namespace vl
