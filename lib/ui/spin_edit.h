// TBrxSpinEdit: an integer edit with up and down arrows, bound to a dataset
// field by name. It takes every 32-bit value unless the form narrows it.
//
// Thread use: the GUI thread only.
#pragma once

#include <QSpinBox>

#include "lib/ui/bound_control.h"

namespace vl {

class TBrxSpinEdit : public QSpinBox, public TBoundControl {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(QString TagString READ TagString WRITE SetTagString)

 public:
  explicit TBrxSpinEdit(QWidget* parent = nullptr);
};

}  // namespace vl
