#include "engine/index_sort_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/collation.h"
#include "engine/index_array.h"
#include "engine/index_key_compare.h"
#include "engine/tests/index_test_table.h"

namespace vl {
namespace {

using testing::TIndexTestTable;

enum Field { kStr, kWide, kInt, kSmall, kWord, kBig, kFloat, kStamp, kDate, kTime, kBool, kBcd,
             kBytes };

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Keys compared as the sort compares them: bytes, then the shorter first.
int CompareKeyBytes(const std::string& a, const std::string& b) {
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return Sign(c);
  return a.size() < b.size() ? -1 : (b.size() < a.size() ? 1 : 0);
}

// Random records over every indexable type, their values drawn from small
// pools so that keys are often level: texts that differ only in case, in
// accents or in letters that some locales join or split, empty texts,
// ill-formed UTF-8 and texts filling their field; extreme numbers, -0,
// NaN, infinite and impossible date-times; nulls in every field.
class IndexSortKeyTest : public ::testing::TestWithParam<const char*> {
 protected:
  IndexSortKeyTest()
      : table_({MakeFieldHeader("Str", ftString, 8, false),
                MakeFieldHeader("Wide", ftWideString, 8, false),
                MakeFieldHeader("Int", ftInteger, 0, false),
                MakeFieldHeader("Small", ftSmallint, 0, false),
                MakeFieldHeader("Word", ftWord, 0, false),
                MakeFieldHeader("Big", ftLargeint, 0, false),
                MakeFieldHeader("Float", ftFloat, 0, false),
                MakeFieldHeader("Stamp", ftDateTime, 0, false),
                MakeFieldHeader("Date", ftDate, 0, false),
                MakeFieldHeader("Time", ftTime, 0, false),
                MakeFieldHeader("Bool", ftBoolean, 0, false),
                MakeFieldHeader("Bcd", ftBCD, 0, false),
                MakeFieldHeader("Bytes", ftBytes, 4, false)}) {}

  void SetUp() override { InitCollation(GetParam()); }
  void TearDown() override { InitCollation("en_US"); }

  IndexHeaderType Header(const std::string& fields, TIndexOptions options = {},
                         const std::string& desc = "", const std::string& no_case = "",
                         bool signed_id = false) {
    return MakeIndexHeader("ix", fields, options, desc, no_case, table_.fields(), "RecNo", 4.5,
                           {}, signed_id);
  }

  void FillRandom(int count, uint32_t seed) {
    static const char* texts[] = {"",      "a",       "A",         "b",        "ab",
                                  "Ab",    "aB",      "r\xC3\xA9sum\xC3\xA9", "resume",
                                  "RESUME", "R\xC3\xA9sum\xC3\xA9", "\xC3\xA4", "ae",
                                  "ch",    "cz",      "h",         "i",        "I",
                                  "\xC4\xB1", "\xC4\xB0", "\xFF",  "a\xFF",    "\xC3",
                                  "zzzzzzzz", "abcdefgh", "x y",    "x-y",      "xy"};
    static const char16_t* wides[] = {u"",  u"q",  u"Q",   u"\u00E9", u"e",   u"E",
                                      u"ch", u"h", u"\u0131", u"I",  u"\xD800", u"qqqqqqqq"};
    static const double floats[] = {0.0, -0.0, 1.5, -1.5, 1e300, -1e300,
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN(), 2.0};
    // Milliseconds: two 0.4 ms apart (level once rounded), a negative one,
    // beyond every valid stamp, infinite and NaN.
    static const double stamps[] = {6.3e13,  6.3e13 + 0.4, 6.3e13 + 1, -5e12, 2e15, -2e15,
                                    std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN(), 1e15, 999999999999999.6};
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int i = 0; i < count; ++i) {
      // Every third id negative: the signed and the unsigned order differ.
      const int32_t id = (i % 3 == 0 ? -1 : 1) * (i * 7 + 1);
      auto record = table_.NewRecord(static_cast<uint32_t>(id));
      auto maybe = [&] { return pick(5) != 0; };
      if (maybe()) table_.SetString(record, kStr, texts[pick(std::size(texts))]);
      if (maybe()) table_.SetWide(record, kWide, wides[pick(std::size(wides))]);
      static const int32_t ints[] = {0, 1, -1, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()};
      if (maybe()) table_.Set<int32_t>(record, kInt, ints[pick(std::size(ints))]);
      if (maybe()) table_.Set<int16_t>(record, kSmall, static_cast<int16_t>(pick(5) * 20000 - 40000));
      if (maybe()) table_.Set<uint16_t>(record, kWord, static_cast<uint16_t>(pick(3) * 30000));
      if (maybe()) table_.Set<int64_t>(record, kBig, (static_cast<int64_t>(pick(3)) - 1) << 40);
      if (maybe()) table_.Set<double>(record, kFloat, floats[pick(std::size(floats))]);
      if (maybe()) table_.Set<double>(record, kStamp, stamps[pick(std::size(stamps))]);
      if (maybe()) table_.Set<int32_t>(record, kDate, static_cast<int32_t>(pick(4)) - 1);  // -1, 0, 1: level
      if (maybe()) table_.Set<int32_t>(record, kTime, static_cast<int32_t>(pick(3)) - 1);
      if (maybe()) table_.Set<uint8_t>(record, kBool, static_cast<uint8_t>(pick(3)));  // 2 is True
      if (maybe()) table_.Set<uint32_t>(record, kBytes, static_cast<uint32_t>(random()));
      table_.Append(std::move(record));
    }
  }

