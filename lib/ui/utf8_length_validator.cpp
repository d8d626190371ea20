/*
 * Shortens overlong input in place instead of rejecting it, so the answer is Acceptable either
 * way.
 */
#include "lib/ui/utf8_length_validator.h"

#include <algorithm>
#include <string>

#include "platform/text.h"

namespace vl {

// A negative limit becomes 0; cast to size_t it would be huge.
TUtf8LengthValidator::TUtf8LengthValidator(int max_bytes, QObject* parent)
    : QValidator(parent), max_bytes_(std::max(max_bytes, 0)) {}

QValidator::State TUtf8LengthValidator::validate(QString& input, int& pos) const {
  const std::string bytes = input.toStdString();
  if (bytes.size() <= static_cast<size_t>(max_bytes_)) return Acceptable;
  // With a limit of 4, "aéé" (1 + 2 + 2 bytes) keeps 3 bytes, "aé".
  const size_t keep = Utf8PrefixLength(bytes, static_cast<size_t>(max_bytes_));
  input = QString::fromStdString(bytes.substr(0, keep));
  pos = std::min(pos, static_cast<int>(input.size()));
  return Acceptable;
}

}  // namespace vl
