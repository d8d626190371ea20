// A model test of the visible-record list: random inserts, moving edits and
// deletes through the dataset under test and through a second dataset,
// filters, key ranges (both Exclusive settings), index switches, an SQL
// WHERE condition, DISTINCT and TOP. After every step the list must equal a
// fresh evaluation of a plain model, and the cursor must stand where the
// step left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>

#include "engine/tests/dataset_fixture.h"
#include "engine/where_condition.h"

namespace vl {
namespace {

// Drives one dataset through 1500 random steps and mirrors each change in model_, a map from
// record id to Rec in which an empty optional stands for a null field. The test class also
// remembers the index, filter, range, WHERE, DISTINCT and TOP settings now in force. From these
// Expected works out the visible ids from scratch, and the test compares them with the dataset's
// count, cursor and full walk. A step must therefore change the dataset and the model together, or
// every later comparison is off.
struct Rec {
  std::optional<std::string> name;
  std::optional<int32_t> amount;
  int16_t kind = 0;
};

// Amount is a multiple of 3 (nulls fail).
class ThirdsCondition : public TQuorWhereCondition {
 public:
  void Evaluate(TQuorDataset& dataset, TQTblValue& result) override {
    TQTblValue amount;
    dataset.GetFieldValue(amount, 1, true);
    if (amount.IsNull()) {
      // A null Amount gives a null result instead of false; Expected counts such a record as left
      // out.
      ValueSetNull(result, ftBoolean);
      return;
    }
    int32_t value;
    std::memcpy(&value, amount.Data(), 4);
    ValueSetBoolean(result, value % 3 == 0);
  }
};

struct Filter {
  const char* text;
  bool (*test)(const Rec&);
};

// Each entry states one condition twice, as filter text and as a test on a Rec, and the two must
// agree on nulls as well. A null Amount fails "Amount > 10" but passes "not (Amount <= 5)",
// because the inner comparison does not hold and is then negated.
const Filter kFilters[] = {
    {"", [](const Rec&) { return true; }},
    {"Amount > 10", [](const Rec& r) { return r.amount && *r.amount > 10; }},
    {"Kind = 2", [](const Rec& r) { return r.kind == 2; }},
    // Without foNoPartialCompare a text compares as a prefix.
    {"Name = 'b'", [](const Rec& r) { return r.name && r.name->rfind("b", 0) == 0; }},
    {"Name >= 'c'", [](const Rec& r) { return r.name && *r.name >= "c"; }},
    {"Amount is null or Kind = 1", [](const Rec& r) { return !r.amount || r.kind == 1; }},
    {"not (Amount <= 5)", [](const Rec& r) { return !(r.amount && *r.amount <= 5); }},
};

// index_ is a position in this list. The cases in Before, the field names in the index switch and
// the range step's test for 2 (ByAmount) all depend on its order.
const char* const kIndexes[] = {"", "ByName", "ByAmount", "ByKindName"};

class DatasetModelTest : public DatasetFixture {
 protected:
  void SetUp() override {
    DatasetFixture::SetUp();
    TFieldDefs fields;
    fields.Add("Name", ftString, 8);
    fields.Add("Amount", ftInteger);
    fields.Add("Kind", ftSmallint);
    TIndexDefs indexes;
    indexes.Add("ByName", "Name", {});
    indexes.Add("ByAmount", "Amount", {});
    indexes.Add("ByKindName", "Kind;Name", {});
    MakeTable("M", fields, indexes);
  }

  // The model's order under an index: its key, then the record id.
  bool Before(uint32_t a, uint32_t b) const {
    const Rec& x = model_.at(a);
    const Rec& y = model_.at(b);
    // Every case must return the same tuple type, so unused places are filled with constants.
    // has_value stands ahead of the value so that nulls sort first, as false is less than true.
    auto key = [&](const Rec& r) {
      switch (index_) {
        case 1: return std::tuple(0, r.name.has_value(), r.name.value_or(""), 0, 0);
        case 2: return std::tuple(0, r.amount.has_value(), std::string(), r.amount.value_or(0), 0);
        case 3: return std::tuple(static_cast<int>(r.kind), r.name.has_value(), r.name.value_or(""), 0, 0);
        default: return std::tuple(0, false, std::string(), 0, 0);
      }
    };
    const auto kx = key(x), ky = key(y);
    // Equal keys fall back to the id: of two records with Kind 2 and Name "b", id 4 comes before
    // id 9. Index 0 gives all records the same key, which leaves plain id order.
    return kx != ky ? kx < ky : a < b;
  }

