#include "engine/index_array.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "base/scope_exit.h"
#include "crypto/secure_wipe.h"
#include "engine/index_key_compare.h"
#include "engine/index_sort_key.h"
#include "platform/exception.h"

namespace vl {

void TIndexRecords::CopyIndexRecords(int32_t first, int32_t count, uint8_t* out,
                                     size_t record_size) {
  for (int32_t i = 0; i < count; ++i)
    std::memcpy(out + static_cast<size_t>(i) * record_size, IndexRecord(first + i), record_size);
}

TRecordImages::TRecordImages(TIndexRecords& records, const TRecordLayout& layout)
    : count_(std::max(records.IndexRecordCount(), 0)),
      record_size_(static_cast<size_t>(layout.RecordSize())),
      bytes_(static_cast<size_t>(count_) * record_size_) {
  if (count_ > 0) records.CopyIndexRecords(0, count_, bytes_.data(), record_size_);
}

TRecordImages::~TRecordImages() { SecureWipe(bytes_.data(), bytes_.size()); }

bool TRecordImages::Worthwhile(int64_t count, int32_t record_size) {
  return count > 1 && record_size > 0 && count * record_size <= kMaxBytes;
}

void TIndexOrder::Prefetch(int32_t rec_no) const {
  const uint8_t* record = records.PeekIndexRecord(rec_no);
  if (record == nullptr) return;
  const int32_t first = header.FieldNumbers.empty() ? -1 : header.FieldNumbers[0];
  const int32_t offset = first >= 0 && first < layout.FieldCount() ? layout.FieldOffset(first)
                                                                    : layout.RecordIdOffset();
  __builtin_prefetch(record + layout.NullOffset());
  __builtin_prefetch(record + offset);
}

int TIndexOrder::CompareKeys(const uint8_t* key, const uint8_t* record) const {
  return CompareIndexKeys(layout, header, key, record, false, false, false);
}

int TIndexOrder::Compare(const uint8_t* key, const uint8_t* record) const {
  const int result = CompareKeys(key, record);
  if (result != 0) return result;
  const uint32_t a = layout.RecordId(key), b = layout.RecordId(record);
  return a < b ? -1 : (b < a ? 1 : 0);
}

namespace {

// Runs this short are sorted by insertion before the merging starts.
constexpr size_t kInsertionRun = 24;

// How far ahead in each run a merge asks for the next records.
constexpr size_t kPrefetchDistance = 8;

// Stable bottom-up merge sort of record numbers; before(a, b) says record a
// sorts strictly before record b. Reads only inside the two buffers,
// whatever the compare answers. prefetch(r) is told of record r some
// compares before the merge reaches it: past the first passes the records
// come in no order, and a compare would otherwise wait for memory.
template <class Before, class Prefetch>
void MergeSort(std::vector<int32_t>& items, Before before, Prefetch prefetch,
               const std::function<void(double)>& pass_done) {
  const size_t n = items.size();
  for (size_t start = 0; start < n; start += kInsertionRun) {
    const size_t end = std::min(n, start + kInsertionRun);
    for (size_t i = start + 1; i < end; ++i) {
      const int32_t value = items[i];
      size_t j = i;
      while (j > start && before(value, items[j - 1])) {
        items[j] = items[j - 1];
        --j;
      }
      items[j] = value;
    }
  }
  std::vector<int32_t> buffer(n);
  for (size_t width = kInsertionRun; width < n; width *= 2) {
    for (size_t left = 0; left < n; left += 2 * width) {
      const size_t mid = std::min(n, left + width), right = std::min(n, left + 2 * width);
      size_t i = left, j = mid, out = left;
      for (size_t k = 0; k < kPrefetchDistance; ++k) {
        if (i + k < mid) prefetch(items[i + k]);
        if (j + k < right) prefetch(items[j + k]);
      }
      while (i < mid && j < right) {
        if (before(items[j], items[i])) {
          buffer[out++] = items[j++];
          if (j + kPrefetchDistance < right) prefetch(items[j + kPrefetchDistance]);
        } else {
          buffer[out++] = items[i++];
          if (i + kPrefetchDistance < mid) prefetch(items[i + kPrefetchDistance]);
        }
      }
      while (i < mid) buffer[out++] = items[i++];
      while (j < right) buffer[out++] = items[j++];
    }
    items.swap(buffer);
    if (pass_done) pass_done(std::min(1.0, 2.0 * static_cast<double>(width) / static_cast<double>(n)));
  }
}

}  // namespace

uint32_t TIndexArray::NextPriority() {
  // xorshift32: the priorities only need to be unrelated to the keys.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return random_;
}

TIndexSortKeys::TIndexSortKeys(const TRecordLayout& layout, const IndexHeaderType& header,
                               size_t max_key_bytes)
    : layout_(layout), header_(header), max_key_bytes_(max_key_bytes) {}

TIndexSortKeys::~TIndexSortKeys() { Drop(); }

void TIndexSortKeys::Drop() {
  SecureWipe(keys_);
  SecureWipe(keyed_.data(), keyed_.size() * sizeof(KeyedRecord));
  std::vector<KeyedRecord>().swap(keyed_);
}

bool TIndexSortKeys::Add(const uint8_t* record) {
  if (given_up_) return false;
  const size_t start = keys_.size();
  AppendIndexSortKey(layout_, header_, record, keys_);
  if (keys_.size() > max_key_bytes_) {
    given_up_ = true;
    Drop();
    return false;
  }
  const size_t length = keys_.size() - start;
  uint64_t head = 0;
  for (size_t b = 0; b < 8; ++b) {
    head <<= 8;
    if (b < length) head |= static_cast<uint8_t>(keys_[start + b]);
  }
  keyed_.push_back(KeyedRecord{head, static_cast<uint32_t>(start), static_cast<uint32_t>(length),
                               layout_.RecordId(record), static_cast<int32_t>(keyed_.size())});
  return true;
}

std::vector<int32_t> TIndexSortKeys::Sort() {
  const char* base = keys_.data();
  std::sort(keyed_.begin(), keyed_.end(), [base](const KeyedRecord& a, const KeyedRecord& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.length > 8 || b.length > 8) {
      const uint32_t common = std::min(a.length, b.length);
      if (common > 8) {
        const int c = std::memcmp(base + a.offset + 8, base + b.offset + 8, common - 8);
        if (c != 0) return c < 0;
      }
    }
    if (a.length != b.length) return a.length < b.length;
    if (a.id != b.id) return a.id < b.id;
    return a.rec_no < b.rec_no;
  });
  std::vector<int32_t> items(keyed_.size());
  for (size_t i = 0; i < keyed_.size(); ++i) items[i] = keyed_[i].rec_no;
  Drop();
  return items;
}

