// Blank and paragraph clean-up of free text (the notes of a record).
//
// Thread use: pure functions.
#pragma once

#include <string>

namespace vl {

// Every run of blanks in s reduced to one blank.
void CompressSpaces(std::string& s);

// Rejoins text whose paragraphs were broken into lines: the lines of each
// paragraph become one line, joined by one blank, with runs of blanks reduced
// to one and no blank at either end; paragraphs are separated by exactly one
// empty line, however many empty (or blank-only) lines stood between them.
// Line breaks are LF when unix_breaks, else CR LF; the result has every line
// ended by CR LF, and no empty lines before the first or after the last
// paragraph.
void FixParagraphs(std::string& s, bool unix_breaks);

}  // namespace vl
