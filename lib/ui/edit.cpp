/*
 * Constructs the edit; its binding names start empty until set.
 */
#include "lib/ui/edit.h"

namespace vl {

TBrxEdit::TBrxEdit(QWidget* parent) : QLineEdit(parent) {}

}  // namespace vl
