/*
 * Builds a line edit whose trailing arrow action forwards its triggered signal to ButtonClick,
 * leaving the response to the form.
 */
#include "lib/ui/combo_edit.h"

#include <QAction>
#include <QApplication>
#include <QStyle>

namespace vl {

TBrxComboEdit::TBrxComboEdit(QWidget* parent) : QLineEdit(parent) {
  button_ = addAction(QApplication::style()->standardIcon(QStyle::SP_ArrowDown),
                      QLineEdit::TrailingPosition);
  connect(button_, &QAction::triggered, this, &TBrxComboEdit::ButtonClick);
}

}  // namespace vl
