/*
 * Checks the parameter list: ParseSQL collects the :name markers of a statement and returns the
 * text with question marks in their place, and the values are then set and read by name. The tests
 * also cover null values, failed lookups, and copying values or whole lists from one TParams to
 * another.
 */
#include "platform/params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/database_error.h"

namespace vl {
namespace {

std::vector<std::string> Names(const TParams& params) {
  std::vector<std::string> names;
  for (int i = 0; i < params.Count(); ++i) names.push_back(params[i].Name());
  return names;
}

TEST(Params, ParseSqlFindsTheNamesTheLexerReads) {
  struct Case {
    const char* sql;
    const char* parsed;
    std::vector<std::string> names;
  };
  // Quoted text, brackets and comments hide their colons, and a doubled quote does not end a
  // literal, so the :no after it stays text. An unclosed literal runs to the end of the statement.
  // A double colon becomes a single one, and a colon before a space stays as it is. A name
  // repeated in another case gives a second question mark but no second parameter, and the first
  // spelling is kept.
  const std::vector<Case> cases = {
      {"select * from t where a = :a and b=:B", "select * from t where a = ? and b=?", {"a", "B"}},
      {"where x=:p+1", "where x=?+1", {"p"}},
      {"values (:first,:second);", "values (?,?);", {"first", "second"}},
      {"where a = :p or b = :P", "where a = ? or b = ?", {"p"}},  // one parameter per name
      {"where s = ':no' and t = \":nor\"", "where s = ':no' and t = \":nor\"", {}},
      {"where s = 'it''s :no'", "where s = 'it''s :no'", {}},
      {"select [a:b] from t", "select [a:b] from t", {}},
      {"-- :c\nselect /* :d */ :e", "-- :c\nselect /* :d */ ?", {"e"}},
      {"select a::b, : x", "select a:b, : x", {}},
      {"where t = :time.field", "where t = ?.field", {"time"}},
      {"where 'unterminated :x", "where 'unterminated :x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TParams params;
    // This parameter is there to be removed: passing true replaces the list, so "old" must not
    // show up among the names. With false, checked below, it is the only one left.
    params.CreateParam(ftString, "old");
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.parsed);
    EXPECT_EQ(Names(params), c.names);
  }
  TParams kept;
  kept.CreateParam(ftString, "old");
  kept.ParseSQL("where a = :a", false);
  EXPECT_EQ(Names(kept), std::vector<std::string>{"old"});
}

TEST(Params, ValuesSetTheirTypesAndReadBackWithNullRules) {
  TParams params;
  params.ParseSQL(":s :i :f :b :d :w :blob", true);
  // The marker was written as :s, so finding it as "S" shows that lookup ignores case. Reading a
  // null gives 0 or empty text and does not raise an error, and the parameter counts as unbound
  // until a value is set.
  EXPECT_TRUE(params.ParamByName("S").IsNull());
  EXPECT_EQ(params.ParamByName("i").AsInteger(), 0);
  EXPECT_EQ(params.ParamByName("s").AsString(), "");
  EXPECT_FALSE(params.ParamByName("s").Bound());
  params.ParamByName("s").SetAsString("O'Neil");
  params.ParamByName("i").SetAsInteger(42);
  params.ParamByName("f").SetAsFloat(1.5);
  params.ParamByName("b").SetAsBoolean(true);
  params.ParamByName("d").SetAsDate(EncodeDate(2020, 1, 2));
  params.ParamByName("w").SetAsWideString(u"\u00e9");
  // The leading zero byte would expose any handling that treats the value as terminated text.
  params.ParamByName("blob").SetAsBlob({0, 1, 2});
  EXPECT_EQ(params.ParamByName("s").DataType(), ftString);
  EXPECT_TRUE(params.ParamByName("s").Bound());
  EXPECT_EQ(params.ParamByName("i").DataType(), ftInteger);
  EXPECT_EQ(params.ParamByName("i").AsString(), "42");
  EXPECT_EQ(params.ParamByName("f").AsString(), "1.5");
  EXPECT_EQ(params.ParamByName("b").AsString(), "True");
  EXPECT_EQ(params.ParamByName("d").DataType(), ftDate);
  EXPECT_EQ(params.ParamByName("w").AsString(), "\xC3\xA9");
  EXPECT_EQ(params.ParamByName("blob").AsBlob(), (std::vector<uint8_t>{0, 1, 2}));

  TParam untyped("v");
  // The parameter was given no type, so it takes one from the variant. Clear then removes the
  // value but keeps that type.
  untyped.SetValue(Variant(int64_t{5}));
  EXPECT_EQ(untyped.DataType(), ftLargeint);
  untyped.Clear();
  EXPECT_TRUE(untyped.IsNull());
  EXPECT_EQ(untyped.DataType(), ftLargeint);
}

TEST(Params, LookupAssignAndAssignValues) {
  TParams params;
  params.ParseSQL(":a :b", true);
  try {
    // ParamByName raises an error for an unknown name, while FindParam returns null for the same
    // one.
    params.ParamByName("c");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'c' not found");
  }
  EXPECT_EQ(params.FindParam("c"), nullptr);
  params.ParamByName("a").SetAsInteger(1);
  params.ParamByName("b").SetAsString("x");

  TParams next;
  next.ParseSQL(":b :c", true);
  // Only b is in both lists, so c stays null and a is not added.
  next.AssignValues(params);  // a value survives a change of text by name
  EXPECT_EQ(next.ParamByName("b").AsString(), "x");
  EXPECT_TRUE(next.ParamByName("c").IsNull());

  TParams copy;
  copy.Assign(params);
  EXPECT_EQ(Names(copy), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(copy.ParamByName("a").AsInteger(), 1);
  // Changing the source afterwards shows that the copy holds values of its own.
  params.ParamByName("a").SetAsInteger(2);
  EXPECT_EQ(copy.ParamByName("a").AsInteger(), 1);
}

}  // namespace
}  // namespace vl
