// The lookup lists over the "Lists" table of a user file.
#include "app/tests/program_fixture.h"

namespace vl {
namespace {

using Lines = std::vector<std::string>;

// Tests the lookup lists directly on the table of a new file, without a dialog. Display reads a
// list as GetLookupList prepares it, with optional extra lines in front, while Stored reads the
// plain lines back with LoadList. Tests change a list through one call and check it through one of
// these two. The last test needs no file, since it works on the list routines in memory.
class LookupListsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    NewFile();
  }
  TBrxQuorDbLookupLists& Lists() { return Dm().LookupLists; }
  Lines Display(const std::string& name, bool blank, const std::string& first) {
    TBrxStringList list;
    Lists().GetLookupList(name, list, blank, first);
    return list.Lines();
  }
  Lines Stored(const std::string& name) {
    TBrxStringList list;
    Lists().LoadList(list, name);
    return list.Lines();
  }
};

TEST_F(LookupListsTest, ANewFileHasEveryListWithItsDefaults) {
  EXPECT_EQ(Display("Account_Type", false, "Show All"),
            (Lines{"Show All", "FTP Server", "Message Server", "Online Store", "Web Site"}));
  EXPECT_EQ(Display("Category", true, ""), (Lines{"", "Default", "Games", "News"}));
  // With both extras asked for, the blank line comes before the given first line, and the items
  // follow.
  EXPECT_EQ(Display("Category", true, "First"), (Lines{"", "First", "Default", "Games", "News"}));
  EXPECT_EQ(Display("Login_ID", false, ""), Lines{});
  EXPECT_EQ(Display("New_Record_Defaults", false, ""), Lines{});
  // GetLookupList throws for an unknown name, unlike LoadList, which gives an empty list for the
  // unknown name Missing in the next test.
  EXPECT_THROW(Display("Nope", false, ""), Exception);
  // Stored joined with CR LF.
  Lists().Locate("List_Name", Variant("Category"), {loCaseInsensitive});
  EXPECT_EQ(Lists().FieldByName("List").AsString(), "Default\r\nGames\r\nNews\r\n");
}

TEST_F(LookupListsTest, AddListItemByKind) {
  Lists().AddListItem("Account_Type", "web site", "");  // present without case
  Lists().AddListItem("Account_Type", "   ", "");
  // Items are trimmed, so the blank one above adds nothing and this one is stored as Bank. It goes
  // to the end, as adding does not sort the stored lines.
  Lists().AddListItem("Account_Type", "  Bank ", "");
  EXPECT_EQ(Stored("Account_Type"),
            (Lines{"FTP Server", "Message Server", "Online Store", "Web Site", "Bank"}));
  // A list of a new kind needs its definition first and then EnsureList to get a record; without a
  // record AddListItem has nothing to write to.
  TBrxLookupListDef pairs;
  pairs.ListName = "Pairs";
  pairs.LookupListType = TLookupListType::lltNameValue;
  Lists().LookupListDefs().Add(pairs);
  Lists().EnsureList("Pairs");
  Lists().AddListItem("Pairs", "Category", "Games");
  Lists().AddListItem("Pairs", "category", "News");  // the name is there
  EXPECT_EQ(Stored("Pairs"), Lines{"Category=Games"});
  Lists().AddListItem("Missing", "x", "");  // no record: nothing
  EXPECT_EQ(Stored("Missing"), Lines{});

  TBrxLookupListDef recent;
  recent.ListName = "Recent";
  recent.LookupListType = TLookupListType::lltRecentList;
  recent.MaxItems = 2;
  Lists().LookupListDefs().Add(recent);
  Lists().EnsureList("Recent");
  // With room for two, a and b fill the list, c pushes out a and leaves b, c, and the second b
  // ends up last, giving c, b.
  for (const char* v : {"a", "b", "c", "b"}) Lists().AddListItem("Recent", v, "");
  EXPECT_EQ(Stored("Recent"), (Lines{"c", "b"}));
  // Lowering the limit trims the stored list at once and drops the oldest line, c.
  Lists().SetMaxItems("Recent", 1);  // keeps the other end
  EXPECT_EQ(Stored("Recent"), Lines{"b"});
}

