/*
 * Checks how two records are ordered under an index header, and how such headers are built and
 * accepted. The fixture holds one table with fourteen fields of different types. Its tests make
 * records by id, fill them through the table's setters, build a header from field names, and
 * expect the comparison to return exactly -1, 0 or 1 for the first record against the second. Some
 * tests then patch the header to reach states the builder would refuse or not produce. The last
 * two tests need no records: they build headers from their own field lists and check the key
 * numbers, the option bits, the refusals and the fit to a record layout.
 */
#include "engine/index_key_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <functional>

#include "base/collation.h"
#include "platform/exception.h"
#include "engine/tests/index_test_table.h"

namespace vl {
namespace {

using testing::TIndexTestTable;

// The values are used as field numbers in the setters, in FieldOffset and SetNull, and once
// directly in FieldNumbers. They must keep the order of the list in the constructor below; a field
// inserted in one place only would make tests write to the wrong column.
enum Field { kStr, kSmall, kInt, kWord, kBool, kFloat, kMoney, kBcd, kDate, kTime, kStamp,
             kBytes, kWide, kBig };

class CompareIndexKeysTest : public ::testing::Test {
 protected:
  CompareIndexKeysTest()
      : table_({MakeFieldHeader("Str", ftString, 12, false),
                MakeFieldHeader("Small", ftSmallint, 0, false),
                MakeFieldHeader("Int", ftInteger, 0, false),
                MakeFieldHeader("Word", ftWord, 0, false),
                MakeFieldHeader("Bool", ftBoolean, 0, false),
                MakeFieldHeader("Float", ftFloat, 0, false),
                MakeFieldHeader("Money", ftCurrency, 0, false),
                MakeFieldHeader("Bcd", ftBCD, 0, false),
                MakeFieldHeader("Date", ftDate, 0, false),
                MakeFieldHeader("Time", ftTime, 0, false),
                MakeFieldHeader("Stamp", ftDateTime, 0, false),
                MakeFieldHeader("Bytes", ftBytes, 4, false),
                MakeFieldHeader("Wide", ftWideString, 12, false),
                MakeFieldHeader("Big", ftLargeint, 0, false)}) {}

  // The expected text results depend on this locale. "abc" sorts before "ABC" here, whereas a
  // plain byte comparison would put 'A' (0x41) before 'a' (0x61).
  void SetUp() override { InitCollation("en_US"); }

  // Field lists are given by name. The desc and no_case lists turn single fields descending or
  // case-insensitive, while options apply to the whole index. The list of existing indexes is
  // empty, so the fixed name "ix" cannot clash however often a test calls this.
  IndexHeaderType Header(const std::string& fields, TIndexOptions options = {},
                         const std::string& desc = "", const std::string& no_case = "",
                         bool signed_id = false) {
    return MakeIndexHeader("ix", fields, options, desc, no_case, table_.fields(), "RecNo", 4.5,
                           {}, signed_id);
  }

  // The order of a and b matters beyond the sign: with partial set, a is the search key whose text
  // may be just the beginning of b's. no_case ignores case even where the header does not ask for
  // it, and exact changes how date-times are compared.
  int Compare(const IndexHeaderType& header, const std::vector<uint8_t>& a,
              const std::vector<uint8_t>& b, bool no_case = false, bool partial = false,
              bool exact = false) {
    return CompareIndexKeys(table_.layout(), header, a.data(), b.data(), no_case, partial, exact);
  }

