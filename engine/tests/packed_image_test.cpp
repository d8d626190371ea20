// The packed image: whatever its slots went through, the file is one zlib
// stream that a plain reader inflates to the image; a rewrite after a
// change touches only the changed segments' slots and the stream's end;
// and only a stream laid out in independent slots is taken as one.
#include "engine/packed_image.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <zlib.h>

#include "base/tests/memory_test_file.h"
#include "engine/stored_bytes.h"

namespace vl {
namespace {

constexpr int64_t kSegment = TPackedImage::kSegmentSize;

// The image a plain zlib reader finds in the file, or nothing.
std::vector<uint8_t> Inflated(const std::vector<uint8_t>& file) {
  if (file.size() < 4) return {};
  const auto size = static_cast<uLongf>(stored::Get<int32_t>(file.data(), 0));
  std::vector<uint8_t> image(size);
  uLongf got = size;
  if (uncompress(image.data(), &got, file.data() + 4, static_cast<uLong>(file.size() - 4)) !=
          Z_OK ||
      got != size) {
    return {};
  }
  return image;
}

// Text-like bytes, so that segments pack to a fraction of their size.
void Scribble(std::vector<uint8_t>& image, size_t from, size_t to, std::mt19937& random) {
  for (size_t i = from; i < to; ++i) image[i] = static_cast<uint8_t>('a' + random() % 6);
}

class PackedImageTest : public ::testing::Test {
 protected:
  void Write(const std::vector<int64_t>& changed) {
    packed_.Write(file_, static_cast<int64_t>(image_.size()), changed,
                  [this](int64_t begin, int64_t end, uint8_t* out) {
                    std::copy(image_.begin() + begin, image_.begin() + end, out);
                  });
  }
  // The file reads as the image, both plainly and slot by slot.
  void ExpectReadsBack(const char* when) {
    EXPECT_EQ(Inflated(file_.bytes()), image_) << when;
    TPackedImage parsed;
    std::vector<uint8_t> out(image_.size());
    const auto& bytes = file_.bytes();
    ASSERT_TRUE(parsed.Parse(bytes.data() + 4, bytes.size() - 4, out.data(), out.size())) << when;
    EXPECT_EQ(out, image_) << when;
  }
  // Bytes of the file that differ from before, outside its first 6 and
  // last 6 (the size, the header, the end block and the checksum).
  static size_t ChangedBytes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    size_t n = 0;
    for (size_t i = 6; i + 6 < std::min(before.size(), after.size()); ++i) n += before[i] != after[i];
    return n;
  }

