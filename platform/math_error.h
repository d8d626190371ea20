// The platform's arithmetic exceptions: integer division by zero, an integer
// result that does not fit its type, and floating-point division by zero.
// Raised by the engine's checked arithmetic in place of the processor traps
// and undefined behaviour the operations would otherwise meet.
//
// Thread use: immutable after construction.
#pragma once

#include "platform/exception.h"

namespace vl {

class EDivByZero : public Exception {
 public:
  EDivByZero() : Exception("Division by zero") {}
};

class EIntOverflow : public Exception {
 public:
  EIntOverflow() : Exception("Integer overflow") {}
};

class EZeroDivide : public Exception {
 public:
  EZeroDivide() : Exception("Floating point division by zero") {}
};

}  // namespace vl
