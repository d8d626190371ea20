// The query component over a memory database: opening on a script's last
// result, closing, ExecSQL, RequestLive and the life of temporary results.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/tbl_exception.h"
#include "engine/quor_table.h"
#include "platform/data_source.h"
#include "platform/field.h"
#include "sql/quor_query.h"
#include "sql/tests/query_fixture.h"

namespace vl {
namespace {

// Each test starts with the rows 1, 2 and 3 in t, the second without a memo, and an unused query_.
// The tests change its text, parameters and options as they go, so later steps in a test build on
// the earlier ones.
class QueryTest : public testing::QueryFixture {
 protected:
  void SetUp() override {
    QueryFixture::SetUp();
    query_ = NewQuery();
    Exec("CREATE TABLE t (a INTEGER, b STRING(10), m MEMO)");
    Exec("INSERT INTO t VALUES (1, 'one', 'first memo')");
    Exec("INSERT INTO t VALUES (2, 'two', NULL)");
    Exec("INSERT INTO t VALUES (3, 'three', 'third memo')");
  }
  void TearDown() override {
    // The query goes first, so that it no longer holds a table when the base fixture tears down.
    query_.reset();
    QueryFixture::TearDown();
  }

  // Returns the engine's error code, or 0 if nothing was raised. An exception of another type
  // passes through and fails the test.
  int32_t ErrorCode(const std::function<void()>& action) {
    try {
      action();
    } catch (const QTblException& e) {
      return e.NativeError();
    }
    return 0;
  }

  std::unique_ptr<TQuorQuery> query_;
};

TEST_F(QueryTest, ChangingTheTextClosesAndTheNextOpenRunsTheNewText) {
  query_->SetSQL("SELECT a FROM t WHERE a < 2");
  query_->Open();
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"1"}));
  query_->SetSQL("SELECT b FROM t WHERE a > 2");
  // New text closes the query at once; it doesn't wait for the next Open.
  EXPECT_FALSE(query_->Active());
  query_->Open();
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"three"}));
  // The same text again leaves the open query as it is.
  query_->SetSQL("SELECT b FROM t WHERE a > 2");
  EXPECT_TRUE(query_->Active());
}

TEST_F(QueryTest, OpenOnAScriptWithoutRowsRunsItThenRaises1088) {
  // Before a statement has run the count is -1, which differs from a run that changed no rows. The
  // inserts in SetUp went through queries of their own.
  EXPECT_EQ(query_->RowsAffected(), -1);
  query_->SetSQL("INSERT INTO t VALUES (4, 'four', NULL)");
  // The insert is carried out before the error is raised, so the row stays in the table.
  EXPECT_EQ(ErrorCode([&] { query_->Open(); }), 1088);
  EXPECT_FALSE(query_->Active());
  query_->ExecSQL();
  query_->SetSQL("SELECT a FROM t WHERE a = 4");
  query_->Open();
  // Two rows with 4: one from the failed Open and one from ExecSQL.
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"4", "4"}));
}

TEST_F(QueryTest, AFailedOpenLeavesTheQueryClosedAndUsable) {
  query_->SetSQL("SELECT a FROM missing");
  // The first failure is a missing table, the second a missing column in a table that exists. The
  // query must be closed after both and then run a correct text.
  EXPECT_EQ(ErrorCode([&] { query_->Open(); }), 4);
  EXPECT_FALSE(query_->Active());
  query_->SetSQL("SELECT a FROM t WHERE nosuch = 1");
  EXPECT_NE(ErrorCode([&] { query_->Open(); }), 0);
  EXPECT_FALSE(query_->Active());
  query_->SetSQL("SELECT a FROM t WHERE a = 2");
  query_->Open();
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"2"}));
  // The query's own database names are back after each attempt.
  query_->Close();
  EXPECT_EQ(query_->DatabaseName(), "MEMORY");
}

TEST_F(QueryTest, ExecSqlOnAnOpenQueryClosesItFirst) {
  query_->SetSQL("SELECT a, a * 2 AS d FROM t");
  query_->Open();
  ASSERT_TRUE(query_->Active());
  query_->SetSQL("INSERT INTO t VALUES (5, 'five', NULL)");
  query_->ExecSQL();
  EXPECT_FALSE(query_->Active());
  query_->SetSQL("SELECT b FROM t WHERE a = 5");
  query_->Open();
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"five"}));
}

TEST_F(QueryTest, OnlyAPlainSingleTableResultStaysLive) {
  // A result can be edited if live was asked for and the statement merely picks columns and rows
  // of one table. DISTINCT, TOP, a computed column or a join each take that away.
  struct Case {
    const char* sql;
    bool request_live;
    bool writable;
  };
  const Case cases[] = {
      {"SELECT * FROM t", true, true},
      {"SELECT a, b FROM t WHERE a > 1", true, true},
      {"SELECT * FROM t", false, false},
      {"SELECT DISTINCT b FROM t", true, false},
      {"SELECT TOP 2 * FROM t", true, false},
      {"SELECT a, a + 1 AS n FROM t", true, false},
      {"SELECT x.a FROM t x JOIN t y ON x.a = y.a", true, false},
  };
  for (const Case& c : cases) {
    query_->SetSQL(c.sql);
    query_->SetRequestLive(c.request_live);
    query_->Open();
    EXPECT_EQ(query_->CanModify(), c.writable) << c.sql;
    // Closed again before the next round changes RequestLive.
    query_->Close();
  }
}

