// Joins and set operations over random small tables, checked against a
// nested-loop model: the same rows, and the order the operators promise.
// Keys are of two types (an Integer meeting a String, which meet as text),
// with duplicates, nulls and empty strings (which are nulls).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/value_compare.h"
#include "sql/plan_join.h"
#include "sql/plan_set_operation.h"
#include "sql/tests/plan_fixture.h"

namespace vl::testing {
namespace {

using Strings = std::vector<std::string>;
using Cell = std::optional<std::string>;  // nullopt: null
// One row of either table. k is held as text for both key types, so the model has a single form to
// compare, and Store turns it into an Integer where the column needs one.
struct Row {
  Cell k;
  Cell s;
};

// A null prints as NULL. RandomRows makes no cell with that text, so the marker can be turned back
// into a null when the order of the result is checked.
std::string Show(const Cell& c) { return c ? *c : "NULL"; }

// Text order of the engine's compare (collation), nulls first.
int CompareText(const Cell& a, const Cell& b) {
  // Two nulls compare as equal here. The set operations rely on that, while the join model has to
  // rule out null keys itself before it calls this.
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  TQTblValue x = Str(*a), y = Str(*b);
  const uint8_t r = CompareValues(x, y, false, false);
  return r == kCompareEqual ? 0 : r == kCompareLess ? -1 : 1;
}

class PlanModelTest : public PlanFixture {
 protected:
  // A random row set: k from a few numbers (as Integer or as text), s from
  // a few strings; nulls and empty strings among both.
  std::vector<Row> RandomRows(std::mt19937& rng, bool text_keys) {
    // Zero to six rows, so empty inputs turn up among the seeds as well.
    std::vector<Row> rows(rng() % 7);
    const char* texts[] = {"", "a", "b", "2"};
    for (Row& row : rows) {
      // Numbers whose text order is not their numeric order.
      const int keys[] = {-1, 1, 2, 9, 10, 11};  // -1: null
      const int k = keys[rng() % 6];
      // The second draw happens for text keys alone, because && stops early. The order and number
      // of draws fix the rows of a seed, so an extra draw anywhere changes the tables that follow
      // it.
      if (k >= 0) row.k = text_keys && rng() % 5 == 0 ? std::string() : std::to_string(k);
      // A quarter of the cells stay null here, and a quarter of the rest get the empty string,
      // which becomes null below: 1/4 + 3/16, so 7 in 16 are null.
      if (rng() % 4 != 0) row.s = texts[rng() % 4];
      // Empty strings become nulls before the rows leave this method, so the model and Store work
      // from the same value.
      if (row.k && row.k->empty()) row.k.reset();
      if (row.s && row.s->empty()) row.s.reset();
    }
    return rows;
  }

  // Writes the rows as a table with columns k and s, or s and k when swapped. The cells and the
  // column specs must be swapped together, or values would land under the wrong column.
  void Store(const std::string& name, const std::vector<Row>& rows, bool text_keys, bool swapped) {
    std::vector<std::vector<TQTblValue>> values;
    for (const Row& row : rows) {
      // A null also carries the type of its column, so the key's type decides which null is made.
      // std::stoi meets digits alone, as null keys are handled first.
      TQTblValue k = !row.k ? Null(text_keys ? ftString : ftInteger)
                            : text_keys ? Str(*row.k) : Int(std::stoi(*row.k));
      TQTblValue s = row.s ? Str(*row.s) : Null(ftString);
      values.push_back(swapped ? std::vector<TQTblValue>{s, k} : std::vector<TQTblValue>{k, s});
    }
    const ColumnSpec k{"k", text_keys ? ftString : ftInteger, text_keys ? 4 : 0};
    const ColumnSpec s{"s", ftString, 4};
    MakeTable(name, swapped ? std::vector<ColumnSpec>{s, k} : std::vector<ColumnSpec>{k, s}, values);
  }

