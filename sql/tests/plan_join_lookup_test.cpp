// A join that finds a stored side's rows through its index must give the
// rows, and the order, of the join that reads both sides whole. Random small
// tables (nulls, duplicates, texts differing only in case, integer and float
// keys), indexes of every kind on the larger side, WHERE on either side, and
// every join kind, each run both ways.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/quor_table.h"
#include "sql/plan_join.h"
#include "sql/tests/plan_fixture.h"

namespace vl::testing {
namespace {

using Strings = std::vector<std::string>;

// The key values of one side: a field type and a pool drawn from (a null
// among them).
struct KeyPool {
  ColumnSpec column;
  std::vector<TQTblValue> values;
};

KeyPool Integers() {
  return {{"k", ftInteger}, {Null(ftInteger), Int(1), Int(2), Int(3), Int(9), Int(10), Int(-4)}};
}
KeyPool Smallints() {
  return {{"k", ftSmallint}, {Null(ftSmallint), Int(1), Int(2), Int(9), Int(10)}};
}
KeyPool Floats() {
  return {{"k", ftFloat}, {Null(ftFloat), Flt(1), Flt(2), Flt(2.5), Flt(10), Flt(1e12)}};
}
KeyPool Largeints() {
  return {{"k", ftLargeint}, {Null(ftLargeint), Large(2), Large(9), Large(int64_t{1} << 40)}};
}
KeyPool CaseTexts() {
  return {{"k", ftString, 4}, {Null(ftString), Str(""), Str("a"), Str("A"), Str("b"), Str("B"),
                               Str("ab"), Str("aB"), Str("abcdef")}};
}
KeyPool Numerals() {
  return {{"k", ftString, 4}, {Null(ftString), Str("1"), Str("2"), Str("10"), Str("9")}};
}

struct IndexShape {
  const char* what;
  const char* fields;  // nullptr: no index
  TIndexOptions options;
  const char* desc;
  const char* case_ins;
  bool two_keys = false;  // the join's keys are k and t, as the index's
};

const IndexShape kIndexes[] = {
    {"none", nullptr, {}, "", ""},
    {"ascending", "k", {}, "", ""},
    {"descending", "k", {ixDescending}, "k", ""},
    {"case-insensitive", "k", {ixCaseInsensitive}, "", "k"},
    {"two fields", "k;p", {}, "", ""},
    {"both keys", "k;t", {}, "", "", true},
    {"not led by the key", "p;k", {}, "", ""},
};

struct KindShape {
  TQTblJoinKind kind;
  bool big_on_left;
};

const KindShape kKinds[] = {
    {jkInner, false}, {jkInner, true}, {jkLeft, false}, {jkRight, true},
    // Kinds that keep the larger side's unmatched rows: read whole.
    {jkLeft, true},   {jkRight, false}, {jkFull, false}, {jkFull, true},
};

class PlanJoinLookupTest : public PlanFixture {
 protected:
  // A table of rows (k, p, t): k from the pool, p the row's number, t a
  // tag that WHERE conditions test.
  void Store(const std::string& name, const KeyPool& pool, int rows, std::mt19937& rng) {
    std::vector<std::vector<TQTblValue>> values;
    const char* tags[] = {"x", "y", "z"};
    for (int r = 0; r < rows; ++r) {
      values.push_back({pool.values[rng() % pool.values.size()], Int(r), Str(tags[rng() % 3])});
    }
    MakeTable(name, {pool.column, {"p", ftInteger}, {"t", ftString, 2}}, values);
  }

  void AddIndex(const std::string& table_name, const IndexShape& shape) {
    if (shape.fields == nullptr) return;
    TQuorTable table;
    table.SetDatabaseName("MEMORY");
    table.SetInMemory(true);
    table.SetTableName(table_name);
    table.Open();
    table.AddIndex("ByKey", shape.fields, shape.options, shape.desc, shape.case_ins);
    table.Close();
  }

