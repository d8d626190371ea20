/*
 * Keeps an ordered sequence of distinct record numbers and answers which record stands at a
 * position and at which position a record stands. After an assign the sequence is a plain vector;
 * the first edit turns it into a treap whose nodes are indexed by record number, so a record's
 * node is reached without a search. Subtree sizes stand in for stored positions: an insert or
 * erase touches one path instead of shifting every later entry. Each edit moves the generation
 * before it changes anything.
 */
#include "engine/visible_list.h"

#include <algorithm>
#include <string>

#include "platform/exception.h"

namespace vl {

// Puts the list back in its flat form, with the scan allowance renewed. The generation moves even
// when the list was already empty.
void TVisibleList::Clear() {
  ++generation_;
  flat_ = true;
  flat_records_.clear();
  flat_positions_.clear();
  flat_scanned_ = false;
  nodes_.clear();
  root_ = -1;
}

// A shift-and-xor generator: a state of zero would yield zero forever, and equal priorities would
// let the tree degenerate into a chain.
uint32_t TVisibleList::NextPriority() {
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return random_;
}

// Growing can move the nodes, so callers do this before they take a Node reference. The slots
// added have size 0, which marks a record as not listed.
void TVisibleList::Reserve(int32_t rec_no) {
  if (rec_no < 0) throw EInternalError("TVisibleList - negative record number");
  if (static_cast<size_t>(rec_no) >= nodes_.size()) nodes_.resize(static_cast<size_t>(rec_no) + 1);
}

// The old content goes first, so a refused input leaves the list empty rather than as it was.
void TVisibleList::Assign(std::span<const int32_t> records) {
  Clear();
  // One bit per record number up to the largest checks that no number comes
  // twice: a 32nd of the room of a node per number.
  int32_t largest = -1;
  for (int32_t r : records) {
    if (r < 0) throw EInternalError("TVisibleList - negative record number");
    largest = std::max(largest, r);
  }
  if (largest < 0) return;
  std::vector<uint64_t> seen(static_cast<size_t>(largest) / 64 + 1, 0);
  for (int32_t r : records) {
    // Record 70, for example, has bit 6 of word 1.
    uint64_t& word = seen[static_cast<size_t>(r) / 64];
    const uint64_t bit = uint64_t{1} << (static_cast<unsigned>(r) % 64);
    if ((word & bit) != 0) throw EInternalError("TVisibleList.Assign - record " + std::to_string(r) + " twice");
    word |= bit;
  }
  flat_records_.assign(records.begin(), records.end());
}

// Does nothing once the tree stands, so every edit can call it first. The records are moved to a
// local because BuildTree fills the nodes from them while the flat members are already emptied.
void TVisibleList::MakeTree() {
  if (!flat_) return;
  const std::vector<int32_t> records = std::move(flat_records_);
  flat_records_.clear();
  flat_positions_.clear();
  flat_ = false;
  BuildTree(records);
}

void TVisibleList::BuildTree(std::span<const int32_t> records) {
  int32_t largest = -1;
  for (int32_t r : records) largest = std::max(largest, r);
  if (largest >= 0) Reserve(largest);
  // A Cartesian tree over random priorities, built left to right with the
  // right spine on a stack: a treap in O(n).
  std::vector<int32_t> spine;
  for (int32_t r : records) {
    Reserve(r);
    if (N(r).size != 0) throw EInternalError("TVisibleList.Assign - record " + std::to_string(r) + " twice");
    Node& node = N(r);
    node = Node{};
    node.size = 1;
    node.priority = NextPriority();
    int32_t last = -1;
    // Nodes of lower priority leave the spine, and the last one popped, the topmost, becomes the
    // new node's left child, since all of them come earlier in the list. Records 4, 2, 9 with
    // priorities 5, 3, 8: 2 becomes the right child of 4, then 9 pops both and takes 4 as its left
    // child, ending as the root.
    while (!spine.empty() && N(spine.back()).priority < node.priority) {
      last = spine.back();
      spine.pop_back();
    }
    node.left = last;
    if (last >= 0) N(last).parent = r;
    if (!spine.empty()) {
      N(spine.back()).right = r;
      node.parent = spine.back();
    }
    spine.push_back(r);
  }
  if (!spine.empty()) root_ = spine.front();
  // Sizes bottom-up: a post-order walk without recursion.
  std::vector<std::pair<int32_t, bool>> stack;
  if (root_ >= 0) stack.emplace_back(root_, false);
  while (!stack.empty()) {
    auto [node, done] = stack.back();
    stack.pop_back();
    if (done) {
      Resize(node);
      continue;
    }
    // Pushed again beneath its children, so that both have their sizes before this node adds them
    // up.
    stack.emplace_back(node, true);
    if (N(node).left >= 0) stack.emplace_back(N(node).left, false);
    if (N(node).right >= 0) stack.emplace_back(N(node).right, false);
  }
}

std::vector<int32_t> TVisibleList::ToVector() const {
  if (flat_) return flat_records_;
  std::vector<int32_t> out;
  out.reserve(static_cast<size_t>(Count()));
  std::vector<int32_t> stack;
  int32_t node = root_;
  while (node >= 0 || !stack.empty()) {
    while (node >= 0) {
      stack.push_back(node);
      node = N(node).left;
    }
    node = stack.back();
    stack.pop_back();
    out.push_back(node);
    node = N(node).right;
  }
  return out;
}

int32_t TVisibleList::NodeAt(int32_t position) const {
  if (position < 0 || position >= Count())
    throw EInternalError("TVisibleList - position " + std::to_string(position) + " outside the list");
  int32_t node = root_;
  for (;;) {
    // The left subtree's size is this node's own position within its subtree. With root 9, its
    // left child 4 and 2 to the right of 4, position 1 goes left at 9, then right at 4 with 0
    // remaining, and ends at 2.
    const int32_t left = SizeOf(N(node).left);
    if (position < left) {
      node = N(node).left;
    } else if (position == left) {
      return node;
    } else {
      position -= left + 1;
      node = N(node).right;
    }
  }
}

int32_t TVisibleList::At(int32_t position) const {
  if (!flat_) return NodeAt(position);
  if (position < 0 || position >= Count())
    throw EInternalError("TVisibleList - position " + std::to_string(position) + " outside the list");
  return flat_records_[static_cast<size_t>(position)];
}

// Gives -1 for a record that is not listed. Although const, it updates the flat form's lookup
// state.
int32_t TVisibleList::PositionOf(int32_t rec_no) const {
  if (flat_) {
    // One question (where the cursor's record went after a rebuild) is
    // answered by a scan, no dearer than the build itself; a second one
    // sorts the list's numbers once for all the following.
    if (flat_positions_.empty() && !flat_scanned_) {
      flat_scanned_ = true;
      const auto found = std::find(flat_records_.begin(), flat_records_.end(), rec_no);
      return found == flat_records_.end() ? -1 : static_cast<int32_t>(found - flat_records_.begin());
    }
    if (flat_positions_.empty() && !flat_records_.empty()) {
      flat_positions_.reserve(flat_records_.size());
      for (size_t p = 0; p < flat_records_.size(); ++p)
        flat_positions_.emplace_back(flat_records_[p], static_cast<int32_t>(p));
      std::sort(flat_positions_.begin(), flat_positions_.end());
    }
    // Pairs sort by record and then position, and -1 lies before every position, so the search
    // lands on the record's own pair if there is one. For the list 4, 2, 9 the pairs are (2,1),
    // (4,0), (9,2), and asking for 4 gives 0.
    const auto found = std::lower_bound(flat_positions_.begin(), flat_positions_.end(),
                                        std::pair<int32_t, int32_t>{rec_no, -1});
    return found != flat_positions_.end() && found->first == rec_no ? found->second : -1;
  }
  if (rec_no < 0 || static_cast<size_t>(rec_no) >= nodes_.size() || N(rec_no).size == 0) return -1;
  int32_t position = SizeOf(N(rec_no).left);
  // Climbs to the root; wherever the path comes up from a right child, the parent and its whole
  // left subtree stand before the record.
  for (int32_t node = rec_no; N(node).parent >= 0; node = N(node).parent) {
    const int32_t parent = N(node).parent;
    if (N(parent).right == node) position += SizeOf(N(parent).left) + 1;
  }
  return position;
}

// Lifts x above its parent, which must exist, without changing the list's order. The subtree
// between them, b, changes sides.
void TVisibleList::RotateUp(int32_t x) {
  const int32_t p = N(x).parent;
  const int32_t g = N(p).parent;
  if (N(p).left == x) {
    const int32_t b = N(x).right;
    N(p).left = b;
    if (b >= 0) N(b).parent = p;
    N(x).right = p;
  } else {
    const int32_t b = N(x).left;
    N(p).right = b;
    if (b >= 0) N(b).parent = p;
    N(x).left = p;
  }
  N(p).parent = x;
  N(x).parent = g;
  if (g < 0) {
    root_ = x;
  } else if (N(g).left == p) {
    N(g).left = x;
  } else {
    N(g).right = x;
  }
  // The old parent now lies below x, so its size has to be right before x's is computed from it.
  // Sizes further up stay as they were.
  Resize(p);
  Resize(x);
}

// The record ends up at the given position and what stood there moves one back; a position equal
// to the count appends. Both checks come before the descent, which raises sizes as it goes and
// could not be abandoned halfway.
void TVisibleList::Insert(int32_t position, int32_t rec_no) {
  ++generation_;
  MakeTree();
  Reserve(rec_no);
  if (N(rec_no).size != 0)
    throw EInternalError("TVisibleList.Insert - record " + std::to_string(rec_no) + " is listed");
  if (position < 0 || position > Count())
    throw EInternalError("TVisibleList.Insert - position " + std::to_string(position));
  Node& node = N(rec_no);
  node = Node{};
  node.size = 1;
  node.priority = NextPriority();
  if (root_ < 0) {
    root_ = rec_no;
    return;
  }
  // Down to the leaf slot of the position, counting the new node in.
  int32_t at = root_;
  for (;;) {
    ++N(at).size;
    const int32_t left = SizeOf(N(at).left);
    // Equality goes left, which puts the new node directly before the one now at that position.
    if (position <= left) {
      if (N(at).left < 0) {
        N(at).left = rec_no;
        break;
      }
      at = N(at).left;
    } else {
      position -= left + 1;
      if (N(at).right < 0) {
        N(at).right = rec_no;
        break;
      }
      at = N(at).right;
    }
  }
  // The new node hangs as a leaf, right in order but perhaps above its parent in priority;
  // rotations lift it until the heap order holds again.
  N(rec_no).parent = at;
  while (N(rec_no).parent >= 0 && N(N(rec_no).parent).priority < N(rec_no).priority) RotateUp(rec_no);
}

// Returns the record number removed. The node is rotated down until it has at most one child,
// which can then take its place.
int32_t TVisibleList::Erase(int32_t position) {
  ++generation_;
  MakeTree();
  const int32_t node = NodeAt(position);
  while (N(node).left >= 0 && N(node).right >= 0) {
    const int32_t left = N(node).left, right = N(node).right;
    // The child of higher priority goes up, as it becomes the other one's parent and the heap
    // order must hold between them.
    RotateUp(N(left).priority > N(right).priority ? left : right);
  }
  const int32_t child = N(node).left >= 0 ? N(node).left : N(node).right;
  const int32_t parent = N(node).parent;
  if (child >= 0) N(child).parent = parent;
  if (parent < 0) {
    root_ = child;
  } else if (N(parent).left == node) {
    N(parent).left = child;
  } else {
    N(parent).right = child;
  }
  // The rotations still counted the node in its ancestors' sizes, so each one up to the root gives
  // up one here.
  for (int32_t at = parent; at >= 0; at = N(at).parent) --N(at).size;
  N(node) = Node{};
  return node;
}

// The record keeps its place in the list. As a node's index is its record number, the node is
// copied to another slot and its neighbours' links are redirected; size and priority go along, so
// nothing needs rotating.
void TVisibleList::Renumber(int32_t from, int32_t to) {
  if (from == to) return;
  ++generation_;
  MakeTree();
  Reserve(std::max(from, to));
  if (N(from).size == 0 || N(to).size != 0)
    throw EInternalError("TVisibleList.Renumber - " + std::to_string(from) + " to " + std::to_string(to));
  N(to) = N(from);
  const Node& x = N(to);
  if (x.parent < 0) {
    root_ = to;
  } else if (N(x.parent).left == from) {
    N(x.parent).left = to;
  } else {
    N(x.parent).right = to;
  }
  if (x.left >= 0) N(x.left).parent = to;
  if (x.right >= 0) N(x.right).parent = to;
  N(from) = Node{};
}

}  // namespace vl
