/*
 * Checks how fields turn text, numbers, dates and variants into record bytes and back, using the
 * in-memory dataset as the record store. The fixture opens the dataset and appends a record, so a
 * setter ends in the dataset's SetFieldData, which validates and copies the bytes, and a getter
 * reads them back through GetFieldData. BLOB values take another path, through streams and a list
 * of pending values that Post moves into the row. GoogleTest builds a new fixture for each test,
 * so no value passes from one test to the next.
 */
#include "platform/field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/blob_fields.h"
#include "platform/convert_error.h"
#include "platform/database_error.h"
#include "platform/stream.h"
#include "platform/tests/memory_data_set.h"

namespace vl {
namespace {

using testing::TMemoryDataSet;

// One field of every class, in a record being appended.
class FieldTest : public ::testing::Test {
 protected:
  FieldTest()
      : ds({{"S", ftString, 5},     {"W", ftWideString, 3}, {"Si", ftSmallint},
            {"Wo", ftWord},         {"I", ftInteger},       {"L", ftLargeint},
            {"A", ftAutoInc},       {"B", ftBoolean},       {"F", ftFloat},
            {"C", ftCurrency},      {"D", ftBCD},           {"Da", ftDate},
            {"T", ftTime},          {"DT", ftDateTime},     {"By", ftBytes, 4},
            {"M", ftMemo},          {"Bl", ftBlob},         {"G", ftGraphic},
            {"FM", ftFmtMemo}}) {
    // Open creates the fields that F() looks up, and Append then brings the dataset into a write
    // state. Without the append, SetFieldData would raise "Dataset not in edit or insert mode".
    ds.Open();
    ds.Append();
  }
  TField& F(const char* name) { return ds.FieldByName(name); }

