/*
 * Pins down the text that QTblException builds from a numeric code, an optional component name
 * and, through Fmt, a list of arguments. The first tests construct exceptions directly and check
 * the finished message, the native code and the index of the text. The later ones go through Fmt,
 * which fills the placeholders of the same texts, and cover argument lists that do not fit and
 * catching through the base class. Expected texts are mostly compared whole, so a changed space or
 * quote fails a test.
 */
#include "base/tbl_exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vl {
namespace {

using namespace std::string_literals;

// One row for the constructor: the code, the component name that becomes a "name: " prefix, or no
// prefix when empty, and the full expected text. The code is padded on the left with zeros to five
// characters, and a minus sign counts as one of them: -1 gives 000-1, while -12345 is already six
// characters and stays as it is.
struct KnownMessage {
  int32_t code;
  const char* component;
  const char* message;
};

// Create leaves the table text as it stands, placeholders included.
const KnownMessage kUnformatted[] = {
    {0, "", "Unknown error - Native error: 00000"},
    {25, "", "Invalid type cast. - Native error: 00025"},
    {2107, "", "Not Integer data type - Native error: 02107"},
    {-1, "", "Unknown error - Native error: 000-1"},
    {9999, "", "Unknown error - Native error: 09999"},
    {123456, "", "Unknown error - Native error: 123456"},
    {-12345, "", "Unknown error - Native error: -12345"},
    {INT32_MIN, "", "Unknown error - Native error: -2147483648"},
    {7, "", "Table is not opened, table name = '%s'. - Native error: 00007"},
    {9, "Table1",
     "Table1: Invalid field number. Table name = '%s', FieldNo = %d - Native error: 00009"},
    {11, "Table1",
     "Table1: Invalid field number. Table name = '%s', FieldNo = %d - Native error: 00011"},
    {2161, "Query1",
     "Query1: Unexpected end of SQL command found at line %d - Native error: 02161"},
    {1058, "",
     "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, "
     "column %d - Native error: 01058"},
    {2157, "",
     "AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (%d) failed  - "
     "Native error: 02157"},
    {1077, "Session1", "Session1: QuorTable Engine is not initialized - Native error: 01077"},
    // Codes that fall in the gaps of the table.
    {46, "",
     "Invalid field. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d - Native "
     "error: 00046"},
    {47, "", "Filter expression should be Boolean. Filter type = %d - Native error: 00047"},
    {1000, "", "Unknown error - Native error: 01000"},
    {2162, "", "Unknown error - Native error: 02162"},
};

TEST(QTblException, CreateBuildsTheExactMessage) {
  for (const KnownMessage& c : kUnformatted) {
    SCOPED_TRACE(c.code);
    const QTblException e(c.code, c.component);
    EXPECT_EQ(e.Message(), c.message);
    // An unknown code falls back to the text "Unknown error" but is still reported unchanged, so
    // 9999 does not turn into 0.
    EXPECT_EQ(e.NativeError(), c.code);
  }
}

// Codes 9 and 11 use one text, so both report index 9, and NativeError is what tells them apart.
// The index is not the code: 2107 has index 181, and the unknown -1 falls back to index 0.
TEST(QTblException, SharedTextKeepsTheCodeApart) {
  const QTblException nine(9);
  const QTblException eleven(11);
  EXPECT_EQ(nine.MessageIndex(), 9);
  EXPECT_EQ(eleven.MessageIndex(), 9);
  EXPECT_EQ(nine.NativeError(), 9);
  EXPECT_EQ(eleven.NativeError(), 11);
  EXPECT_EQ(QTblException(-1).MessageIndex(), 0);
  EXPECT_EQ(QTblException(2107).MessageIndex(), 181);
}

TEST(QTblException, FmtFillsPlaceholdersBeforeThePrefix) {
  struct Case {
    int32_t code;
    std::vector<QTblException::FmtArg> args;
    const char* component;
    // A std::string rather than a C string, because one row expects a zero byte inside the text,
    // and a C string would end there.
    std::string message;
  };
  const Case cases[] = {
      {7,
       {std::string("Accounts")},
       "Table1",
       "Table1: Table is not opened, table name = 'Accounts'. - Native error: 00007"},
      {9,
       {std::string("T"), int64_t{-3}},
       "",
       "Invalid field number. Table name = 'T', FieldNo = -3 - Native error: 00009"},
      {1024,
       {std::string("FROM"), std::string("WHERE"), int64_t{2}, int64_t{17}},
       "Query1",
       "Query1: Token 'FROM' expected, but 'WHERE' found at line 2, column 17 - Native error: "
       "01024"},
      {2158,
       {int64_t{42}},
       "",
       "AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (42) failed  - "
       "Native error: 02158"},
      // A text without placeholders ignores surplus arguments.
      {0, {int64_t{1}}, "", "Unknown error - Native error: 00000"},
      // The argument text is copied as it stands, percent signs and all.
      {33, {std::string("a%sb%d")}, "", "Field 'a%sb%d' not found - Native error: 00033"},
      {33, {"x\0y"s}, "", "Field 'x\0y' not found - Native error: 00033"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const QTblException e = QTblException::Fmt(c.code, c.args, c.component);
    EXPECT_EQ(e.Message(), c.message);
    EXPECT_EQ(e.NativeError(), c.code);
  }
}

TEST(QTblException, FmtRaisesOnMismatchedArguments) {
  struct Case {
    int32_t code;
    std::vector<QTblException::FmtArg> args;
  };
  const Case cases[] = {
      {7, {}},                                                   // too few
      {1024, {std::string("a"), std::string("b"), int64_t{1}}},  // one short
      {7, {int64_t{5}}},                                         // integer for %s
      {2158, {std::string("5")}},                                // string for %d
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The handler for QTblException has to stand before the one for its base Exception, or the
    // base handler would take both and the wrong type would go unnoticed.
    try {
      (void)QTblException::Fmt(c.code, c.args);
      ADD_FAILURE() << "no exception";
    } catch (const QTblException&) {
      ADD_FAILURE() << "a format mismatch is not an engine error";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("invalid or incompatible"), std::string::npos);
    }
  }
}

TEST(QTblException, CaughtAsTheBaseException) {
  try {
    throw QTblException::Fmt(13, {std::string("Accounts"), std::string("Title")}, "Table1");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "Table1: Field not found. Table name = 'Accounts', Field name = 'Title' - "
                 "Native error: 00013");
  }
}

}  // namespace
}  // namespace vl
