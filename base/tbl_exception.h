// QTblException: the exception through which the table engine reports every
// failure a user or a calling program can meet. It carries a native error
// code; the code selects a text of the engine's message table (see
// base/engine_messages.h), and the finished message reads
//
//   [<component name>: ]<text> - Native error: <code in at least 5 places>
//
// where the code is right-aligned in five characters with the padding written
// as "0" (25 -> 00025, -1 -> 000-1; six or more digits stand in full).
//
// The constructor leaves the table text as it stands (placeholders stay);
// Fmt fills its %s and %d placeholders from a list of arguments first. A text
// whose placeholders do not match the arguments (too few, or of the wrong
// kind) raises vl::Exception from Fmt instead of producing a message.
//
// Thread use: immutable after construction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/exception.h"

namespace vl {

class QTblException : public Exception {
 public:
  // %s takes a string, %d an integer.
  using FmtArg = std::variant<std::string, int64_t>;

  // The table text of native_error, unformatted. An empty component name
  // adds no prefix.
  explicit QTblException(int32_t native_error, std::string_view component_name = {});

  // The table text of native_error used as a format string and filled with
  // args in placeholder order, then prefixed with the component name. Extra
  // arguments are ignored; missing or mismatched ones raise vl::Exception.
  static QTblException Fmt(int32_t native_error, std::vector<FmtArg> args,
                           std::string_view component_name = {});

  // The code the exception was raised with.
  int32_t NativeError() const { return native_error_; }
  // The message slot chosen for the code; 0 when the code is not listed.
  int32_t MessageIndex() const { return message_index_; }

 private:
  int32_t message_index_;
  int32_t native_error_;
};

}  // namespace vl