void ForEachIndexRecord(TIndexRecords& records, const TRecordLayout& layout,
                        const std::function<void(const uint8_t*)>& visit) {
  const int32_t n = std::max(records.IndexRecordCount(), 0);
  const auto record_size = static_cast<size_t>(layout.RecordSize());
  if (record_size == 0) return;
  // Runs of about 64 KiB: a table reads a run at once instead of record by
  // record, and the run stays in the processor's cache while its keys are
  // computed.
  const auto run = static_cast<int32_t>(std::max<size_t>(1, (size_t{64} << 10) / record_size));
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(run, n)) * record_size);
  TScopeExit wipe([&] { SecureWipe(buffer.data(), buffer.size()); });
  for (int32_t first = 0; first < n; first += run) {
    const int32_t count = std::min(run, n - first);
    records.CopyIndexRecords(first, count, buffer.data(), record_size);
    for (int32_t i = 0; i < count; ++i) visit(buffer.data() + static_cast<size_t>(i) * record_size);
  }
}

void TIndexArray::Sort(const TIndexOrder& order, const std::function<void(double)>& pass_done,
                       size_t max_key_bytes) {
  const int32_t n = std::max(order.records.IndexRecordCount(), 0);
  if (n > 1) {
    TIndexSortKeys keys(order.layout, order.header, max_key_bytes);
    bool fits = true;
    ForEachIndexRecord(order.records, order.layout,
                       [&](const uint8_t* record) { fits = fits && keys.Add(record); });
    if (fits) {
      if (pass_done) pass_done(0.5);
      SortOnKeys(keys);
      if (pass_done) pass_done(1.0);
      return;
    }
  }
  std::vector<int32_t> items(static_cast<size_t>(n));
  SortOnRecords(order, n, items, pass_done);
  BuildFromSorted(items);
}

void TIndexArray::SortOnKeys(TIndexSortKeys& keys) {
  const std::vector<int32_t> items = keys.Sort();
  BuildFromSorted(items);
}

