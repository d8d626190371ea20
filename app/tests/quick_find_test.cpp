// The quick find's key search against the record-by-record scan it
// replaces: the same record for every text, start record, direction, sort
// order and filter, under collations that order names in different ways.
#include "app/quick_find.h"

#include <string>
#include <vector>

#include "app/tests/program_fixture.h"
#include "base/collation.h"

namespace vl {
namespace {

// Accents, Turkish dotted and dotless i, Czech "ch" (sorted after "h"), German
// sharp s, digits, ignorable punctuation, and names that differ only by case.
const char* const kNames[] = {
    "Émile",  "emma",     "Ecole",   "école 2",  "Île",    "ılık",     "İstanbul", "Istanbul",
    "istanbul", "Iğdır",  "chata",   "Chleb",    "hrad",   "Cibule",   "Czech",    "Straße",
    "STRASSE", "strasse 9", "ß-test", "42 Club", "4x4",   "007",      "a-b",      "ab",
    "Ab",     "ab ",   "æble",     "Zoë",     "zoe",      "ÇAY",    "çay",      "Ĳssel",    "h-ch"};
const char* const kTypes[] = {"Web Site", "Email", "Bank"};
const char* const kCategories[] = {"Default", "Work"};
const char* const kTexts[] = {"e",  "é",  "É",  "ec", "i", "ı",     "İ",  "I",
                              "is", "ch", "c",  "h",  "straß", "ss", "ß", "42",
                              "0",  "a-", "ab", "ç",  "x",  "Émile and more"};

class QuickFindTest : public ProgramTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    InitCollation(GetParam());
    Start();
    ASSERT_TRUE(Dm().OpenUserFile(home_.Path() + "/names.vltlgr", "pw", true, nullptr));
    TAppTable& accounts = Dm().Accounts;
    int i = 0;
    for (const char* name : kNames) {
      accounts.Append();
      accounts.FieldByName("Account_Name").SetAsString(name);
      accounts.FieldByName("Account_Type").SetAsString(kTypes[i % 3]);
      accounts.FieldByName("Category").SetAsString(kCategories[i % 2]);
      accounts.Post();
      ++i;
    }
  }

  // Compares the two searches from every record in the window's three
  // ways: typing (forward from the record itself, going round), and the
  // buttons (from the next record forward, from the previous backward).
  void CompareEverywhere(std::initializer_list<TQuickFindNames*> finders) {
    TAppTable& accounts = Dm().Accounts;
    const int32_t count = accounts.VisibleCount();
    for (const char* text : kTexts) {
      for (int32_t pos = 0; pos < count; ++pos) {
        accounts.SetRecNo(pos + 1);
        for (const bool forward : {true, false}) {
          for (const bool from_next : {false, true}) {
            if (!forward && !from_next) continue;
            const int32_t from = pos + (from_next ? (forward ? 1 : -1) : 0);
            const int32_t expected =
                QuickFindScan(accounts, Dm().SearchTable, "Account_Name", text, forward, from_next);
            for (TQuickFindNames* names : finders)
              ASSERT_EQ(names->Find(text, from, forward, !from_next), expected)
                  << "text " << text << " from " << pos << (forward ? " forward" : " backward")
                  << (from_next ? " from the next" : " typing") << ", order "
                  << accounts.IndexName() << ", filter " << accounts.Filter();
            ASSERT_EQ(accounts.RecNo(), pos + 1);  // neither search moves the cursor
          }
        }
      }
    }
  }
};

TEST_P(QuickFindTest, TheKeySearchFindsWhatTheScanFinds) {
  TAppTable& accounts = Dm().Accounts;
  TQuickFindNames names(accounts, "Account_Name");
  // The same with every run placed through the positions of all records.
  TQuickFindNames mapped(accounts, "Account_Name", 0);
  std::vector<std::string> orders = accounts.IndexNames();
  ASSERT_EQ(orders.size(), 4u);
  orders.erase(orders.begin());  // the record-id index
  for (const std::string& order : orders) {
    accounts.SetIndexName(order);
    for (const char* filter : {"", "(Account_Type = 'Web Site')",
                               "(Category = 'Work') AND (Account_Type = 'Bank')"}) {
      SCOPED_TRACE(order + " / " + filter);
      accounts.SetFiltered(false);
      accounts.SetFilter(filter);
      accounts.SetFiltered(*filter != 0);
      ASSERT_GT(accounts.VisibleCount(), 0);
      CompareEverywhere({&names, &mapped});
    }
  }
  // The names were read once for all of it.
  EXPECT_EQ(names.NamesRead(), static_cast<long>(std::size(kNames)));
}

TEST_P(QuickFindTest, TheNamesFollowTheTableAsItChanges) {
  TAppTable& accounts = Dm().Accounts;
  TQuickFindNames names(accounts, "Account_Name", 0);
  accounts.SetIndexName("Account Name");
  CompareEverywhere({&names});
  // A rename, a new record and a deletion, each through another cursor.
  TAppTable& other = Dm().SearchTable;
  other.Open();
  ASSERT_TRUE(other.Locate("Account_Name", Variant(std::string("hrad")), {}));
  other.Edit();
  other.FieldByName("Account_Name").SetAsString("chalupa");
  other.Post();
  other.Append();
  other.FieldByName("Account_Name").SetAsString("Xenon");
  other.Post();
  ASSERT_TRUE(other.Locate("Account_Name", Variant(std::string("ab")), {}));
  other.Delete();
  other.Close();
  accounts.Refresh();
  EXPECT_EQ(names.Find("x", 0, true, true), QuickFindScan(accounts, other, "Account_Name", "x",
                                                          true, false));
  EXPECT_GE(names.Find("x", 0, true, true), 0);
  EXPECT_EQ(names.Find("hr", 0, true, true), -1);
  CompareEverywhere({&names});
  // An empty table finds nothing.
  accounts.SetFiltered(false);
  accounts.SetFilter("(Account_Type = 'none')");
  accounts.SetFiltered(true);
  EXPECT_EQ(names.Find("a", 0, true, true), -1);
  EXPECT_EQ(names.Find("", 0, true, true), -1);
}

INSTANTIATE_TEST_SUITE_P(Collations, QuickFindTest,
                         ::testing::Values("", "en_US", "tr_TR", "cs_CZ"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return *info.param == 0 ? std::string("C") : std::string(info.param);
                         });

}  // namespace
}  // namespace vl