TEST_F(QueryTest, ALiveResultEditsTheTable) {
  query_->SetRequestLive(true);
  query_->SetSQL("SELECT a, b FROM t WHERE a = 2");
  query_->Open();
  query_->Edit();
  // Index 1 is b, as Fields counts from 0. The condition is on a, so the edited record still meets
  // it.
  query_->Fields()[1].SetAsString("deux");
  query_->Post();
  query_->Close();
  // Reads the table through a new statement, to show that the edit reached t and not a copy.
  query_->SetSQL("SELECT b FROM t WHERE a = 2");
  query_->Open();
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"deux"}));
}

TEST_F(QueryTest, MaterialisedResultsAreDeletedOnCloseAndKeepMemos) {
  struct Made {
    std::string database, table;
  };
  std::vector<Made> made;
  // The computed column forces a result table of its own, and m has to be copied into it. The rows
  // 1 and 3 pass, which gives 2 and 4 for n.
  query_->SetSQL("SELECT m, a + 1 AS n FROM t WHERE a <> 2");
  for (int i = 0; i < 1000; ++i) {
    query_->Open();
    if (i == 0) {
      EXPECT_EQ(Rows(*query_), std::vector<std::string>({"first memo|2", "third memo|4"}));
    }
    // The names are taken while the query is open, when they are those of the temporary result.
    // Rounds 0, 100 and so on up to 900 give ten names to look up later.
    if (i % 100 == 0) made.push_back({query_->DatabaseName(), query_->TableName()});
    query_->Close();
  }
  auto exists = [](const Made& m) {
    TQuorTable table;
    table.SetDatabaseName(m.database);
    table.SetInMemory(true);
    table.SetTableName(m.table);
    return table.Exists();
  };
  for (const Made& m : made) EXPECT_FALSE(exists(m)) << m.table;
  // The same look-up finds a result while its query is open.
  query_->Open();
  EXPECT_TRUE(exists({query_->DatabaseName(), query_->TableName()}));
}

TEST_F(QueryTest, ParametersComeFromTheTextAndKeepTheirValuesByName) {
  query_->SetSQL("SELECT b FROM t WHERE a = :key OR b = :name");
  // The parameters are there as soon as the text is set, before any Open.
  ASSERT_EQ(query_->Params().Count(), 2);
  // Names are matched without regard to case: KEY finds :key.
  query_->ParamByName("KEY").SetAsInteger(2);
  query_->ParamByName("name").SetAsString("three");
  query_->Open();
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"two", "three"}));

  // A new text keeps the value of the name it still holds, drops the other.
  query_->SetSQL("SELECT b FROM t WHERE a > :key");
  EXPECT_FALSE(query_->Active());
  ASSERT_EQ(query_->Params().Count(), 1);
  // The value 2 was set for the previous text. It carries over by name, so the condition becomes a
  // > 2 and leaves the third row.
  EXPECT_EQ(query_->ParamByName("key").AsInteger(), 2);
  EXPECT_ANY_THROW(query_->ParamByName("name"));
  query_->Open();
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"three"}));
  query_->Close();

  // Without ParamCheck the list stays as it is.
  query_->SetParamCheck(false);
  // With ParamCheck off the text is not searched for parameters, so the list still holds key and
  // knows nothing of other.
  query_->SetSQL("SELECT b FROM t WHERE a < :other");
  ASSERT_EQ(query_->Params().Count(), 1);
  EXPECT_EQ(query_->Params()[0].Name(), "key");
}

TEST_F(QueryTest, ParametersFillInsertAndUpdateValues) {
  query_->SetSQL("INSERT INTO t (a, b) VALUES (:a, :b)");
  query_->ParamByName("a").SetAsInteger(4);
  // The quote in the value would end a literal if it were put into the statement as it is. It must
  // arrive as part of the text.
  query_->ParamByName("b").SetAsString("it's four");
  query_->ExecSQL();
  query_->SetSQL("UPDATE t SET b = :b WHERE a = :a");
  // a is not set again: it keeps the 4 given for the insert, and so does the SELECT further down.
  query_->ParamByName("b").SetAsString("four");
  query_->ExecSQL();
  EXPECT_EQ(query_->RowsAffected(), 1);
  query_->SetSQL("SELECT b FROM t WHERE a = :a");
  query_->Open();
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"four"}));
}

