// TIniFile: an INI file held in memory and written back whole.
//
// Format: "[Section]" lines, each followed by "Key=Value" lines; lines end
// with CR LF when written (CR LF, LF or CR are read). Section and key names
// are compared case-insensitively (TStringManager::SameText). Reading trims
// blanks around names and values, skips empty lines and lines starting with
// ";", ignores lines before the first section and lines without "=", and
// merges a section that appears twice into its first appearance; the first
// line of a key counts; a section name runs to the last "]" of its line.
// Writing turns every CR and LF of a name or value into a blank, so that an
// entry always stays one line (keys, which the program names, hold no "=").
//
// Changes stay in memory until UpdateFile, which replaces the file at once
// (lib/text_file.h).
//
// Thread use: none; one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class TIniFile {
 public:
  // The largest file read; a larger one is refused.
  static constexpr size_t kMaxFileSize = 1 << 20;

  // Reads file_name when it exists. Raises EFileError when it exists but
  // cannot be read or is larger than kMaxFileSize.
  explicit TIniFile(std::string file_name);

  const std::string& FileName() const { return file_name_; }

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  // default_value also when the value is not an integer (StrToIntSafe rules).
  int32_t ReadInteger(std::string_view section, std::string_view key,
                      int32_t default_value) const;
  // The keys of a section, in file order.
  std::vector<std::string> ReadSection(std::string_view section) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void EraseSection(std::string_view section);

  // Writes every section to FileName. Raises EFileError when it cannot.
  void UpdateFile() const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  const Section* FindSection(std::string_view name) const;
  Section& SectionFor(std::string_view name);  // found or appended
  const Entry* FindEntry(std::string_view section, std::string_view key) const;
  void Parse(std::string_view text);

  std::string file_name_;
  std::vector<Section> sections_;
};

}  // namespace vl