// The sort that compares the records themselves, for tables whose keys
// would not fit in memory.
void TIndexArray::SortOnRecords(const TIndexOrder& order, int32_t n, std::vector<int32_t>& items,
                                const std::function<void(double)>& pass_done) {
  for (int32_t i = 0; i < n; ++i) items[static_cast<size_t>(i)] = i;
  const auto before = [&](int32_t a, int32_t b) {
    const uint8_t* record_a = order.records.IndexRecord(a);
    const uint8_t* record_b = order.records.IndexRecord(b);
    return order.Compare(record_a, record_b) < 0;
  };
  if (auto* images = dynamic_cast<TRecordImages*>(&order.records)) {
    // The parts of a record that a key compare reads first: its null bits
    // and its first key field.
    const int32_t first_field = order.header.FieldNumbers.empty() ? -1 : order.header.FieldNumbers[0];
    const size_t field_offset = first_field >= 0 && first_field < order.layout.FieldCount()
                                    ? static_cast<size_t>(order.layout.FieldOffset(first_field))
                                    : static_cast<size_t>(order.layout.RecordIdOffset());
    const auto null_offset = static_cast<size_t>(order.layout.NullOffset());
    MergeSort(items, before, [&](int32_t r) {
      const uint8_t* record = images->IndexRecord(r);
      __builtin_prefetch(record + null_offset);
      __builtin_prefetch(record + field_offset);
    }, pass_done);
  } else {
    // Records fetched through a cache must not be fetched out of turn.
    MergeSort(items, before, [](int32_t) {}, pass_done);
  }
}

bool TIndexArray::Assign(std::span<const int32_t> entries) {
  const size_t n = entries.size();
  std::vector<bool> seen(n, false);
  for (int32_t entry : entries) {
    if (entry < 0 || static_cast<size_t>(entry) >= n || seen[static_cast<size_t>(entry)]) {
      ChangeAll();
      nodes_.clear();
      root_ = -1;
      sorted_ = false;
      tree_due_ = false;
      DropFlatOrder();
      return false;
    }
    seen[static_cast<size_t>(entry)] = true;
  }
  BuildFromSorted(entries);
  return true;
}

// A tree of the least height over the given order, built top-down from
// ranges of it: each range's middle entry is its root, so every size is
// known without reading a node back and each node is written once. The
// priorities keep the treap's rule (none above its parent's) and lie where
// a treap grown by inserts would put them: a node over s records draws
// from the band [2^32 - 2^(32-g), 2^32 - 2^(31-g)), g = floor(log2 s), so
// that a later insert, whose priority is drawn from the whole range,
// climbs above a subtree of s records about once in s inserts, as it would
// in a random treap; the bands fall strictly from parent to child.
uint32_t TIndexArray::BandPriority(int32_t size) {
  const int g = std::bit_width(static_cast<uint32_t>(size)) - 1;
  const uint64_t low = g == 0 ? 0 : (uint64_t{1} << 32) - (uint64_t{1} << (32 - g));
  const uint32_t width_mask = (uint32_t{1} << (31 - g)) - 1;
  return static_cast<uint32_t>(low + (NextPriority() & width_mask));
}

void TIndexArray::BuildFromSorted(std::span<const int32_t> entries) {
  ChangeAll();
  flat_.assign(entries.begin(), entries.end());
  flat_valid_ = true;
  sorted_ = true;
  nodes_.clear();
  root_ = -1;
  tree_due_ = true;
}

void TIndexArray::BuildTree() {
  tree_due_ = false;
  const std::vector<int32_t>& entries = flat_;
  const auto n = static_cast<int32_t>(entries.size());
  nodes_.assign(entries.size(), Node{});
  root_ = -1;
  // The middle of a range: its root; the children are the middles of the
  // two halves.
  const auto middle = [&entries](int32_t lo, int32_t hi) {
    return lo <= hi ? entries[static_cast<size_t>(lo + (hi - lo) / 2)] : -1;
  };
  struct Range {
    int32_t lo, hi, parent;
  };
  std::vector<Range> pending;  // at most two per level
  if (n > 0) pending.push_back({0, n - 1, -1});
  while (!pending.empty()) {
    const Range r = pending.back();
    pending.pop_back();
    const int32_t mid = r.lo + (r.hi - r.lo) / 2;
    const int32_t node = entries[static_cast<size_t>(mid)];
    Node& x = nodes_[static_cast<size_t>(node)];
    x.size = r.hi - r.lo + 1;
    x.parent = r.parent;
    x.left = middle(r.lo, mid - 1);
    x.right = middle(mid + 1, r.hi);
    x.priority = BandPriority(x.size);
    if (r.parent < 0) root_ = node;
    if (x.left >= 0) pending.push_back({r.lo, mid - 1, node});
    if (x.right >= 0) pending.push_back({mid + 1, r.hi, node});
  }
}