  TMemoryDataSet ds;
};

TEST_F(FieldTest, TextRoundTripsThroughEveryFieldClass) {
  struct Case {
    const char* field;
    std::string written;
    std::string read;
  };
  // The size of S counts UTF-8 bytes: three two-byte characters need 6, the limit is 5, so two
  // characters (4 bytes) stay. The size of W counts UTF-16 units: a letter and a surrogate pair
  // make exactly 3, while two letters leave one unit, too few for the pair. D keeps four decimals,
  // and By is filled up with zero bytes to its size of 4.
  const std::vector<Case> cases = {
      {"S", "hello world", "hello"},
      {"S", "h\xC3\xA9llo", "h\xC3\xA9ll"},      // cut after a whole character
      {"S", "\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"},  // never inside one
      {"W", "a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80"},      // a surrogate pair fits
      {"W", "ab\xF0\x9F\x98\x80", "ab"},          // and is not split
      {"Si", "-32768", "-32768"},
      {"Wo", "65535", "65535"},
      {"I", " 42 ", "42"},
      {"L", "9223372036854775807", "9223372036854775807"},
      {"A", "7", "7"},
      {"B", "t", "True"},
      {"B", "FALSE", "False"},
      {"F", "1.5", "1.5"},
      {"C", "2.25", "2.25"},
      {"D", "12.3456", "12.3456"},
      {"D", "-0.5", "-0.5"},
      {"D", "1.00004", "1"},
      {"Da", "2024-02-29", "2024-02-29"},
      {"T", "13:45:10", "13:45:10"},
      {"DT", "2024-02-29 13:45:10.250", "2024-02-29 13:45:10.250"},
      {"DT", "1899-12-30", "1899-12-30"},
      {"By", "ab", std::string("ab\0\0", 4)},
      {"M", "line 1\r\nline 2", "line 1\r\nline 2"},
      {"Bl", std::string("\0\x01\x02", 3), std::string("\0\x01\x02", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.written);
    // Several cases write the same field in the same record, so each write also has to replace
    // whatever the case before it left there.
    F(c.field).SetAsString(c.written);
    EXPECT_EQ(F(c.field).AsString(), c.read);
    EXPECT_FALSE(F(c.field).IsNull());
  }
}

TEST_F(FieldTest, BadValuesRaiseTheirErrorsAndLeaveTheFieldAlone) {
  struct Case {
    const char* field;
    const char* written;
    const char* message;  // null: a conversion error
  };
  // The numbers lie just outside or well outside the range: 2147483648 is one more than a 32-bit
  // integer holds. The dates and times are well formed but do not exist, as 2023 has no 29
  // February.
  const std::vector<Case> cases = {
      {"Si", "40000",
       "40000 is not a valid value for field 'Si'. The allowed range is -32768 to 32767"},
      {"Wo", "-1", "-1 is not a valid value for field 'Wo'. The allowed range is 0 to 65535"},
      {"I", "2147483648",
       "2147483648 is not a valid value for field 'I'. The allowed range is -2147483648 to "
       "2147483647"},
      {"B", "maybe", "'maybe' is not a valid boolean value for field 'B'"},
      {"I", "abc", nullptr},
      {"L", "1e3", nullptr},
      {"F", "x", nullptr},
      {"Da", "2023-02-29", nullptr},
      {"T", "25:00:00", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.written);
    if (c.message != nullptr) {
      // The message is compared as well as the class, which EXPECT_THROW alone cannot do.
      // ADD_FAILURE reports a missing error and lets the remaining cases run.
      try {
        F(c.field).SetAsString(c.written);
        ADD_FAILURE() << "no error";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), c.message);
      }
    } else {
      EXPECT_THROW(F(c.field).SetAsString(c.written), EConvertError);
    }
    // This holds because no case in the table succeeds. A case that stored a value would make
    // later cases for the same field fail here.
    EXPECT_TRUE(F(c.field).IsNull());
  }
  EXPECT_THROW(F("F").SetAsFloat(NAN), EConvertError);
  EXPECT_THROW(F("F").SetAsFloat(INFINITY), EConvertError);
  // 1e16 times 10000 is 1e20, while a signed 64-bit integer ends near 9.22e18.
  EXPECT_THROW(F("D").SetAsFloat(1e16), EDatabaseError);  // beyond 64 bits of 1/10000
  EXPECT_THROW(F("I").SetAsFloat(1e300), EDatabaseError);
  // 2 to the power 40 has only zeros in its low 32 bits, so a plain cut to 32 bits would read as 0
  // and look like a valid number.
  F("L").SetAsLargeInt(int64_t{1} << 40);
  EXPECT_THROW(F("L").AsInteger(), EDatabaseError);  // never a silent wrap
  try {
    F("I").AsBoolean();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Cannot access field 'I' as type Boolean");
  }
}

TEST_F(FieldTest, NullFieldsReadAsNothingAndEmptyTextClears) {
  // The record was just appended and its flag bytes are zero, so each field starts out null.
  for (int i = 0; i < ds.FieldCount(); ++i) {
    TField& field = ds.Fields()[i];
    SCOPED_TRACE(field.FieldName());
    EXPECT_TRUE(field.IsNull());
    EXPECT_EQ(field.AsString(), "");
    EXPECT_TRUE(field.Value().IsNull());
    EXPECT_EQ(field.DisplayText(), "");
  }
  const std::vector<std::pair<const char*, const char*>> values = {
      {"Si", "1"}, {"Wo", "1"}, {"I", "1"},          {"L", "1"},
      {"A", "1"},  {"F", "1"},  {"C", "1"},          {"D", "1"},
      {"B", "T"},  {"Da", "2000-01-01"}, {"T", "01:00:00"}, {"DT", "2000-01-01"}};
  for (const auto& [name, text] : values) {
    SCOPED_TRACE(name);
    // B is left out of the float check; its null reading is checked through AsBoolean below.
    if (F(name).DataType() != ftBoolean) {
      EXPECT_EQ(F(name).AsFloat(), 0.0);
    }
    // Empty text and a null variant are two separate ways to clear a field. Each starts from a
    // stored value, so that a setter which did nothing would be noticed.
    F(name).SetAsString(text);
    EXPECT_FALSE(F(name).IsNull());
    F(name).SetAsString("");
    EXPECT_TRUE(F(name).IsNull());
    F(name).SetAsString(text);
    F(name).SetValue(Variant::Null());
    EXPECT_TRUE(F(name).IsNull());
  }
  for (const char* name : {"Si", "Wo", "I", "L", "A", "F"}) EXPECT_EQ(F(name).AsInteger(), 0);
  EXPECT_FALSE(F("B").AsBoolean());
  F("M").SetAsString("x");
  F("M").Clear();
  EXPECT_TRUE(F("M").IsNull());
}

TEST_F(FieldTest, TypedAccessorsConvertBetweenForms) {
  // The two halves tell the rounding rules apart: rounding up would turn 2.5 into 3, and cutting
  // off would turn 3.5 into 3.
  F("I").SetAsFloat(2.5);
  EXPECT_EQ(F("I").AsInteger(), 2);  // half to even
  F("I").SetAsFloat(3.5);
  EXPECT_EQ(F("I").AsInteger(), 4);
  EXPECT_EQ(F("I").AsFloat(), 4.0);
  F("Si").SetAsInteger(-5);
  EXPECT_EQ(F("Si").AsLargeInt(), -5);
  F("S").SetAsInteger(123);
  EXPECT_EQ(F("S").AsInteger(), 123);
  F("S").SetAsBoolean(true);
  EXPECT_TRUE(F("S").AsBoolean());
  F("F").SetAsInteger(3);
  EXPECT_EQ(F("F").AsString(), "3");
  // Four decimals are as many as D keeps, so this value must come back without loss.
  F("D").SetAsCurrency(-1234.5678);
  EXPECT_EQ(F("D").AsString(), "-1234.5678");
  EXPECT_DOUBLE_EQ(F("D").AsFloat(), -1234.5678);
  F("DT").SetAsDateTime(EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 7));
  EXPECT_EQ(F("DT").AsString(), "2001-02-03 04:05:06.007");
  F("Da").SetAsDateTime(F("DT").AsDateTime());  // the time is dropped
  EXPECT_EQ(F("Da").AsDateTime(), EncodeDate(2001, 2, 3));
  F("T").SetAsDateTime(F("DT").AsDateTime());  // the date is dropped
  EXPECT_EQ(F("T").AsString(), "04:05:06.007");
  // Four units are written to a field of size 3, so the last one is cut off.
  F("W").SetAsWideString(u"xyz!");
  EXPECT_EQ(F("W").AsWideString(), u"xyz");
  // The value 1 would fit an integer; it is the kind of access that is refused.
  EXPECT_THROW(F("I").SetAsDateTime(1), EDatabaseError);
}

