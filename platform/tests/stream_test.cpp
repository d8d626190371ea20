/*
 * Drives one memory stream through writes, seeks, reads and resizes. Each step starts from the
 * position and size the previous one left, so the statements depend on their order.
 */
#include "platform/stream.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(MemoryStream, ReadsWritesSeeksAndResizes) {
  TMemoryStream stream;
  stream.WriteText("hello");
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Size(), 5);
  stream.SetPosition(1);
  char two[2];
  stream.ReadBuffer(two, 2);
  EXPECT_EQ(std::string(two, 2), "el");
  EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soEnd), 4);
  EXPECT_EQ(stream.ReadRest(), "o");
  char more[4];
  EXPECT_EQ(stream.Read(more, 4), 0u);  // at the end: nothing, no error
  EXPECT_THROW(stream.ReadBuffer(more, 1), EStreamError);
  EXPECT_THROW(stream.Seek(-6, TSeekOrigin::soEnd), EStreamError);

  stream.Seek(3, TSeekOrigin::soEnd);  // beyond the end: a write fills the gap with zeros
  stream.WriteText("!");
  EXPECT_EQ(stream.Size(), 9);
  stream.SetPosition(0);
  EXPECT_EQ(stream.ReadRest(), std::string("hello\0\0\0!", 9));
  // Shrinking from 9 bytes to 2 also pulls the position back from 9 to the new end.
  stream.SetSize(2);
  EXPECT_EQ(stream.Position(), 2);
  stream.SetPosition(0);
  EXPECT_EQ(stream.ReadRest(), "he");
  EXPECT_THROW(stream.SetSize(-1), EStreamError);

  TMemoryStream copy;
  // The source stands at its end after the last read, yet a count of 0 copies both bytes.
  EXPECT_EQ(copy.CopyFrom(stream, 0), 2);
  copy.SetPosition(0);
  EXPECT_EQ(copy.ReadRest(), "he");
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
}  // namespace vl
