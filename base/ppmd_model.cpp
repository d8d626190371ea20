/*
 * Codes bytes by walking from the longest known context towards the root, with escapes on the way,
 * and then adapts the counts that the next call relies on. EncodeSymbol and DecodeSymbol follow
 * the same path: an Update method raises the found symbol, and NextContext steps to a ready
 * context or leaves the move to UpdateModel, which has CreateSuccessors build missing ones. The
 * steps pass their results through min_ctx_, max_ctx_, found_ and order_fall_, so both sides must
 * process the same symbols in the same order. A full heap leads to RestartModel, a broken
 * invariant sets broken_.
 */
#include "base/ppmd_model.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vl {

namespace {

constexpr int kIntBits = 7;
constexpr int kPeriodBits = 7;
constexpr int kTotBits = kIntBits + kPeriodBits;
constexpr uint32_t kInterval = 1u << kIntBits;
constexpr uint32_t kBinScale = 1u << kTotBits;
constexpr unsigned kMaxFreq = 124;
// A symbol gains in the next shorter context only while below 7/8 of the
// frequency limit.
constexpr unsigned kSuffixFreqLimit = kMaxFreq * 7 / 8;
constexpr size_t kStateSize = 6;

struct ModelTables {
  // SEE row by the number of symbols not masked (minus one).
  uint8_t ns2indx[256];
  // Binary-context column part by the suffix's symbol count (minus one).
  uint8_t ns2bs_indx[256];
};

constexpr ModelTables MakeModelTables() {
  ModelTables t{};
  for (int i = 0; i < 256; ++i) {
    // The column parts are even (0, 2, 4, 6, 8, 10, then 12 and 14), which leaves the low bit free
    // for prev_success_ in BinSumm.
    t.ns2bs_indx[i] = static_cast<uint8_t>(i < 6 ? 2 * i : i < 50 ? 12 : 14);
  }
  // SEE rows: one per count up to 4, then one per 2, 4 and 8 counts.
  for (int i = 0; i < 256; ++i) {
    t.ns2indx[i] = static_cast<uint8_t>(i < 4    ? i
                                        : i < 12 ? 4 + (i - 4) / 2
                                        : i < 44 ? 8 + (i - 12) / 4
                                                 : 16 + (i - 44) / 8);
  }
  return t;
}

constexpr ModelTables kTables = MakeModelTables();
static_assert(kTables.ns2indx[255] == PpmModel::kSeeRows - 1, "SEE rows");

constexpr uint16_t kInitBinEsc[PpmModel::kBinColumns] = {
    0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFA, 0x5545, 0x63D1, 0x5D9D,
    0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};

// The binary-context probabilities a model starts with, by frequency (row)
// and column.
struct InitBinSumm {
  uint16_t row[PpmModel::kBinRows][PpmModel::kBinColumns];
};

constexpr InitBinSumm MakeInitBinSumm() {
  InitBinSumm t{};
  for (unsigned i = 0; i < PpmModel::kBinRows; ++i) {
    for (unsigned k = 0; k < PpmModel::kBinColumns; ++k) {
      t.row[i][k] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
    }
  }
  return t;
}

constexpr InitBinSumm kInitBinSumm = MakeInitBinSumm();
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Field access. Multi-byte fields are little-endian, which the one-symbol
// context's overlap of state and frequency total depends on.
inline unsigned Get16(const uint8_t* p) { return p[0] | static_cast<unsigned>(p[1]) << 8; }
inline void Set16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t Get32(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void Set32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Context fields.
inline unsigned NumStats(const uint8_t* c) { return Get16(c); }
inline void SetNumStats(uint8_t* c, unsigned n) { Set16(c, n); }
inline unsigned SummFreq(const uint8_t* c) { return Get16(c + 2); }
inline void SetSummFreq(uint8_t* c, unsigned v) { Set16(c + 2, v); }
inline void AddSummFreq(uint8_t* c, unsigned v) { Set16(c + 2, Get16(c + 2) + v); }
inline uint32_t StatsRef(const uint8_t* c) { return Get32(c + 4); }
inline void SetStatsRef(uint8_t* c, uint32_t v) { Set32(c + 4, v); }
inline uint32_t SuffixRef(const uint8_t* c) { return Get32(c + 8); }
inline void SetSuffixRef(uint8_t* c, uint32_t v) { Set32(c + 8, v); }
// The state covers bytes 2 to 7, so writing it destroys the total and the array reference, and the
// other way round. Code that changes one form into the other has to copy the state out first.
inline uint8_t* OneState(uint8_t* c) { return c + 2; }

// Placeholder fields: a unit with symbol count 0 that stands for a context
// still to be built. It records the symbol that followed (once coded) and the
// placeholder of the position after it (0 until then).
inline bool IsPlaceholderUnit(const uint8_t* c) { return NumStats(c) == 0; }
inline uint8_t PlaceholderSymbol(const uint8_t* c) { return c[2]; }
inline uint32_t PlaceholderNext(const uint8_t* c) { return Get32(c + 4); }

// State fields: s[0] symbol, s[1] frequency.
inline uint32_t Successor(const uint8_t* s) { return Get32(s + 2); }
inline void SetSuccessor(uint8_t* s, uint32_t v) { Set32(s + 2, v); }

// Whole states move, successor included, so a pointer held to one of them names the other symbol
// afterwards and the caller has to step it back.
inline void SwapStates(uint8_t* a, uint8_t* b) {
  uint8_t t[kStateSize];
  std::memcpy(t, a, kStateSize);
  std::memcpy(a, b, kStateSize);
  std::memcpy(b, t, kStateSize);
}

}  // namespace

std::unique_ptr<PpmModel> PpmModel::Create(int order, int memory_mb) {
  if (order < kMinOrder || order > kMaxOrder || memory_mb < 1 || memory_mb > 256) return nullptr;
  std::unique_ptr<PpmModel> model;
  try {
    model = std::make_unique<PpmModel>(Key{}, order);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!model->alloc_.Allocate(static_cast<uint32_t>(memory_mb) << 20)) return nullptr;
  model->base_ = model->alloc_.Base();
  model->RestartModel();
  return model;
}

// Runs for a new model and whenever an allocation fails in UpdateModel. Offsets and pointers into
// the heap held before the call are void after it, so callers return at once. broken_ keeps its
// value.
void PpmModel::RestartModel() {
  alloc_.Init();
  std::memset(char_mask_, 0, sizeof char_mask_);
  mask_gen_ = 0;
  prev_success_ = 0;

  // Root context: every byte once.
  uint8_t* root = Ptr(alloc_.AllocContext());
  const uint32_t stats = alloc_.AllocUnits(256 / 2);
  SetNumStats(root, 256);
  SetSummFreq(root, 256 + 1);
  SetStatsRef(root, stats);
  SetSuffixRef(root, 0);
  for (unsigned i = 0; i < 256; ++i) {
    uint8_t* s = Ptr(stats) + i * kStateSize;
    s[0] = static_cast<uint8_t>(i);
    s[1] = 1;
    SetSuccessor(s, 0);
  }
  // The model starts as if the text were preceded by zero bytes: contexts of
  // orders 1 to order - 1 each hold symbol 0, and the longest one's successor
  // is still to be built from what follows.
  uint8_t* ctx = root;
  uint8_t* state = Ptr(stats);
  uint8_t* below = nullptr;
  uint8_t* below_state = nullptr;
  // Each pass makes a context one order longer and links it from the previous one's state for
  // symbol 0. With order 2, the first pass makes the order 1 context, the second the unit that
  // turns into the placeholder, and below ends at order 1.
  for (int k = 1; k <= max_order_; ++k) {
    uint8_t* c = Ptr(alloc_.AllocContext());
    SetNumStats(c, 1);
    uint8_t* one = OneState(c);
    one[0] = 0;
    one[1] = 1;
    SetSuccessor(one, 0);
    SetSuffixRef(c, Off(ctx));
    SetSuccessor(state, Off(c));
    below = ctx;
    below_state = state;
    ctx = c;
    state = one;
  }
  // The longest is the placeholder of the first symbol's position.
  SetNumStats(ctx, 0);
  placeholder_ = Off(ctx);
  min_ctx_ = max_ctx_ = below;
  found_ = below_state;
  order_fall_ = 1;

  static_assert(sizeof bin_summ_ == sizeof kInitBinSumm.row);
  std::memcpy(bin_summ_, kInitBinSumm.row, sizeof bin_summ_);
  for (unsigned i = 0; i < kSeeRows; ++i) {
    for (unsigned k = 0; k < kSeeColumns; ++k) {
      see_[i][k].shift = kPeriodBits - 4;
      see_[i][k].summ = static_cast<uint16_t>((4 * i + 10) << see_[i][k].shift);
      see_[i][k].count = 3;
    }
  }
}

uint8_t* PpmModel::Suffix(const uint8_t* ctx) const { return Ptr(SuffixRef(ctx)); }
uint8_t* PpmModel::Stats(const uint8_t* ctx) const { return Ptr(StatsRef(ctx)); }
bool PpmModel::IsPlaceholder(uint32_t ref) const { return IsPlaceholderUnit(Ptr(ref)); }

uint8_t* PpmModel::FindState(uint8_t* ctx, uint8_t symbol) {
  uint8_t* s = Stats(ctx);
  for (unsigned i = NumStats(ctx); i != 0; --i, s += kStateSize) {
    if (s[0] == symbol) return s;
  }
  broken_ = true;
  return nullptr;
}

// Raising the generation unmasks all symbols without touching the table. After 255 it wraps to 0,
// where marks of earlier rounds could match again, so the table is cleared and counting resumes at
// 1.
void PpmModel::StartMasking() {
  if (++mask_gen_ == 0) {
    std::memset(char_mask_, 0, sizeof char_mask_);
    mask_gen_ = 1;
  }
}

// Valid only for a one-symbol min_ctx_, which has a suffix because it is not the root. A frequency
// of 3, a previous hit and a suffix with 4 symbols select row 2 and column 1 + 6 = 7.
uint16_t* PpmModel::BinSumm() {
  const uint8_t* s = OneState(min_ctx_);
  return &bin_summ_[s[1] - 1][prev_success_ + kTables.ns2bs_indx[NumStats(Suffix(min_ctx_)) - 1]];
}

// Takes the current mean out of the chosen counter, and the caller completes the step: after an
// escape it adds the coded total to summ, after a hit it calls SeeUpdate. Hits thus let the
// estimate sink and escapes lift it.
PpmModel::See* PpmModel::MakeEscFreq(unsigned num_masked, uint32_t* esc_freq) {
  const unsigned ns = NumStats(min_ctx_);
  if (ns == 256) {
    *esc_freq = 1;
    return &dummy_see_;
  }
  const unsigned non_masked = ns - num_masked;
  // With 5 symbols, 2 of them masked, 3 are left, which is row 2. If the suffix has 20 symbols and
  // the total is 40, below 11 * 5, the column is 1 + 2 + 0 = 3. non_masked is at least 1 because
  // NextSuffix passes over fully masked contexts.
  const int suffix_extra = static_cast<int>(NumStats(Suffix(min_ctx_))) - static_cast<int>(ns);
  See* see = &see_[kTables.ns2indx[non_masked - 1]]
                  [(static_cast<int>(non_masked) < suffix_extra) +
                   2 * (SummFreq(min_ctx_) < 11 * ns) + 4 * (num_masked > non_masked)];
  unsigned r = see->summ >> see->shift;
  see->summ = static_cast<uint16_t>(see->summ - r);
  // The estimate keeps 10 bits.
  r &= 0x3FF;
  *esc_freq = r + (r == 0);
  return see;
}

// Doubling summ while the shift grows by one keeps the mean but makes it move more slowly. The
// count is 3, 24, 48 and 96 hits at shifts 3 to 6; at shift 7 the counter no longer changes pace.
void PpmModel::SeeUpdate(See* see) {
  if (see->shift < kPeriodBits && --see->count == 0) {
    see->summ = static_cast<uint16_t>(see->summ << 1);
    see->count = static_cast<uint8_t>(3 << see->shift++);
  }
}

// order_fall_ rises for skipped contexts too, since it measures the distance from the model order.
// A context with no more symbols than were masked has nothing new to offer, so it is passed
// without an escape in the stream.
bool PpmModel::NextSuffix() {
  do {
    ++order_fall_;
    if (SuffixRef(min_ctx_) == 0) return false;
    min_ctx_ = Suffix(min_ctx_);
    // A sound model never has fewer symbols in a suffix than were masked;
    // skipping such a context keeps the escape estimate's index in range.
  } while (NumStats(min_ctx_) <= num_masked_);
  return true;
}

// ---- Updates after a coded symbol ----

void PpmModel::NextContext() {
  const uint32_t successor = Successor(found_);
  if (order_fall_ == 0 && successor != 0 && !IsPlaceholder(successor)) {
    min_ctx_ = max_ctx_ = Ptr(successor);
  } else {
    UpdateModel();
  }
}

// Serves a symbol that is not first in its array, so a neighbour in front exists. The limit is
// tested only after a swap, because a symbol that does not overtake its neighbour is no more
// frequent than one already within the limit.
void PpmModel::Update1() {
  uint8_t* s = found_;
  s[1] += 4;
  AddSummFreq(min_ctx_, 4);
  if (s[1] > (s - kStateSize)[1]) {
    SwapStates(s, s - kStateSize);
    found_ = s -= kStateSize;
    if (s[1] > kMaxFreq) Rescale();
  }
  NextContext();
}

// The share is judged before the update and must exceed one half: 11 of 20 sets prev_success_, 10
// of 20 does not.
void PpmModel::Update1_0() {
  prev_success_ = 2u * found_[1] > SummFreq(min_ctx_);
  AddSummFreq(min_ctx_, 4);
  if ((found_[1] += 4) > kMaxFreq) Rescale();
  NextContext();
}

void PpmModel::Update2() {
  found_[1] += 4;
  AddSummFreq(min_ctx_, 4);
  if (found_[1] > kMaxFreq) Rescale();
  NextContext();
}

// The frequency stops at 128, which selects the last row of bin_summ_.
void PpmModel::UpdateBin() {
  found_[1] += (found_[1] < 128);
  prev_success_ = 1;
  NextContext();
}

// Halves the frequencies of min_ctx_, which must have at least two symbols, after found_ has
// passed kMaxFreq. found_ is set to the symbol's new place, because NextContext reads its
// successor next.
void PpmModel::Rescale() {
  uint8_t* const stats = Stats(min_ctx_);
  uint8_t* s = found_;
  {
    // The symbol that overflowed moves to the front.
    uint8_t tmp[kStateSize];
    std::memcpy(tmp, s, kStateSize);
    for (; s != stats; s -= kStateSize) std::memcpy(s, s - kStateSize, kStateSize);
    std::memcpy(s, tmp, kStateSize);
  }
  const unsigned num_stats = NumStats(min_ctx_);
  unsigned esc_freq = SummFreq(min_ctx_) - s[1];
  s[1] += 4;
  // In the longest context, symbols seen once fade out.
  const unsigned adder = order_fall_ != 0;
  s[1] = static_cast<uint8_t>((s[1] + adder) >> 1);
  unsigned sum_freq = s[1];
  unsigned i = num_stats - 1;
  do {
    s += kStateSize;
    esc_freq -= s[1];
    s[1] = static_cast<uint8_t>((s[1] + adder) >> 1);
    sum_freq += s[1];
    if (s[1] > (s - kStateSize)[1]) {
      // Keep the array sorted by falling frequency.
      uint8_t tmp[kStateSize];
      std::memcpy(tmp, s, kStateSize);
      uint8_t* s1 = s;
      do {
        std::memcpy(s1, s1 - kStateSize, kStateSize);
        s1 -= kStateSize;
      } while (s1 != stats && tmp[1] > (s1 - kStateSize)[1]);
      std::memcpy(s1, tmp, kStateSize);
    }
  } while (--i != 0);

  // Zeros arise only when adder is 0, at full order, where no context has this one as its suffix,
  // so dropping symbols leaves each suffix complete. Sorting has put them last, and the first
  // state, never 0, ends the count.
  if (s[1] == 0) {
    do {
      ++i;
      s -= kStateSize;
    } while (s[1] == 0);
    esc_freq += i;
    const unsigned left = num_stats - i;
    SetNumStats(min_ctx_, left);
    // Frequency and escape count are halved together until the latter is at most 1: 64 with an
    // escape count of 5 goes to 32 and then 16. tmp holds the state because its array is freed and
    // its new place overlays the total, which is therefore not set on this path.
    if (left == 1) {
      uint8_t tmp[kStateSize];
      std::memcpy(tmp, stats, kStateSize);
      do {
        tmp[1] = static_cast<uint8_t>(tmp[1] - (tmp[1] >> 1));
        esc_freq >>= 1;
      } while (esc_freq > 1);
      alloc_.FreeUnits(Off(stats), (num_stats + 1) >> 1);
      found_ = OneState(min_ctx_);
      std::memcpy(found_, tmp, kStateSize);
      return;
    }
    const unsigned n0 = (num_stats + 1) >> 1;
    const unsigned n1 = (left + 1) >> 1;
    if (n0 != n1) SetStatsRef(min_ctx_, alloc_.ShrinkUnits(Off(stats), n0, n1));
  }
  // The escape count is halved rounding up, for example 5 to 3, so it does not vanish and the
  // total stays above the sum.
  SetSummFreq(min_ctx_, sum_freq + esc_freq - (esc_freq >> 1));
  // The found symbol is still first, since it ends at 64 or more and the others at 62 or less. The
  // array may have moved when it shrank, so its address is read afresh.
  found_ = Stats(min_ctx_);
}

// Turns the placeholder found_ leads to into real contexts, one for each collected state that
// points there, and returns the longest. With skip, found_ gets none of its own and the caller
// links it. Null with broken_ clear means the heap is full; links may then be half done, so the
// caller restarts the model.
uint8_t* PpmModel::CreateSuccessors(bool skip) {
  uint8_t* c = min_ctx_;
  const uint32_t up_branch = Successor(found_);
  const uint8_t symbol = found_[0];
  // One state per context from min_ctx_ down to the first shorter context
  // whose successor is already built; at most the model order of them.
  uint8_t* ps[kMaxOrder + 1];
  unsigned num_ps = 0;
  if (!skip) ps[num_ps++] = found_;

  // The walk ends at the first shorter context whose state leads to a real context, which becomes
  // the suffix of the new ones. If it gets to the root without finding one, the root itself
  // serves.
  while (SuffixRef(c) != 0) {
    c = Suffix(c);
    uint8_t* s;
    if (NumStats(c) != 1) {
      s = FindState(c, symbol);
      if (s == nullptr) return nullptr;
    } else {
      s = OneState(c);
    }
    const uint32_t successor = Successor(s);
    if (successor != up_branch) {
      if (IsPlaceholder(successor)) {
        broken_ = true;
        return nullptr;
      }
      c = Ptr(successor);
      if (num_ps == 0) return c;
      break;
    }
    if (num_ps == kMaxOrder + 1) {
      broken_ = true;
      return nullptr;
    }
    ps[num_ps++] = s;
  }
  if (num_ps == 0 || up_branch == 0 || !IsPlaceholder(up_branch) ||
      PlaceholderNext(Ptr(up_branch)) == 0) {
    broken_ = true;
    return nullptr;
  }

  // The new contexts start with the symbol that followed in the text, with a
  // frequency inherited from its share in the context c.
  const uint8_t up_symbol = PlaceholderSymbol(Ptr(up_branch));
  const uint32_t up_next = PlaceholderNext(Ptr(up_branch));
  unsigned up_freq;
  if (NumStats(c) == 1) {
    up_freq = OneState(c)[1];
  } else {
    const uint8_t* s = FindState(c, up_symbol);
    if (s == nullptr) return nullptr;
    // With 5 symbols, a total of 30 and a frequency of 11, cf is 10 and s0 is 15, so up_freq is 1
    // + (20 + 45 - 1) / 30 = 3. A frequency of 9 gives cf 8 and s0 17, and up_freq 2.
    const uint32_t cf = s[1] - 1u;
    const uint32_t s0 = SummFreq(c) - NumStats(c) - cf;
    if (s0 == 0 || s0 > 0xFFFF) {
      broken_ = true;
      return nullptr;
    }
    up_freq = 1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0)));
  }

  // ps runs from the longest context to the shortest, so taking it from the end builds the
  // shortest first, and each new context is ready to be the suffix of the next.
  do {
    const uint32_t child = alloc_.AllocContext();
    if (child == 0) return nullptr;
    uint8_t* c1 = Ptr(child);
    SetNumStats(c1, 1);
    uint8_t* one = OneState(c1);
    one[0] = up_symbol;
    one[1] = static_cast<uint8_t>(up_freq);
    SetSuccessor(one, up_next);
    SetSuffixRef(c1, Off(c));
    SetSuccessor(ps[--num_ps], child);
    c = c1;
  } while (num_ps != 0);
  return c;
}

