/*
 * Exercises a string list as a builder of filter conditions, as a joiner of items and as a store
 * of name=value lines loaded from text. Within a test the steps mostly share one list, so later
 * expectations depend on the calls before them.
 */
#include "lib/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

TEST(StringList, ConditionsJoinIntoOneFilter) {
  TBrxStringList conditions;
  conditions.AddAndCondition("[Account_Type] = 'x'");
  conditions.AddAndCondition("Category = 'y'");
  EXPECT_EQ(conditions.JoinWith(' '), "([Account_Type] = 'x') AND (Category = 'y')");
  // Two items are there already, so the OR is written in front; false leaves out the parentheses.
  conditions.AddCondition("OR", "a = 1", false);
  EXPECT_EQ(conditions[2], "OR a = 1");

  // The same call on an empty list drops the OR, as there is no earlier condition to connect to.
  TBrxStringList plain;
  plain.AddCondition("OR", "a = 1", false);
  EXPECT_EQ(plain[0], "a = 1");
}

TEST(StringList, JoinWith) {
  TBrxStringList list;
  EXPECT_EQ(list.JoinWith(','), "");
  list.Add("a");
  EXPECT_EQ(list.JoinWith(','), "a");
  list.Add("");
  list.Add("c");
  EXPECT_EQ(list.JoinWith(','), "a,,c");
}

TEST(StringList, NameValueLines) {
  TBrxStringList list;
  list.SetText("Plain line\r\nPasswordLength= 12 \r\nflag=TRUE\r\nname=first\r\nNAME=second\r\n");
  EXPECT_EQ(list.GetNameValue("Name", "d"), "first");  // the first line, any case
  EXPECT_EQ(list.GetNameValue("Plain line", "d"), "d");  // a line without "=" has no name
  EXPECT_EQ(list.GetNameValue("missing", "d"), "d");
  EXPECT_EQ(list.GetNameInteger("passwordlength", 5), 12);
  EXPECT_EQ(list.GetNameInteger("name", 5), 0);  // present but not a number
  EXPECT_EQ(list.GetNameInteger("missing", 5), 5);
  EXPECT_TRUE(list.GetNameBoolean("FLAG", false));
  // The name is present but its value is not "true", so the default does not apply.
  EXPECT_FALSE(list.GetNameBoolean("name", true));
  EXPECT_TRUE(list.GetNameBoolean("missing", true));

  // Only the first matching line changes, and it keeps its own spelling of the name; NAME=second
  // stays. Other has no line yet and is appended at index 5.
  list.SetNameValue("NAME", "a=b");
  list.SetNameValue("Other", "");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"Plain line", "PasswordLength= 12 ",
                                                    "flag=TRUE", "name=a=b", "NAME=second",
                                                    "Other="}));
  EXPECT_EQ(list.GetNameValue("name", ""), "a=b");  // the value runs from the first "="
  EXPECT_EQ(list.IndexOfName("other"), 5);
}

TEST(StringList, TextSplitsAtEveryBreakKind) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // CR LF counts as one break, so "a\n\r\nb" holds two breaks with one empty line between them. A
  // break at the end closes the last line without opening another.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {std::string("a\0b", 3), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    TBrxStringList list;
    list.SetText(c.text);
    EXPECT_EQ(list.Lines(), c.lines) << "[" << c.text << "]";
  }
  TBrxStringList list;
  list.SetText("x\ny");
  // Each line is written with CR LF, the last one too, whatever break was read.
  EXPECT_EQ(list.Text(), "x\r\ny\r\n");
}

}  // namespace
}  // namespace vl
