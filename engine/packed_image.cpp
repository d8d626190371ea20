#include "engine/packed_image.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/stored_bytes.h"
#include "platform/exception.h"

namespace vl {

namespace {

constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};
// Runs of new slots are written in pieces of about this size.
constexpr size_t kWriteRun = 1 << 20;
// deflate's memory level: the hash table it clears at every segment is
// 2^(level + 8) bytes, small beside a segment's cost at this level.
constexpr int kMemLevel = 5;
// Slots whose checksums are combined and kept together.
constexpr size_t kAdlerGroup = 256;

[[noreturn]] void PackFailure() {
  throw Exception("Error in TQuorDataManager.SaveBLOBHeaders - compressing error");
}

int64_t SegmentLength(int64_t image_size, int64_t k) {
  return std::min(TPackedImage::kSegmentSize, image_size - k * TPackedImage::kSegmentSize);
}

// Free room a slot gets beyond its packed bytes, so that a segment packed
// again after a small change usually still fits.
int64_t Slack(int64_t packed) { return std::max<int64_t>(16, packed / 8); }
// Padding that every later size can be cut from (see PaddingFits).
constexpr int64_t kMinPadding = 9;
// How many following slots an outgrown segment may borrow room from.
constexpr int64_t kMaxBorrowed = 64;
// A slot that holds the segment's bytes however badly they pack.
constexpr int64_t kRoomySlot = TPackedImage::kSegmentSize + 64;

// The padding's groups: m empty fixed-code blocks (10 bits each) and an
// empty stored block that ends on a byte. g(m) bytes for m = 0..6.
constexpr size_t kGroupBytes[] = {5, 6, 7, 9, 10, 11, 12};

void AppendGroup(std::vector<uint8_t>& out, int m) {
  const size_t bits = 10 * static_cast<size_t>(m) + 3;
  const size_t start = out.size();
  out.resize(start + (bits + 7) / 8, 0);
  // Each fixed block: BFINAL 0, BTYPE 01 (its low bit first), end code
  // 0000000; the stored block's header is three 0 bits.
  for (int i = 0; i < m; ++i) {
    const size_t bit = 10 * static_cast<size_t>(i) + 1;
    out[start + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
}

// Past the padding groups that start at the byte `pos`: the position of the
// first byte that does not start one (the next segment's packed bytes, or
// the final block).
size_t SkipPadding(const uint8_t* p, size_t size, size_t pos) {
  for (;;) {
    size_t bit = pos * 8;
    const size_t end_bit = size * 8;
    auto take = [&](int n, uint32_t& value) {
      if (bit + static_cast<size_t>(n) > end_bit) return false;
      value = 0;
      for (int i = 0; i < n; ++i, ++bit) value |= ((p[bit / 8] >> (bit % 8)) & 1u) << i;
      return true;
    };
    uint32_t header = 0;
    for (;;) {
      if (!take(3, header)) return pos;
      if (header != 2) break;  // not an empty fixed block: maybe the stored one
      uint32_t code = 0;
      if (!take(7, code) || code != 0) return pos;  // a block with content
    }
    if (header != 0) return pos;
    // The stored block: the rest of its byte, then LEN 0 and NLEN ~0.
    if (bit % 8 != 0 && (p[bit / 8] >> (bit % 8)) != 0) return pos;
    const size_t at = (bit + 7) / 8;
    if (at + 4 > size || p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 0xFF || p[at + 3] != 0xFF) {
      return pos;
    }
    pos = at + 4;
  }
}

}  // namespace

TPackedImage::~TPackedImage() {
  if (deflate_ready_) deflateEnd(&deflate_);
  if (inflate_ready_) inflateEnd(&inflate_);
}

void TPackedImage::AppendPadding(std::vector<uint8_t>& out, size_t n) {
  while (n > 0) {
    size_t group = 5;
    if (n <= 12 && n != 8) {
      group = n;
    } else if (n == 13) {
      group = 6;  // 5 would leave 8, which no group makes
    }
    const auto* m = std::find(std::begin(kGroupBytes), std::end(kGroupBytes), group);
    if (m == std::end(kGroupBytes)) throw EInternalError("TPackedImage - no padding of that size");
    AppendGroup(out, static_cast<int>(m - std::begin(kGroupBytes)));
    n -= group;
  }
}

bool TPackedImage::Pack(const uint8_t* in, size_t size, std::vector<uint8_t>& out) {
  if (!deflate_ready_) {
    deflate_ = z_stream{};
    if (deflateInit2(&deflate_, 1, Z_DEFLATED, -15, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
      return false;
    }
    deflate_ready_ = true;
  } else if (deflateReset(&deflate_) != Z_OK) {
    return false;
  }
  out.resize(2 * size + 64);
  deflate_.next_in = const_cast<Bytef*>(in);
  deflate_.avail_in = static_cast<uInt>(size);
  deflate_.next_out = out.data();
  deflate_.avail_out = static_cast<uInt>(out.size());
  // A full flush: the bytes end on a byte and the next segment's owe
  // nothing to these.
  if (deflate(&deflate_, Z_FULL_FLUSH) != Z_OK || deflate_.avail_in != 0 ||
      deflate_.avail_out == 0) {
    return false;
  }
  out.resize(out.size() - deflate_.avail_out);
  return true;
}

uint32_t TPackedImage::ImageAdler() {
  // Combined group by group, each group's own checksum kept until one of
  // its slots changes: a save of a few segments does not combine them all.
  const size_t groups = (slots_.size() + kAdlerGroup - 1) / kAdlerGroup;
  group_adler_.resize(groups);
  group_known_.resize(groups, 0);
  uLong adler = adler32(0, nullptr, 0);
  for (size_t g = 0; g < groups; ++g) {
    const size_t first = g * kAdlerGroup;
    const size_t end = std::min(slots_.size(), first + kAdlerGroup);
    if (group_known_[g] == 0) {
      uLong a = adler32(0, nullptr, 0);
      for (size_t k = first; k < end; ++k) a = adler32_combine(a, slots_[k].adler, slots_[k].plain);
      group_adler_[g] = static_cast<uint32_t>(a);
      group_known_[g] = 1;
    }
    // Only the image's last segment may be short.
    const auto plain = static_cast<z_off_t>((end - first - 1) * kSegmentSize + slots_[end - 1].plain);
    adler = adler32_combine(adler, group_adler_[g], plain);
  }
  return static_cast<uint32_t>(adler);
}

void TPackedImage::SlotsChangedFrom(size_t k) {
  const size_t g = k / kAdlerGroup;
  if (g < group_known_.size()) group_known_[g] = 0;
}

bool TPackedImage::Parse(const uint8_t* packed, size_t size, uint8_t* out, size_t plain) {
  Forget();
  if (packed == nullptr || out == nullptr || plain == 0 || size < 2 + kTailSize ||
      size > std::numeric_limits<uInt>::max() || packed[0] != kZlibHeader[0] ||
      packed[1] != kZlibHeader[1]) {
    return false;
  }
  if (!inflate_ready_) {
    inflate_ = z_stream{};
    if (inflateInit2(&inflate_, -15) != Z_OK) return false;
    inflate_ready_ = true;
  }
  const auto image = static_cast<int64_t>(plain);
  const int64_t count = (image + kSegmentSize - 1) / kSegmentSize;
  std::vector<Slot> slots;
  slots.reserve(static_cast<size_t>(count));
  size_t pos = 2;
  for (int64_t k = 0; k < count; ++k) {
    const int64_t length = SegmentLength(image, k);
    uint8_t* segment = out + k * kSegmentSize;
    const size_t start = pos;
    // A fresh window: a segment that reaches back into the one before it
    // fails here, so a segment that reads is one that can be replaced.
    if (inflateReset(&inflate_) != Z_OK) return false;
    inflate_.next_in = const_cast<Bytef*>(packed + pos);
    inflate_.avail_in = static_cast<uInt>(size - pos);
    inflate_.next_out = segment;
    inflate_.avail_out = static_cast<uInt>(length);
    for (;;) {
      const uInt in_before = inflate_.avail_in;
      const uInt out_before = inflate_.avail_out;
      const int result = inflate(&inflate_, Z_BLOCK);
      if (result != Z_OK && result != Z_BUF_ERROR) return false;  // damage, or the last block
      const bool at_boundary = (inflate_.data_type & 128) != 0;
      const bool last_block = (inflate_.data_type & 64) != 0;
      const bool on_byte = (inflate_.data_type & 7) == 0;
      if (last_block) return false;
      if (inflate_.avail_out == 0 && at_boundary && on_byte) break;
      if (inflate_.avail_in == in_before && inflate_.avail_out == out_before) return false;
    }
    pos = static_cast<size_t>(inflate_.next_in - packed);
    pos = SkipPadding(packed, size, pos);
    slots.push_back(Slot{static_cast<int64_t>(start) - 2, static_cast<int64_t>(pos - start),
                         static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), segment,
                                                       static_cast<uInt>(length))),
                         static_cast<int32_t>(length)});
  }
  slots_ = std::move(slots);
  group_known_.clear();
  if (pos + kTailSize != size || packed[pos] != 0x03 || packed[pos + 1] != 0x00) {
    Forget();
    return false;
  }
  const uint32_t stored = (uint32_t{packed[pos + 2]} << 24) | (uint32_t{packed[pos + 3]} << 16) |
                          (uint32_t{packed[pos + 4]} << 8) | packed[pos + 5];
  if (stored != ImageAdler()) {
    Forget();
    return false;
  }
  stream_end_ = static_cast<int64_t>(size) - 2;
  std::copy(packed + pos, packed + pos + kTailSize, tail_.begin());
  return true;
}

