// Conditions of filters: every operator gives the same records through an
// index as through a scan (nulls, case options, prefixes, values the field
// cannot hold), BLOB fields take only the operators that fit them, and a
// filter that does not parse leaves the dataset unfiltered.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/tests/dataset_fixture.h"
#include "platform/exception.h"

namespace vl {
namespace {

class DatasetConditionsTest : public DatasetFixture {
 protected:
  void SetUp() override {
    DatasetFixture::SetUp();
    TFieldDefs fields;
    // Each searched field has an indexed twin and an unindexed one.
    fields.Add("Name", ftString, 8);
    fields.Add("Name2", ftString, 8);
    fields.Add("Amount", ftInteger);
    fields.Add("Amount2", ftInteger);
    fields.Add("Small", ftWord);
    fields.Add("Small2", ftWord);
    fields.Add("Notes", ftMemo);
    TIndexDefs indexes;
    indexes.Add("ByName", "Name", {});
    indexes.Add("ByNameCI", "Name", {}).SetCaseInsFields("Name");
    indexes.Add("ByAmount", "Amount", {});
    indexes.Add("BySmall", "Small", {});
    MakeTable("C", fields, indexes);
    ds_ = &OpenDataset("C");
    const struct {
      std::optional<std::string> name;
      std::optional<int32_t> amount;
      std::optional<int32_t> small;
      const char* notes;
    } rows[] = {
        {"abc", 1, 0, "first key"},   {"ABD", 5, 4464, ""},      {"ab", 5, 65535, "KEY"},
        {"b", -3, std::nullopt, "x"}, {std::nullopt, std::nullopt, 7, "key"},
        {"abcdefg", 70000, 4464, ""}, {"Ab", 2, 1, "no"},
    };
    for (const auto& row : rows) {
      ds_->Append();
      for (const char* f : {"Name", "Name2"})
        if (row.name) ds_->FieldByName(f).SetAsString(*row.name);
      for (const char* f : {"Amount", "Amount2"})
        if (row.amount) ds_->FieldByName(f).SetAsInteger(*row.amount);
      for (const char* f : {"Small", "Small2"})
        if (row.small) ds_->FieldByName(f).SetAsInteger(*row.small);
      if (*row.notes) ds_->FieldByName("Notes").SetAsString(row.notes);
      ds_->Post();
    }
  }