TEST_F(FieldTest, ValuesCarryTheVariantTypeOfTheirClass) {
  struct Case {
    const char* field;
    const char* written;
    uint16_t var_type;
  };
  const std::vector<Case> cases = {
      {"S", "x", varString},    {"W", "x", varOleStr},       {"Si", "1", varSmallint},
      {"Wo", "1", varWord},     {"I", "1", varInteger},      {"L", "1", varInt64},
      {"A", "1", varInteger},   {"B", "True", varBoolean},   {"F", "1", varDouble},
      {"C", "1", varCurrency},  {"D", "1", varCurrency},     {"Da", "2000-01-01", varDate},
      {"T", "01:00:00", varDate}, {"DT", "2000-01-01", varDate},
      {"By", "x", varArray | varByte}, {"M", "x", varString}, {"Bl", "x", varArray | varByte},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    F(c.field).SetAsString(c.written);
    const Variant value = F(c.field).Value();
    EXPECT_EQ(value.VarType(), c.var_type);
    // Clearing first makes sure that the comparison below sees what SetValue stored and not the
    // earlier text.
    F(c.field).Clear();
    F(c.field).SetValue(value);  // and back
    EXPECT_EQ(F(c.field).Value(), value);
  }
}

TEST_F(FieldTest, EventsSeeTheValueBeingWritten) {
  std::vector<std::string> seen;
  // SetFieldData calls Validate before it copies the new bytes, so an exception from this handler
  // leaves the old value in the record. That is why the field still reads 5 after -1 is refused,
  // and why no "change -1" is logged.
  F("I").OnValidate = [&](TField& field) {
    seen.push_back("validate " + field.AsString());
    if (field.AsInteger() < 0) throw EDatabaseError("negative");
  };
  F("I").OnChange = [&](TField& field) { seen.push_back("change " + field.AsString()); };
  F("I").SetAsInteger(5);
  EXPECT_THROW(F("I").SetAsInteger(-1), EDatabaseError);
  EXPECT_EQ(F("I").AsInteger(), 5);
  EXPECT_EQ(seen, (std::vector<std::string>{"validate 5", "change 5", "validate -1"}));

  F("S").SetAsString("abc");
  // DisplayText asks with display set to true and Text with false, so one handler can mask the
  // shown form and leave the edited form readable.
  F("S").OnGetText = [](TField& field, std::string& text, bool display) {
    text = display ? std::string(field.AsString().size(), '*') : field.AsString();
  };
  EXPECT_EQ(F("S").DisplayText(), "***");
  EXPECT_EQ(F("S").Text(), "abc");
}

