// The published names that make a control a bound edit control: FieldName,
// the dataset field the control shows, and TagString, a text kept for the
// form's own use (nothing in the system reads it). Each bound control
// derives from its Qt control and from TBoundControl, and declares both as
// Q_PROPERTYs, so that the routines of lib/ui/control_values.h find them by
// name (lib/ui/published_properties.h).
//
// Thread use: as the control.
#pragma once

#include <QString>

namespace vl {

inline constexpr char kFieldNameProperty[] = "FieldName";

class TBoundControl {
 public:
  const QString& FieldName() const { return field_name_; }
  void SetFieldName(const QString& name) { field_name_ = name; }
  const QString& TagString() const { return tag_string_; }
  void SetTagString(const QString& tag) { tag_string_ = tag; }

 protected:
  TBoundControl() = default;
  ~TBoundControl() = default;

 private:
  QString field_name_;
  QString tag_string_;
};

}  // namespace vl
