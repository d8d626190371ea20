// TScopeExit: runs a callable on every way out of a scope (ad hoc undo:
// detaching, ending a suspension, restoring a state). The callable must not
// throw.
#pragma once

#include <utility>

namespace vl {

template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F f) : f_(std::move(f)) {}
  ~TScopeExit() { f_(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F f_;
};

}  // namespace vl
