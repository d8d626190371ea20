// Text turned into values, as a user types it or a query passes it: the
// number, date and time conversions, the boolean and safe integer readers,
// query parameters (their conversions and the SQL token each becomes), and
// the AsString setters of every field type of an engine table. Integers and
// float parameters must read back as they were. Only the system's own
// exceptions may come out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/quor_dataset.h"
#include "lib/safe_convert.h"
#include "platform/convert_error.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/field.h"
#include "platform/field_def.h"
#include "platform/index_def.h"
#include "platform/number_text.h"
#include "platform/params.h"
#include "sql/param_token.h"

namespace {

template <class F>
void Try(F&& step) {
  try {
    step();
  } catch (const vl::EInternalError&) {
    throw;
  } catch (const vl::Exception&) {
  }
}

void Numbers(std::string_view text) {
  Try([&] { (void)vl::StrToInt(text); });
  Try([&] { (void)vl::StrToFloat(text); });
  if (const std::optional<int64_t> value = vl::TryStrToInt64(text)) {
    if (vl::StrToInt64(vl::IntToStr(*value)) != *value) __builtin_trap();
  }
  if (const std::optional<double> value = vl::TryStrToFloat(text)) {
    Try([&] { (void)vl::StrToFloat(vl::FloatToStr(*value)); });
  }
  (void)vl::TryStrToInt32(text);
  (void)vl::StrToBoolSafe(text);
}

void DatesAndTimes(std::string_view text) {
  Try([&] { (void)vl::DateToStr(vl::StrToDate(text)); });
  Try([&] { (void)vl::TimeToStr(vl::StrToTime(text)); });
  Try([&] { (void)vl::DateTimeToStr(vl::StrToDateTime(text)); });
}

void Parameters(std::string_view text) {
  vl::TParam param("p");
  param.SetAsString(text);
  Try([&] { (void)param.AsInteger(); });
  Try([&] { (void)param.AsLargeInt(); });
  Try([&] { (void)param.AsFloat(); });
  Try([&] { (void)param.AsBoolean(); });
  Try([&] { (void)param.AsDateTime(); });
  Try([&] { (void)param.AsWideString(); });
  const std::optional<double> number = vl::TryStrToFloat(text);
  for (const vl::TFieldType type :
       {vl::ftString, vl::ftInteger, vl::ftLargeint, vl::ftBoolean, vl::ftFloat, vl::ftCurrency,
        vl::ftDate, vl::ftTime, vl::ftDateTime, vl::ftMemo, vl::ftWideString}) {
    vl::TParamValue value;
    value.DataType = type;
    value.IsNull = false;
    value.Text = std::string(text);
    value.Number = number.value_or(0);
    vl::TToken token;
    token.Text = std::string("p");  // the parameter's name
    Try([&] { vl::SetParamToken(token, value); });
    // A float parameter must read back exactly from its literal.
    if (token.TokenType == vl::tktFloat && std::isfinite(value.Number) &&
        vl::StrToFloat(token.Text) != value.Number) {
      __builtin_trap();
    }
  }
}

// A memory table with a field of every type a user can type into, and an
// open dataset on it, for the whole run.
struct ValuesTable {
  ValuesTable() {
    vl::InitCollation("en_US");
    db.SetDatabaseName("MEMORY");
    db.SetInMemory(true);
    db.Open();
    vl::TFieldDefs fields;
    fields.Add("Text", vl::ftString, 12);
    fields.Add("Wide", vl::ftWideString, 8);
    fields.Add("Small", vl::ftSmallint);
    fields.Add("Whole", vl::ftInteger);
    fields.Add("Unsigned", vl::ftWord);
    fields.Add("Flag", vl::ftBoolean);
    fields.Add("Real", vl::ftFloat);
    fields.Add("Money", vl::ftCurrency);
    fields.Add("Day", vl::ftDate);
    fields.Add("Hour", vl::ftTime);
    fields.Add("Stamp", vl::ftDateTime);
    fields.Add("Large", vl::ftLargeint);
    fields.Add("Notes", vl::ftMemo);
    vl::TQuorDataManager("Values", *db.Manager()).CreateTable(fields, vl::TIndexDefs(), 10, false);
    ds.SetDatabaseName("MEMORY");
    ds.SetInMemory(true);
    ds.SetTableName("Values");
    ds.Open();
  }
  vl::TQuorDatabase db;
  vl::TQuorDataset ds;
};

void FieldSetters(std::string_view text, bool post) {
  static ValuesTable table;
  vl::TQuorDataset& ds = table.ds;
  for (int i = 0; i < ds.FieldCount(); ++i) {
    vl::TField& field = ds.Fields()[i];
    ds.Append();
    Try([&] { field.SetAsString(text); });
    Try([&] { (void)field.AsString(); });
    if (!post) {
      ds.Cancel();
      continue;
    }
    bool posted = false;
    Try([&] {
      ds.Post();
      posted = true;
    });
    if (!posted) {
      ds.Cancel();
      continue;
    }
    Try([&] { (void)field.AsString(); });
    ds.Delete();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Numbers(text);
  DatesAndTimes(text);
  Parameters(text);
  FieldSetters(text, data[0] & 1);
  return 0;
}