  std::mt19937 random_{7};
  std::vector<uint8_t> image_;
  testing::TMemoryTestFile file_{"T.bif"};
  TPackedImage packed_;
};

TEST(PackedImagePaddingTest, EveryPaddingSizeIsEmptyBlocksThatEndOnAByte) {
  for (size_t n = 0; n <= 40; ++n) {
    if (!TPackedImage::PaddingFits(n)) continue;
    std::vector<uint8_t> stream = {0x78, 0x01};
    TPackedImage::AppendPadding(stream, n);
    ASSERT_EQ(stream.size(), 2 + n) << n;
    stream.insert(stream.end(), {0x03, 0x00, 0x00, 0x00, 0x00, 0x01});  // end, Adler-32 of nothing
    uint8_t out[1];
    uLongf got = 1;
    EXPECT_EQ(uncompress(out, &got, stream.data(), static_cast<uLong>(stream.size())), Z_OK) << n;
    EXPECT_EQ(got, 0u) << n;
  }
  for (size_t n : {1, 2, 3, 4, 8}) EXPECT_FALSE(TPackedImage::PaddingFits(n)) << n;
}

TEST_F(PackedImageTest, AChangeRewritesItsSegmentsSlotsAndTheRestStaysByteForByte) {
  image_.resize(40 * kSegment + 123);
  Scribble(image_, 0, image_.size(), random_);
  Write({});
  ExpectReadsBack("whole");

  const std::vector<uint8_t> before = file_.bytes();
  image_[5 * kSegment + 17] ^= 1;
  image_[31 * kSegment] ^= 1;
  Write({5, 31});
  ExpectReadsBack("two segments changed");
  EXPECT_EQ(file_.bytes().size(), before.size());
  EXPECT_LE(ChangedBytes(before, file_.bytes()), static_cast<size_t>(kSegment));

  // A continued writer and one that took its slots from the file agree.
  TPackedImage reopened;
  std::vector<uint8_t> out(image_.size());
  ASSERT_TRUE(reopened.Parse(file_.bytes().data() + 4, file_.bytes().size() - 4, out.data(),
                             out.size()));
  image_[12 * kSegment + 1] ^= 1;
  reopened.Write(file_, static_cast<int64_t>(image_.size()), {12},
                 [this](int64_t begin, int64_t end, uint8_t* o) {
                   std::copy(image_.begin() + begin, image_.begin() + end, o);
                 });
  ExpectReadsBack("after a reopen");
}

TEST_F(PackedImageTest, ASegmentThatOutgrowsItsSlotIsLaidOutAgainWithWhatFollows) {
  image_.resize(10 * kSegment);
  Scribble(image_, 0, image_.size(), random_);
  Write({});
  // Random bytes pack far worse than the text the slot was sized for.
  for (int64_t i = 3 * kSegment; i < 4 * kSegment; ++i) image_[i] = static_cast<uint8_t>(random_());
  const std::vector<uint8_t> before = file_.bytes();
  Write({3});
  ExpectReadsBack("grown segment");
  EXPECT_GT(file_.bytes().size(), before.size());
  EXPECT_TRUE(std::equal(before.begin() + 6, before.begin() + 6 + 512, file_.bytes().begin() + 6))
      << "the slots before it moved";
}

TEST_F(PackedImageTest, TheImageGrowsAndShrinksAtItsEnd) {
  struct Case {
    const char* what;
    size_t size;
  };
  const Case cases[] = {{"within its last segment", 6 * kSegment + 900},
                        {"by segments", 9 * kSegment + 5},
                        {"back to fewer segments", 2 * kSegment + 1},
                        {"to one partial segment", 100},
                        {"to whole segments", 4 * kSegment}};
  image_.resize(6 * kSegment + 100);
  Scribble(image_, 0, image_.size(), random_);
  Write({});
  for (const Case& c : cases) {
    const size_t old = image_.size();
    image_.resize(c.size);
    if (c.size > old) Scribble(image_, old, c.size, random_);
    // The caller names the segments from its tail's start on.
    const int64_t from = static_cast<int64_t>(std::min(old, c.size) - 1) / kSegment;
    std::vector<int64_t> changed;
    for (int64_t k = from; k * kSegment < static_cast<int64_t>(c.size); ++k) changed.push_back(k);
    Write(changed);
    ExpectReadsBack(c.what);
  }
}

TEST_F(PackedImageTest, OnlyAStreamOfIndependentSlotsIsTakenAsSliced) {
  image_.resize(8 * kSegment);
  Scribble(image_, 0, kSegment, random_);
  // Every segment the same: a stream that shares its window across
  // segments packs the later ones as references to the first.
  for (int64_t k = 1; k < 8; ++k) {
    std::copy(image_.begin(), image_.begin() + kSegment, image_.begin() + k * kSegment);
  }
  std::vector<uint8_t> out(image_.size());
  auto parses = [&](const std::vector<uint8_t>& packed) {
    TPackedImage parsed;
    return parsed.Parse(packed.data(), packed.size(), out.data(), out.size());
  };

  std::vector<uint8_t> one_shot(compressBound(static_cast<uLong>(image_.size())));
  uLongf length = one_shot.size();
  ASSERT_EQ(compress2(one_shot.data(), &length, image_.data(), static_cast<uLong>(image_.size()), 1),
            Z_OK);
  one_shot.resize(length);
  EXPECT_FALSE(parses(one_shot)) << "one stream";

  // Flushed on every segment's end, but with one window.
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 1), Z_OK);
  std::vector<uint8_t> flushed(2 * image_.size() + 64);
  z.next_out = flushed.data();
  z.avail_out = static_cast<uInt>(flushed.size());
  for (int64_t k = 0; k < 8; ++k) {
    z.next_in = image_.data() + k * kSegment;
    z.avail_in = static_cast<uInt>(kSegment);
    ASSERT_EQ(deflate(&z, k == 7 ? Z_FINISH : Z_SYNC_FLUSH), k == 7 ? Z_STREAM_END : Z_OK);
  }
  flushed.resize(z.total_out);
  deflateEnd(&z);
  EXPECT_FALSE(parses(flushed)) << "one window";

  Write({});
  std::vector<uint8_t> sliced(file_.bytes().begin() + 4, file_.bytes().end());
  EXPECT_TRUE(parses(sliced));
  sliced[sliced.size() / 2] ^= 0x10;
  EXPECT_FALSE(parses(sliced)) << "damaged";
  sliced[sliced.size() / 2] ^= 0x10;
  sliced.back() ^= 1;
  EXPECT_FALSE(parses(sliced)) << "bad checksum";
}

}  // namespace
}  // namespace vl
