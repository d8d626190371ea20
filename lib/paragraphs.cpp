/*
 * Tidies free text in one forward pass, building the result in a separate string and moving it
 * into s at the end. FixParagraphs gathers lines until a blank one, then lets CollapseChar trim
 * and squeeze the joined paragraph.
 */
#include "lib/paragraphs.h"

#include <string_view>

#include "lib/string_manager.h"

namespace vl {

void CompressSpaces(std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  s = std::move(out);
}

void FixParagraphs(std::string& s, bool unix_breaks) {
  // text views s, so s must stay unchanged until the loop is done.
  const std::string_view text = s;
  const std::string_view line_break = unix_breaks ? "\n" : "\r\n";
  std::string out;
  std::string paragraph;  // the current paragraph's lines joined by blanks
  const auto end_paragraph = [&] {
    const std::string line = StringManager.CollapseChar(paragraph, ' ', false);
    paragraph.clear();
    if (line.empty()) return;
    // out already ends with a line break here, so one more makes the empty line between
    // paragraphs.
    if (!out.empty()) out += "\r\n";
    out += line;
    out += "\r\n";
  };
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t next = text.find(line_break, pos);
    if (next == std::string_view::npos) next = text.size();
    const std::string_view line = text.substr(pos, next - pos);
    if (line.find_first_not_of(' ') == std::string_view::npos) {
      end_paragraph();
    } else {
      paragraph += ' ';
      paragraph += line;
    }
    pos = next + line_break.size();
  }
  // The last paragraph need not be followed by a blank line.
  end_paragraph();
  s = std::move(out);
}

}  // namespace vl
