// The fuzz targets' rule for errors: the engine's own errors are the
// expected answer to bad input; an internal error (a broken invariant) and
// any other exception are failures and escape, as do crashes.
#pragma once

#include "platform/exception.h"

namespace vl::fuzz {

// Runs run; false when it stopped with one of the engine's own errors.
template <class Run>
bool ExpectingEngineErrors(Run&& run) {
  try {
    run();
    return true;
  } catch (const EInternalError&) {
    throw;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace vl::fuzz