// Called when NextContext has no ready context to step to. At full order it links or builds the
// next context; otherwise it extends the chain of placeholders, builds what the found state stands
// for and adds the symbol to the contexts that escaped. Unless an invariant breaks, min_ctx_ and
// max_ctx_ end up equal, ready for the next symbol.
void PpmModel::UpdateModel() {
  const uint8_t fs_symbol = found_[0];
  const unsigned fs_freq = found_[1];
  uint32_t f_successor = Successor(found_);

  // At the longest order the model moves on to the context one symbol
  // further along. When the next shorter context already leads there, the
  // symbol's state is only linked to it, and the symbol gains nothing in the
  // shorter context: it gains only where contexts are built.
  if (order_fall_ == 0 && SuffixRef(min_ctx_) != 0) {
    uint8_t* c = Suffix(min_ctx_);
    const uint8_t* s = NumStats(c) == 1 ? OneState(c) : FindState(c, fs_symbol);
    if (s == nullptr) return;
    const uint32_t successor = Successor(s);
    if (successor != f_successor) {
      if (IsPlaceholder(successor)) {
        broken_ = true;
        return;
      }
      SetSuccessor(found_, successor);
      min_ctx_ = max_ctx_ = Ptr(successor);
      return;
    }
  }

  // The symbol also gains in the next shorter context.
  if (fs_freq < kMaxFreq / 4 && SuffixRef(min_ctx_) != 0) {
    uint8_t* c = Suffix(min_ctx_);
    if (NumStats(c) == 1) {
      uint8_t* s = OneState(c);
      if (s[1] < 32) ++s[1];
    } else {
      uint8_t* s = FindState(c, fs_symbol);
      if (s == nullptr) return;
      if (s != Stats(c) && s[1] >= (s - kStateSize)[1]) {
        SwapStates(s, s - kStateSize);
        s -= kStateSize;
      }
      if (s[1] < kSuffixFreqLimit) {
        s[1] += 2;
        AddSummFreq(c, 2);
      }
    }
  }

  if (order_fall_ == 0) {
    uint8_t* ctx = CreateSuccessors(true);
    if (ctx == nullptr) {
      if (!broken_) RestartModel();
      return;
    }
    min_ctx_ = max_ctx_ = ctx;
    SetSuccessor(found_, Off(ctx));
    return;
  }

  // The symbol fills the current placeholder; a new one stands for the
  // position after it.
  const uint32_t filled = placeholder_;
  // The current placeholder has to be filled before CreateSuccessors runs: found_ may lead to this
  // very one, as when a symbol repeats, and its symbol and next reference are then needed at once.
  const uint32_t successor_ph = alloc_.AllocContext();
  if (successor_ph == 0) {
    RestartModel();
    return;
  }
  {
    uint8_t* ph = Ptr(successor_ph);
    SetNumStats(ph, 0);
    ph[2] = 0;
    Set32(ph + 4, 0);
    uint8_t* f = Ptr(filled);
    f[2] = fs_symbol;
    Set32(f + 4, successor_ph);
  }
  placeholder_ = successor_ph;
  uint32_t successor = successor_ph;

  if (f_successor != 0) {
    if (IsPlaceholder(f_successor)) {
      // Still a text position: build the contexts it stands for.
      uint8_t* cs = CreateSuccessors(false);
      if (cs == nullptr) {
        if (!broken_) RestartModel();
        return;
      }
      f_successor = Off(cs);
    }
    // The next context is one symbol longer than min_ctx_, so the distance to the model order
    // shrinks by one. At 0, the states added below link straight to that context instead of to a
    // text position.
    if (--order_fall_ == 0) {
      successor = f_successor;
      if (max_ctx_ != min_ctx_) {
        // Nothing refers to the new placeholder: the symbol's position is
        // taken by the next one.
        alloc_.FreeUnits(successor_ph, 1);
        Set32(Ptr(filled) + 4, 0);
        placeholder_ = filled;
      }
    }
  } else {
    // Only a root state whose symbol has not occurred since the model started lacks a successor.
    // Coding then goes on in the root, so order_fall_ stays as it is.
    SetSuccessor(found_, successor);
    f_successor = Off(min_ctx_);
  }

  // Add the symbol to every context that escaped, longest first.
  const unsigned ns = NumStats(min_ctx_);
  const uint32_t s0 = SummFreq(min_ctx_) - ns - (fs_freq - 1);
  for (uint8_t* c = max_ctx_; c != min_ctx_; c = Suffix(c)) {
    const unsigned ns1 = NumStats(c);
    if (ns1 != 1) {
      // Two states fill a unit, so an even count leaves no free slot, while an odd one has room in
      // its last unit.
      if ((ns1 & 1) == 0) {
        const uint32_t stats = alloc_.ExpandUnits(StatsRef(c), ns1 >> 1);
        if (stats == 0) {
          RestartModel();
          return;
        }
        SetStatsRef(c, stats);
      }
      // The total grows by up to 3 with no symbol gaining, which raises the escape count of
      // contexts much poorer than the coding one. With 2 symbols and a total of 10, against 8
      // symbols there, it grows by 1 + 2.
      const unsigned summ = SummFreq(c);
      AddSummFreq(c, (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (summ <= 8 * ns1)));
    } else {
      const uint32_t stats = alloc_.AllocUnits(1);
      if (stats == 0) {
        RestartModel();
        return;
      }
      // The state is copied to the new array before the array reference overwrites it. init_esc_,
      // set by the miss in the longest context, becomes the escape count, plus 1 if the coding
      // context has more than 3 symbols.
      uint8_t* s = Ptr(stats);
      std::memcpy(s, OneState(c), kStateSize);
      SetStatsRef(c, stats);
      if (s[1] < kMaxFreq / 4 - 1) {
        s[1] = static_cast<uint8_t>(s[1] * 2);
      } else {
        s[1] = kMaxFreq - 4;
      }
      SetSummFreq(c, s[1] + init_esc_ + (ns > 3));
    }
    // The new frequency follows the symbol's share in min_ctx_. With fs_freq 5, s0 20 and a total
    // of 10 here, cf is 2 * 5 * 16 = 160 and sf is 30; 160 is below 180 but at least 120, so the
    // frequency is 1 + 1 + 1 = 3.
    uint32_t cf = 2 * fs_freq * (SummFreq(c) + 6);
    const uint32_t sf = s0 + SummFreq(c);
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      AddSummFreq(c, 3);
    } else {
      cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
      AddSummFreq(c, cf);
    }
    uint8_t* s = Stats(c) + ns1 * kStateSize;
    SetSuccessor(s, successor);
    s[0] = fs_symbol;
    s[1] = static_cast<uint8_t>(cf);
    SetNumStats(c, ns1 + 1);
  }
  max_ctx_ = min_ctx_ = Ptr(f_successor);
}

