#include "sql/index_narrowing.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/collation.h"
#include "base/like_match.h"
#include "base/value_compare.h"
#include "base/value_convert.h"
#include "crypto/secure_wipe.h"
#include "engine/data_manager.h"
#include "engine/index_key_compare.h"
#include "engine/quor_dataset.h"
#include "engine/table_indexes.h"
#include "sql/collation_prefix.h"
#include "sql/expr_node_boolean.h"
#include "sql/expr_node_const.h"
#include "sql/expr_node_field.h"
#include "sql/expression.h"
#include "sql/plan_operator.h"

namespace vl {

namespace {

// What one conjunct asks of its field, in the order of values.
enum class Relation { kLess, kLessEqual, kEqual, kGreaterEqual, kGreater };

// One usable conjunct: field relation constant, the constant already in
// the field's type; or a LIKE prefix; or a conjunct that is never true.
struct Bound {
  int32_t field = -1;
  Relation relation = Relation::kEqual;
  TQTblValue value;
  bool never = false;
  bool like = false;
  std::string prefix;
  std::string pattern;  // a LIKE's whole pattern
};

// Positions [lo, hi) of an index.
struct Stretch {
  int32_t lo = 0;
  int32_t hi = 0;
  int32_t Size() const { return hi > lo ? hi - lo : 0; }
};

Relation Mirrored(Relation relation) {
  switch (relation) {
    case Relation::kLess: return Relation::kGreater;
    case Relation::kLessEqual: return Relation::kGreaterEqual;
    case Relation::kGreater: return Relation::kLess;
    case Relation::kGreaterEqual: return Relation::kLessEqual;
    default: return relation;
  }
}

std::optional<Relation> RelationOf(uint8_t code) {
  switch (code) {
    case ncEqual: return Relation::kEqual;
    case ncLess: return Relation::kLess;
    case ncLessEqual: return Relation::kLessEqual;
    case ncGreater: return Relation::kGreater;
    case ncGreaterEqual: return Relation::kGreaterEqual;
    default: return std::nullopt;
  }
}

// A subtree whose value is the same for every record and every evaluation:
// a literal (parameters arrive as literals), or a negation or CAST of such.
bool IsFixedValue(TQTblExprNode& node) {
  if (dynamic_cast<TQTblExprNodeConst*>(&node) != nullptr) return node.Children.empty();
  if (node.NodeType != ncNegate && node.NodeType != ncCast) return false;
  if (node.Children.size() != 1) return false;
  return IsFixedValue(*node.Children[0]);
}

// What the conjuncts are read against.
struct Table {
  const TQuorAO* op;
  const TRecordLayout& layout;
};

// The table field a node reads, or -1.
int32_t FieldOf(TQTblExprNode& node, const Table& table) {
  const TRecordLayout& layout = table.layout;
  auto* field = dynamic_cast<TQTblExprNodeField*>(&node);
  if (field == nullptr || table.op == nullptr || field->Operator != table.op ||
      !field->Operator->IsBaseTable) {
    return -1;
  }
  if (field->ColumnNo < 0 || field->ColumnNo >= layout.FieldCount()) return -1;
  return field->ColumnNo;
}

// Field types whose index order is the order of the SQL compare.
bool OrderedLikeSql(TFieldType type) {
  switch (type) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
      return true;
    default:
      return false;
  }
}

bool MayHoldNaN(TFieldType type) {
  return type == ftFloat || type == ftCurrency || type == ftDateTime;
}

// field relation constant, when the SQL compare of the two happens in the
// field's own type; nullopt when the conjunct cannot narrow.
std::optional<Bound> CompareBound(int32_t field, Relation relation, TQTblExprNode& constant,
                                  const TRecordLayout& layout) {
  const TFieldType type = layout.FieldType(field);
  if (!OrderedLikeSql(type)) return std::nullopt;
  Bound bound;
  bound.field = field;
  bound.relation = relation;
  try {
    TQTblValue value(constant.Evaluate(nullptr));
    if (value.IsNull()) {
      bound.never = true;
      return bound;
    }
    if (ComparisonType(type, value.FieldType()) != type) return std::nullopt;
    if (value.FieldType() != type) ConvertValue(value, type);
    // A conversion that gives nothing leaves every compare null.
    if (value.IsNull()) {
      bound.never = true;
      return bound;
    }
    if (type != ftString && value.Size() != layout.FieldSize(field)) return std::nullopt;
    bound.value = std::move(value);
  } catch (const std::exception&) {
    // The full scan raises the conversion's error where it meets it.
    return std::nullopt;
  }
  return bound;
}

std::optional<Bound> LikeBound(int32_t field, TQTblExprNode& pattern, const TRecordLayout& layout) {
  if (layout.FieldType(field) != ftString) return std::nullopt;
  try {
    const TQTblValue& value = pattern.Evaluate(nullptr);
    // A null pattern matches an empty text, which a null field stands for.
    if (value.IsNull() || value.FieldType() != ftString) return std::nullopt;
    const std::string_view text = ValueTextView(value);
    Bound bound;
    bound.field = field;
    bound.like = true;
    bound.prefix = std::string(text.substr(0, text.find_first_of("%_")));
    bound.pattern = std::string(text);
    if (bound.prefix.empty()) return std::nullopt;
    return bound;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void CollectBounds(TQTblExprNode& node, const Table& table, std::vector<Bound>& out) {
  const TRecordLayout& layout = table.layout;
  if (IsAndNode(&node)) {
    for (const TQTblExprNodePtr& child : node.Children) CollectBounds(*child, table, out);
    return;
  }
  if (node.Children.size() == 2) {
    if (const std::optional<Relation> relation = RelationOf(node.NodeType)) {
      TQTblExprNode& a = *node.Children[0];
      TQTblExprNode& b = *node.Children[1];
      std::optional<Bound> bound;
      if (const int32_t f = FieldOf(a, table); f >= 0 && IsFixedValue(b)) {
        bound = CompareBound(f, *relation, b, layout);
      } else if (const int32_t g = FieldOf(b, table); g >= 0 && IsFixedValue(a)) {
        bound = CompareBound(g, Mirrored(*relation), a, layout);
      }
      if (bound) out.push_back(std::move(*bound));
      return;
    }
    if (node.NodeType == ncLike && dynamic_cast<TQTblExprNodeBoolean*>(&node) != nullptr) {
      const int32_t f = FieldOf(*node.Children[0], table);
      if (f >= 0 && IsFixedValue(*node.Children[1])) {
        if (std::optional<Bound> bound = LikeBound(f, *node.Children[1], layout)) {
          out.push_back(std::move(*bound));
        }
      }
    }
    return;
  }
  if (node.NodeType == ncBetween && node.Children.size() == 3 &&
      dynamic_cast<TQTblExprNodeBoolean*>(&node) != nullptr) {
    const int32_t f = FieldOf(*node.Children[0], table);
    if (f < 0 || !IsFixedValue(*node.Children[1]) || !IsFixedValue(*node.Children[2])) return;
    std::optional<Bound> low = CompareBound(f, Relation::kGreaterEqual, *node.Children[1], layout);
    std::optional<Bound> high = CompareBound(f, Relation::kLessEqual, *node.Children[2], layout);
    // A null bound leaves BETWEEN null or False, never True.
    if ((low && low->never) || (high && high->never)) {
      Bound never;
      never.field = f;
      never.never = true;
      out.push_back(std::move(never));
      return;
    }
    if (low) out.push_back(std::move(*low));
    if (high) out.push_back(std::move(*high));
  }
}

// The stretch of records whose values stand in `relation` to a key, given
// the index compare of that key against a record (negative: the key comes
// first in index order) and the stretch of non-null records.
Stretch StretchOf(const TIndexArray& array, const std::function<int(int32_t)>& cmp,
                  Relation relation, bool ascending, Stretch values) {
  // In a descending index the records below the key come after it.
  if (!ascending) relation = Mirrored(relation);
  // Only the bounds the relation needs: each search compares the key with
  // a record on every level of the tree (for a LIKE prefix, through the
  // record's collation sort key).
  Stretch s = values;
  switch (relation) {
    case Relation::kLess: s.hi = array.LowerBound(cmp); break;
    case Relation::kLessEqual: s.hi = array.UpperBound(cmp); break;
    case Relation::kEqual:
      s.lo = array.LowerBound(cmp);
      s.hi = array.UpperBound(cmp);
      break;
    case Relation::kGreaterEqual: s.lo = array.LowerBound(cmp); break;
    case Relation::kGreater: s.lo = array.UpperBound(cmp); break;
  }
  s.lo = std::max(s.lo, values.lo);
  s.hi = std::min(s.hi, values.hi);
  return s;
}

// Narrows through one index whose leading field is the bounds' field; the
// stretch, or nullopt when the index cannot serve.
std::optional<Stretch> IndexStretch(TQuorDataManager& manager, int32_t index_no,
                                    const std::vector<const Bound*>& bounds) {
  TTableIndexes& indexes = manager.Indexes();
  const IndexHeaderType& header = indexes.Header(index_no);
  const TRecordLayout& layout = manager.Layout();
  const int32_t field = header.FieldNumbers[0];
  const TFieldType type = layout.FieldType(field);
  const bool ascending = !header.AllDescending && header.AscendingBit(0);
  const bool no_case = header.AllCaseInsensitive || header.CaseInsensitiveBit(0);
  if (!indexes.Array(index_no).Sorted()) indexes.SortIndex(index_no, 1);
  const TIndexArray& array = indexes.Array(index_no);
  const int32_t count = array.Count();

  // Nulls stand first in an ascending index and last in a descending one.
  Stretch values{0, count};
  if (ascending) {
    values.lo = array.LowerBound(
        [&](int32_t r) { return layout.IsNull(manager.GetRecord(r), field) ? 1 : -1; });
  } else {
    values.hi = array.LowerBound(
        [&](int32_t r) { return layout.IsNull(manager.GetRecord(r), field) ? -1 : 1; });
  }
  const int sign = ascending ? 1 : -1;

  // The compare of a key image on the leading field alone.
  IndexHeaderType leading = header;
  leading.FieldCount = 1;
  std::vector<uint8_t> key(static_cast<size_t>(layout.RecordSize()), 0);
  layout.SetNull(key.data(), field, false);
  auto key_cmp = [&](int32_t r) {
    return CompareIndexKeys(layout, leading, key.data(), manager.GetRecord(r), false, false, false);
  };

  if (MayHoldNaN(type)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(key.data() + layout.FieldOffset(field), &nan, sizeof nan);
    if (StretchOf(array, key_cmp, Relation::kEqual, ascending, values).Size() > 0) {
      return std::nullopt;
    }
  }

  Stretch s = values;
  for (const Bound* bound : bounds) {
    if (bound->like) {
      TPrefixBounds prefix;
      if (!CollationPrefixBounds(bound->prefix, no_case, prefix)) continue;
      // Both searches start at the index's root and meet the same records
      // until they part: each record's sort key, the dear part of a step,
      // is made once.
      std::vector<std::pair<int32_t, std::string>> keys;
      keys.reserve(128);  // deeper than both descents: no key is moved unwiped
      auto key_of = [&](int32_t r, const uint8_t* record) -> const std::string& {
        for (const auto& [rec_no, key] : keys) {
          if (rec_no == r) return key;
        }
        keys.emplace_back(r, std::string());
        CollationSortKey(layout.StoredString(record, field), no_case, keys.back().second);
        return keys.back().second;
      };
      // The upper bound is held against as many bytes of a record's key as
      // it has: a key that runs on past it with the highest weights still
      // begins with the prefix's.
      auto against = [&](const std::string& bound_key, bool cut) {
        return [&, bound_key_ptr = &bound_key, cut](int32_t r) {
          const uint8_t* record = manager.GetRecord(r);
          if (layout.IsNull(record, field)) return sign;
          std::string_view seen(key_of(r, record));
          if (cut) seen = seen.substr(0, bound_key_ptr->size());
          return sign * CompareSortKeys(*bound_key_ptr, seen);
        };
      };
      const Stretch from = StretchOf(array, against(prefix.lower, false),
                                     Relation::kGreaterEqual, ascending, values);
      const Stretch to = StretchOf(array, against(prefix.upper, true), Relation::kLessEqual,
                                   ascending, values);
      s.lo = std::max({s.lo, from.lo, to.lo});
      s.hi = std::min({s.hi, from.hi, to.hi});
      // The keys hold what the records hold.
      for (auto& [rec_no, key] : keys) SecureWipe(key.data(), key.size());
      continue;
    }
    Relation relation = bound->relation;
    // Texts equal but for case stand together in a case-insensitive index
    // in no telling order: the stretch takes them all.
    if (no_case && type == ftString) {
      if (relation == Relation::kLess) relation = Relation::kLessEqual;
      if (relation == Relation::kGreater) relation = Relation::kGreaterEqual;
    }
    Stretch one;
    if (type == ftString) {
      // On the whole literal: a key image would cut it to the field's size.
      const std::string_view text = ValueTextView(bound->value);
      const TCollation& collation = Collation();
      one = StretchOf(
          array,
          [&](int32_t r) {
            const uint8_t* record = manager.GetRecord(r);
            if (layout.IsNull(record, field)) return sign;
            const std::string_view stored = layout.StoredString(record, field);
            if (stored == text) return 0;
            const int c = collation.Compare(text, stored, no_case);
            return sign * (c < 0 ? -1 : (c > 0 ? 1 : 0));
          },
          relation, ascending, values);
    } else {
      std::memcpy(key.data() + layout.FieldOffset(field), bound->value.Data(),
                  static_cast<size_t>(layout.FieldSize(field)));
      one = StretchOf(array, key_cmp, relation, ascending, values);
    }
    s.lo = std::max(s.lo, one.lo);
    s.hi = std::min(s.hi, one.hi);
  }
  if (s.hi < s.lo) s.hi = s.lo;
  return s;
}

}  // namespace

bool IndexCandidates(TQTblExpression& condition, const TQuorAO* table_operator,
                     TQuorDataset& dataset, std::vector<int32_t>& records, int32_t& index_no,
                     bool& tested) {
  records.clear();
  index_no = -1;
  tested = false;
  TQuorDataManager* manager = dataset.DataManager();
  if (manager == nullptr || condition.Root == nullptr) return false;
  const TRecordLayout& layout = manager->Layout();
  std::vector<Bound> bounds;
  CollectBounds(*condition.Root, Table{table_operator, layout}, bounds);
  if (bounds.empty()) return false;
  for (const Bound& bound : bounds) {
    if (bound.never) return true;
  }
  TTableIndexes& indexes = manager->Indexes();
  int32_t best_index = -1;
  Stretch best;
  // LIKE prefixes bound a field's texts by their primary weights alone,
  // which every index led by the field orders alike: the first such index
  // gives the stretch of them all. The current index is tried first, so
  // that its order needs no sort later.
  std::vector<int32_t> order;
  const int32_t current = dataset.CurrentIndex();
  if (current >= 0 && current < indexes.Count()) order.push_back(current);
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    if (i != current) order.push_back(i);
  }
  std::vector<int32_t> like_fields_done;
  for (const int32_t i : order) {
    const IndexHeaderType& header = indexes.Header(i);
    if (header.FieldCount < 1 || header.FieldNumbers.empty()) continue;
    const int32_t field = header.FieldNumbers[0];
    if (field < 0 || field >= layout.FieldCount()) continue;
    std::vector<const Bound*> on_field;
    bool only_like = true;
    for (const Bound& bound : bounds) {
      if (bound.field != field) continue;
      on_field.push_back(&bound);
      only_like = only_like && bound.like;
    }
    if (on_field.empty()) continue;
    if (only_like && std::find(like_fields_done.begin(), like_fields_done.end(), field) !=
                         like_fields_done.end()) {
      continue;
    }
    const std::optional<Stretch> stretch = IndexStretch(*manager, i, on_field);
    if (!stretch) continue;
    if (only_like) like_fields_done.push_back(field);
    if (best_index < 0 || stretch->Size() < best.Size() ||
        (stretch->Size() == best.Size() && i == dataset.CurrentIndex())) {
      best_index = i;
      best = *stretch;
    }
  }
  if (best_index < 0) return false;
  const TIndexArray& array = indexes.Array(best_index);
  // Nothing narrowed: a scan in physical order reads the records faster.
  if (best.Size() == array.Count()) return false;
  index_no = best_index;
  records.reserve(static_cast<size_t>(best.Size()));
  if (array.DirectPositions()) {
    // Positions read in a row from the index's array, without chasing tree
    // nodes scattered by record number.
    for (int32_t k = best.lo; k < best.hi; ++k) records.push_back(array.At(k));
  } else {
    int32_t rec_no = best.Size() > 0 ? array.At(best.lo) : -1;
    for (int32_t k = best.lo; k < best.hi && rec_no >= 0; ++k, rec_no = array.Next(rec_no)) {
      records.push_back(rec_no);
    }
  }
  // A condition that is this one LIKE alone is tested here, on the stored
  // text, as the expression tests it: the dataset then takes the records
  // as they are, without a pass through the expression for each.
  const Bound& only = bounds.front();
  if (bounds.size() == 1 && only.like && condition.Root->NodeType == ncLike &&
      only.field == indexes.Header(best_index).FieldNumbers[0]) {
    const int32_t field = only.field;
    // The records lie scattered over the table: each one's null bits (with
    // its id, which the dataset reads next) and text are asked for a few
    // records ahead of the test.
    constexpr size_t kAhead = 8;
    const size_t count = records.size();
    auto ask = [&](size_t k) {
      // Only a record whose page is loaded already: the test loads the rest.
      const uint8_t* record = manager->PeekIndexRecord(records[k]);
      if (record == nullptr) return;
      __builtin_prefetch(record + layout.RecordIdOffset());
      __builtin_prefetch(record + layout.FieldOffset(field));
    };
    for (size_t k = 0; k < std::min(count, kAhead); ++k) ask(k);
    // 'prefix%' of ASCII characters holds for a text that begins with the
    // same bytes: each of them is a whole character equal to itself. Other
    // texts and patterns take the matcher.
    const std::string_view prefix = only.prefix;
    const bool plain_prefix =
        only.pattern.size() == prefix.size() + 1 && only.pattern.back() == '%' &&
        std::all_of(prefix.begin(), prefix.end(),
                    [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    size_t kept = 0;
    for (size_t k = 0; k < count; ++k) {
      if (k + kAhead < count) ask(k + kAhead);
      const int32_t r = records[k];
      const uint8_t* record = manager->GetRecord(r);
      if (layout.IsNull(record, field)) continue;
      const std::string_view text = layout.StoredString(record, field);
      if ((plain_prefix && text.starts_with(prefix)) || MatchLike(text, only.pattern, false)) {
        records[kept++] = r;
      }
    }
    records.resize(kept);
    tested = true;
  }
  return true;
}

}  // namespace vl
