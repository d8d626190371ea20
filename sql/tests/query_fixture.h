// The plan tests' memory database with query components on it: statements
// run through ExecSQL, results read back as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/quor_query.h"
#include "sql/tests/plan_fixture.h"

namespace vl::testing {

class QueryFixture : public PlanFixture {
 protected:
  static std::unique_ptr<TQuorQuery> NewQuery() {
    auto query = std::make_unique<TQuorQuery>();
    query->SetDatabaseName("MEMORY");
    query->SetInMemory(true);
    return query;
  }
  static void Exec(const std::string& sql) {
    std::unique_ptr<TQuorQuery> query = NewQuery();
    query->SetSQL(sql);
    query->ExecSQL();
  }
  // The shown rows, each as its fields' texts joined by "|".
  static std::vector<std::string> Rows(TQuorQuery& query) {
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string row;
      for (int i = 0; i < query.FieldCount(); ++i) {
        if (i > 0) row += '|';
        row += query.Fields()[i].AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }
};

}  // namespace vl::testing
