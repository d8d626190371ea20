// EDatabaseError: the error the dataset interface raises (a field or
// parameter not found, an operation in the wrong state, a record not found).
// DatabaseError builds its message the platform's way: the component's name,
// ": " and the text when the component has a name, else the text alone.
//
// Thread use: immutable after construction.
#pragma once

#include <string>
#include <string_view>

#include "platform/exception.h"

namespace vl {

class TComponent;

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// The message of a database error raised for component (which may be null).
std::string DatabaseErrorText(std::string_view message, const TComponent* component);

[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);

}  // namespace vl