void TPackedImage::Write(TAbstractFile& file, int64_t image_size,
                         const std::vector<int64_t>& changed, const Fill& fill,
                         const std::function<bool(int64_t)>& roomy) {
  try {
    WriteSlots(file, image_size, changed, fill, roomy);
  } catch (...) {
    // What reached the file is unknown: the next write lays it all out.
    Forget();
    throw;
  }
}

void TPackedImage::WriteSlots(TAbstractFile& file, int64_t image_size,
                              const std::vector<int64_t>& changed, const Fill& fill,
                              const std::function<bool(int64_t)>& roomy) {
  if (image_size <= 0 || image_size > std::numeric_limits<int32_t>::max()) {
    throw EInternalError("TPackedImage.Write - image size " + std::to_string(image_size));
  }
  const int64_t count = (image_size + kSegmentSize - 1) / kSegmentSize;
  // The slots are trusted only while the file still ends as the last write
  // (or read) left it: a file rolled back or changed since is written whole.
  if (Known()) {
    uint8_t tail[kTailSize];
    const int64_t size = file.GetSize();
    bool same = size == stream_end_ + kHeadSize;
    if (same) {
      file.SetPosition(size - static_cast<int64_t>(kTailSize));
      same = file.Read(tail, kTailSize) == static_cast<int64_t>(kTailSize) &&
             std::equal(tail, tail + kTailSize, tail_.begin());
    }
    if (!same) Forget();
  }
  // Segments from `fresh` on are laid out anew; those before keep their
  // slots.
  int64_t fresh = std::min<int64_t>(count, static_cast<int64_t>(slots_.size()));
  std::vector<int64_t> todo;
  for (int64_t k : changed) {
    if (k < fresh && (todo.empty() || k > todo.back())) todo.push_back(k);
  }
  // The old last segment may have grown or shrunk without being named.
  if (fresh > 0 && slots_[fresh - 1].plain != SegmentLength(image_size, fresh - 1) &&
      (todo.empty() || todo.back() != fresh - 1)) {
    todo.push_back(fresh - 1);
  }

  std::vector<uint8_t> segment(static_cast<size_t>(kSegmentSize));
  std::vector<uint8_t> packed;
  auto pack = [&](int64_t k, std::vector<uint8_t>& out) {
    const int64_t length = SegmentLength(image_size, k);
    fill(k * kSegmentSize, k * kSegmentSize + length, segment.data());
    if (!Pack(segment.data(), static_cast<size_t>(length), out)) PackFailure();
    return Slot{0, 0,
                static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), segment.data(),
                                              static_cast<uInt>(length))),
                static_cast<int32_t>(length)};
  };
  std::vector<std::vector<uint8_t>> borrowed;
  for (size_t t = 0; t < todo.size();) {
    const int64_t k = todo[t];
    Slot fresh_slot = pack(k, packed);
    Slot& slot = slots_[static_cast<size_t>(k)];
    const int64_t room = slot.capacity - static_cast<int64_t>(packed.size());
    if (room >= 0 && PaddingFits(static_cast<size_t>(room))) {
      AppendPadding(packed, static_cast<size_t>(room));
      file.SetPosition(kHeadSize + slot.at);
      file.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
      slot.adler = fresh_slot.adler;
      slot.plain = fresh_slot.plain;
      SlotsChangedFrom(static_cast<size_t>(k));
      ++t;
      continue;
    }
    // Outgrown: the segments after it give up some of their slack. They are
    // packed again and moved within the room of their slots, so that the
    // rest of the stream stays where it is.
    borrowed.clear();
    borrowed.push_back(packed);
    std::vector<Slot> moved = {fresh_slot};
    int64_t total_room = slot.capacity;
    int64_t total_packed = static_cast<int64_t>(packed.size());
    int64_t last = k;
    while (total_room - total_packed < kMinPadding && last + 1 < fresh &&
           last - k < kMaxBorrowed) {
      ++last;
      borrowed.emplace_back();
      moved.push_back(pack(last, borrowed.back()));
      total_room += slots_[static_cast<size_t>(last)].capacity;
      total_packed += static_cast<int64_t>(borrowed.back().size());
    }
    if (total_room - total_packed < kMinPadding) {
      fresh = k;  // no room near it: laid out again from here on
      break;
    }
    int64_t spare = total_room - total_packed;
    int64_t at = slot.at;
    std::vector<uint8_t> run;
    for (size_t i = 0; i < borrowed.size(); ++i) {
      // Each keeps its usual slack while the rest still leaves padding
      // for the last; the last takes what remains.
      int64_t pad = spare;
      if (i + 1 < borrowed.size()) {
        pad = Slack(static_cast<int64_t>(borrowed[i].size()));
        if (spare - pad < kMinPadding) pad = spare - kMinPadding >= kMinPadding ? spare - kMinPadding : 0;
      }
      spare -= pad;
      Slot& s = slots_[static_cast<size_t>(k) + i];
      s = moved[i];
      SlotsChangedFrom(static_cast<size_t>(k) + i);
      s.at = at;
      s.capacity = static_cast<int64_t>(borrowed[i].size()) + pad;
      at += s.capacity;
      run.insert(run.end(), borrowed[i].begin(), borrowed[i].end());
      AppendPadding(run, static_cast<size_t>(pad));
    }
    file.SetPosition(kHeadSize + slot.at);
    file.WriteBuffer(run.data(), static_cast<int64_t>(run.size()));
    while (t < todo.size() && todo[t] <= last) ++t;
  }

  slots_.resize(static_cast<size_t>(fresh));
  group_known_.resize(std::min(group_known_.size(), static_cast<size_t>(fresh) / kAdlerGroup));
  int64_t run_at = slots_.empty() ? 0 : slots_.back().at + slots_.back().capacity;
  std::vector<uint8_t> run;
  auto write_run = [&] {
    file.SetPosition(kHeadSize + run_at);
    file.WriteBuffer(run.data(), static_cast<int64_t>(run.size()));
    run_at += static_cast<int64_t>(run.size());
    run.clear();
  };
  for (int64_t k = fresh; k < count; ++k) {
    Slot slot = pack(k, packed);
    int64_t slack = Slack(static_cast<int64_t>(packed.size()));
    // Room for what the segment is to hold, whatever it holds now.
    if (roomy && roomy(k)) slack = std::max(slack, kRoomySlot - static_cast<int64_t>(packed.size()));
    slot.at = run_at + static_cast<int64_t>(run.size());
    slot.capacity = static_cast<int64_t>(packed.size()) + slack;
    slots_.push_back(slot);
    run.insert(run.end(), packed.begin(), packed.end());
    AppendPadding(run, static_cast<size_t>(slack));
    if (run.size() >= kWriteRun) write_run();
  }
  const uint32_t adler = ImageAdler();
  const std::array<uint8_t, kTailSize> run_tail = {
      0x03, 0x00, static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
      static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
  run.insert(run.end(), run_tail.begin(), run_tail.end());
  write_run();

  uint8_t head[kHeadSize];
  stored::Put<int32_t>(head, 0, static_cast<int32_t>(image_size));
  head[4] = kZlibHeader[0];
  head[5] = kZlibHeader[1];
  file.SetPosition(0);
  file.WriteBuffer(head, kHeadSize);
  const int64_t total = kHeadSize + run_at;
  if (file.GetSize() != total) file.SetSize(total);
  stream_end_ = run_at;
  std::copy(run_tail.begin(), run_tail.end(), tail_.begin());
}

}  // namespace vl