int32_t TIndexArray::Height() const {
  NeedTree();
  int32_t height = 0;
  std::vector<std::pair<int32_t, int32_t>> pending;  // node, its level
  if (root_ >= 0) pending.emplace_back(root_, 1);
  while (!pending.empty()) {
    const auto [node, level] = pending.back();
    pending.pop_back();
    height = std::max(height, level);
    if (nodes_[node].left >= 0) pending.emplace_back(nodes_[node].left, level + 1);
    if (nodes_[node].right >= 0) pending.emplace_back(nodes_[node].right, level + 1);
  }
  return height;
}

void TIndexArray::CopyTo(std::span<int32_t> out) const {
  if (flat_valid_) {
    std::copy_n(flat_.begin(), std::min(flat_.size(), out.size()), out.begin());
    return;
  }
  NeedTree();
  if (root_ < 0) return;
  // Level by level instead of in order: the nodes of a level do not depend
  // on one another, so that each can be fetched well before it is needed
  // (a walk from each record to the next waits for memory at every step,
  // which made writing the arrays of a large table cost seconds). Each
  // entry is a subtree's root and the position of the subtree's first
  // record.
  struct Pending {
    int32_t node;
    int32_t first;
  };
  std::vector<Pending> level = {{root_, 0}}, next;
  constexpr size_t kAhead = 16;
  while (!level.empty()) {
    next.clear();
    next.reserve(2 * level.size());
    for (size_t i = 0; i < level.size(); ++i) {
      if (i + 2 * kAhead < level.size()) __builtin_prefetch(&nodes_[level[i + 2 * kAhead].node]);
      if (i + kAhead < level.size()) PrefetchChildren(level[i + kAhead].node);
      const Pending p = level[i];
      const Node& n = nodes_[p.node];
      const int32_t position = p.first + SizeOf(n.left);
      if (static_cast<size_t>(position) < out.size()) out[static_cast<size_t>(position)] = p.node;
      if (n.left >= 0) next.push_back({n.left, p.first});
      if (n.right >= 0) next.push_back({n.right, position + 1});
    }
    level.swap(next);
  }
}

void TIndexArray::CopyRangeTo(int32_t first, std::span<int32_t> out) const {
  if (out.empty()) return;
  if (flat_valid_) {
    std::copy_n(flat_.begin() + first, out.size(), out.begin());
    return;
  }
  // A long range is cheaper taken from the whole array (see CopyTo).
  if (out.size() > static_cast<size_t>(Count()) / 16) {
    std::vector<int32_t> all(static_cast<size_t>(Count()));
    CopyTo(all);
    std::copy_n(all.begin() + first, out.size(), out.begin());
    return;
  }
  size_t i = 0;
  for (int32_t rec = At(first); rec >= 0 && i < out.size(); rec = Next(rec)) out[i++] = rec;
}

std::vector<int32_t> TIndexArray::ToVector() const {
  std::vector<int32_t> out(static_cast<size_t>(Count()));
  CopyTo(out);
  return out;
}

namespace {

// Whether every pair of neighbouring records, in array order, passes
// accept(compare of the earlier key with the later one).
template <class Accept>
bool EveryNeighbourPair(const TIndexArray& array, bool flat_valid, const std::vector<int32_t>& flat,
                        const TIndexOrder& order, Accept accept) {
  auto pair = [&](int32_t a, int32_t b) {
    return accept(order.CompareKeys(order.records.IndexRecord(a), order.records.IndexRecord(b)));
  };
  if (flat_valid) {
    for (size_t i = 1; i < flat.size(); ++i)
      if (!pair(flat[i - 1], flat[i])) return false;
    return true;
  }
  for (int32_t prior = array.First(), rec = prior >= 0 ? array.Next(prior) : -1; rec >= 0;
       prior = rec, rec = array.Next(rec)) {
    if (!pair(prior, rec)) return false;
  }
  return true;
}

}  // namespace

