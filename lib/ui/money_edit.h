// TBrxMoneyEdit: an edit of a money value with four decimal places, bound to
// a dataset field by name. It takes every value of the money range unless
// the form narrows it.
//
// Thread use: the GUI thread only.
#pragma once

#include <QDoubleSpinBox>

#include "lib/ui/bound_control.h"

namespace vl {

class TBrxMoneyEdit : public QDoubleSpinBox, public TBoundControl {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(QString TagString READ TagString WRITE SetTagString)

 public:
  // The money range: 64-bit integers of ten-thousandths.
  static constexpr double kMaxMoney = 922337203685477.5807;

  explicit TBrxMoneyEdit(QWidget* parent = nullptr);
};

}  // namespace vl
