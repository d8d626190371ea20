/*
 * Pins the sizes and chosen entries of the constant tables for native error codes, message texts
 * and reserved words, so that a row added, lost or shifted by an edit shows up here. A native code
 * is first mapped to a slot of the message table and the slot then gives the text; each step is
 * checked on its own. Slots and word indexes outside their tables must give an empty text, whereas
 * an unknown code must give slot 0.
 */
#include "base/engine_messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "base/database_file_mode.h"

namespace vl {
namespace {

TEST(EngineMessages, TableShapes) {
  EXPECT_EQ(NativeErrorCodes().size(), 342u);
  EXPECT_EQ(ErrorMessages().size(), 193u);
  EXPECT_EQ(ReservedWords().size(), 272u);

  int filled = 0;
  for (std::string_view text : ErrorMessages()) filled += text.empty() ? 0 : 1;
  EXPECT_EQ(filled, 127);
  // The two lists meet at the edges of blank stretches: slot 45 is filled and 46 empty, 188 is
  // filled and 189 empty.
  for (int slot : {46, 70, 114, 150, 189, 192}) EXPECT_TRUE(ErrorMessageText(slot).empty()) << slot;
  for (int slot : {45, 71, 113, 151, 188}) EXPECT_FALSE(ErrorMessageText(slot).empty()) << slot;

  std::set<int32_t> used_slots;
  for (const TNativeErrorCode& r : NativeErrorCodes()) used_slots.insert(r.message_index);
  EXPECT_EQ(used_slots.size(), 127u);  // every text is reachable from some code
}

TEST(EngineMessages, LookupFallsBackToSlotZero) {
  struct Case {
    int32_t code;
    int32_t slot;
  };
  // The last four codes must fall back: 2162 lies just above the known 2161, and two are negative.
  const Case cases[] = {{0, 0},      {1, 1},     {50, 4},    {35, 6},    {77, 12},
                        {85, 80},    {1071, 30}, {2110, 28}, {2161, 73}, {69, 153},
                        {2159, 188}, {-1, 0},    {2162, 0},  {1094, 0},  {INT32_MIN, 0}};
  for (const Case& c : cases) EXPECT_EQ(MessageIndexOfNativeError(c.code), c.slot) << c.code;
}

TEST(EngineMessages, TextsOutsideTheTableAreEmpty) {
  EXPECT_EQ(ErrorMessageText(0), "Unknown error");
  EXPECT_TRUE(ErrorMessageText(-1).empty());
  EXPECT_TRUE(ErrorMessageText(193).empty());
  // The text of slot 188 ends in a blank, which must not be trimmed.
  EXPECT_EQ(ErrorMessageText(188).back(), ' ');
  EXPECT_EQ(ErrorMessageText(160),
            "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line "
            "%d, column %d");
}

TEST(EngineMessages, ReservedWordsByIndex) {
  struct Case {
    int index;
    std::string_view word;
  };
  const Case cases[] = {{0, "ABSOLUTE"},      {11, "ASSERTION"}, {74, "END-EXEC"},
                        {115, "ISNULL"},      {131, "MINUS"},    {203, "TOP"},
                        {230, "ZONE"},        {231, "PASSWORD"}, {232, "BLOBCOMPRESSIONLEVEL"},
                        {247, "AUTOINDEXES"}, {263, "RAND"},     {271, "HEX"}};
  for (const Case& c : cases) EXPECT_EQ(ReservedWord(c.index), c.word) << c.index;
  EXPECT_TRUE(ReservedWord(-1).empty());
  EXPECT_TRUE(ReservedWord(272).empty());

  // A set drops duplicates, so equal sizes mean that no word is listed twice.
  std::set<std::string_view> distinct(ReservedWords().begin(), ReservedWords().end());
  EXPECT_EQ(distinct.size(), ReservedWords().size());
}

TEST(EngineMessages, DatabaseFileModeOrdinals) {
  EXPECT_EQ(static_cast<int>(dfmCompact), 0);
  EXPECT_EQ(static_cast<int>(dfmNormal), 1);
  EXPECT_EQ(static_cast<int>(dfmLarge), 2);
}

}  // namespace
}  // namespace vl
