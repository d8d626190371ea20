// Searches on the record id. Ids are signed: a negative id (written on
// purpose, or by an import) is found by every search that finds a positive
// one, the ordering operators follow the signed order through the id index
// as through a scan, and a value that is no number is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/tests/table_component_fixture.h"
#include "platform/exception.h"
#include "platform/variant.h"

namespace vl::testing {
namespace {

using Names = std::vector<std::string>;

class RecordIdSearchTest : public FolderDatabaseTest {
 protected:
  // Ids 1 and 2 from the counter, then -5, 0 and 7 given on purpose; "Copy"
  // holds each id again in a field without an index, which the id conditions
  // must agree with.
  void SetUp() override {
    FolderDatabaseTest::SetUp();
    TQuorTable& table = NewTable("People");
    table.FieldDefs().Add("Id", ftAutoInc);
    table.FieldDefs().Add("Name", ftString, 20);
    table.FieldDefs().Add("Copy", ftInteger);
    table.IndexDefs().Add("ByName", "Name", {});
    table.CreateTable();
    table.Open();
    table.SetAllowRecordIdWrite(true);
    for (const auto& [id, name] :
         {std::pair{0, "One"}, {0, "Two"}, {-5, "Minus five"}, {0, "Zero"}, {7, "Seven"}}) {
      table.Append();
      if (std::string(name) != "One" && std::string(name) != "Two")
        table.FieldByName("Id").SetAsInteger(id);
      table.FieldByName("Name").SetAsString(name);
      table.Post();
      table.Edit();
      table.FieldByName("Copy").SetAsInteger(table.FieldByName("Id").AsInteger());
      table.Post();
    }
    table.Close();
    // The searches run on the table as stored: ids and id index read back.
    table_ = &NewTable("People");
    table_->Open();
  }
  void TearDown() override {
    table_->Close();
    FolderDatabaseTest::TearDown();
  }

  // The names a filter shows, sorted.
  Names Filtered(const std::string& text) {
    table_->SetFilter(text);
    table_->SetFiltered(true);
    Names names = Column(*table_, "Name");
    table_->SetFiltered(false);
    table_->SetFilter("");
    std::sort(names.begin(), names.end());
    return names;
  }

  TQuorTable* table_ = nullptr;
};

TEST_F(RecordIdSearchTest, EverySearchFindsANegativeIdAsItFindsOthers) {
  const struct {
    int32_t id;
    const char* name;
  } cases[] = {{-5, "Minus five"}, {0, "Zero"}, {2, "Two"}, {7, "Seven"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string text = std::to_string(c.id);
    for (const Variant& key : {Variant(c.id), Variant(text), Variant(static_cast<double>(c.id)),
                               Variant(int64_t{c.id})}) {
      table_->First();
      EXPECT_TRUE(table_->Locate("Id", key, {}));
      EXPECT_EQ(table_->FieldByName("Name").AsString(), c.name);
      EXPECT_EQ(table_->Lookup("Id", key, "Name").AsString(), c.name);
    }
    // Two keys: the name drives, the id is tested record by record.
    table_->First();
    EXPECT_TRUE(table_->Locate("Name;Id", Variant::Array({Variant(c.name), Variant(c.id)}), {}));
    EXPECT_EQ(table_->FieldByName("Name").AsString(), c.name);
    EXPECT_FALSE(table_->Locate("Name;Id", Variant::Array({Variant(c.name), Variant(c.id + 1)}), {}));

    EXPECT_EQ(Filtered("Id = " + text), Names{c.name});
    EXPECT_EQ(Filtered("Id like '" + text + "'"), Names{c.name});

    // Find: the filter text, not filtering.
    table_->SetFilter("Id = " + text);
    table_->First();
    EXPECT_TRUE(table_->FindFirst());
    EXPECT_EQ(table_->FieldByName("Name").AsString(), c.name);
    table_->SetFilter("");

    // Key search on the id index.
    table_->SetIndexFieldNames("Id");
    table_->SetKey();
    table_->FieldByName("Id").SetAsInteger(c.id);
    EXPECT_TRUE(table_->GotoKey());
    EXPECT_EQ(table_->FieldByName("Name").AsString(), c.name);
    table_->SetIndexFieldNames("");
  }
  // No record holds these.
  EXPECT_FALSE(table_->Locate("Id", Variant(-6), {}));
  EXPECT_TRUE(table_->Lookup("Id", Variant(3), "Name").IsNull());
  EXPECT_FALSE(table_->Locate("Id", Variant(-5.5), {}));
  // -5 read as an unsigned number is no id.
  EXPECT_FALSE(table_->Locate("Id", Variant(int64_t{4294967291}), {}));
  EXPECT_TRUE(Filtered("Id = 4294967291").empty());
}

TEST_F(RecordIdSearchTest, OrderingConditionsFollowTheSignedOrder) {
  const struct {
    const char* condition;
    Names names;
  } cases[] = {
      {"< 0", {"Minus five"}},
      {"<= 0", {"Minus five", "Zero"}},
      {"< -5", {}},
      {"<= -5", {"Minus five"}},
      {"> -5", {"One", "Seven", "Two", "Zero"}},
      {">= -5", {"Minus five", "One", "Seven", "Two", "Zero"}},
      {"> 0", {"One", "Seven", "Two"}},
      {"< 3", {"Minus five", "One", "Two", "Zero"}},
      {"> -3", {"One", "Seven", "Two", "Zero"}},
      {"< -3", {"Minus five"}},
      {"<> -5", {"One", "Seven", "Two", "Zero"}},
      // Beyond the ids' range: compared as they are, not wrapped.
      {"< 99999999999", {"Minus five", "One", "Seven", "Two", "Zero"}},
      {"> 99999999999", {}},
      {"> -99999999999", {"Minus five", "One", "Seven", "Two", "Zero"}},
      {"<= -99999999999", {}},
      {"<> 99999999999", {"Minus five", "One", "Seven", "Two", "Zero"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(Filtered(std::string("Id ") + c.condition), c.names);
    EXPECT_EQ(Filtered(std::string("Copy ") + c.condition), c.names);
  }
}

TEST_F(RecordIdSearchTest, AValueThatIsNoNumberIsRefused) {
  for (const char* value : {"'abc'", "5-", "'1.5'"}) {
    SCOPED_TRACE(value);
    table_->SetFilter(std::string("Id = ") + value);
    try {
      table_->SetFiltered(true);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("is not a valid value for field 'Id'"), std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(table_->Filtered());
  }
  table_->SetFilter("");
  EXPECT_THROW(table_->Locate("Id", Variant("abc"), {}), Exception);
  EXPECT_THROW(table_->Lookup("Id", Variant("-5x"), "Name"), Exception);
  EXPECT_EQ(Column(*table_, "Name").size(), 5u);  // the table reads on
}

}  // namespace
}  // namespace vl::testing
