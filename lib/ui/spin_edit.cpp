/*
 * Widens QSpinBox's default 0 to 99, which would clamp field values.
 */
#include "lib/ui/spin_edit.h"

#include <limits>

namespace vl {

TBrxSpinEdit::TBrxSpinEdit(QWidget* parent) : QSpinBox(parent) {
  setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

}  // namespace vl