  std::vector<uint32_t> Expected() const {
    std::vector<uint32_t> ids;
    // The map is walked by rising id, so ids starts out in id order; the DISTINCT step below needs
    // that.
    for (const auto& [id, rec] : model_)
      if (kFilters[filter_].test(rec) && (!where_ || (rec.amount && *rec.amount % 3 == 0)))
        ids.push_back(id);
    // DISTINCT comes after the filters but before the range. If kind 2 has id 3 with Amount 20 and
    // id 7 with Amount 5, id 3 stands for the kind, and a range of 0 to 10 then removes kind 2
    // altogether.
    if (distinct_) {
      // The first of each kind in the distinct index's order (kind, id).
      std::map<int16_t, uint32_t> first;
      // try_emplace keeps the entry already there, so each kind holds on to its lowest id.
      for (uint32_t id : ids) first.try_emplace(model_.at(id).kind, id);
      std::vector<uint32_t> kept;
      for (uint32_t id : ids)
        if (first.at(model_.at(id).kind) == id) kept.push_back(id);
      ids = kept;
    }
    std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return Before(a, b); });
    if (range_) {
      std::vector<uint32_t> kept;
      for (uint32_t id : ids) {
        const auto& amount = model_.at(id).amount;
        if (!amount) continue;  // nulls sort before every start key
        const bool after_start = start_exclusive_ ? *amount > start_ : *amount >= start_;
        const bool before_end = end_exclusive_ ? *amount < end_ : *amount <= end_;
        if (after_start && before_end) kept.push_back(id);
      }
      ids = kept;
    }
    // TOP counts within what the range left. With five ids, a start of 3 and a count of 2, j = 0
    // and 1 are skipped, j = 2 and 3 are kept, and the loop stops at j = 4.
    if (top_start_ >= 0 || top_count_ >= 0) {
      std::vector<uint32_t> kept;
      for (size_t j = 0; j < ids.size(); ++j) {
        if (top_start_ >= 0 && static_cast<int32_t>(j) + 1 < top_start_) continue;
        if (top_count_ >= 0 && static_cast<int32_t>(kept.size()) >= top_count_) break;
        kept.push_back(ids[j]);
      }
      ids = kept;
    }
    return ids;
  }

  Rec RandomRec() {
    Rec r;
    // Values come from small sets so that equal keys, filter hits and nulls are frequent: names of
    // one to three letters from a to e, amounts 0 to 20, kinds 0 to 3. About one name in eight and
    // one amount in six is null.
    if (rng_() % 8 != 0) {
      std::string name;
      const int length = 1 + static_cast<int>(rng_() % 3);
      for (int i = 0; i < length; ++i) name.push_back(static_cast<char>('a' + rng_() % 5));
      r.name = name;
    }
    if (rng_() % 6 != 0) r.amount = static_cast<int32_t>(rng_() % 21);
    r.kind = static_cast<int16_t>(rng_() % 4);
    return r;
  }
  static void Write(TQuorDataset& ds, const Rec& r) {
    // Nulls are cleared explicitly because in an edit the field still holds the record's old
    // value.
    r.name ? ds.FieldByName("Name").SetAsString(*r.name) : ds.FieldByName("Name").Clear();
    r.amount ? ds.FieldByName("Amount").SetAsInteger(*r.amount) : ds.FieldByName("Amount").Clear();
    ds.FieldByName("Kind").SetAsInteger(r.kind);
  }

  // The fixed seed repeats the same steps on each run, so a failing step number can be reached
  // again. Adding or removing one draw changes everything after it.
  std::mt19937 rng_{20261212};
  std::map<uint32_t, Rec> model_;
  int index_ = 0;
  size_t filter_ = 0;
  bool where_ = false;
  bool distinct_ = false;
  bool range_ = false;
  int32_t start_ = 0, end_ = 0;
  bool start_exclusive_ = false, end_exclusive_ = false;
  // -1 means no limit. A count of 0 is a real limit and gives an empty list.
  int32_t top_start_ = -1, top_count_ = -1;
};

