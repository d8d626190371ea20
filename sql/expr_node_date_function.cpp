/*
 * Produces dates, times and their parts from the system clock or from an argument. Evaluate
 * handles the clock functions and the two format conversions itself and passes part extraction to
 * EvaluatePart. The conversions need a format, so SetFormat must be called before they are
 * evaluated; a copied node takes its format along.
 */
#include "sql/expr_node_date_function.h"

#include <ctime>
#include <string>

#include "base/tbl_exception.h"
#include "base/value_convert.h"
#include "base/value_types.h"
#include "platform/exception.h"
#include "sql/date_names.h"
#include "sql/date_parts.h"

namespace vl {

TDateTime CurrentLocalDateTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets. A leap second can make tm_sec
  // 60, which is held at 59. Date, time and milliseconds come from one clock reading, so they
  // describe the same instant.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                    static_cast<int>(now.tv_nsec / 1000000));
}

TQTblExprNodeDateFunction::TQTblExprNodeDateFunction(const TQTblExprNodeDateFunction& other)
    : TQTblExprNode(other) {
  // A unique_ptr cannot be shared, so the copy gets its own formater, or none if the source has
  // none yet.
  if (other.Formater) Formater = std::make_unique<TDateFormater>(*other.Formater);
}

void TQTblExprNodeDateFunction::SetFormat(std::string_view format) {
  Formater = std::make_unique<TDateFormater>(format);
}

const TDateFormater& TQTblExprNodeDateFunction::RequireFormater() const {
  if (!Formater) throw QTblException(76);
  return *Formater;
}

const TQTblValue& TQTblExprNodeDateFunction::Evaluate(TQuorExprDataset* dataset) {
  switch (NodeType) {
    // The clock is read at every evaluation and nothing is cached, so different rows can get
    // different times.
    case ncSysDate: ValueSetDateTime(Value, CurrentLocalDateTime()); break;
    case ncCurrentDate: ValueSetDate(Value, CurrentLocalDateTime()); break;
    case ncCurrentTime: ValueSetTime(Value, CurrentLocalDateTime()); break;
    case ncToDate: {
      // Fetched before the argument is evaluated, so a missing format raises the error even when
      // the argument is null.
      const TDateFormater& formater = RequireFormater();
      ValueCopy(Arg(0).Evaluate(dataset), Value);
      if (Value.IsNull()) {
        ValueSetNull(Value, ftDateTime);
        break;
      }
      // Parsing works on text, so other argument types go through String first. Parse finishes
      // reading Value before ValueSetDateTime overwrites it.
      ConvertValue(Value, ftString);
      ValueSetDateTime(Value, formater.Parse(ValueTextView(Value)));
      break;
    }
    case ncToString: {
      const TDateFormater& formater = RequireFormater();
      const TQTblValue& argument = Arg(0).Evaluate(dataset);
      if (argument.IsNull()) {
        ValueSetNull(Value, ftString);
      } else {
        ValueSetString(Value, formater.Format(ValueGetDateTime(argument)));
      }
      break;
    }
    default:
      // This range test depends on the part codes lying together between ncYear and ncMSecond; a
      // part code outside it would end in the exception.
      if (NodeType >= ncYear && NodeType <= ncMSecond) {
        EvaluatePart(dataset);
        break;
      }
      throw Exception("Unknown Operator");
  }
  return Value;
}

void TQTblExprNodeDateFunction::EvaluatePart(TQuorExprDataset* dataset) {
  if (Children.empty()) {
    throw QTblException::Fmt(70, {std::string(OperatorToStr(NodeType))});
  }
  const TQTblValue& argument = Children[0]->Evaluate(dataset);
  if (argument.IsNull()) {
    // The null takes the part's own type: String for day and month names, Word for the rest.
    ValueSetNull(Value, GetDataType());
    return;
  }
  const TDateTime value = ValueGetDateTime(argument);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  int part = 0;
  switch (NodeType) {
    case ncYear: part = year; break;
    // Integer division groups the months by three: May gives 4 / 3 + 1 = 2, December 11 / 3 + 1 =
    // 4.
    case ncQuarter: part = (month - 1) / 3 + 1; break;
    case ncMonth: part = month; break;
    case ncDay: part = day; break;
    case ncWeekDay: part = DayOfWeekFromSunday(value); break;
    case ncDayOfWeek: part = DayOfWeekFromMonday(value); break;
    case ncDayName:
      // The two name parts store a String and return at once, bypassing the Word assignment that
      // ends the numeric parts.
      ValueSetString(Value, LongDayName(DayOfWeekFromSunday(value)));
      return;
    case ncMonthName:
      ValueSetString(Value, LongMonthName(month));
      return;
    case ncHour: part = hour; break;
    case ncMinute: part = minute; break;
    case ncSecond: part = second; break;
    case ncMSecond: part = msec; break;
    default: throw Exception("Unknown Operator");
  }
  ValueSetWord(Value, static_cast<uint16_t>(part));
}

TFieldType TQTblExprNodeDateFunction::GetDataType() {
  switch (NodeType) {
    case ncSysDate:
    case ncToDate: return ftDateTime;
    case ncCurrentDate: return ftDate;
    case ncCurrentTime: return ftTime;
    case ncToString:
    case ncDayName:
    case ncMonthName: return ftString;
    default: return ftWord;
  }
}

int32_t TQTblExprNodeDateFunction::GetDataSize() {
  switch (NodeType) {
    // The length follows from the format, so it is 0 until SetFormat has been called.
    case ncToString: return Formater ? Formater->GetFormattedLength() : 0;
    case ncDayName:
    case ncMonthName: return 9;
    default: return 0;
  }
}

}  // namespace vl
