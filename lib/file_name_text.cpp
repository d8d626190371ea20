/*
 * Edits file names as plain text, without touching the disk.
 */
#include "lib/file_name_text.h"

namespace vl {

void IncludeTrailingBackslashStr(std::string& s) {
  if (!s.empty() && s.back() != '/') s.push_back('/');
}

// Separators are not considered, so "/a.b/c" gives "/a"; ExtractFileNameNoExt therefore cuts the
// directory off before calling this.
std::string RemoveFileExtStr(std::string_view s) {
  const size_t dot = s.rfind('.');
  return std::string(dot == std::string_view::npos ? s : s.substr(0, dot));
}

std::string ExtractFileNameNoExt(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  return RemoveFileExtStr(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string AddMissingFileExt(std::string_view path, std::string_view ext) {
  const size_t separator = path.find_last_of("/\\");
  const size_t name_start = separator == std::string_view::npos ? 0 : separator + 1;
  size_t end = path.size();
  while (end > name_start && path[end - 1] == '.') --end;
  // For "/a/b." name_start is 3 and end drops from 5 to 4, so name is "b" and the dot is replaced,
  // not doubled.
  const std::string_view name = path.substr(name_start, end - name_start);
  if (name.empty() || name.find('.') != std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, end)) + "." + std::string(ext);
}

}  // namespace vl
