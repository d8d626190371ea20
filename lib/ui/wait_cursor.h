// TWaitCursor: the wait cursor over every window of the program while a long
// piece of work runs on the GUI thread (which meanwhile paints nothing and
// takes no input), so that the user sees the program busy, not hung.
//
// The cursor shown before comes back when the object goes, also when the
// work raises. Objects nest: each gives back what it took.
//
// Thread use: the GUI thread only.
#pragma once

namespace vl {

class TWaitCursor {
 public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace vl