TEST_F(QueryTest, BlobParametersStoreTheirDataAndMarkerTextStaysText) {
  // Bytes that are no text, and a text that looks like a parameter marker.
  const std::vector<uint8_t> data = {0, 1, 0xFF, '$', 'B', 0};
  // The data starts and ends with a zero byte and holds 0xFF, so it comes back whole only if it
  // isn't handled as a zero-terminated text.
  query_->SetSQL("INSERT INTO t (a, m) VALUES (5, :data)");
  query_->ParamByName("data").SetAsBlob(data);
  query_->ExecSQL();
  // This statement has no parameter at all, so the literal must be stored letter for letter.
  query_->SetSQL("INSERT INTO t (a, m) VALUES (6, '$Blob$Marker$data')");
  query_->ExecSQL();
  query_->SetSQL("UPDATE t SET m = :memo WHERE a = 1");
  query_->ParamByName("memo").SetAsMemo("new memo");
  query_->ExecSQL();
  EXPECT_EQ(query_->RowsAffected(), 1);
  query_->SetSQL("UPDATE t SET m = :empty WHERE a = 3");
  // An empty blob is stored as a null, which the "<null>" for row 3 shows below.
  query_->ParamByName("empty").SetAsBlob({});
  query_->ExecSQL();

  query_->SetSQL("SELECT a, m FROM t WHERE a >= 5 OR a = 1 OR a = 3");
  query_->Open();
  std::vector<std::string> memos;
  for (query_->First(); !query_->Eof(); query_->Next()) {
    const TField& memo = query_->Fields()[1];
    // AsString gives an empty text for a null memo, so IsNull is asked first to keep the two
    // apart.
    memos.push_back(memo.IsNull() ? "<null>" : memo.AsString());
  }
  // In the order 1, 3, 5, 6. The expected bytes are built from the range of data, because a string
  // made from a plain literal would stop at the first zero.
  EXPECT_EQ(memos, std::vector<std::string>({"new memo", "<null>",
                                             std::string(data.begin(), data.end()),
                                             "$Blob$Marker$data"}));
}

TEST_F(QueryTest, ADetailQueryFollowsItsMaster) {
  std::unique_ptr<TQuorQuery> master = NewQuery();
  master->SetSQL("SELECT a, b AS name FROM t ORDER BY a");
  TDataSource source;
  source.SetDataSet(master.get());
  // The parameter gets no value here, so it is filled from the master's field of the same name.
  query_->SetSQL("SELECT m FROM t WHERE a = :a");
  query_->SetDataSource(&source);
  // The master is opened first and stands on a = 1, which the detail then picks up.
  master->Open();
  query_->Open();
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"first memo"}));
  // Scrolling the master reopens the detail on the new record's value.
  master->Next();
  master->Next();
  // Two steps lead to a = 3. The detail is open again without a call to Open.
  EXPECT_TRUE(query_->Active());
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"third memo"}));
  EXPECT_EQ(query_->ParamByName("a").AsInteger(), 3);
  // A value taken from the master doesn't count as the parameter's own, so the next record can
  // replace it.
  EXPECT_FALSE(query_->ParamByName("a").Bound());

  std::vector<TField*> master_fields;
  std::vector<TField*> detail_fields;
  query_->GetDetailLinkFields(master_fields, detail_fields);
  ASSERT_EQ(master_fields.size(), 1u);
  EXPECT_EQ(master_fields[0], &master->FieldByName("a"));
  EXPECT_TRUE(detail_fields.empty());  // the detail shows no field a
  query_->Close();

  // A parameter with a value of its own keeps it; one with no master field
  // of its name raises.
  query_->SetSQL("SELECT m FROM t WHERE a = :a OR b = :name");
  // Setting a value binds the parameter. The master stands on 3, yet a stays 2, while name still
  // comes from the master and is "three".
  query_->ParamByName("a").SetAsInteger(2);
  query_->Open();
  // The empty text is the null memo of row 2, found through a; the other memo is found through
  // name.
  EXPECT_EQ(Rows(*query_), std::vector<std::string>({"", "third memo"}));
  query_->Close();
  query_->SetSQL("SELECT m FROM t WHERE a = :nosuchfield");
  EXPECT_ANY_THROW(query_->Open());
  EXPECT_FALSE(query_->Active());
  // source is a local of this test while query_ lives on until TearDown, so the link has to be cut
  // before source is gone.
  query_->SetDataSource(nullptr);
  master->Close();
}

TEST_F(QueryTest, ACircularDataSourceRaises1056) {
  TDataSource own;
  own.SetDataSet(query_.get());
  // The shortest circle: the source shows the same query that would read from it.
  EXPECT_EQ(ErrorCode([&] { query_->SetDataSource(&own); }), 1056);
  // Through a second query: each would feed the other.
  std::unique_ptr<TQuorQuery> other = NewQuery();
  TDataSource other_source;
  other_source.SetDataSet(other.get());
  query_->SetDataSource(&other_source);
  // query_ already follows other, so letting other follow query_ would close the circle. The check
  // has to look past the direct source to notice it.
  EXPECT_EQ(ErrorCode([&] { other->SetDataSource(&own); }), 1056);
  // A refused source isn't kept, so other stays without one.
  EXPECT_EQ(other->DataSource(), nullptr);
  // other and its source are destroyed at the end of this test, before query_, so the link is cut
  // here.
  query_->SetDataSource(nullptr);
}

}  // namespace
}  // namespace vl