TEST_F(DatasetModelTest, ListEqualsAFreshEvaluationAfterEveryStep) {
  TQuorDataset& a = OpenDataset("M");
  // b gets no filter, index or range, so it can reach every record in the model, including those a
  // hides.
  TQuorDataset& b = OpenDataset("M");
  ThirdsCondition thirds;
  for (int step = 0; step < 1500; ++step) {
    // Op 15, and any op whose condition fails, changes nothing; the checks after the chain still
    // run.
    const unsigned op = rng_() % 16;
    std::optional<uint32_t> expect_current;
    SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
    if (op <= 2) {  // insert through the dataset under test
      const Rec r = RandomRec();
      a.Append();
      Write(a, r);
      a.Post();
      // The new record's id, whether or not the dataset lists it.
      const auto id = static_cast<uint32_t>(a.DataManager()->Header().LastAutoInc);
      model_[id] = r;
      const std::vector<uint32_t> expected = Expected();
      if (std::find(expected.begin(), expected.end(), id) != expected.end()) expect_current = id;
    } else if (op <= 4 && !a.IsEmpty()) {  // a moving edit of the current record
      // The id is read before the edit, since the new values may take the record out of the list
      // and the cursor off it.
      const uint32_t id = CurrentId(a);
      const Rec r = RandomRec();
      a.Edit();
      Write(a, r);
      a.Post();
      model_[id] = r;
      const std::vector<uint32_t> expected = Expected();
      if (std::find(expected.begin(), expected.end(), id) != expected.end()) expect_current = id;
    } else if (op == 5 && !a.IsEmpty()) {
      // The model goes first because CurrentId must still read the record about to be deleted.
      model_.erase(CurrentId(a));
      a.Delete();
    } else if (op == 6) {  // the second dataset
      const unsigned what = rng_() % 3;
      if (what == 0 || b.IsEmpty()) {
        const Rec r = RandomRec();
        b.Append();
        Write(b, r);
        b.Post();
        model_[static_cast<uint32_t>(b.DataManager()->Header().LastAutoInc)] = r;
      } else {
        b.SetRecNo(1 + static_cast<int>(rng_() % static_cast<unsigned>(b.RecordCount())));
        if (what == 1) {
          const Rec r = RandomRec();
          b.Edit();
          Write(b, r);
          b.Post();
          model_[CurrentId(b)] = r;
        } else {
          model_.erase(CurrentId(b));
          b.Delete();
        }
      }
      // The other dataset's change shows at the next read; the buffers
      // the cursor holds are re-read by a refresh.
      a.Refresh();
    } else if (op == 7) {
      filter_ = rng_() % std::size(kFilters);
      a.SetFilter(kFilters[filter_].text);
      a.SetFiltered(filter_ != 0);
    } else if (op == 8) {  // index switch, which drops a range
      const int old_index = index_;
      index_ = static_cast<int>(rng_() % std::size(kIndexes));
      if (rng_() % 2 == 0 || index_ == 0) {
        // Naming the current index again changes nothing.
        if (index_ != old_index || index_ == 0) range_ = false;
        a.SetIndexName(kIndexes[index_]);
      } else {
        a.SetIndexFieldNames(index_ == 1 ? "Name" : index_ == 2 ? "Amount" : "Kind;Name");
        // Setting the index by field names drops the range even if they name ByAmount's field
        // again, whereas SetIndexName keeps it when the index is unchanged.
        range_ = false;
      }
    } else if (op == 9 && index_ == 2) {
      start_ = static_cast<int32_t>(rng_() % 15);
      // The width may be 0: with start and end both 4, the range holds Amount 4 if both ends are
      // inclusive and nothing if either is exclusive.
      end_ = start_ + static_cast<int32_t>(rng_() % 8);
      start_exclusive_ = rng_() % 2 == 0;
      end_exclusive_ = rng_() % 2 == 0;
      a.SetRangeStart();
      a.FieldByName("Amount").SetAsInteger(start_);
      // The exclusive setting belongs to the bound being entered, so it is given once after
      // SetRangeStart and again after SetRangeEnd.
      a.SetKeyExclusive(start_exclusive_);
      a.SetRangeEnd();
      a.FieldByName("Amount").SetAsInteger(end_);
      a.SetKeyExclusive(end_exclusive_);
      a.ApplyRange();
      range_ = true;
    } else if (op == 10 && range_) {
      a.CancelRange();
      range_ = false;
    } else if (op == 11) {
      where_ = !where_;
      a.SetWhereExpression(where_ ? &thirds : nullptr);
      a.Refresh();
    } else if (op == 12) {
      distinct_ = !distinct_;
      a.SetDistinctFields(distinct_ ? "Kind" : "");
    } else if (op == 13) {
      top_start_ = rng_() % 3 == 0 ? -1 : static_cast<int32_t>(1 + rng_() % 4);
      top_count_ = rng_() % 3 == 0 ? -1 : static_cast<int32_t>(rng_() % 10);
      a.SetTopRange(top_start_, top_count_);
      a.Refresh();
    } else if (op == 14 && a.RecordCount() > 0) {  // RecNo and bookmarks
      const int n = 1 + static_cast<int>(rng_() % static_cast<unsigned>(a.RecordCount()));
      a.SetRecNo(n);
      EXPECT_EQ(a.RecNo(), n);
      const TBookmark mark = a.GetBookmark();
      const uint32_t id = CurrentId(a);
      a.First();
      a.GotoBookmark(mark);
      EXPECT_EQ(CurrentId(a), id);
    }
    const std::vector<uint32_t> expected = Expected();
    EXPECT_EQ(a.RecordCount(), static_cast<int>(expected.size()));
    if (expect_current) {
      ASSERT_FALSE(a.IsEmpty());
      EXPECT_EQ(CurrentId(a), *expect_current);
    }
    // The cursor is checked before Ids(a) below, which walks the dataset to its end and loses the
    // position.
    if (!a.IsEmpty()) {
      const uint32_t id = CurrentId(a);
      const auto at = std::find(expected.begin(), expected.end(), id);
      ASSERT_NE(at, expected.end()) << "the cursor stands on an unlisted record";
      EXPECT_EQ(a.RecNo(), static_cast<int>(at - expected.begin()) + 1);
    }
    // An ASSERT, since once the list and the model differ the remaining steps would only repeat
    // the failure.
    ASSERT_EQ(Ids(a), expected);
    if (!expected.empty()) {
      // Leave the cursor somewhere in the middle for the next step.
      a.SetRecNo(1 + static_cast<int>(rng_() % expected.size()));
    }
  }
}

}  // namespace
}  // namespace vl