TEST_F(FieldTest, PresentationDefaults) {
  EXPECT_EQ(F("S").DisplayName(), "S");
  F("S").SetDisplayLabel("Account Name");
  EXPECT_EQ(F("S").DisplayName(), "Account Name");
  EXPECT_EQ(F("S").DisplayWidth(), 5);
  // Eleven characters is the length of -2147483648, the longest 32-bit integer.
  EXPECT_EQ(F("I").DisplayWidth(), 11);
  F("I").SetDisplayWidth(80);
  EXPECT_EQ(F("I").DisplayWidth(), 80);
  EXPECT_EQ(F("I").Alignment(), TAlignment::taRightJustify);
  EXPECT_EQ(F("S").Alignment(), TAlignment::taLeftJustify);
  EXPECT_TRUE(F("M").IsBlob());
  // These sizes have to agree with NativeSize in the test dataset, which reserves the slots: a
  // BLOB keeps no bytes in the record, and W needs (3 + 1) * 2 = 8 with its terminator.
  EXPECT_EQ(F("M").DataSize(), 0u);
  EXPECT_EQ(F("W").DataSize(), 8u);
  EXPECT_EQ(F("Da").DataSize(), 8u);
}

TEST_F(FieldTest, BlobValuesGoThroughStreamsAndSurviveThePost) {
  TMemoryStream source;
  source.WriteText("picture bytes");
  source.SetPosition(0);
  static_cast<TBlobField&>(F("G")).LoadFromStream(source);
  EXPECT_TRUE(static_cast<TBlobField&>(F("G")).Modified());
  F("M").SetAsString("notes");
  F("S").SetAsString("a");
  // Until this point the BLOB values are only pending. Post moves them into the stored row, where
  // the reads below find them by record id.
  ds.Post();
  EXPECT_FALSE(static_cast<TBlobField&>(F("G")).Modified());
  EXPECT_EQ(F("M").AsString(), "notes");
  EXPECT_EQ(F("G").DisplayText(), "(GRAPHIC)");
  EXPECT_EQ(F("M").DisplayText(), "notes");
  TMemoryStream target;
  static_cast<TBlobField&>(F("G")).SaveToStream(target);
  target.SetPosition(0);
  EXPECT_EQ(target.ReadRest(), "picture bytes");

  ds.Edit();
  // The clearing touches only the pending state of the edit, so after Cancel the read falls back
  // to the text in the posted row.
  F("M").Clear();
  ds.Cancel();  // the unposted change goes
  EXPECT_EQ(F("M").AsString(), "notes");
}

TEST_F(FieldTest, AssignCopiesValuesAndNulls) {
  F("I").SetAsInteger(9);
  F("L").Assign(F("I"));
  EXPECT_EQ(F("L").AsLargeInt(), 9);
  F("S").Assign(F("I"));
  EXPECT_EQ(F("S").AsString(), "9");
  // L holds 9 and C was never written, so this shows that a null source clears the target instead
  // of leaving it as it was.
  F("L").Assign(F("C"));  // null
  EXPECT_TRUE(F("L").IsNull());
}

}  // namespace
}  // namespace vl
