#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "base/blob_headers_array.h"
#include "base/blob_part_list.h"
#include "base/blob_parts_array.h"
#include "base/buffers_array.h"
#include "platform/exception.h"

namespace vl {
namespace {

TEST(BLOBPartsArray, StoredLayoutIsTwoLittleEndianIntegers) {
  const TBLOBPart part{0x01020304, -2};
  uint8_t bytes[TBLOBPart::kStoredSize] = {};
  part.StoreTo(bytes);
  const std::vector<uint8_t> expected = {0x04, 0x03, 0x02, 0x01, 0xfe, 0xff, 0xff, 0xff};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), expected);
  EXPECT_EQ(TBLOBPart::LoadFrom(bytes), part);
}

TEST(BLOBPartsArray, GrowsOneAtATimeAndDeletesInOrder) {
  TtvBLOBPartsArray parts;
  for (int32_t i = 0; i < 5; ++i) {
    parts.AppendParts(std::vector<TBLOBPart>{{i * 10, i + 1}});
    EXPECT_EQ(parts.Capacity(), i + 1);
  }
  parts.Delete(1);
  ASSERT_EQ(parts.Count(), 4);
  EXPECT_EQ(parts[0], (TBLOBPart{0, 1}));
  EXPECT_EQ(parts[1], (TBLOBPart{20, 3}));
  EXPECT_EQ(parts[3], (TBLOBPart{40, 5}));
  // Appending its own parts doubles the list even though the storage moves.
  parts.AppendParts(parts.Items());
  ASSERT_EQ(parts.Count(), 8);
  EXPECT_EQ(parts[7], (TBLOBPart{40, 5}));
  parts.AppendParts({});
  EXPECT_EQ(parts.Count(), 8);
  parts.SetCount(0);
  EXPECT_EQ(parts.Capacity(), 0);
  EXPECT_THROW(parts.Delete(0), EInternalError);
  EXPECT_THROW(parts[0], EInternalError);
}

TEST(BLOBHeadersArray, StoredLayoutKeepsTheCrcBytes) {
  TBLOBHeader h;
  h.PartCount = 2;
  h.PartListOffset = 0x100;
  h.StoredSize = 1000;
  h.PlainSize = -1;
  for (size_t i = 0; i < h.CrcText.size(); ++i) h.CrcText[i] = static_cast<uint8_t>(0xa0 + i);
  uint8_t bytes[TBLOBHeader::kStoredSize] = {};
  h.StoreTo(bytes);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[5], 0x01);
  EXPECT_EQ(bytes[8], 0xe8);
  EXPECT_EQ(bytes[9], 0x03);
  EXPECT_EQ(bytes[15], 0xff);
  EXPECT_EQ(bytes[16], 0xa0);
  EXPECT_EQ(bytes[31], 0xaf);
  EXPECT_EQ(TBLOBHeader::LoadFrom(bytes), h);
}

TEST(BLOBHeadersArray, ClearItemKeepsOffsetAndCrcText) {
  TtvBLOBHeadersArray headers(3);
  TBLOBHeader& row = headers[1];
  row = {2, 4096, 300, 500, {}};
  row.CrcText[0] = 8;
  headers.PartList(1) = {{0, 1}, {7, 2}};
  headers.ClearItem(1);
  EXPECT_EQ(headers[1].PartCount, 0);
  EXPECT_EQ(headers[1].StoredSize, 0);
  EXPECT_EQ(headers[1].PlainSize, 0);
  EXPECT_EQ(headers[1].PartListOffset, 4096);
  EXPECT_EQ(headers[1].CrcText[0], 8);
  EXPECT_TRUE(headers.PartList(1).empty());
  EXPECT_THROW(headers.ClearItem(3), EInternalError);
}

TEST(BLOBHeadersArray, RowsBeyondTheCountFollowTheGrowthRule) {
  TtvBLOBHeadersArray headers;
  headers.SetCount(1);
  EXPECT_EQ(headers.Capacity(), 2000);
  headers.SetCount(2000);
  headers[1999] = {1, 64, 10, 20, {}};
  headers.PartList(1999) = {{3, 1}};
  headers[1600] = {1, 32, 10, 20, {}};
  headers.PartList(1600) = {{5, 1}};

  // Within the capacity the rows keep their contents.
  headers.SetCount(1500);
  EXPECT_EQ(headers.Capacity(), 2000);
  headers.SetCount(2000);
  EXPECT_EQ(headers[1999].PartCount, 1);
  EXPECT_EQ(headers.PartList(1999).size(), 1u);

  // Growing past the capacity clears every row from the old count on, but
  // only the run fields.
  headers.SetCount(1500);
  headers.SetCount(2001);
  EXPECT_GT(headers.Capacity(), 2000);
  for (int32_t i : {1600, 1999}) {
    EXPECT_EQ(headers[i].PartCount, 0);
    EXPECT_EQ(headers[i].StoredSize, 0);
    EXPECT_EQ(headers[i].PlainSize, 20);
    EXPECT_TRUE(headers.PartList(i).empty());
  }

  // Emptying frees everything and restarts the steps.
  headers.SetCount(0);
  EXPECT_EQ(headers.Capacity(), 0);
  EXPECT_EQ(headers.GrowStep(), 1000);
  headers.SetCount(1);
  EXPECT_EQ(headers.Capacity(), 2000);
  EXPECT_EQ(headers[0], TBLOBHeader{});
}

