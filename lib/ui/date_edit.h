// TBrxDateEdit: a date edit bound to a dataset field by name. The date is
// typed as text in the platform's date form ("yyyy-mm-dd") or picked from a
// calendar that the button at the right end drops down; the text may be
// empty (no date).
//
// Thread use: the GUI thread only.
#pragma once

#include <optional>
#include <string_view>

#include <QLineEdit>

#include "lib/ui/bound_control.h"
#include "platform/date_time.h"

class QAction;
class QCalendarWidget;

namespace vl {

// The text converts to a date in the platform's date form.
bool IsValidDate(std::string_view text);

class TBrxDateEdit : public QLineEdit, public TBoundControl {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(QString TagString READ TagString WRITE SetTagString)

 public:
  explicit TBrxDateEdit(QWidget* parent = nullptr);

  // The date of the text; none when the text is not a valid date.
  std::optional<TDateTime> Date() const;
  // Shows the day of value (its time of day is dropped).
  void SetDate(TDateTime value);

  QAction* Button() const { return button_; }
  // The drop-down calendar; null until the button was first used.
  QCalendarWidget* Calendar() const { return calendar_; }

 private:
  void DropDownCalendar();

  QAction* button_;
  QCalendarWidget* calendar_ = nullptr;
};

}  // namespace vl
