// TBrxEdit: a single-line edit bound to a dataset field by name.
//
// Thread use: the GUI thread only.
#pragma once

#include <QLineEdit>

#include "lib/ui/bound_control.h"

namespace vl {

class TBrxEdit : public QLineEdit, public TBoundControl {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(QString TagString READ TagString WRITE SetTagString)

 public:
  explicit TBrxEdit(QWidget* parent = nullptr);
};

}  // namespace vl
