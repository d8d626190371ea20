/*
 * Constructs the combo box; both binding names and the list name start empty.
 */
#include "lib/ui/combo_box.h"

namespace vl {

TBrxComboBox::TBrxComboBox(QWidget* parent) : QComboBox(parent) {}

}  // namespace vl
