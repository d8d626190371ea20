#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/disk_file.h"
#include "store/memory_file.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::ReadWholeFile;
using faults::TTempDir;

TEST(PartFileTest, ExclusiveDiskFilesGiveViewsInsideTheirSize) {
  TTempDir dir;
  const std::string path = dir / "v.bin";
  TQSFSDiskFile f(path, false, true);
  ASSERT_TRUE(f.Open(true));
  f.WriteBuffer("0123456789", 10);
  const uint8_t* view = f.ReadView(2, 8);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::memcmp(view, "23456789", 8), 0);
  EXPECT_EQ(f.ReadView(2, 9), nullptr);   // past the end
  EXPECT_EQ(f.ReadView(-1, 2), nullptr);  // before the start
  // Growth inside and beyond the reserved mapping.
  for (int64_t size : {int64_t{4096}, int64_t{3} << 20}) {
    f.SetSize(size);
    uint8_t* w = f.WriteView(size - 4, 4);
    ASSERT_NE(w, nullptr) << size;
    std::memcpy(w, "tail", 4);
    char back[4];
    f.SetPosition(size - 4);
    f.ReadBuffer(back, 4);
    EXPECT_EQ(std::memcmp(back, "tail", 4), 0) << size;
  }
  f.SetSize(100);  // shrinking: views end at the new size
  EXPECT_EQ(f.ReadView(96, 8), nullptr);
  f.Close();
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), 100u);
  EXPECT_EQ(std::memcmp(bytes.data(), "0123456789", 10), 0);
}

TEST(PartFileTest, SharedAndReadOnlyFilesLimitViews) {
  TTempDir dir;
  const std::string path = dir / "s.bin";
  {
    TQSFSDiskFile f(path, false, true);
    ASSERT_TRUE(f.Open(true));
    f.WriteBuffer("abcd", 4);
  }
  // A writer holds the lock whether or not it asked for exclusivity, so a
  // second writer fails and nobody else can cut the file under its views.
  TQSFSDiskFile writer(path, false, false);
  ASSERT_TRUE(writer.Open(false));
  EXPECT_NE(writer.ReadView(0, 4), nullptr);
  TQSFSDiskFile second(path, false, false);
  EXPECT_FALSE(second.Open(false));
  EXPECT_TRUE(PartFileInUse(path));
  // A shared reader takes no lock and gets no views: the writer may cut
  // the file.
  TQSFSDiskFile reader(path, true, false);
  ASSERT_TRUE(reader.Open(false));
  EXPECT_EQ(reader.ReadView(0, 4), nullptr);
  reader.Close();
  writer.Close();
  EXPECT_FALSE(PartFileInUse(path));
  TQSFSDiskFile read_only(path, true, true);
  ASSERT_TRUE(read_only.Open(false));
  EXPECT_NE(read_only.ReadView(0, 4), nullptr);
  EXPECT_EQ(read_only.WriteView(0, 4), nullptr);
  TQSFSMemoryFile memory("m", false, false);
  ASSERT_TRUE(memory.Open(true));
  memory.WriteBuffer("wxyz", 4);
  ASSERT_NE(memory.WriteView(1, 3), nullptr);
  EXPECT_EQ(memory.ReadView(1, 4), nullptr);
}

}  // namespace
}  // namespace vl