  // The join of small and big as the shape says, run with or without index
  // lookups; the rows it gives, and whether it looked rows up.
  Strings Run(const std::string& small, const std::string& big, const KindShape& shape,
              const std::string& small_where, const std::string& big_where, bool on_condition,
              bool lookups, bool& looked_up, bool two_keys = false) {
    auto small_op = Table(small);
    auto big_op = Table(big);
    if (!small_where.empty()) small_op->SetWhereExpression(Condition(small_where));
    if (!big_where.empty()) big_op->SetWhereExpression(Condition(big_where));
    TQTblFields left_keys, right_keys;
    for (const char* key : {"k", "t"}) {
      if (key[0] == 't' && !two_keys) break;
      TQTblSelectListItem l, r;
      l.TableName = shape.big_on_left ? big : small;
      r.TableName = shape.big_on_left ? small : big;
      l.FieldName = r.FieldName = key;
      left_keys.Add(std::move(l));
      right_keys.Add(std::move(r));
    }
    auto join = shape.big_on_left
                    ? std::make_unique<TQuorAOJoin>(std::move(big_op), std::move(small_op),
                                                    shape.kind, false, &left_keys, &right_keys)
                    : std::make_unique<TQuorAOJoin>(std::move(small_op), std::move(big_op),
                                                    shape.kind, false, &left_keys, &right_keys);
    join->IndexLookups = lookups;
    if (on_condition) join->SetOnExpression(Condition(small + ".t <> " + big + ".t"));
    std::vector<TQTblSelectListItem> all;
    join->SetSelectList(all, false);
    join->Execute(false);
    looked_up = join->LookedUp();
    return Rows(*join);
  }
};

TEST_F(PlanJoinLookupTest, LookupsGiveTheRowsAndOrderOfTheFullRead) {
  struct PoolPair {
    const char* what;
    std::function<KeyPool()> small, big;
  } pairs[] = {
      {"integer = integer", Integers, Integers},
      {"float = integer", Floats, Integers},
      {"largeint = smallint", Largeints, Smallints},
      {"text = text", CaseTexts, CaseTexts},
      {"integer = text (no lookup)", Integers, Numerals},
      {"integer = float (no lookup)", Integers, Floats},
  };
  int tried = 0, looked_up_runs = 0;
  for (const PoolPair& pair : pairs) {
    for (const IndexShape& index : kIndexes) {
      for (int seed = 0; seed < 4; ++seed) {
        std::mt19937 rng(static_cast<unsigned>(seed * 7919 + tried));
        const std::string small = "S" + std::to_string(tried);
        const std::string big = "B" + std::to_string(tried);
        ++tried;
        const int small_rows = static_cast<int>(rng() % 5);
        Store(small, pair.small(), small_rows, rng);
        Store(big, pair.big(), small_rows * 4 + 4 + static_cast<int>(rng() % 12), rng);
        AddIndex(big, index);
        const KindShape& kind = kKinds[rng() % std::size(kKinds)];
        const char* wheres[] = {"", "t <> 'x'", "p > 1"};
        const std::string small_where = wheres[rng() % 3];
        const std::string big_where = wheres[rng() % 3];
        const bool on = kind.kind != jkInner && rng() % 3 == 0;
        SCOPED_TRACE(std::string(pair.what) + ", index " + index.what + ", kind " +
                     std::to_string(int{kind.kind}) + (kind.big_on_left ? " big left" : "") +
                     ", where " + small_where + " / " + big_where + (on ? ", on" : "") +
                     ", tables " + small + " " + big);
        bool looked_up = false, unused = false;
        const Strings with =
            Run(small, big, kind, small_where, big_where, on, true, looked_up, index.two_keys);
        const Strings without =
            Run(small, big, kind, small_where, big_where, on, false, unused, index.two_keys);
        EXPECT_EQ(with, without);
        EXPECT_FALSE(unused);
        if (looked_up) ++looked_up_runs;
        // Only a side whose unmatched rows are dropped is looked up.
        const bool keeps_big = kind.kind == jkFull ||
                               (kind.kind == jkLeft && kind.big_on_left) ||
                               (kind.kind == jkRight && !kind.big_on_left);
        if (keeps_big) {
          EXPECT_FALSE(looked_up);
        }
      }
    }
  }
  // The lookups ran in a good share of the cases, not only the full reads.
  EXPECT_GT(looked_up_runs, tried / 5);
}

// The lookup must place the cursor afresh: the first looked-up row is not
// the row the larger side's cursor stood on before.
TEST_F(PlanJoinLookupTest, RowsComeFromTheLookedUpRecords) {
  MakeTable("Few", {{"k", ftInteger}, {"name", ftString, 5}}, {{Int(7), Str("seven")}});
  std::vector<std::vector<TQTblValue>> many;
  for (int r = 0; r < 20; ++r) many.push_back({Int(r % 10), Str("v" + std::to_string(r))});
  MakeTable("Many", {{"k", ftInteger}, {"v", ftString, 5}}, many);
  AddIndex("Many", kIndexes[1]);
  for (const TQTblJoinKind kind : {jkInner, jkLeft}) {
    bool looked_up = false;
    const Strings rows = Run("Few", "Many", {kind, false}, "", "", false, true, looked_up);
    EXPECT_TRUE(looked_up);
    EXPECT_EQ(rows, (Strings{"7|seven|7|v7", "7|seven|7|v17"}));
  }
}

// A join on two keys orders a stored side by an index on both keys where
// the table has one, instead of building a temporary index for every run;
// the rows and their order are those of the temporary index.
TEST_F(PlanJoinLookupTest, JoinOnTwoKeysOrdersByAStoredIndexOnBoth) {
  std::mt19937 rng(11);
  Store("Small", Integers(), 6, rng);
  Store("Big", Integers(), 40, rng);
  const KindShape full{jkFull, false};
  bool looked_up = false;
  const Strings temporary = Run("Small", "Big", full, "", "", false, false, looked_up, true);
  AddIndex("Big", kIndexes[5]);
  TQuorTable held;
  held.SetDatabaseName("MEMORY");
  held.SetInMemory(true);
  held.SetTableName("Big");
  held.Open();
  const int32_t indexes = held.DataManager()->Indexes().Count();
  EXPECT_EQ(Run("Small", "Big", full, "", "", false, false, looked_up, true), temporary);
  EXPECT_EQ(held.DataManager()->Indexes().Count(), indexes);
  held.Close();
}

}  // namespace
}  // namespace vl::testing
