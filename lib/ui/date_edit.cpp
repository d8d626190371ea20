/*
 * Keeps the date as the text of the line edit, with no separate date value: Date parses the text
 * at each call and SetDate writes it. The calendar is a second way to fill that text. It starts
 * from Date when it drops down and writes back through SetDate when a day is clicked.
 */
#include "lib/ui/date_edit.h"

#include <cmath>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QStyle>

#include "platform/exception.h"

namespace vl {
namespace {

QDate ToQDate(TDateTime value) {
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  return QDate(year, month, day);
}

}  // namespace

bool IsValidDate(std::string_view text) {
  try {
    StrToDate(text);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

TBrxDateEdit::TBrxDateEdit(QWidget* parent) : QLineEdit(parent) {
  button_ = addAction(QApplication::style()->standardIcon(QStyle::SP_ArrowDown),
                      QLineEdit::TrailingPosition);
  connect(button_, &QAction::triggered, this, &TBrxDateEdit::DropDownCalendar);
}

std::optional<TDateTime> TBrxDateEdit::Date() const {
  const std::string value = text().toStdString();
  // Checked first because StrToDate raises an Exception on text it can't convert, and here that
  // means no date.
  if (!IsValidDate(value)) return std::nullopt;
  return StrToDate(value);
}

void TBrxDateEdit::SetDate(TDateTime value) { setText(QString::fromStdString(DateToStr(value))); }

void TBrxDateEdit::DropDownCalendar() {
  if (calendar_ == nullptr) {
    calendar_ = new QCalendarWidget(this);
    // The popup flag makes this child a window of its own, so it isn't clipped to the edit and
    // closes on a click outside.
    calendar_->setWindowFlags(Qt::Popup);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate date) {
      TDateTime value = 0;
      // A day that can't be encoded leaves the text as it was; the calendar closes either way.
      if (TryEncodeDate(date.year(), date.month(), date.day(), value)) SetDate(value);
      calendar_->hide();
      setFocus();
    });
  }
  const std::optional<TDateTime> date = Date();
  calendar_->setSelectedDate(date ? ToQDate(*date) : QDate::currentDate());
  calendar_->adjustSize();
  calendar_->move(mapToGlobal(QPoint(0, height())));
  calendar_->show();
}

}  // namespace vl
