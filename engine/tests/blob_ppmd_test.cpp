// Memo values of tables whose BLOBs are block-coded (compression types 2
// and 3) survive close and reopen, from empty to more than one coder block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/compression.h"
#include "engine/tests/table_fixture.h"
#include "platform/stream.h"

namespace vl {
namespace {

using testing::TableFixture;
using testing::TableOptions;

// Note-like text: words from a small vocabulary, lines of a few words.
std::string Notes(size_t size, uint32_t seed) {
  // The vocabulary size is repeated as the 10 in the index below; change both together.
  static const char* const kWords[] = {"account", "password", "bank", "login", "mail",
                                       "server",  "pin",      "card", "note",  "renew"};
  std::mt19937 random(seed);
  std::string text;
  // The last word or separator may run past `size`; the resize after the loop cuts it off, so the
  // length is exact but the text can end in the middle of a word.
  while (text.size() < size) {
    text += kWords[random() % 10];
    text += (random() % 6 == 0) ? "\r\n" : " ";
  }
  text.resize(size);
  return text;
}

// `block` does not configure the table. It sets the length of the longest value and the bound on
// the data file's size, so it has to match the coder's real block size for `compression`.
struct CoderCase {
  const char* name;
  uint8_t compression;
  size_t block;
};

class PPMdMemoTest : public TableFixture, public ::testing::WithParamInterface<CoderCase> {};

TEST_P(PPMdMemoTest, MemoValuesSurviveReopen) {
  const CoderCase& c = GetParam();
  Create("Notes",
         [](TFieldDefs& d) {
           d.Add("Title", ftString, 20);
           d.Add("Notes", ftMemo);
         },
         TableOptions{}.Compression(c.compression));
  // The last value is 1000 bytes longer than one block, so it cannot fit in a single one.
  const std::vector<std::string> values = {"", "x", "Renew the card in May.", Notes(4000, 1),
                                           Notes(c.block + 1000, 2)};
  TQuorDataManager* m = Open("Notes");
  ASSERT_NE(m, nullptr) << status_;
  for (size_t i = 0; i < values.size(); ++i) {
    // Each record needs its BLOB half added as well, before its value is written, or the record
    // counts of the two halves differ at close. Record i holds value i, and field 1 is the memo,
    // since fields count from 0.
    m->AddRecord(NewRecord(*m, static_cast<uint32_t>(i + 1)).data(), -1);
    m->tvAddBLOBRecord();
    TMemoryStream stream;
    // For the empty value the stream is left untouched but still passed to `WriteBLOBValue`, so
    // storing nothing is tested too.
    if (!values[i].empty()) stream.WriteBuffer(values[i].data(), values[i].size());
    m->WriteBLOBValue(&stream, 1, static_cast<int32_t>(i));
  }
  Close(m);

  m = Open("Notes");
  ASSERT_NE(m, nullptr) << status_;
  ASSERT_EQ(m->RecordCount(), static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    TMemoryStream stream;
    m->ReadBLOBValue(&stream, 1, static_cast<int32_t>(i));
    const std::string read(reinterpret_cast<const char*>(stream.Memory()), stream.Length());
    EXPECT_EQ(read.size(), values[i].size()) << "value " << i;
    // Comparing inside `EXPECT_TRUE` makes a failure print the value's number instead of two texts
    // that may be longer than a block.
    EXPECT_TRUE(read == values[i]) << "value " << i;
  }
  // Text this regular must be stored in far fewer bytes than it holds.
  EXPECT_LT(host_.Bytes("Notes.bdf").size(), (c.block + 1000) / 2);
  Close(m);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Coders, PPMdMemoTest,
                         ::testing::Values(CoderCase{"default", kCompressionDefault,
                                                     kDefaultBlockSize},
                                           CoderCase{"max", kCompressionMax, kMaxBlockSize}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
