#include "lib/file_name_text.h"

namespace vl {

void IncludeTrailingBackslashStr(std::string& s) {
  if (!s.empty() && s.back() != '/') s.push_back('/');
}

std::string RemoveFileExtStr(std::string_view s) {
  const size_t dot = s.rfind('.');
  return std::string(dot == std::string_view::npos ? s : s.substr(0, dot));
}

std::string ExtractFileNameNoExt(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  return RemoveFileExtStr(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

}  // namespace vl