// ---- Coding ----

void PpmModel::EncodeSymbol(PpmRangeEncoder& rc, int symbol) {
  if (broken_) return;
  // kEndOfData is negative and equals no stored byte, so it takes the escape branch in each
  // context down to the root.
  if (NumStats(min_ctx_) != 1) {
    uint8_t* s = Stats(min_ctx_);
    const uint32_t total = SummFreq(min_ctx_);
    if (s[0] == symbol) {
      rc.Encode(0, s[1], total);
      found_ = s;
      Update1_0();
      return;
    }
    prev_success_ = 0;
    uint32_t low = s[1];
    for (unsigned i = NumStats(min_ctx_) - 1; i != 0; --i) {
      s += kStateSize;
      if (s[0] == symbol) {
        rc.Encode(low, s[1], total);
        found_ = s;
        Update1();
        return;
      }
      low += s[1];
    }
    rc.Encode(low, total - low, total);
    StartMasking();
    s = Stats(min_ctx_);
    for (unsigned i = NumStats(min_ctx_); i != 0; --i, s += kStateSize) Mask(s[0]);
    num_masked_ = NumStats(min_ctx_);
  } else {
    uint16_t* prob = BinSumm();
    uint8_t* s = OneState(min_ctx_);
    const uint32_t p = *prob;
    // From p = 8594 the mean is 67, so a hit gives 8655 and a miss 8527. The rounding keeps p
    // within 95 to 16352, so neither outcome ever loses its whole range.
    const uint32_t mean = (p + (1u << (kPeriodBits - 2))) >> kPeriodBits;
    if (s[0] == symbol) {
      rc.EncodeShift(0, p, kTotBits);
      *prob = static_cast<uint16_t>(p + kInterval - mean);
      found_ = s;
      // The probability has to be stored before this call, which may restart the model and refill
      // bin_summ_.
      UpdateBin();
      return;
    }
    rc.EncodeShift(p, kBinScale - p, kTotBits);
    *prob = static_cast<uint16_t>(p - mean);
    // The less likely a hit has become, the larger the escape count: 8527 >> 10 is 8, which gives
    // 4. UpdateModel uses it when a one-symbol context gains its second symbol.
    init_esc_ = kExpEscape[*prob >> 10];
    StartMasking();
    Mask(s[0]);
    num_masked_ = 1;
    prev_success_ = 0;
  }

  for (;;) {
    if (!NextSuffix()) return;  // escaped through the root: end of data
    uint32_t esc_freq;
    See* see = MakeEscFreq(num_masked_, &esc_freq);
    uint8_t* s = Stats(min_ctx_);
    uint32_t sum = 0;
    for (unsigned i = NumStats(min_ctx_); i != 0; --i, s += kStateSize) {
      if (Masked(s[0])) continue;
      if (s[0] == symbol) {
        const uint32_t low = sum;
        uint8_t* const found = s;
        // The coder needs the total of all unmasked symbols, so the sum runs on from the found
        // state itself once low is kept.
        for (; i != 0; --i, s += kStateSize) {
          if (!Masked(s[0])) sum += s[1];
        }
        rc.Encode(low, found[1], sum + esc_freq);
        SeeUpdate(see);
        found_ = found;
        Update2();
        return;
      }
      sum += s[1];
      Mask(s[0]);
    }
    rc.Encode(sum, esc_freq, sum + esc_freq);
    see->summ = static_cast<uint16_t>(see->summ + sum + esc_freq);
    num_masked_ = NumStats(min_ctx_);
  }
}