  std::vector<uint32_t> Select(const std::string& text, TFilterOptions options) {
    ds_->SetFiltered(false);
    ds_->SetFilterOptions(options);
    ds_->SetFilter(text);
    ds_->SetFiltered(true);
    std::vector<uint32_t> ids = Ids(*ds_);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  TQuorDataset* ds_ = nullptr;
};

TEST_F(DatasetConditionsTest, IndexedAndUnindexedFieldsSelectTheSameRecords) {
  const char* const operators[] = {"=", "<>", "<", "<=", ">", ">="};
  const struct {
    const char* field;
    std::vector<std::string> values;
  } cases[] = {
      {"Name", {"'ab'", "'AB'", "'b'", "''", "'abcdefghijk'", "'abcdefg'", "'Ab'"}},
      // 70000 and 99999999999 lie beyond the field's type: compared as they
      // are, not wrapped.
      {"Amount", {"5", "-3", "0", "70000", "99999999999", "-99999999999"}},
      {"Small", {"4464", "0", "65535", "70000", "-1"}},
  };
  const TFilterOptions option_sets[] = {
      {}, {foCaseInsensitive}, {foNoPartialCompare}, {foCaseInsensitive, foNoPartialCompare}};
  for (const auto& c : cases) {
    for (const std::string& value : c.values) {
      for (const char* op : operators) {
        for (TFilterOptions options : option_sets) {
          const std::string indexed = std::string(c.field) + " " + op + " " + value;
          const std::string scanned = std::string(c.field) + "2 " + op + " " + value;
          SCOPED_TRACE(indexed + " options " + std::to_string(options.Bits()));
          EXPECT_EQ(Select(indexed, options), Select(scanned, options));
        }
      }
    }
    for (const char* test : {" is null", " is not null"}) {
      EXPECT_EQ(Select(std::string(c.field) + test, {}), Select(std::string(c.field) + "2" + test, {}));
    }
  }
  EXPECT_EQ(Select("Name like 'a%'", {}), Select("Name2 like 'a%'", {}));
  EXPECT_EQ(Select("Name not like 'a%'", {foCaseInsensitive}),
            Select("Name2 not like 'a%'", {foCaseInsensitive}));
}

TEST_F(DatasetConditionsTest, ValuesTheFieldCannotHoldCompareAsTheyAre) {
  // Word = 70000 would wrap to 4464 in the field's two bytes.
  EXPECT_TRUE(Select("Small = 70000", {}).empty());
  EXPECT_EQ(Select("Small < 70000", {}).size(), 6u);  // every record with a value
  EXPECT_EQ(Select("Small > -1", {}).size(), 6u);
  // A text longer than the field never equals its stored prefix.
  EXPECT_TRUE(Select("Name = 'abcdefgh'", {foNoPartialCompare}).empty());
  EXPECT_EQ(Select("Name < 'abcdefgh'", {foNoPartialCompare}).size(),
            Select("Name <= 'abcdefg'", {foNoPartialCompare}).size());
  // Ordering tests never match a null field; "<>" does.
  EXPECT_EQ(Select("Amount < 5", {}).size(), 3u);
  EXPECT_EQ(Select("Amount <> 5", {}).size(), 5u);
  EXPECT_EQ(Select("Name = ''", {}), Select("Name is null", {}));
  EXPECT_EQ(Select("Name <> ''", {}), Select("Name is not null", {}));
}

TEST_F(DatasetConditionsTest, CaseAndPrefixOptionsOfTextConditions) {
  auto names = [&](const std::string& text, TFilterOptions options) {
    Select(text, options);
    return Texts(*ds_, "Name");
  };
  using V = std::vector<std::string>;
  // Prefixes unless foNoPartialCompare; case as asked.
  EXPECT_EQ(names("Name = 'ab'", {}), (V{"abc", "ab", "abcdefg"}));  // record-id order
  EXPECT_EQ(names("Name = 'ab'", {foCaseInsensitive}).size(), 5u);
  EXPECT_EQ(names("Name = 'ab'", {foNoPartialCompare}), (V{"ab"}));
  EXPECT_EQ(names("Name = 'ab'", {foCaseInsensitive, foNoPartialCompare}).size(), 2u);
}

TEST_F(DatasetConditionsTest, FindIndexForFieldsJudgesEachLeadingFieldByItsOwnCaseBit) {
  // ByNameCI ignores case through its field bit, not the all-fields option.
  EXPECT_EQ(ds_->FindIndexForFields("Name", "", false), 2);
  EXPECT_EQ(ds_->FindIndexForFields("Name", "", true), 1);
  EXPECT_EQ(ds_->FindIndexForFields("name", "", true), 1);
  EXPECT_EQ(ds_->FindIndexForFields("Name2", "", true), -1);
  EXPECT_EQ(ds_->FindIndexForFields("Amount", "", false), 3);  // case is no matter for numbers
  EXPECT_EQ(ds_->FindIndexForFields("", "", true), -1);
}

TEST_F(DatasetConditionsTest, BlobFieldsTakeOnlyLikeAndNullTests) {
  EXPECT_EQ(Select("[Notes] like '%key%'", {foCaseInsensitive}).size(), 3u);
  EXPECT_EQ(Select("[Notes] like '%key%'", {}).size(), 2u);
  EXPECT_EQ(Select("[Notes] not like '%key%'", {}).size(), 3u);  // null notes match neither way
  EXPECT_EQ(Select("[Notes] is null", {}).size(), 2u);
  // "=" on a memo would need a value slot the record does not have.
  for (const char* text : {"[Notes] = 'x'", "[Notes] < 'x'", "[Notes] >= 'a'"}) {
    ds_->SetFiltered(false);
    ds_->SetFilter(text);
    EXPECT_THROW(ds_->SetFiltered(true), Exception) << text;
    EXPECT_FALSE(ds_->Filtered());
    EXPECT_EQ(ds_->RecordCount(), 7);
  }
}

TEST_F(DatasetConditionsTest, AFilterThatFailsToParseIsSwitchedOff) {
  for (const char* text : {"Name = ", "Missing = 1", "Amount like 'a%'", "(Name = 'a'"}) {
    ds_->SetFiltered(false);
    ds_->SetFilter(text);
    EXPECT_THROW(ds_->SetFiltered(true), Exception) << text;
    EXPECT_FALSE(ds_->Filtered()) << text;
    EXPECT_EQ(Ids(*ds_).size(), 7u) << text;  // later reads work
  }
}

TEST_F(DatasetConditionsTest, MemoLikeFilterFollowsEditsOfTheMemo) {
  Select("[Notes] like '%key%'", {});
  ASSERT_EQ(Texts(*ds_, "Name"), (std::vector<std::string>{"abc", ""}));
  ds_->First();  // "abc", "first key"
  ds_->Edit();
  ds_->FieldByName("Notes").SetAsString("gone");
  ds_->Post();
  EXPECT_EQ(ds_->RecordCount(), 1);
  ds_->Append();
  ds_->FieldByName("Name").SetAsString("new");
  ds_->FieldByName("Notes").SetAsString("a key");
  ds_->Post();
  EXPECT_EQ(ds_->FieldByName("Name").AsString(), "new");
  const std::vector<uint32_t> upkept = Ids(*ds_);
  ds_->Refresh();
  EXPECT_EQ(Ids(*ds_), upkept);  // the rebuild agrees with the upkeep
}

}  // namespace
}  // namespace vl