  std::vector<IndexHeaderType> Headers() {
    // Bytes fields are not indexable but are compared all the same when a
    // stored header names one.
    IndexHeaderType with_bytes = Header("Bcd;Int;Str");
    with_bytes.FieldNumbers[1] = kBytes;
    return {Header("Str"),
            Header("Str", {ixCaseInsensitive}),
            Header("Str", {ixDescending}),
            Header("Wide"),
            Header("Wide", {ixCaseInsensitive, ixDescending}),
            Header("Int;Small;Word;Big", {}, "Small;Big"),
            Header("Float", {}, "Float"),
            Header("Float"),
            Header("Stamp"),
            Header("Stamp", {ixDescending}),
            Header("Date;Time;Bool"),
            with_bytes,
            Header("Str;Int", {}, "Int", "Str"),
            Header("Bool;Wide;Str;RecNo", {}, "Str;RecNo", "Wide"),
            Header("RecNo", {ixDescending}),
            Header("RecNo", {}, "", "", true),
            Header("RecNo", {}, "RecNo", "", true),
            Header("Bool;RecNo", {}, "Bool", "", true),
            Header("Int;RecNo", {ixDescending}, "", "", true)};
  }

  TIndexTestTable table_;
};

// The key bytes of every pair of records compare as CompareIndexKeys
// compares the records.
TEST_P(IndexSortKeyTest, KeysCompareAsTheRecordsDo) {
  FillRandom(70, 11);
  const int32_t n = table_.IndexRecordCount();
  for (const IndexHeaderType& header : Headers()) {
    std::vector<std::string> keys(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      AppendIndexSortKey(table_.layout(), header, table_.IndexRecord(i), keys[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        const int expected = CompareIndexKeys(table_.layout(), header, table_.IndexRecord(i),
                                              table_.IndexRecord(j), false, false, false);
        ASSERT_EQ(CompareKeyBytes(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(j)]),
                  expected)
            << "index on " << header.FieldCount << " fields, records " << i << " and " << j;
      }
    }
  }
}

// A sort on computed keys gives exactly the order of the sort that compares
// the records (kept for keys too large for memory): the same records in the
// same places, level keys by record id and then record number.
TEST_P(IndexSortKeyTest, SortOnKeysGivesTheOrderOfTheSortOnRecords) {
  FillRandom(500, 29);
  // Two records with the same id (a damaged table) keep record order.
  table_.Append(table_.NewRecord(8));
  table_.Append(table_.NewRecord(8));
  for (const IndexHeaderType& header : Headers()) {
    const TIndexOrder order{table_.layout(), header, table_};
    TIndexArray on_keys, on_records;
    std::vector<double> shares;
    on_keys.Sort(order, [&](double share) { shares.push_back(share); });
    on_records.Sort(order, {}, 0);
    ASSERT_EQ(on_keys.ToVector(), on_records.ToVector()) << "index on " << header.FieldCount
                                                         << " fields";
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back(), 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Collations, IndexSortKeyTest,
                         ::testing::Values("", "en_US", "tr_TR", "cs_CZ"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return *info.param == 0 ? std::string("C") : std::string(info.param);
                         });

}  // namespace
}  // namespace vl