// Follows EncodeSymbol step by step, with a threshold from the range coder in place of the
// comparison with a symbol. Probabilities, masks and counters must change in the same order as
// there, or the two models drift apart.
int PpmModel::DecodeSymbol(PpmRangeDecoder& rc) {
  if (broken_ || !rc.ok()) return kCorrupt;
  if (NumStats(min_ctx_) != 1) {
    uint8_t* s = Stats(min_ctx_);
    const uint32_t total = SummFreq(min_ctx_);
    const uint32_t count = rc.GetThreshold(total);
    if (count >= total) return kCorrupt;
    uint32_t high = s[1];
    if (count < high) {
      rc.Decode(0, high);
      found_ = s;
      // The byte is read before the update, which may swap states or restart the model and so
      // change what s points to.
      const int symbol = s[0];
      Update1_0();
      return broken_ ? kCorrupt : symbol;
    }
    prev_success_ = 0;
    for (unsigned i = NumStats(min_ctx_) - 1; i != 0; --i) {
      s += kStateSize;
      if ((high += s[1]) > count) {
        rc.Decode(high - s[1], s[1]);
        found_ = s;
        const int symbol = s[0];
        Update1();
        return broken_ ? kCorrupt : symbol;
      }
    }
    rc.Decode(high, total - high);
    StartMasking();
    s = Stats(min_ctx_);
    for (unsigned i = NumStats(min_ctx_); i != 0; --i, s += kStateSize) Mask(s[0]);
    num_masked_ = NumStats(min_ctx_);
  } else {
    uint16_t* prob = BinSumm();
    uint8_t* s = OneState(min_ctx_);
    const uint32_t p = *prob;
    const uint32_t mean = (p + (1u << (kPeriodBits - 2))) >> kPeriodBits;
    const uint32_t count = rc.GetThresholdShift(kTotBits);
    if (count >= kBinScale) return kCorrupt;
    if (count < p) {
      rc.Decode(0, p);
      *prob = static_cast<uint16_t>(p + kInterval - mean);
      found_ = s;
      const int symbol = s[0];
      UpdateBin();
      return broken_ ? kCorrupt : symbol;
    }
    rc.Decode(p, kBinScale - p);
    *prob = static_cast<uint16_t>(p - mean);
    init_esc_ = kExpEscape[*prob >> 10];
    StartMasking();
    Mask(s[0]);
    num_masked_ = 1;
    prev_success_ = 0;
  }

  uint8_t* ps[256];
  for (;;) {
    if (!rc.ok()) return kCorrupt;
    if (!NextSuffix()) return kEndOfData;
    uint32_t esc_freq;
    See* see = MakeEscFreq(num_masked_, &esc_freq);
    uint8_t* s = Stats(min_ctx_);
    uint32_t sum = 0;
    unsigned n = 0;
    for (unsigned i = NumStats(min_ctx_); i != 0; --i, s += kStateSize) {
      if (Masked(s[0])) continue;
      sum += s[1];
      ps[n++] = s;
    }
    const uint32_t total = sum + esc_freq;
    const uint32_t count = rc.GetThreshold(total);
    if (count >= total) return kCorrupt;
    if (count < sum) {
      uint32_t high = 0;
      // count is below sum, so the search ends inside ps. With frequencies 3 and 2 and a count of
      // 4, high goes to 3 and then 5, k ends at 1, and the range starts at 3 with size 2.
      unsigned k = 0;
      while ((high += ps[k][1]) <= count) ++k;
      s = ps[k];
      rc.Decode(high - s[1], s[1]);
      SeeUpdate(see);
      found_ = s;
      const int symbol = s[0];
      Update2();
      return broken_ ? kCorrupt : symbol;
    }
    rc.Decode(sum, esc_freq);
    for (unsigned k = 0; k < n; ++k) Mask(ps[k][0]);
    see->summ = static_cast<uint16_t>(see->summ + total);
    num_masked_ = NumStats(min_ctx_);
  }
}

}  // namespace vl