TEST_F(LookupListsTest, NameValueListsReadAsSortedNames) {
  TBrxStringList lines;
  // Saving or reading drops the line with no name and the one with no equals sign. Outer blanks
  // go, but the blank before the equals sign stays part of the name, hence "Alpha " below.
  lines.SetText(" zeta=1\r\n=bad\r\nnoequals\r\nAlpha = 2\r\nbeta=\r\n");
  Lists().SaveList(lines, "New_Record_Defaults", true);
  EXPECT_EQ(Display("New_Record_Defaults", false, ""), (Lines{"Alpha ", "beta", "zeta"}));
  std::string value;
  // A name with an empty value counts as present, so the default is not used; the default is for a
  // missing name like gamma.
  Lists().GetListValue("New_Record_Defaults", "beta", value, "dflt");
  EXPECT_EQ(value, "");
  Lists().GetListValue("New_Record_Defaults", "gamma", value, "dflt");
  EXPECT_EQ(value, "dflt");
  // Setting a missing name adds the pair, and the lookup then finds it as Gamma, without regard to
  // case.
  Lists().SetListValue("New_Record_Defaults", "gamma", "3");
  Lists().GetListValue("New_Record_Defaults", "Gamma", value, "");
  EXPECT_EQ(value, "3");
}

TEST_F(LookupListsTest, AClosedTableReadsAndWritesNothing) {
  Lists().Close();
  TBrxStringList list;
  list.Add("kept");
  Lists().LoadList(list, "Category");
  // Loading from a closed table leaves the caller's list as it was instead of emptying it.
  EXPECT_EQ(list.Lines(), Lines{"kept"});
  Lists().GetLookupList("Category", list, false, "");
  EXPECT_EQ(list.Lines(), Lines{"kept"});
  // These writes must neither throw nor take effect; the check after Open shows Category still
  // with its defaults.
  Lists().SaveList(list, "Category", true);
  Lists().AddListItem("Category", "x", "");
  Lists().SetListValue("New_Record_Defaults", "a", "b");
  Lists().EnsureAllLists();
  std::string value = "x";
  Lists().GetListValue("New_Record_Defaults", "a", value, "d");
  // Unlike the list loads, GetListValue does overwrite its output, with the default.
  EXPECT_EQ(value, "d");
  Lists().Open();
  EXPECT_EQ(Stored("Category"), (Lines{"Default", "Games", "News"}));
}

TEST_F(LookupListsTest, ExistingListsKeepTheirLinesAndMissingOnesAreAdded) {
  TBrxStringList mine;
  mine.Add("Mine");
  Lists().SaveList(mine, "Category", true);
  // Drop the Login_ID record: reopening adds it back with its defaults,
  // and keeps the Category lines.
  ASSERT_TRUE(Lists().Locate("List_Name", Variant("Login_ID"), {loCaseInsensitive}));
  // Delete removes the current record, so the Locate before it must have succeeded or another list
  // would be lost.
  Lists().Delete();
  // Copied before closing, so that the path for reopening does not depend on what closing does to
  // CurrentFile.
  const std::string file = CurrentFile;
  Main().CloseUserFile();
  ASSERT_TRUE(Dm().OpenUserFile(file, "pw", false, nullptr));
  EXPECT_EQ(Stored("Category"), Lines{"Mine"});
  EXPECT_TRUE(Lists().Locate("List_Name", Variant("Login_ID"), {loCaseInsensitive}));
}

TEST(LookupListRoutines, TrimCleanAndNames) {
  auto list = [](Lines lines) {
    TBrxStringList l;
    for (auto& s : lines) l.Add(s);
    return l;
  };
  TBrxStringList l = list({"1", "2", "3", "4"});
  // The flag picks the end that survives: false keeps the first lines, true the last ones, and a
  // limit above the size changes nothing.
  TrimListCount(l, 2, false);
  EXPECT_EQ(l.Lines(), (Lines{"1", "2"}));
  l = list({"1", "2", "3", "4"});
  TrimListCount(l, 3, true);
  EXPECT_EQ(l.Lines(), (Lines{"2", "3", "4"}));
  TrimListCount(l, 5, true);
  EXPECT_EQ(l.Lines().size(), 3u);
  l = list({" a=1 ", "=x", "b", "c="});
  // " a=1 " is trimmed, "=x" has no name and "b" no equals sign, so both go; "c=" stays with an
  // empty value.
  CleanNameValueList(l);
  EXPECT_EQ(l.Lines(), (Lines{"a=1", "c="}));
  // Replaces the pairs by their names in the same list.
  NameValueNames(l);
  EXPECT_EQ(l.Lines(), (Lines{"a", "c"}));
}

}  // namespace
}  // namespace vl