bool TIndexArray::IsInKeyOrder(const TIndexOrder& order) const {
  return EveryNeighbourPair(*this, flat_valid_, flat_, order, [](int c) { return c <= 0; });
}

bool TIndexArray::HasEqualNeighbours(const TIndexOrder& order) const {
  return !EveryNeighbourPair(*this, flat_valid_, flat_, order, [](int c) { return c != 0; });
}

void TIndexArray::CheckRecord(int32_t rec_no, const char* what) const {
  if (rec_no < 0 || rec_no >= Count()) {
    throw EInternalError(std::string("TIndexArray.") + what + " - record " +
                         std::to_string(rec_no) + " outside the index");
  }
}

int32_t TIndexArray::At(int32_t position) const {
  if (position < 0 || position >= Count()) {
    throw EInternalError("TIndexArray.At - position " + std::to_string(position) +
                         " outside the index");
  }
  if (flat_valid_) return flat_[static_cast<size_t>(position)];
  int32_t node = root_;
  while (true) {
    const int32_t left = SizeOf(nodes_[node].left);
    if (position < left) {
      node = nodes_[node].left;
    } else if (position == left) {
      return node;
    } else {
      position -= left + 1;
      node = nodes_[node].right;
    }
  }
}

int32_t TIndexArray::PositionOf(int32_t rec_no) const {
  if (rec_no < 0 || rec_no >= Count()) return -1;
  NeedTree();
  if (nodes_[rec_no].size == 0) return -1;
  int32_t position = SizeOf(nodes_[rec_no].left);
  for (int32_t node = rec_no, parent = nodes_[node].parent; parent >= 0;
       node = parent, parent = nodes_[node].parent) {
    if (nodes_[parent].right == node) position += SizeOf(nodes_[parent].left) + 1;
  }
  return position;
}

int32_t TIndexArray::First() const {
  if (flat_valid_) return flat_.empty() ? -1 : flat_.front();
  int32_t node = root_;
  while (node >= 0 && nodes_[node].left >= 0) node = nodes_[node].left;
  return node;
}

int32_t TIndexArray::Last() const {
  if (flat_valid_) return flat_.empty() ? -1 : flat_.back();
  int32_t node = root_;
  while (node >= 0 && nodes_[node].right >= 0) node = nodes_[node].right;
  return node;
}

int32_t TIndexArray::Next(int32_t rec_no) const {
  CheckRecord(rec_no, "Next");
  NeedTree();
  int32_t node = nodes_[rec_no].right;
  if (node >= 0) {
    while (nodes_[node].left >= 0) node = nodes_[node].left;
    return node;
  }
  node = rec_no;
  int32_t parent = nodes_[node].parent;
  while (parent >= 0 && nodes_[parent].right == node) {
    node = parent;
    parent = nodes_[node].parent;
  }
  return parent;
}

int32_t TIndexArray::Prior(int32_t rec_no) const {
  CheckRecord(rec_no, "Prior");
  NeedTree();
  int32_t node = nodes_[rec_no].left;
  if (node >= 0) {
    while (nodes_[node].right >= 0) node = nodes_[node].right;
    return node;
  }
  node = rec_no;
  int32_t parent = nodes_[node].parent;
  while (parent >= 0 && nodes_[parent].left == node) {
    node = parent;
    parent = nodes_[node].parent;
  }
  return parent;
}

void TIndexArray::RotateUp(int32_t x) {
  const int32_t p = nodes_[x].parent;
  const int32_t g = nodes_[p].parent;
  if (nodes_[p].left == x) {
    const int32_t b = nodes_[x].right;
    nodes_[p].left = b;
    if (b >= 0) nodes_[b].parent = p;
    nodes_[x].right = p;
  } else {
    const int32_t b = nodes_[x].left;
    nodes_[p].right = b;
    if (b >= 0) nodes_[b].parent = p;
    nodes_[x].left = p;
  }
  nodes_[p].parent = x;
  nodes_[x].parent = g;
  if (g < 0) {
    root_ = x;
  } else if (nodes_[g].left == p) {
    nodes_[g].left = x;
  } else {
    nodes_[g].right = x;
  }
  Resize(p);
  Resize(x);
}

