// The record that save n of the save kill test writes, known to the child
// that saves it and to the test that looks for it.
#pragma once

#include <string>

namespace vl {

inline std::string SavedRecordName(int n) { return "Saved " + std::to_string(n); }

// Long enough to take BLOB blocks of its own, different for every n.
inline std::string SavedRecordNotes(int n) {
  std::string notes;
  for (int line = 0; line < 40; ++line)
    notes += "note " + std::to_string(n) + " line " + std::to_string(line) + "\r\n";
  return notes;
}

}  // namespace vl
