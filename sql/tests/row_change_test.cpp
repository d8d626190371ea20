// UPDATE and DELETE against a model of the table: each matching row changes
// once, RowsAffected counts exactly the rows changed, also when a statement
// fails part-way, and a condition that is not a function of the row alone
// still removes only rows that existed.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/tbl_exception.h"
#include "sql/tests/query_fixture.h"

namespace vl {
namespace {

class RowChangeTest : public testing::QueryFixture {
 protected:
  void SetUp() override {
    QueryFixture::SetUp();
    Exec("CREATE TABLE t (id AUTOINC, a INTEGER, PRIMARY KEY (id))");
  }

  // Runs a statement and gives its RowsAffected.
  static int32_t Run(const std::string& sql) {
    std::unique_ptr<TQuorQuery> query = NewQuery();
    query->SetSQL(sql);
    query->ExecSQL();
    return query->RowsAffected();
  }

  // The stored rows, id to a.
  static std::map<int64_t, int64_t> Stored() {
    std::unique_ptr<TQuorQuery> query = NewQuery();
    query->SetSQL("SELECT id, a FROM t");
    query->Open();
    std::map<int64_t, int64_t> rows;
    for (query->First(); !query->Eof(); query->Next()) {
      const int64_t id = query->Fields()[0].AsInteger();
      EXPECT_EQ(rows.count(id), 0u) << "id " << id << " twice";
      rows[id] = query->Fields()[1].AsInteger();
    }
    return rows;
  }
};

TEST_F(RowChangeTest, RandomStatementsMatchAModelTable) {
  std::mt19937 random(20261213);
  std::map<int64_t, int64_t> model;
  for (int64_t id = 1; id <= 60; ++id) {
    const int64_t a = static_cast<int64_t>(random() % 50);
    Run("INSERT INTO t (a) VALUES (" + std::to_string(a) + ")");
    model[id] = a;
  }
  ASSERT_EQ(Stored(), model);
  for (int step = 0; step < 40; ++step) {
    const int64_t low = static_cast<int64_t>(random() % 60);
    const int64_t high = low + static_cast<int64_t>(random() % 30);
    const std::string where =
        " WHERE a >= " + std::to_string(low) + " AND a <= " + std::to_string(high);
    int32_t expected = 0;
    std::string sql;
    if (random() % 3 == 0) {
      sql = "DELETE FROM t" + where;
      for (auto it = model.begin(); it != model.end();) {
        if (it->second >= low && it->second <= high) {
          it = model.erase(it);
          ++expected;
        } else {
          ++it;
        }
      }
    } else {
      // The new value may match again (a shift inside the range) or leave
      // the view: either way each row changes once.
      const int64_t shift = static_cast<int64_t>(random() % 21) - 10;
      sql = "UPDATE t SET a = a " + std::string(shift < 0 ? "- " : "+ ") +
            std::to_string(shift < 0 ? -shift : shift) + where + " ORDER BY a";
      for (auto& [id, a] : model) {
        if (a >= low && a <= high) {
          a += shift;
          ++expected;
        }
      }
    }
    ASSERT_EQ(Run(sql), expected) << sql;
    ASSERT_EQ(Stored(), model) << sql;
  }
}

TEST_F(RowChangeTest, RandomDeleteLeavesOnlyRowsThatExisted) {
  for (int i = 0; i < 200; ++i) Run("INSERT INTO t (a) VALUES (" + std::to_string(i) + ")");
  const std::map<int64_t, int64_t> before = Stored();
  const int32_t deleted = Run("DELETE FROM t WHERE RANDOM < 0.5");
  const std::map<int64_t, int64_t> after = Stored();
  EXPECT_EQ(deleted, static_cast<int32_t>(before.size() - after.size()));
  for (const auto& [id, a] : after) {
    const auto it = before.find(id);
    ASSERT_NE(it, before.end()) << "id " << id;
    EXPECT_EQ(it->second, a);
  }
  // With 200 rows, neither none nor all remaining is a sign of a condition
  // evaluated on the wrong rows rather than of chance.
  EXPECT_GT(deleted, 0);
  EXPECT_LT(deleted, 200);
}

TEST_F(RowChangeTest, RowsAffectedCountsTheRowsChangedBeforeAFailure) {
  for (int i = 1; i <= 3; ++i) Run("INSERT INTO t (a) VALUES (" + std::to_string(i) + ")");
  Exec("CREATE UNIQUE INDEX ua ON t (a)");
  std::unique_ptr<TQuorQuery> query = NewQuery();
  // The first row takes 9; the second collides with it.
  query->SetSQL("UPDATE t SET a = 9");
  EXPECT_ANY_THROW(query->ExecSQL());
  EXPECT_EQ(query->RowsAffected(), 1);
  EXPECT_EQ(Stored(), (std::map<int64_t, int64_t>{{1, 9}, {2, 2}, {3, 3}}));

  // An id that another record holds: nothing of that row changes, and
  // RowsAffected says the statement failed on it.
  query->SetSQL("UPDATE t SET a = 7, id = 3 WHERE id = 2");
  try {
    query->ExecSQL();
    ADD_FAILURE() << "no error";
  } catch (const QTblException& e) {
    EXPECT_EQ(e.NativeError(), 2157);
  }
  EXPECT_EQ(query->RowsAffected(), -1);
  EXPECT_EQ(Stored(), (std::map<int64_t, int64_t>{{1, 9}, {2, 2}, {3, 3}}));

  // A refused statement changes nothing and reports no rows.
  Exec("CREATE TABLE u (a INTEGER)");
  query->SetSQL("DELETE FROM t, u");
  EXPECT_ANY_THROW(query->ExecSQL());
  EXPECT_EQ(query->RowsAffected(), 0);
  EXPECT_EQ(Stored().size(), 3u);
}

}  // namespace
}  // namespace vl