// Inserts the detached node after every record that does not sort after
// key; returns its position.
int32_t TIndexArray::Insert(const TIndexOrder& order, int32_t node, const uint8_t* key) {
  Node& x = nodes_[node];
  x = Node{-1, -1, -1, 1, NextPriority()};
  if (root_ < 0) {
    root_ = node;
    return 0;
  }
  int32_t position = 0;
  for (int32_t at = root_;;) {
    ++nodes_[at].size;
    PrefetchChildren(order, at);
    if (order.Compare(key, order.records.IndexRecord(at)) < 0) {
      if (nodes_[at].left < 0) {
        nodes_[at].left = node;
        nodes_[node].parent = at;
        break;
      }
      at = nodes_[at].left;
    } else {
      position += SizeOf(nodes_[at].left) + 1;
      if (nodes_[at].right < 0) {
        nodes_[at].right = node;
        nodes_[node].parent = at;
        break;
      }
      at = nodes_[at].right;
    }
  }
  while (nodes_[node].parent >= 0 &&
         nodes_[node].priority > nodes_[nodes_[node].parent].priority) {
    RotateUp(node);
  }
  return position;
}

void TIndexArray::Remove(int32_t node) {
  while (nodes_[node].left >= 0 && nodes_[node].right >= 0) {
    const int32_t left = nodes_[node].left, right = nodes_[node].right;
    RotateUp(nodes_[left].priority > nodes_[right].priority ? left : right);
  }
  const int32_t child = nodes_[node].left >= 0 ? nodes_[node].left : nodes_[node].right;
  const int32_t parent = nodes_[node].parent;
  if (child >= 0) nodes_[child].parent = parent;
  if (parent < 0) {
    root_ = child;
  } else if (nodes_[parent].left == node) {
    nodes_[parent].left = child;
  } else {
    nodes_[parent].right = child;
  }
  for (int32_t at = parent; at >= 0; at = nodes_[at].parent) --nodes_[at].size;
  nodes_[node] = Node{};
}

// The node of record `from` becomes the node of record `to`, whose own node
// is detached.
void TIndexArray::MoveNode(int32_t from, int32_t to) {
  nodes_[to] = nodes_[from];
  const Node& x = nodes_[to];
  if (x.parent < 0) {
    root_ = to;
  } else if (nodes_[x.parent].left == from) {
    nodes_[x.parent].left = to;
  } else {
    nodes_[x.parent].right = to;
  }
  if (x.left >= 0) nodes_[x.left].parent = to;
  if (x.right >= 0) nodes_[x.right].parent = to;
  nodes_[from] = Node{};
}

int32_t TIndexArray::Add(const TIndexOrder& order, int32_t rec_no, const uint8_t* buffer) {
  if (rec_no != Count()) {
    throw EInternalError("TIndexArray.Add - record " + std::to_string(rec_no) +
                         " is not the next record number " + std::to_string(Count()));
  }
  DropFlatOrder();
  ChangeAll();
  nodes_.emplace_back();
  return Insert(order, rec_no, buffer);
}

TIndexMove TIndexArray::Update(const TIndexOrder& order, int32_t rec_no,
                               const uint8_t* new_buffer, const uint8_t* old_record,
                               bool with_position) {
  CheckRecord(rec_no, "Update");
  if (order.Compare(new_buffer, old_record) == 0) {
    const int32_t position = with_position ? PositionOf(rec_no) : -1;
    return {position, position};
  }
  // The positions in between shift by one: the stored copy differs there.
  const int32_t old_position = PositionOf(rec_no);
  DropFlatOrder();
  Remove(rec_no);
  const int32_t new_position = Insert(order, rec_no, new_buffer);
  ChangePositions(old_position, new_position);
  return with_position ? TIndexMove{old_position, new_position} : TIndexMove{-1, -1};
}

int32_t TIndexArray::Delete(int32_t rec_no, bool with_position) {
  if (rec_no < 0 || rec_no >= Count()) {
    throw Exception("TQuorDataManager.tvDeleteRecord - invalid record Number, recPos = " +
                    std::to_string(rec_no));
  }
  const int32_t last = Count() - 1;
  const int32_t last_position = !with_position ? -1 : rec_no < last ? PositionOf(last) : 0;
  DropFlatOrder();
  ChangeAll();
  Remove(rec_no);
  if (rec_no < last) MoveNode(last, rec_no);
  nodes_.pop_back();
  return last_position;
}

int32_t TIndexArray::FindInsertPosition(const TIndexOrder& order, const uint8_t* key) const {
  return LowerBound(
      [&](int32_t rec_no) { return order.CompareKeys(key, order.records.IndexRecord(rec_no)); });
}

}  // namespace vl
