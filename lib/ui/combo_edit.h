// TBrxComboEdit: a single-line edit with a button at its right end (the
// form decides what the button does), bound to a dataset field by name.
//
// Thread use: the GUI thread only.
#pragma once

#include <QLineEdit>

#include "lib/ui/bound_control.h"

class QAction;

namespace vl {

class TBrxComboEdit : public QLineEdit, public TBoundControl {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(QString TagString READ TagString WRITE SetTagString)

 public:
  explicit TBrxComboEdit(QWidget* parent = nullptr);

  // The button; triggering it emits ButtonClick.
  QAction* Button() const { return button_; }

 signals:
  void ButtonClick();

 private:
  QAction* button_;
};

}  // namespace vl