  // Takes a copy, so the caller's rows keep the order that is checked afterwards.
  static Strings Sorted(Strings rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(PlanModelTest, JoinsMatchANestedLoopModel) {
  // Fixed seeds make a failure repeatable: mt19937 yields the same numbers on each platform, and
  // the rows come from plain remainders and not from a library distribution.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::vector<Row> left = RandomRows(rng, false);
    const std::vector<Row> right = RandomRows(rng, true);
    // Each seed has its own table names, so its tables don't meet those of an earlier seed in the
    // same database.
    const std::string l = "L" + std::to_string(seed), r = "R" + std::to_string(seed);
    Store(l, left, false, false);
    Store(r, right, true, false);
    for (TQTblJoinKind kind : {jkCross, jkInner, jkLeft, jkRight, jkFull}) {
      SCOPED_TRACE("kind " + std::to_string(kind));
      // The model.
      Strings expected;
      std::vector<std::pair<Cell, std::string>> keyed;  // key, row
      // Marks the right rows that found a partner. It starts afresh for each join kind, since the
      // leftovers are what right and full joins add.
      std::vector<bool> right_used(right.size(), false);
      for (const Row& a : left) {
        bool matched = false;
        for (size_t j = 0; j < right.size(); ++j) {
          const Row& b = right[j];
          // A cross join takes each pair. The other kinds need both keys present: CompareText
          // calls two nulls equal, so without the test for presence a null key would join another
          // null key.
          if (kind != jkCross && !(a.k && b.k && CompareText(a.k, b.k) == 0)) continue;
          matched = true;
          right_used[j] = true;
          expected.push_back(Show(a.k) + "|" + Show(a.s) + "|" + Show(b.k) + "|" + Show(b.s));
        }
        // A left row without a partner appears once, with nulls for the right side.
        if (!matched && (kind == jkLeft || kind == jkFull)) {
          expected.push_back(Show(a.k) + "|" + Show(a.s) + "|NULL|NULL");
        }
      }
      // Leftover right rows go to the end whatever their key, so the model's order is not the
      // operator's, and the two are compared sorted.
      for (size_t j = 0; j < right.size(); ++j) {
        if (!right_used[j] && (kind == jkRight || kind == jkFull)) {
          expected.push_back("NULL|NULL|" + Show(right[j].k) + "|" + Show(right[j].s));
        }
      }
      // The operator.
      TQTblFields lf, rf;
      TQTblSelectListItem a, b;
      a.TableName = l;
      a.FieldName = "k";
      b.TableName = r;
      b.FieldName = "k";
      lf.Add(std::move(a));
      rf.Add(std::move(b));
      auto join = std::make_unique<TQuorAOJoin>(Table(l), Table(r), kind, false, &lf, &rf);
      // An empty list stands for all columns, which gives rows of the form left k, left s, right
      // k, right s.
      std::vector<TQTblSelectListItem> all;
      join->SetSelectList(all, false);
      join->Execute(false);
      const Strings got = Rows(*join);
      if (kind == jkCross) {
        EXPECT_EQ(got, expected);  // left-major, in the tables' order
        continue;
      }
      // Sorting sets the order aside but keeps the duplicates, so a row that comes once too often
      // still fails.
      EXPECT_EQ(Sorted(got), Sorted(expected));
      // Ascending by key, the key being the present side's.
      Cell previous;
      bool first = true;
      for (const std::string& row : got) {
        // Cuts both keys out of the row. For "NULL|NULL|10|a" the bars are at 4, 9 and 12, so lk
        // is "NULL" and rk is the two characters from 10, "10".
        const size_t p1 = row.find('|'), p2 = row.find('|', p1 + 1), p3 = row.find('|', p2 + 1);
        std::string lk = row.substr(0, p1), rk = row.substr(p2 + 1, p3 - p2 - 1);
        // A row from the right side alone has no left key, so its right key counts. If both are
        // NULL the key is null and belongs at the front.
        const std::string key = lk != "NULL" ? lk : rk;
        const Cell cell = key == "NULL" ? Cell() : Cell(key);
        if (!first) {
          // Equal neighbours are allowed, as keys repeat. The order is that of text, so 10 comes
          // before 2 although the left column holds Integers.
          EXPECT_LE(CompareText(previous, cell), 0) << row;
        }
        previous = cell;
        first = false;
      }
    }
  }
}

TEST_F(PlanModelTest, SetOperationsMatchANestedLoopModel) {
  for (uint32_t seed = 100; seed < 140; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::vector<Row> left = RandomRows(rng, false);
    const std::vector<Row> right = RandomRows(rng, true);
    const std::string l = "A" + std::to_string(seed), r = "B" + std::to_string(seed),
                      rs = "C" + std::to_string(seed);
    Store(l, left, false, false);
    Store(r, right, true, false);
    Store(rs, right, true, true);  // the same rows, columns in the other order
    auto text = [](const Row& row) { return Show(row.k) + "|" + Show(row.s); };
    // Nulls equal each other here, unlike in the join model: a row with a null key can be found on
    // the other side.
    auto equal = [](const Row& a, const Row& b) {
      return CompareText(a.k, b.k) == 0 && CompareText(a.s, b.s) == 0;
    };
    for (TQTblUnionKind kind : {ukUnion, ukIntersect, ukExcept}) {
      for (bool distinct : {false, true}) {
        Strings expected;
        if (kind == ukUnion) {
          for (const Row& row : left) expected.push_back(text(row));
          for (const Row& row : right) expected.push_back(text(row));
        } else {
          for (const Row& a : left) {
            const bool found = std::any_of(right.begin(), right.end(), [&](const Row& b) { return equal(a, b); });
            // Intersect keeps the left rows that were found, except those that were not. Each left
            // row is judged by itself, so two equal left rows both stay even if the right side
            // holds one match.
            if (found == (kind == ukIntersect)) expected.push_back(text(a));
          }
        }
        if (distinct) {
          Strings unique;
          for (const std::string& row : expected) {
            // Keeps the first of equal rows, so the remaining rows stay in their order of
            // appearance.
            if (std::find(unique.begin(), unique.end(), row) == unique.end()) unique.push_back(row);
          }
          expected = unique;
        }
        // By position the right input is r, with its columns in the left's order. By name it is
        // rs, with the columns swapped. Both must give the same expected rows.
        for (bool corresponding : {false, true}) {
          SCOPED_TRACE("kind " + std::to_string(kind) + (distinct ? " distinct" : " all") +
                       (corresponding ? " corresponding" : ""));
          auto op = std::make_unique<TQuorAOUnion>(Table(l), Table(corresponding ? rs : r), kind,
                                                   corresponding, distinct, nullptr);
          op->Execute(false);
          const Strings got = Rows(*op);
          if (kind == ukUnion && !distinct) {
            EXPECT_EQ(got, expected);  // every left row, then every right row
            continue;
          }
          EXPECT_EQ(Sorted(got), Sorted(expected));
          if (kind == ukUnion) continue;
          for (size_t i = 1; i < got.size(); ++i) {
            // Checks the order of the first field alone. Rows with the same k may come in either
            // order of s.
            const size_t p = got[i].find('|'), q = got[i - 1].find('|');
            const Cell k = got[i].substr(0, p) == "NULL" ? Cell() : Cell(got[i].substr(0, p));
            const Cell pk = got[i - 1].substr(0, q) == "NULL" ? Cell() : Cell(got[i - 1].substr(0, q));
            EXPECT_LE(CompareText(pk, k), 0) << got[i - 1] << " before " << got[i];
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vl::testing
