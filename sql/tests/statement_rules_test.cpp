// Statements at the edges of the dialect: a count over a cross join, which
// reads no column of the join; sub-queries and LASTAUTOINC among an
// INSERT's values; aggregates where no group stands; LIKE over null texts;
// and ExecSQL of a SELECT, which must fail as opening it would.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/tbl_exception.h"
#include "platform/exception.h"
#include "sql/quor_query.h"
#include "sql/tests/query_fixture.h"

namespace vl {
namespace {

class StatementRulesTest : public testing::QueryFixture {
 protected:
  void SetUp() override {
    QueryFixture::SetUp();
    Exec("CREATE TABLE l (a INTEGER)");
    Exec("INSERT INTO l VALUES (1); INSERT INTO l VALUES (2); INSERT INTO l VALUES (3)");
    Exec("CREATE TABLE r (b INTEGER, c STRING(10))");
    // An empty text is stored as null.
    Exec("INSERT INTO r VALUES (1, 'x'); INSERT INTO r VALUES (2, NULL); "
         "INSERT INTO r VALUES (2, ''); INSERT INTO r VALUES (9, 'yy')");
  }

  static std::vector<std::string> Select(const std::string& sql) {
    std::unique_ptr<TQuorQuery> query = NewQuery();
    query->SetSQL(sql);
    query->Open();
    return Rows(*query);
  }

  // The native code of the engine's error the action raises; 0 for none,
  // -1 for an error of the engine that carries no code.
  static int32_t ErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const QTblException& e) {
      return e.NativeError();
    } catch (const Exception&) {
      return -1;
    }
    return 0;
  }
};

using Lines = std::vector<std::string>;

TEST_F(StatementRulesTest, CountOverACrossJoinCountsEveryPair) {
  const struct {
    const char* sql;
    Lines expected;
  } cases[] = {
      {"SELECT COUNT(*) FROM l, r", {"12"}},
      {"SELECT COUNT(*) FROM l CROSS JOIN r", {"12"}},
      {"SELECT COUNT(*) FROM l, r WHERE l.a > 1", {"8"}},
      {"SELECT COUNT(*) FROM l CROSS JOIN r WHERE l.a = r.b", {"3"}},
      {"SELECT COUNT(*) FROM l, r WHERE l.a > 5", {"0"}},
      {"SELECT COUNT(*), 7 FROM l, r", {"12|7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Select(c.sql), c.expected);
  }
}

TEST_F(StatementRulesTest, SubQueriesAndLastAutoIncAmongValuesReadTheQuerysDatabase) {
  Exec("CREATE TABLE u (v INTEGER, s STRING(5))");
  Exec("INSERT INTO u VALUES ((SELECT MAX(a) FROM l), 'm')");
  Exec("INSERT INTO u (s, v) VALUES ('n', (SELECT COUNT(*) FROM r WHERE c IS NULL) + 10)");
  EXPECT_EQ(Select("SELECT v, s FROM u"), (Lines{"3|m", "12|n"}));

  Exec("CREATE TABLE ai (id AUTOINC, v INTEGER)");
  Exec("INSERT INTO ai (v) VALUES (5)");
  Exec("INSERT INTO ai (v) VALUES (LASTAUTOINC(ai))");
  EXPECT_EQ(Select("SELECT id, v FROM ai"), (Lines{"1|5", "2|1"}));

  // A scalar sub-query without exactly one row fails the insert.
  EXPECT_EQ(ErrorOf([] { Exec("INSERT INTO u VALUES ((SELECT a FROM l WHERE a > 9), 'z')"); }), 56);
  EXPECT_EQ(ErrorOf([] { Exec("INSERT INTO u VALUES ((SELECT a FROM l), 'z')"); }), 57);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM u"), Lines{"2"});
}

TEST_F(StatementRulesTest, AggregatesWhereNoGroupStandsAreRefusedBeforeAnyRowChanges) {
  const char* statements[] = {
      "UPDATE l SET a = SUM(a)",
      "UPDATE l SET a = 1 + COUNT(*) WHERE a = 1",
      "INSERT INTO l VALUES (COUNT(*))",
      "SELECT SUM(SUM(a)) FROM l",
      "SELECT MAX(COUNT(*) + 1) FROM l",
      "SELECT a FROM l WHERE COUNT(*) > 0",
      "DELETE FROM l WHERE a < AVG(a)",
      "SELECT a FROM l JOIN r ON MIN(b) = a",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    EXPECT_NE(ErrorOf([&] { Exec(sql); }), 0);
    EXPECT_EQ(Select("SELECT a FROM l"), (Lines{"1", "2", "3"}));
  }
  // Where a group stands they count as before.
  EXPECT_EQ(Select("SELECT SUM(a), COUNT(*) FROM l"), Lines{"6|3"});
  EXPECT_EQ(Select("SELECT b, COUNT(*) FROM r GROUP BY b HAVING COUNT(*) > 1"), Lines{"2|2"});
  EXPECT_EQ(Select("SELECT a FROM l WHERE a = (SELECT MAX(a) FROM l)"), Lines{"3"});
}

TEST_F(StatementRulesTest, LikeTakesANullTextAsEmpty) {
  const struct {
    const char* condition;
    Lines expected;  // the rows of r (b) kept, in table order
  } cases[] = {
      {"c LIKE '%'", {"1", "2", "2", "9"}},
      {"c LIKE '%%'", {"1", "9"}},
      {"c LIKE '%%%'", {"1", "9"}},
      {"c NOT LIKE '%%'", {"2", "2"}},
      {"c LIKE '_%'", {"1", "9"}},
      {"c LIKE ''", {"2", "2"}},
      {"c LIKE NULL", {"2", "2"}},
      {"c LIKE 'y%%'", {"9"}},
      {"c LIKE 'yy%%'", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(Select(std::string("SELECT b FROM r WHERE ") + c.condition), c.expected);
  }
}

TEST_F(StatementRulesTest, ExecSqlOfASelectRaisesWhatOpenWould) {
  const struct {
    const char* sql;
    int32_t code;
  } cases[] = {
      {"SELECT a FROM l WHERE a = (SELECT b FROM r WHERE b > 100)", 56},
      {"SELECT a FROM l WHERE a = (SELECT b FROM r)", 57},
      {"SELECT a, c FROM l, r WHERE a = (SELECT b FROM r)", 57},
      {"SELECT a FROM l WHERE a = (SELECT b FROM r WHERE b = 9)", 0},
      {"SELECT a FROM l WHERE a > 1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::unique_ptr<TQuorQuery> query = NewQuery();
    query->SetSQL(c.sql);
    EXPECT_EQ(ErrorOf([&] { query->ExecSQL(); }), c.code);
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(ErrorOf([&] { query->Open(); }), c.code);
  }
}

}  // namespace
}  // namespace vl
