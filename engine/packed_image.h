// TPackedImage: a large image kept in a file as one zlib stream (what
// compression type 1 reads), cut so that a change costs what it touches,
// not the image's size.
//
// The image is cut into segments of kSegmentSize bytes. Each segment is
// deflated alone (a fresh dictionary, ended by a full flush, so it starts
// and ends on a byte) into a slot of the stream a little larger than its
// packed bytes; the rest of the slot is empty deflate blocks, which any
// reader skips. A later change packs only the segments it touched again
// and writes them into their slots; a segment that outgrows its slot takes
// room from the slack of the slots that follow it (which are packed again
// and moved up), and only when they have too little is it laid out again
// with every segment after it. The stream reads as any
// other type-1 stream, and a stream written otherwise reads as usual too:
// Parse refuses it, the caller inflates it whole, and the next Write lays
// it out.
//
// File: int32 image size; zlib header (78 01); the slots; a final empty
// block; the Adler-32 of the image (big-endian).
//
// Ownership: owns the slot table and its zlib streams.
// Thread use: one thread at a time (under the data manager's lock).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <zlib.h>

#include "base/abstract_file.h"

namespace vl {

class TPackedImage {
 public:
  static constexpr int64_t kSegmentSize = 2048;
  // Bytes before the first slot: the image size and the zlib header.
  static constexpr int64_t kHeadSize = 6;
  // A final fixed-code block holding only its end code, then the Adler-32.
  static constexpr size_t kTailSize = 6;

  TPackedImage() = default;
  ~TPackedImage();
  TPackedImage(const TPackedImage&) = delete;
  TPackedImage& operator=(const TPackedImage&) = delete;

  // Fills out[0, plain) from the packed bytes (the file after its size)
  // when they were laid out in slots as Write does, keeping the slots.
  // False otherwise (any other stream, or damage), with no slots kept and
  // out's content undefined: the caller inflates the stream whole.
  bool Parse(const uint8_t* packed, size_t size, uint8_t* out, size_t plain);

  bool Known() const { return !slots_.empty(); }
  void Forget() {
    slots_.clear();
    group_known_.clear();
  }

  // Fills out[0, end - begin) with the image bytes [begin, end).
  using Fill = std::function<void(int64_t begin, int64_t end, uint8_t* out)>;

  // Writes an image of image_size bytes (> 0). With known slots only the
  // segments whose numbers `changed` holds (ascending, no repeats; the
  // segments past the old image's end need not be named) are packed again
  // from fill and written, plus the stream's end; otherwise the whole
  // stream. The file is cut to the stream's end. Segments for which roomy
  // says true get a slot that holds them however they pack (room kept for
  // what they are to hold later).
  void Write(TAbstractFile& file, int64_t image_size, const std::vector<int64_t>& changed,
             const Fill& fill, const std::function<bool(int64_t)>& roomy = {});

  // The padding bytes of n (0, 5, 6, 7 or at least 9) empty deflate
  // blocks that end on a byte; exposed for tests.
  static void AppendPadding(std::vector<uint8_t>& out, size_t n);
  static bool PaddingFits(size_t n) { return n == 0 || (n >= 5 && n != 8); }

 private:
  struct Slot {
    int64_t at = 0;        // from the first slot's start
    int64_t capacity = 0;  // packed bytes plus padding
    uint32_t adler = 1;    // of the segment's image bytes
    int32_t plain = 0;     // image bytes of the segment
  };

  void WriteSlots(TAbstractFile& file, int64_t image_size, const std::vector<int64_t>& changed,
                  const Fill& fill, const std::function<bool(int64_t)>& roomy);
  bool Pack(const uint8_t* in, size_t size, std::vector<uint8_t>& out);
  uint32_t ImageAdler();
  // The kept checksum of the group of slot k is stale.
  void SlotsChangedFrom(size_t k);

  std::vector<Slot> slots_;
  // Where the stream ends (from the first slot's start) and its last bytes,
  // as last written or read.
  int64_t stream_end_ = 0;
  std::array<uint8_t, kTailSize> tail_{};
  std::vector<uint32_t> group_adler_;
  std::vector<uint8_t> group_known_;
  z_stream deflate_{};
  bool deflate_ready_ = false;
  z_stream inflate_{};
  bool inflate_ready_ = false;
};

}  // namespace vl