// Deleting records one by one takes their rows off the end a few at a time.
// The rule cuts the capacity every so often; the rows that stay must not be
// copied each time (that made every delete cost the whole directory), yet
// the memory must come back once most rows are gone.
TEST(BLOBHeadersArray, CuttingFewRowsKeepsTheRowsInPlace) {
  TtvBLOBHeadersArray headers;
  constexpr int32_t kRows = 300'000;
  headers.SetCount(kRows);
  headers[0] = {1, 24, 10, 20, {}};
  headers.PartList(0) = {{7, 2}};
  const TBLOBHeader* data = &headers[0];
  int cuts = 0;
  for (int32_t n = kRows - 3; n >= kRows / 2; n -= 3) {
    const int32_t capacity = headers.Capacity();
    headers.SetCount(n);
    if (headers.Capacity() != capacity) ++cuts;
    ASSERT_EQ(&headers[0], data) << "rows copied on the cut to " << n;
  }
  EXPECT_GE(cuts, 5);  // the rule did cut, more than once
  EXPECT_EQ(headers[0].StoredSize, 10);
  EXPECT_EQ(headers.PartList(0).size(), 1u);

  // Past half of what was allocated the storage is given back, rows intact.
  headers.SetCount(1000);
  EXPECT_EQ(headers.Capacity(), 1000);
  EXPECT_NE(&headers[0], data);
  EXPECT_EQ(headers[0].StoredSize, 10);
  EXPECT_EQ(headers.PartList(0)[0].FirstBlock, 7);
  headers.SetCount(1001);
  EXPECT_EQ(headers[1000].StoredSize, 0);
  EXPECT_TRUE(headers.PartList(1000).empty());
}

TEST(BuffersArray, TotalFollowsTheBuffersInUse) {
  TtvBuffersArray buffers;
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(buffers.Add(bytes, 5), 0);
  EXPECT_EQ(buffers.Add(std::vector<uint8_t>(100, 7)), 1);
  EXPECT_EQ(buffers.Add(bytes, 3), 2);
  EXPECT_EQ(buffers.Total(), 108);
  EXPECT_EQ(buffers.Buffer(2), (std::vector<uint8_t>{1, 2, 3}));
  buffers.SetCount(1);
  EXPECT_EQ(buffers.Total(), 5);
  EXPECT_THROW(buffers.Buffer(1), EInternalError);
  buffers.SetCount(0);
  EXPECT_EQ(buffers.Total(), 0);
  EXPECT_EQ(buffers.Count(), 0);
}


// One run lives in the list itself, more on the heap: every way of filling,
// copying, moving and swapping keeps the runs in order.
TEST(BLOBPartListTest, RunsSurviveEveryTransferInlineOrOnTheHeap) {
  for (int32_t count = 0; count <= 6; ++count) {
    SCOPED_TRACE(count);
    std::vector<TBLOBPart> expected;
    TBLOBPartList list;
    for (int32_t i = 0; i < count; ++i) {
      expected.push_back({i * 100, i + 1});
      list.push_back(expected.back());
    }
    EXPECT_EQ(list.size(), expected.size());
    EXPECT_TRUE(list == expected);
    const TBLOBPartList copy = list;
    EXPECT_TRUE(copy == expected);
    TBLOBPartList other{{7, 7}};
    other.swap(list);
    EXPECT_TRUE(other == expected);
    EXPECT_TRUE(list == (std::vector<TBLOBPart>{{7, 7}}));
    list = std::move(other);
    EXPECT_TRUE(list == expected);
    EXPECT_TRUE(other.empty());
    TBLOBPartList moved(std::move(list));
    EXPECT_TRUE(moved == copy);
    const std::span<const TBLOBPart> view = moved;
    EXPECT_TRUE(std::equal(view.begin(), view.end(), expected.begin(), expected.end()));
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.push_back({1, 1});
    EXPECT_TRUE(moved == (std::vector<TBLOBPart>{{1, 1}}));
  }
}

}  // namespace
}  // namespace vl
