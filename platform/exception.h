// The base exception of the system: every failure the engine or the
// application raises derives from it and carries a finished message text.
//
// Thread use: immutable after construction.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vl {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 protected:
  void SetMessage(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
};

// Raised for a state the code itself rules out ("cannot happen"): a
// programming error, never a reaction to a file or to user input.
class EInternalError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace vl
