/*
 * Builds the message of an engine error from its native code: the code selects a text, Fmt also
 * fills that text's placeholders, and FinishMessage puts the component name in front and the
 * padded code behind. The constructor does no filling, so a text with placeholders has to go
 * through Fmt to get them replaced.
 */
#include "base/tbl_exception.h"

#include <string>
#include <utility>

#include "base/engine_messages.h"

namespace vl {
namespace {

// This is a plain Exception, so a handler for QTblException alone does not catch a mismatch raised
// inside Fmt.
[[noreturn]] void RaiseFormatMismatch(std::string_view format) {
  throw Exception("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

// Fills %s (string) and %d (integer) placeholders; "%%" is a literal percent.
// Any other placeholder, a missing argument or one of the wrong kind raises.
std::string FormatText(std::string_view format, const std::vector<QTblException::FmtArg>& args) {
  std::string out;
  out.reserve(format.size());
  size_t next_arg = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= format.size()) RaiseFormatMismatch(format);
    const char kind = format[++i];
    if (kind == '%') {
      out.push_back('%');
      continue;
    }
    if (next_arg >= args.size()) RaiseFormatMismatch(format);
    // Arguments are consumed strictly in order. Inserted text is not scanned again, so a percent
    // sign inside an argument stays as it is.
    const QTblException::FmtArg& arg = args[next_arg++];
    if (kind == 's') {
      const std::string* text = std::get_if<std::string>(&arg);
      if (text == nullptr) RaiseFormatMismatch(format);
      out += *text;
    } else if (kind == 'd') {
      const int64_t* number = std::get_if<int64_t>(&arg);
      if (number == nullptr) RaiseFormatMismatch(format);
      out += std::to_string(*number);
    } else {
      RaiseFormatMismatch(format);
    }
  }
  return out;
}

// The code right-aligned in five places with "0" as the padding, so that a
// negative code keeps its sign after the zeros (-1 -> 000-1).
std::string PaddedCode(int32_t native_error) {
  std::string digits = std::to_string(native_error);
  // The test keeps the unsigned subtraction from wrapping: 42 becomes 00042, while 123456 stays
  // whole.
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return digits;
}

std::string FinishMessage(std::string text, std::string_view component_name, int32_t native_error) {
  std::string message;
  if (!component_name.empty()) {
    message.append(component_name);
    message += ": ";
  }
  message += text;
  message += " - Native error: ";
  message += PaddedCode(native_error);
  return message;
}

}  // namespace

QTblException::QTblException(int32_t native_error, std::string_view component_name)
    : Exception(std::string()),
      message_index_(MessageIndexOfNativeError(native_error)),
      native_error_(native_error) {
  // The base class is constructed before message_index_ is set, so it starts with an empty text
  // and gets the real one here.
  SetMessage(
      FinishMessage(std::string(ErrorMessageText(message_index_)), component_name, native_error));
}

QTblException QTblException::Fmt(int32_t native_error, std::vector<FmtArg> args,
                                 std::string_view component_name) {
  // Built first to obtain message_index_; the message it carries so far, without a component name,
  // is replaced below.
  QTblException result(native_error);
  std::string text = FormatText(ErrorMessageText(result.message_index_), args);
  result.SetMessage(FinishMessage(std::move(text), component_name, native_error));
  return result;
}

}  // namespace vl
