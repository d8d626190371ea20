// TBrxComboBox: a combo box bound to a dataset field by name, whose items
// may come from the lookup list LookupListName. Not editable, it is a
// drop-down list (the value is one of the items); editable, a drop-down
// whose text may be any value.
//
// Thread use: the GUI thread only.
#pragma once

#include <QComboBox>

#include "lib/ui/bound_control.h"

namespace vl {

class TBrxComboBox : public QComboBox, public TBoundControl {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(QString TagString READ TagString WRITE SetTagString)
  Q_PROPERTY(QString LookupListName READ LookupListName WRITE SetLookupListName)

 public:
  explicit TBrxComboBox(QWidget* parent = nullptr);

  const QString& LookupListName() const { return lookup_list_name_; }
  void SetLookupListName(const QString& name) { lookup_list_name_ = name; }

 private:
  QString lookup_list_name_;
};

}  // namespace vl