  TIndexTestTable table_;
};

// One value per record pair: the expected sign of key against record, for
// every type, ascending.
TEST_F(CompareIndexKeysTest, EveryTypeAscending) {
  // fill writes the same field in both records, and expected is the sign of the first against the
  // second in an ascending index. The descending result is derived from it, so each row states one
  // direction only.
  struct Case {
    const char* field;
    std::function<void(std::vector<uint8_t>&, std::vector<uint8_t>&)> fill;
    int expected;
  };
  const TIndexTestTable& t = table_;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Rows worth knowing: Bool 2 and 1 are level, since both are nonzero. NaN sorts above 1e300 and
  // level with itself, which keeps the order consistent for sorting. Bcd and Bytes are level even
  // when their contents differ. Date values 1, 0 and -5 are level. Stamps are rounded to whole
  // milliseconds, not cut: offsets of 0.2 and 0.7 become 0 and 1 and so differ, while 0 and 0.5
  // are level.
  const std::vector<Case> cases = {
      {"Str", [&](auto& a, auto& b) { t.SetString(a, kStr, "apple"); t.SetString(b, kStr, "banana"); }, -1},
      {"Str", [&](auto& a, auto& b) { t.SetString(a, kStr, "abc"); t.SetString(b, kStr, "ABC"); }, -1},
      {"Str", [&](auto& a, auto& b) { t.SetString(a, kStr, "same"); t.SetString(b, kStr, "same"); }, 0},
      {"Small", [&](auto& a, auto& b) { t.Set<int16_t>(a, kSmall, -3); t.Set<int16_t>(b, kSmall, 2); }, -1},
      {"Int", [&](auto& a, auto& b) { t.Set<int32_t>(a, kInt, 70000); t.Set<int32_t>(b, kInt, -1); }, 1},
      {"Word", [&](auto& a, auto& b) { t.Set<uint16_t>(a, kWord, 65535); t.Set<uint16_t>(b, kWord, 1); }, 1},
      {"Big", [&](auto& a, auto& b) { t.Set<int64_t>(a, kBig, -(int64_t{1} << 40)); t.Set<int64_t>(b, kBig, 1); }, -1},
      {"Bool", [&](auto& a, auto& b) { t.Set<uint8_t>(a, kBool, 0); t.Set<uint8_t>(b, kBool, 1); }, -1},
      {"Bool", [&](auto& a, auto& b) { t.Set<uint8_t>(a, kBool, 2); t.Set<uint8_t>(b, kBool, 1); }, 0},
      {"Bool", [&](auto& a, auto& b) { t.Set<uint8_t>(a, kBool, 1); t.Set<uint8_t>(b, kBool, 2); }, 0},
      {"Float", [&](auto& a, auto& b) { t.Set<double>(a, kFloat, 1.5); t.Set<double>(b, kFloat, -2.0); }, 1},
      {"Float", [&](auto& a, auto& b) { t.Set<double>(a, kFloat, -0.0); t.Set<double>(b, kFloat, 0.0); }, 0},
      {"Float", [&](auto& a, auto& b) { t.Set<double>(a, kFloat, nan); t.Set<double>(b, kFloat, 1e300); }, 1},
      {"Float", [&](auto& a, auto& b) { t.Set<double>(a, kFloat, nan); t.Set<double>(b, kFloat, nan); }, 0},
      {"Money", [&](auto& a, auto& b) { t.Set<double>(a, kMoney, 10.25); t.Set<double>(b, kMoney, 10.5); }, -1},
      {"Bcd", [&](auto& a, auto& b) { t.Set<int64_t>(a, kBcd, 1); t.Set<int64_t>(b, kBcd, 9); }, 0},
      {"Bytes", [&](auto& a, auto& b) { t.Set<int32_t>(a, kBytes, 1); t.Set<int32_t>(b, kBytes, 9); }, 0},
      {"Date", [&](auto& a, auto& b) { t.Set<int32_t>(a, kDate, 730000); t.Set<int32_t>(b, kDate, 730001); }, -1},
      {"Date", [&](auto& a, auto& b) { t.Set<int32_t>(a, kDate, 0); t.Set<int32_t>(b, kDate, -5); }, 0},
      {"Date", [&](auto& a, auto& b) { t.Set<int32_t>(a, kDate, 1); t.Set<int32_t>(b, kDate, 0); }, 0},
      {"Time", [&](auto& a, auto& b) { t.Set<int32_t>(a, kTime, 1000); t.Set<int32_t>(b, kTime, 999); }, 1},
      {"Stamp", [&](auto& a, auto& b) { t.Set<double>(a, kStamp, 6.3e13); t.Set<double>(b, kStamp, 6.3e13 + 0.5); }, 0},
      {"Stamp", [&](auto& a, auto& b) { t.Set<double>(a, kStamp, 6.3e13 + 0.2); t.Set<double>(b, kStamp, 6.3e13 + 0.7); }, -1},
      {"Stamp", [&](auto& a, auto& b) { t.Set<double>(a, kStamp, nan); t.Set<double>(b, kStamp, 6.3e13); }, 1},
      {"Stamp", [&](auto& a, auto& b) { t.Set<double>(a, kStamp, -1e300); t.Set<double>(b, kStamp, 6.3e13); }, -1},
      {"Wide", [&](auto& a, auto& b) { t.SetWide(a, kWide, u"zeta"); t.SetWide(b, kWide, u"alpha"); }, 1},
      {"Wide", [&](auto& a, auto& b) { t.SetWide(a, kWide, u"abcde"); t.SetWide(b, kWide, u"abcde"); }, 0},
  };
  for (const Case& c : cases) {
    // The ids differ on purpose. The headers here do not list the record id, so a row expecting 0
    // also shows that the id is not used as a hidden tie-break.
    auto a = table_.NewRecord(1), b = table_.NewRecord(2);
    c.fill(a, b);
    // No index can be added on a bytes field; a stored header may hold one.
    const bool bytes = std::string(c.field) == "Bytes";
    IndexHeaderType up = Header(bytes ? "Bcd" : c.field);
    IndexHeaderType down = Header(bytes ? "Bcd" : c.field, {ixDescending});
    // The builder throws for a bytes field, so the header is built on Bcd, which it accepts, and
    // its single field number is then replaced.
    if (bytes) up.FieldNumbers[0] = down.FieldNumbers[0] = kBytes;
    EXPECT_EQ(Compare(up, a, b), c.expected) << c.field;
    // Swapping the records must negate the sign, as sorting and searching rely on both directions
    // agreeing; a level pair stays 0.
    EXPECT_EQ(Compare(up, b, a), -c.expected) << c.field;
    EXPECT_EQ(Compare(down, a, b), -c.expected) << c.field;
  }
}

TEST_F(CompareIndexKeysTest, NullsFirstAscendingLastDescending) {
  auto null = table_.NewRecord(1), value = table_.NewRecord(2), other_null = table_.NewRecord(3);
  // The smallest int32 leaves no number below it, so a null that still sorts first must be decided
  // by its null flag and not by a value.
  table_.Set<int32_t>(value, kInt, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(Compare(Header("Int"), null, value), -1);
  EXPECT_EQ(Compare(Header("Int"), null, other_null), 0);
  EXPECT_EQ(Compare(Header("Int", {}, "Int"), null, value), 1);
}

TEST_F(CompareIndexKeysTest, RecordIdIsUnsignedAndAlwaysAscending) {
  // Read as a signed number, 0x80000000 would be negative and sort before 5. Expecting -1 for 5
  // against it therefore pins the unsigned reading.
  auto a = table_.NewRecord(5), b = table_.NewRecord(0x80000000u);
  EXPECT_EQ(Compare(Header("RecNo"), a, b), -1);
  EXPECT_EQ(Compare(Header("RecNo", {ixDescending}), a, b), -1);
  // Level names fall through to the record id.
  table_.SetString(a, kStr, "x");
  table_.SetString(b, kStr, "x");
  // The names are level, so the id decides. It stays ascending although the option makes the name
  // descending: 0x80000000 against 5 gives 1.
  EXPECT_EQ(Compare(Header("Str;RecNo", {ixDescending}), b, a), 1);
}

// A temporary index keys the id as the signed number it is, in the
// direction asked for; the stored header of the same index is unchanged.
TEST_F(CompareIndexKeysTest, SignedRecordIdFollowsTheValuesAndTheDirection) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const struct {
    int32_t a, b;
    // The pairs are chosen to break shortcuts. An unsigned comparison would put -5 (0xFFFFFFFB)
    // after 0, and subtracting kMin from kMax overflows 32 bits, so the sign of a difference
    // cannot be used.
    int ascending;  // the sign of a against b
  } cases[] = {{-5, 0, -1}, {-5, 7, -1}, {0, 1, -1}, {kMin, -1, -1},
               {kMax, kMin, 1}, {7, 7, 0}, {-1, kMax, -1}};
  const IndexHeaderType up = Header("RecNo", {}, "", "", true);
  // Descending can be asked for by naming the field or by the option for the whole index; with a
  // signed id both must reverse the order.
  const IndexHeaderType down = Header("RecNo", {}, "RecNo", "", true);
  const IndexHeaderType all_down = Header("RecNo", {ixDescending}, "", "", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
    auto a = table_.NewRecord(static_cast<uint32_t>(c.a));
    auto b = table_.NewRecord(static_cast<uint32_t>(c.b));
    EXPECT_EQ(Compare(up, a, b), c.ascending);
    EXPECT_EQ(Compare(down, a, b), -c.ascending);
    EXPECT_EQ(Compare(all_down, a, b), -c.ascending);
    // RecordIdOrderValue has to agree with the comparison through a plain less-than, with the
    // direction already worked in. For the pair 7 and 7 ascending is 0, so neither less-than may
    // hold.
    EXPECT_EQ(RecordIdOrderValue(table_.layout(), up, 0, a.data()) <
                  RecordIdOrderValue(table_.layout(), up, 0, b.data()),
              c.ascending < 0);
    EXPECT_EQ(RecordIdOrderValue(table_.layout(), down, 0, a.data()) <
                  RecordIdOrderValue(table_.layout(), down, 0, b.data()),
              c.ascending > 0);
  }
  // Behind another field, which decides first.
  auto a = table_.NewRecord(static_cast<uint32_t>(-5)), b = table_.NewRecord(3);
  table_.Set<int32_t>(a, kInt, 1);
  table_.Set<int32_t>(b, kInt, 1);
  // With Int level, the signed id puts -5 before 3. The unsigned one in the next check sees
  // 4294967291 against 3 and gives 1.
  EXPECT_EQ(Compare(Header("Int;RecNo", {}, "", "", true), a, b), -1);
  EXPECT_EQ(Compare(Header("Int;RecNo", {}, "", "", false), a, b), 1);
  // Now Int is 1 against 0 and decides alone; the id, which would have given -1, is not reached.
  table_.Set<int32_t>(b, kInt, 0);
  EXPECT_EQ(Compare(Header("Int;RecNo", {}, "", "", true), a, b), 1);
  // Only the temporary header keeps the id's direction in its bits.
  EXPECT_EQ(Header("RecNo", {}, "RecNo").AscendingBits, Header("RecNo").AscendingBits);
  EXPECT_FALSE(Header("RecNo").SignedRecordId);
}

TEST_F(CompareIndexKeysTest, CaseAndPartialText) {
  auto a = table_.NewRecord(1), b = table_.NewRecord(2);
  table_.SetString(a, kStr, "abc");
  table_.SetString(b, kStr, "ABCdef");
  table_.SetWide(a, kWide, u"abc");
  table_.SetWide(b, kWide, u"ABCdef");
  for (const char* field : {"Str", "Wide"}) {
    const IndexHeaderType cs = Header(field), ci = Header(field, {ixCaseInsensitive});
    EXPECT_EQ(Compare(cs, a, b), -1) << field;
    EXPECT_EQ(Compare(ci, a, b), -1) << field;
    // Partial compares only as much of the record as the key has: "abc" against "ABC", level once
    // case is ignored. Without partial, the line above gives -1 because the key is the shorter
    // text.
    EXPECT_EQ(Compare(ci, a, b, false, true), 0) << field;
    EXPECT_EQ(Compare(cs, a, b, true, true), 0) << field;  // the caller's flag
    EXPECT_EQ(Compare(cs, a, b, false, true), -1) << field;
  }
  // The per-field case list counts only for the field it names.
  EXPECT_EQ(Header("Str;Int", {}, "", "str").CaseInsensitiveBits[0], 1);
  // Bits follow the position in the key, not the field number. Str is second, so its bit is 1 << 1
  // = 2, and Int gets no bit although the option covers the whole index.
  EXPECT_EQ(Header("Int;Str", {ixCaseInsensitive}).CaseInsensitiveBits[0], 2);
}

TEST_F(CompareIndexKeysTest, TextWithoutTerminatorEndsAtItsField) {
  auto a = table_.NewRecord(1), b = table_.NewRecord(2);
  // Each fill runs past the declared size of 12 (13 bytes in Str, 14 in Wide), so no zero is left
  // to end the text and the comparison has to stop at the field's size.
  std::memset(a.data() + table_.layout().FieldOffset(kStr), 'z', 13);
  std::memset(b.data() + table_.layout().FieldOffset(kStr), 'z', 13);
  std::memset(a.data() + table_.layout().FieldOffset(kWide), 0x41, 14);
  std::memset(b.data() + table_.layout().FieldOffset(kWide), 0x41, 14);
  // memset bypasses the setters, so the null flags are cleared by hand. Otherwise both fields
  // would count as null and compare level without their text being read.
  table_.layout().SetNull(a.data(), kStr, false);
  table_.layout().SetNull(b.data(), kStr, false);
  table_.layout().SetNull(a.data(), kWide, false);
  table_.layout().SetNull(b.data(), kWide, false);
  EXPECT_EQ(Compare(Header("Str"), a, b), 0);
  EXPECT_EQ(Compare(Header("Wide"), a, b), 0);
}

TEST_F(CompareIndexKeysTest, DateTimesExactAndNot) {
  // 29 December 1899 at 06:00 and at 18:00: days before 30 December 1899
  // count their time forward from midnight too.
  const double day = 693593.0 * 86400000.0;
  auto morning = table_.NewRecord(1), evening = table_.NewRecord(2);
  // Stored stamps are milliseconds, so 06:00 lies 21,600,000 past the start of the day and 18:00
  // lies 64,800,000 past it; compared as stored, morning comes first.
  table_.Set<double>(morning, kStamp, day + 6 * 3600000.0);
  table_.Set<double>(evening, kStamp, day + 18 * 3600000.0);
  EXPECT_EQ(Compare(Header("Stamp"), morning, evening), -1);
  // Exact compares their date-time values, -1.25 against -1.75.
  EXPECT_EQ(Compare(Header("Stamp"), morning, evening, false, false, true), 1);
  // An extra 0.4 milliseconds rounds away, so even the exact comparison finds the two level.
  table_.Set<double>(evening, kStamp, day + 6 * 3600000.0 + 0.4);
  EXPECT_EQ(Compare(Header("Stamp"), morning, evening, false, false, true), 0);
}

TEST_F(CompareIndexKeysTest, MixedDirectionsAndLeadingFields) {
  // Only Int is descending. The names are level, so 10 against 20 gives 1.
  IndexHeaderType header = Header("Str;Int", {}, "Int");
  auto a = table_.NewRecord(1), b = table_.NewRecord(2);
  table_.SetString(a, kStr, "same");
  table_.SetString(b, kStr, "same");
  table_.Set<int32_t>(a, kInt, 10);
  table_.Set<int32_t>(b, kInt, 20);
  EXPECT_EQ(Compare(header, a, b), 1);
  // FieldCount limits the comparison to the leading fields; FieldNumbers still holds both, and Int
  // is no longer looked at.
  header.FieldCount = 1;
  EXPECT_EQ(Compare(header, a, b), 0);
  // A header from a damaged file: numbers outside the layout count as level.
  header.FieldCount = 2;
  // -7 rather than -1, because -1 is the number that stands for the record id.
  header.FieldNumbers = {99, -7};
  EXPECT_EQ(Compare(header, a, b), 0);
}

TEST(IndexHeaderTest, BuildAndRefuse) {
  const std::vector<TFieldHeader> fields = {MakeFieldHeader("Name", ftString, 10, false),
                                            MakeFieldHeader("Amount", ftFloat, 0, false),
                                            MakeFieldHeader("Raw", ftBytes, 4, false),
                                            MakeFieldHeader("Notes", ftMemo, 0, false)};
  // The lists spell "amount" and "NAME" unlike the fields they mean, so a header comes out right
  // only if names are matched without regard to case.
  auto make = [&](std::string name, std::string list, double version = 4.5,
                  std::vector<IndexHeaderType> existing = {}) {
    return MakeIndexHeader(name, list, {ixUnique}, "amount", "NAME", fields, "RecNo", version,
                           existing);
  };
  const IndexHeaderType header = make("ByName", " Name ; amount,RECNO ");
  // Spaces around names are dropped, both ';' and ',' separate them, and the record id becomes -1.
  EXPECT_EQ(header.FieldNumbers, (std::vector<int32_t>{0, 1, -1}));
  // Amount is the second key field, so bit 1 is cleared: 0xFF without 0x02 is 0xFD. Bits beyond
  // the three key fields stay set.
  EXPECT_EQ(header.AscendingBits, std::vector<uint8_t>{0xFD});
  EXPECT_EQ(header.CaseInsensitiveBits, std::vector<uint8_t>{0x01});
  EXPECT_EQ(header.IndexOptions, 2);
  EXPECT_EQ(header.FieldCount, 3);

  struct Case {
    std::string name, list;
    double version;
    std::string message;
  };
  const std::string p = "Error in TQuorDataManager.InternalAddIndex - ";
  // The first row has two errors, an empty name and an unknown field, and expects the field error,
  // so fields are looked up before the name is checked. The longest name is 20 characters below
  // version 4.5 and 255 from 4.5 on. "BYNAME" clashes with "ByName" because index names ignore
  // case too.
  const std::vector<Case> cases = {
      {"", "Nope", 4.5, "Cannot add index. Field 'Nope' not found - Native error: 01067"},
      {"", "Name", 4.5, p + "name is empty."},
      {std::string(21, 'x'), "Name", 4.49, p + "name length > .253"},
      {std::string(256, 'x'), "Name", 4.5, p + "name length > .253"},
      {"x", " ; ", 4.5, p + "empty field name list"},
      {"BYNAME", "Name", 4.5, p + "index \"BYNAME\" already exists!"},
      {"x", "Raw", 4.5, p + "unsupported field type!"},
      {"x", "Notes", 4.5, p + "unsupported field type!"},
  };
  for (const Case& c : cases) {
    try {
      make(c.name, c.list, c.version, {header});
      // Reached only when nothing was thrown. It records the failure without ending the test, so
      // the remaining rows still run.
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_NO_THROW(make(std::string(20, 'x'), "Name", 4.49));
  EXPECT_NO_THROW(make(std::string(255, 'x'), "Name", 4.5));
}

TEST(IndexHeaderTest, FitsTable) {
  const std::vector<TFieldHeader> fields = {MakeFieldHeader("Name", ftString, 10, false),
                                            MakeFieldHeader("Raw", ftBytes, 4, false)};
  const auto layout = *TRecordLayout::Compute(fields, 4.5);
  IndexHeaderType header =
      MakeIndexHeader("i", "Name;RecNo", {}, "", "", fields, "RecNo", 4.5, {});
  // The header's numbers are 0 and -1, so the record id counts as fitting although it is not a
  // field of the layout.
  EXPECT_TRUE(IndexHeaderFitsTable(header, layout));
  header.FieldNumbers[0] = 1;  // a bytes field
  EXPECT_FALSE(IndexHeaderFitsTable(header, layout));
  // The table has fields 0 and 1, so 2 is the first number out of range.
  header.FieldNumbers[0] = 2;
  EXPECT_FALSE(IndexHeaderFitsTable(header, layout));
  // The valid number is put back first, so that the missing direction bits are the only reason
  // left for refusing the header.
  header.FieldNumbers[0] = 0;
  header.AscendingBits.clear();
  EXPECT_FALSE(IndexHeaderFitsTable(header, layout));
}

}  // namespace
}  // namespace vl
