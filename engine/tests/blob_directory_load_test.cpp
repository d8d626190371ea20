// Loading the BLOB directory: a packed image whose stream or stored size is
// damaged is refused at the directory's first use (never a crash, never
// room made for a size its stream cannot fill), and a sound one loads the
// values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/stored_bytes.h"
#include "engine/tests/table_fixture.h"
#include "platform/stream.h"

namespace vl {
namespace {

using testing::TableFixture;

enum Field { kMemo, kNumber };

void MemoFields(TFieldDefs& d) {
  d.Add("Memo", ftMemo);
  d.Add("Number", ftInteger);
}

class BLOBDirectoryLoadTest : public TableFixture {
 protected:
  // A table of three records with a memo in the second.
  void MakeTable() {
    Create("T", MemoFields);
    TQuorDataManager* m = Open("T");
    ASSERT_NE(m, nullptr) << status_;
    for (uint32_t id = 1; id <= 3; ++id) {
      m->AddRecord(NewRecord(*m, id).data(), -1);
      m->tvAddBLOBRecord();
    }
    TMemoryStream value;
    value.WriteText("kept in the second record");
    m->WriteBLOBValue(&value, kMemo, 1);
    Close(m);
  }
};

TEST_F(BLOBDirectoryLoadTest, DamagedPackedImageIsRefusedAtFirstUse) {
  MakeTable();
  const std::vector<uint8_t> sound = host_.Bytes("T.bif");
  ASSERT_GT(sound.size(), 12u);
  const int32_t plain = stored::Get<int32_t>(sound.data(), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bif;
  };
  auto with_size = [&](int32_t size) {
    std::vector<uint8_t> bif = sound;
    stored::Put<int32_t>(bif.data(), 0, size);
    return bif;
  };
  std::vector<uint8_t> flipped = sound;
  flipped.at(flipped.size() / 2 + 2) ^= 0x55;
  const Case cases[] = {
      {"a size one byte larger than the image", with_size(plain + 1)},
      {"a size one byte smaller than the image", with_size(plain - 1)},
      {"a size below the header's", with_size(8)},
      {"a size its stream could never give", with_size(1 << 30)},
      {"a negative size", with_size(-24)},
      {"a stream cut short", std::vector<uint8_t>(sound.begin(), sound.end() - 3)},
      {"only the size", std::vector<uint8_t>(sound.begin(), sound.begin() + 4)},
      {"a flipped byte in the stream", flipped},
  };
  for (const Case& c : cases) {
    host_.Bytes("T.bif") = c.bif;
    ExpectBLOBsRefusedAtFirstUse("T", kMemo, c.what);
  }
  host_.Bytes("T.bif") = sound;
  TQuorDataManager* m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  TMemoryStream value;
  m->ReadBLOBValue(&value, kMemo, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.Memory()),
                        static_cast<size_t>(value.Length())),
            "kept in the second record");
  Close(m);
}

}  // namespace
}  // namespace vl
