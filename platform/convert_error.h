// EConvertError: a text that is not a number, a date or a time of the form
// asked for, or a date or time out of range. Raised by the conversions of
// platform/number_text.h and platform/date_time.h and passed on unchanged by
// their callers.
//
// Thread use: immutable after construction.
#pragma once

#include "platform/exception.h"

namespace vl {

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace vl
