// Reads arbitrary bytes as a date format, a newline and a text: builds the
// format, writes a few date-and-time values with it and reads the text back
// with it. Only the system's own errors may come out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/tbl_exception.h"
#include "platform/convert_error.h"
#include "sql/date_formater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string_view format = input.substr(0, split);
  const std::string_view text =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  const vl::TDateFormater formater(format);
  formater.GetFormattedLength();
  for (const vl::TDateTime value : {0.0, -693593.5, 2958465.999, 44293.545}) {
    try {
      formater.Format(value);
    } catch (const vl::EConvertError&) {
    }
  }
  try {
    formater.Parse(text);
  } catch (const vl::QTblException&) {
  } catch (const vl::EConvertError&) {
  }
  return 0;
}
