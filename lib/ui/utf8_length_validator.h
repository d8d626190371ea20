// TUtf8LengthValidator: keeps a line edit's text within a number of UTF-8
// bytes, the unit in which string fields are sized. Text that would grow
// past the limit (typed, pasted or set) is cut at the last whole character
// that fits, so an edit never shows more than its field can store.
//
// Thread use: the GUI thread only.
#pragma once

#include <QValidator>

namespace vl {

class TUtf8LengthValidator : public QValidator {
  Q_OBJECT

 public:
  TUtf8LengthValidator(int max_bytes, QObject* parent);

  int MaxBytes() const { return max_bytes_; }
  State validate(QString& input, int& pos) const override;

 private:
  int max_bytes_;
};

}  // namespace vl
