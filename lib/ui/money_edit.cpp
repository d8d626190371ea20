/*
 * Sets four decimals before the range, because setRange rounds its bounds to the decimals in
 * force.
 */
#include "lib/ui/money_edit.h"

namespace vl {

TBrxMoneyEdit::TBrxMoneyEdit(QWidget* parent) : QDoubleSpinBox(parent) {
  setDecimals(4);
  setRange(-kMaxMoney, kMaxMoney);
}

}  // namespace vl
