/*
 * Runs tables through whole lifetimes: a table is created in a host whose file bytes the tests can
 * reach, opened, changed and closed, then those bytes are checked or damaged directly and the
 * table is opened again. What must hold after a reopen is compared with copies taken before Close,
 * since a manager pointer is not used once its table is closed. Fixed offsets, such as 264 in the
 * .dat file for the record count, tie the tests to the stored format, so a layout change has to be
 * made here as well. A refused open shows up as null with a reason in status_, while a failed
 * conversion or record read throws. The later tests write old-format files byte by byte and let
 * the open convert them.
 */
#include "engine/data_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "base/tests/memory_test_file.h"
#include "engine/table_file.h"
#include "engine/table_header.h"
#include "engine/tests/table_fixture.h"
#include "platform/clock.h"

namespace vl {
namespace {

using testing::TableFixture;
using testing::TableOptions;

// Sixteen fields that put fixed-size types next to sized ones (10, 3 and 7), so that a wrong size
// or offset for one field shows up as damage in its neighbours.
void EveryType(TFieldDefs& d) {
  d.Add("RecNo", ftAutoInc);
  d.Add("Name", ftString, 10);
  d.Add("Small", ftSmallint);
  d.Add("Raw", ftBytes, 3);
  d.Add("Int", ftInteger);
  d.Add("Word", ftWord);
  d.Add("Flag", ftBoolean);
  d.Add("Float", ftFloat);
  d.Add("Money", ftCurrency);
  d.Add("Bcd", ftBCD);
  d.Add("Day", ftDate);
  d.Add("Clock", ftTime);
  d.Add("Stamp", ftDateTime);
  d.Add("Wide", ftWideString, 7);
  d.Add("Big", ftLargeint);
  d.Add("Second", ftAutoInc);  // stored as an integer
}

// F0, F2, F4, F6 and F8 are strings of 5, the odd ones integers. Nine fields are one more than a
// byte has bits, so flags kept one bit per field need a second byte. Other tests rely on F0 being
// a string: they index it and set it as text.
void NineFields(TFieldDefs& d) {
  for (int i = 0; i < 9; ++i) d.Add("F" + std::to_string(i), i % 2 ? ftInteger : ftString, 5);
}

// The types repeat in threes: F0 is a string, F1 a smallint, F2 a float, F3 a string again. With
// 121 fields, 15 * 8 + 1, one bit per field fills fifteen bytes and starts a sixteenth.
void ManyFields(TFieldDefs& d) {
  for (int i = 0; i < 121; ++i) {
    d.Add("F" + std::to_string(i), i % 3 == 0 ? ftString : i % 3 == 1 ? ftSmallint : ftFloat, 3);
  }
}

// Adds random record contents to the table fixture. Records are built as raw bytes through the
// layout, so they exercise storage and not the conversion of values.
class DataManagerTest : public TableFixture {
 protected:
  // Random contents for every field of a record, some fields null; strings
  // fill their whole width.
  std::vector<uint8_t> RandomRecord(TQuorDataManager& m, uint32_t id, std::mt19937& random) {
    // The new record starts with its fields null, so a field skipped below needs no further work.
    auto record = NewRecord(m, id);
    const TRecordLayout& layout = m.Layout();
    for (int32_t f = 0; f < layout.FieldCount(); ++f) {
      if (random() % 4 == 0) continue;  // stays null
      uint8_t* slot = record.data() + layout.FieldOffset(f);
      // Any byte pattern will do, even one that is no proper value of the field's type, because
      // the round trip compares bytes and never interprets them.
      for (int32_t b = 0; b < layout.FieldSize(f); ++b) slot[b] = static_cast<uint8_t>(random());
      // Writing into the slot does not touch the null flag; without this call the field would hold
      // bytes and still count as null.
      layout.SetNull(record.data(), f, false);
    }
    return record;
  }
};

// One parameter set of the round trip. The name becomes the end of the test's name, so it has to
// be unique and made of letters, digits and underscores; an empty password means a table without
// encryption.
struct LayoutCase {
  const char* name;
  void (*fields)(TFieldDefs&);
  const char* password;
};

// Joins the record builder with the parameter, so that one test body covers plain and encrypted
// tables alike.
class RoundTripTest : public DataManagerTest, public ::testing::WithParamInterface<LayoutCase> {};

// Writes 60 random records, checks the raw .dat file against what the manager reported before
// closing, then reads the records back by position.
TEST_P(RoundTripTest, RecordsSurviveCloseAndReopenByteForByte) {
  const LayoutCase& c = GetParam();
  Create("T", c.fields, TableOptions{}.Password(c.password));
  TQuorDataManager* m = Open("T", c.password);
  ASSERT_NE(m, nullptr) << status_;
  // The fixed seed gives the same records on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::vector<uint8_t>> written;
  for (uint32_t id = 1; id <= 60; ++id) {
    written.push_back(RandomRecord(*m, id, random));
    m->AddRecord(written.back().data(), -1);
  }
  // Counter, layout and header size are taken while the manager is still open. The layout is
  // copied by value because it is needed after Close.
  const int32_t counter = m->Header().ChangeCounter;
  const TRecordLayout layout = m->Layout();
  const int64_t header_size = m->HeaderSize();
  Close(m);

  const std::vector<uint8_t>& dat = host_.Bytes("T.dat");
  // The file has to end exactly with the sixtieth record: no padding and no leftover bytes.
  EXPECT_EQ(static_cast<int64_t>(dat.size()), header_size + 60 * layout.RecordSize());
  EXPECT_EQ(stored::Get<int32_t>(dat.data(), 264), 60);  // RecordCount
  EXPECT_EQ(stored::Get<double>(dat.data(), 268), 4.5);  // Version
  EXPECT_EQ(dat[278], c.password[0] ? 1 : 0);             // Encrypted
  EXPECT_EQ(stored::Get<int32_t>(dat.data(), 280), counter);
  // The change counter is stored twice, in full at 280 and as its low byte at 279. A counter of
  // 300 would leave 300 - 256 = 44 here.
  EXPECT_EQ(dat[279], static_cast<uint8_t>(counter));
  EXPECT_EQ(stored::Get<int32_t>(dat.data(), 0), 60);  // LastAutoInc

  m = Open("T", c.password);
  ASSERT_NE(m, nullptr) << status_;
  ASSERT_EQ(m->RecordCount(), 60);
  for (int32_t r = 0; r < 60; ++r) {
    // Kept cuts both sides down to the part worth comparing, and position r must still hold the
    // record added as number r: closing and reopening does not reorder records.
    EXPECT_EQ(Kept(layout, m->GetRecord(r)), Kept(layout, written[r].data())) << "record " << r;
  }
  Close(m);
}

// Each field layout runs once plain and once encrypted. The lambda turns the case name into the
// test's suffix, so a failure reads "many_encrypted" and not a bare number.
INSTANTIATE_TEST_SUITE_P(Layouts, RoundTripTest,
                         ::testing::Values(LayoutCase{"every_type", EveryType, ""},
                                           LayoutCase{"every_type_encrypted", EveryType, "pw"},
                                           LayoutCase{"nine", NineFields, ""},
                                           LayoutCase{"nine_encrypted", NineFields, "secret"},
                                           LayoutCase{"many", ManyFields, ""},
                                           LayoutCase{"many_encrypted", ManyFields, "x"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows the positions through two deletes and an add. Ids 1 to 10 stand at 0 to 9; deleting
// position 3 removes id 4 and puts id 10 there, and deleting position 8 removes id 9. Code that
// holds a position across a delete may therefore find another record at it.
TEST_F(DataManagerTest, DeleteMovesTheLastRecordIntoTheHole) {
  Create("T", NineFields);
  TQuorDataManager* m = Open("T");
  ASSERT_NE(m, nullptr);
  for (uint32_t id = 1; id <= 10; ++id) m->AddRecord(NewRecord(*m, id).data(), -1);
  m->tvDeleteRecord(-1, 3);
  EXPECT_EQ(m->RecordCount(), 9);
  EXPECT_EQ(m->Layout().RecordId(m->GetRecord(3)), 10u);
  m->tvDeleteRecord(-1, 8);  // the last: nothing moves
  EXPECT_EQ(m->RecordCount(), 8);
  EXPECT_EQ(m->Layout().RecordId(m->GetRecord(7)), 8u);
  m->AddRecord(NewRecord(*m, 4).data(), -1);  // a lower id leaves LastAutoInc
  EXPECT_EQ(m->Header().LastAutoInc, 10);
  // Nine records are left, at 0 to 8, so position 9 is the first one out of range.
  EXPECT_THROW(m->tvDeleteRecord(-1, 9), Exception);
  Close(m);
  m = Open("T");
  ASSERT_NE(m, nullptr);
  std::vector<uint32_t> ids;
  for (int32_t r = 0; r < m->RecordCount(); ++r) ids.push_back(m->Layout().RecordId(m->GetRecord(r)));
  // The file keeps the order the deletes left, with 10 in the hole at position 3 and the re-added
  // 4 at the end. Nothing is sorted by id on the way to disk.
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 10, 5, 6, 7, 8, 4}));
  Close(m);
}

// Checks which parts of a stored record are enciphered, then how the password check behaves with a
// wrong, an empty and the right password, and with a damaged first record.
TEST_F(DataManagerTest, EncryptedTableStoresEncipheredDataAndChecksThePassword) {
  Create("T", NineFields, TableOptions{}.Password("right"));
  TQuorDataManager* m = Open("T", "right");
  ASSERT_NE(m, nullptr);
  auto record = NewRecord(*m, 42);
  SetString(*m, record, 0, "plain");
  m->AddRecord(record.data(), -1);
  const TRecordLayout layout = m->Layout();
  const int64_t at = m->HeaderSize();
  Close(m);

  const std::vector<uint8_t>& dat = host_.Bytes("T.dat");
  // Just the data part differs from the record in memory. The record id and the null flags after
  // it are stored as they are, which the next two checks show.
  EXPECT_NE(0, std::memcmp(dat.data() + at, record.data(), layout.DataSize()));
  EXPECT_EQ(stored::Get<uint32_t>(dat.data(), at + layout.RecordIdOffset()), 42u);
  EXPECT_EQ(0, std::memcmp(dat.data() + at + layout.NullOffset(), record.data() + layout.NullOffset(),
                           layout.NullBytes()));

  // A refused password gives null and a status, not an exception, so the caller can ask again.
  EXPECT_EQ(Open("T", "wrong"), nullptr);
  EXPECT_EQ(status_, kTableWrongPassword);
  EXPECT_EQ(Open("T", ""), nullptr);
  EXPECT_EQ(status_, kTableWrongPassword);
  m = Open("T", "right");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Kept(layout, m->GetRecord(0)), Kept(layout, record.data()));
  Close(m);

  // A flipped byte in the stored data part fails its check when read.
  host_.Bytes("T.dat")[at + 2] ^= 0x10;
  m = Open("T", "right");  // the password check reads record 0 too
  // The password is judged by whether record 0 decodes. Damage there looks the same as a wrong
  // password, and the right one is refused with the same status.
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(status_, kTableWrongPassword);
}

// Opening reads no record but the password check's first one: a damaged
// record raises its own error when it is read, and the rest of the table
// stays readable and writable.
TEST_F(DataManagerTest, FlippedByteInALaterEncryptedRecordRaisesTheCrcErrorAlone) {
  // The index on F0 is there to show that neither the open nor the delete has to decode the
  // damaged record to keep the index usable.
  Create("T", NineFields, TableOptions{}.Password("pw"), [](TIndexDefs& d) {
    d.Add("ByName", "F0", TIndexOptions{});
  });
  TQuorDataManager* m = Open("T", "pw");
  for (uint32_t id = 1; id <= 4; ++id) {
    auto record = NewRecord(*m, id);
    // Ids 1 to 4 get d, c, b and a, the reverse of their positions, so the index by name must read
    // 3, 2, 1, 0 and cannot be mistaken for plain record order.
    SetString(*m, record, 0, std::string(1, static_cast<char>('e' - id)));
    m->AddRecord(record.data(), -1);
  }
  // The first data byte of the record at position 2, which has id 3. Position 0 is avoided because
  // the password check reads it.
  const int64_t at = m->HeaderSize() + 2 * m->RecordSize();
  Close(m);
  host_.Bytes("T.dat")[at] ^= 1;
  m = Open("T", "pw");
  ASSERT_NE(m, nullptr) << status_;
  for (int32_t r : {0, 1, 3}) EXPECT_EQ(m->Layout().RecordId(m->GetRecord(r)), r + 1u);
  // The try block, unlike EXPECT_THROW, lets the test compare the message as well as see that
  // something was thrown.
  try {
    m->GetRecord(2);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Error in TQuorDataManager.ChangeBufferEncryption - crc error, decoding");
  }
  // The stored index arrays were taken as they stood.
  const int32_t by_name = m->Indexes().IndexNo("ByName");
  ASSERT_GE(by_name, 0);
  // Rebuilding the array would need the name in record 2, which cannot be decoded, so a correct
  // array here must come from the file.
  EXPECT_EQ(m->Indexes().Array(by_name).ToVector(), (std::vector<int32_t>{3, 2, 1, 0}));
  // Deleting the damaged record moves the last one into its place.
  m->tvDeleteRecord(-1, 2);
  // Id 4 came from position 3. The delete has to succeed although the record it removes cannot be
  // read, otherwise a damaged record could never be got rid of.
  EXPECT_EQ(m->Layout().RecordId(m->GetRecord(2)), 4u);
  m->AddRecord(NewRecord(*m, 5).data(), -1);
  Close(m);
  m = Open("T", "pw");
  ASSERT_NE(m, nullptr) << status_;
  EXPECT_EQ(Ids(*m), (std::set<uint32_t>{1, 2, 4, 5}));
  Close(m);
}

// With no record 0 there is nothing to try the password on, so "another" opens a table created
// with "one". An empty password is still refused, because the header alone says that the table is
// encrypted.
TEST_F(DataManagerTest, EmptyEncryptedTableTakesAnyNonEmptyPassword) {
  Create("T", NineFields, TableOptions{}.Password("one"));
  TQuorDataManager* m = Open("T", "another");
  ASSERT_NE(m, nullptr);
  Close(m);
  EXPECT_EQ(Open("T", ""), nullptr);
  EXPECT_EQ(status_, kTableWrongPassword);
}

// Opening a name that is already open hands back the same manager, whatever the case of its
// letters, and adds a dataset to its count. A table without encryption ignores the password given.
TEST_F(DataManagerTest, DatasetsShareOneManagerAndPasswordsMustAgree) {
  Create("Plain", NineFields);
  Create("Secret", NineFields, TableOptions{}.Password("pw"));
  TQuorDataManager* a = Open("Plain");
  TQuorDataManager* b = Open("PLAIN", "anything");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetDatasetCount(), 2);
  TQuorDataManager* s = Open("Secret", "pw");
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s, a);
  // This client connects straight to the open manager and brings no password of its own. Being the
  // second dataset does not spare it the check.
  testing::TTestClient other("other");
  try {
    s->ConnectDataset(other);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "TQuorDataManager.ConnectDataset - Inavlid password for table \"Secret\"");
  }
  // A refused client must not stay in the count, or the manager would wait for a dataset that
  // never disconnects.
  EXPECT_EQ(s->GetDatasetCount(), 1);
  a->DisconnectDataset(*clients_[1]);
  EXPECT_EQ(a->GetDatasetCount(), 1);
}

// Three kinds of loss with three outcomes: no table at all gives a status, a missing .idx file is
// made anew, and a .dat file without its whole header cannot be opened.
TEST_F(DataManagerTest, MissingFilesGiveStatusesOrAreRebuilt) {
  EXPECT_EQ(Open("Nothing"), nullptr);
  EXPECT_EQ(status_, kTableMissing);

  Create("T", NineFields, TableOptions{}.AutoIndexes(true));
  TQuorDataManager* m = Open("T");
  for (uint32_t id = 1; id <= 30; ++id) {
    auto record = NewRecord(*m, id);
    // Five letters over 30 records give six records to each name, so the rebuilt index has to deal
    // with equal keys.
    SetString(*m, record, 0, std::string(1, static_cast<char>('a' + id % 5)));
    m->AddRecord(record.data(), -1);
  }
  Close(m);
  host_.DeleteTableFile("T.idx", 0);
  m = Open("T");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->IndexExists("@" + m->Header().RecordIdFieldName));
  ExpectIndexesSound(*m);
  Close(m);
  EXPECT_TRUE(host_.Has("T.idx"));

  host_.Bytes("T.dat").resize(100);  // header cut short
  EXPECT_EQ(Open("T"), nullptr);
  EXPECT_EQ(status_, kTableFileFailed);
  // Failed opens have to close the files they had already opened. A handle left here would keep
  // the table from being opened or deleted later.
  EXPECT_EQ(host_.open_count(), 0);
}

// A damaged .idx header loses the user-defined indexes for good; the open
// says which, so that the application can add them back.
TEST_F(DataManagerTest, ADamagedIndexFileReportsTheIndexesItLost) {
  // The field definitions and records are in the .dat file, but a user index is described in the
  // .idx file alone, which is why its loss has to be reported.
  Create("T", NineFields, {}, [](TIndexDefs& d) { d.Add("ByName", "F0", TIndexOptions{}); });
  TQuorDataManager* m = Open("T");
  m->AddRecord(NewRecord(*m, 1).data(), -1);
  EXPECT_FALSE(m->IndexLoadReport().Rebuilt);
  Close(m);
  stored::Put<int32_t>(host_.Bytes("T.idx").data(), 4, 3);  // a third header that is not there
  m = Open("T");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->IndexLoadReport().Rebuilt);
  EXPECT_EQ(m->IndexLoadReport().LostIndexNames, std::vector<std::string>{"ByName"});
  // The count claims three headers and two can be read. The third has no name to report, so it
  // appears as a number beside the list of lost names.
  EXPECT_EQ(m->IndexLoadReport().UnreadHeaders, 1);
  EXPECT_FALSE(m->IndexExists("ByName"));
  Close(m);
  m = Open("T");
  EXPECT_FALSE(m->IndexLoadReport().Rebuilt);  // the rebuilt file stands
  Close(m);
}

// Five bytes past the last counted record do not stop an open. A read-only open keeps them, and a
// writable one cuts the file back to the header plus its one record.
TEST_F(DataManagerTest, ReadOnlyOpenLeavesAnOverlongFileAlone) {
  Create("T", NineFields);
  TQuorDataManager* m = Open("T");
  m->AddRecord(NewRecord(*m, 1).data(), -1);
  Close(m);
  auto& dat = host_.Bytes("T.dat");
  const size_t sound = dat.size();
  dat.resize(sound + 5, 0xEE);
  m = Open("T", "", true);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->RecordCount(), 1);
  Close(m);
  EXPECT_EQ(host_.Bytes("T.dat").size(), sound + 5);
  m = Open("T");
  Close(m);
  EXPECT_EQ(host_.Bytes("T.dat").size(), sound);
}

// A .dat file cut within its records opens: the records still whole read
// as they are and only a missing one fails, when it is read. A cut of more
// than a record is a damaged header.
TEST_F(DataManagerTest, ADatFileCutWithinItsLastRecordOpensAndFailsOnlyThatRecord) {
  // The cuts are one byte, one whole record and two whole records, taken from a table of three.
  // The first two leave at most the last record incomplete; the third leaves two missing and is
  // refused.
  const struct {
    int64_t cut;
    bool opens;
  } cases[] = {{1, true}, {-1, true}, {-2, false}};  // negative: that many whole records
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    Create("T", NineFields);
    TQuorDataManager* m = Open("T");
    ASSERT_NE(m, nullptr);
    const int64_t record_size = m->Layout().RecordSize();
    for (uint32_t id = 1; id <= 3; ++id) m->AddRecord(NewRecord(*m, id).data(), -1);
    Close(m);
    auto& dat = host_.Bytes("T.dat");
    // A positive cut is in bytes. A negative one is turned into records, so -2 becomes twice the
    // record size, which is not known until the table has been created.
    const int64_t cut = c.cut > 0 ? c.cut : -c.cut * record_size;
    dat.resize(dat.size() - static_cast<size_t>(cut));
    // The first look is read-only, so that the file is judged as it was cut and the open cannot
    // repair or trim it.
    m = Open("T", "", true);
    if (!c.opens) {
      EXPECT_EQ(m, nullptr);
      EXPECT_EQ(status_, kTableFileFailed);
      continue;
    }
    ASSERT_NE(m, nullptr) << status_;
    // The count comes from the header and still includes the record whose bytes are gone. Callers
    // therefore have to expect a read below RecordCount to fail.
    EXPECT_EQ(m->RecordCount(), 3);
    EXPECT_EQ(m->Layout().RecordId(m->GetRecord(0)), 1u);
    EXPECT_EQ(m->Layout().RecordId(m->GetRecord(1)), 2u);
    EXPECT_THROW(m->GetRecord(2), std::exception);
    Close(m);
    // A writable open and close does not fill the lost record with zeros.
    m = Open("T");
    ASSERT_NE(m, nullptr) << status_;
    Close(m);
    m = Open("T", "", true);
    ASSERT_NE(m, nullptr) << status_;
    // Had the writable session padded the file to its full length, this read would succeed and
    // return a record of zeros as if it had been posted.
    EXPECT_THROW(m->GetRecord(2), std::exception);
    Close(m);
  }
}

// The open mode belongs to the shared manager and not to one dataset: a writable dataset lifts a
// read-only table to writable, provided the files allow it.
TEST_F(DataManagerTest, WritableDatasetJoiningAReadOnlyTableMakesItsPostsStick) {
  Create("T", NineFields);
  TQuorDataManager* m = Open("T", "", true);
  ASSERT_TRUE(m->ReadOnlyTable());
  ASSERT_EQ(Open("T"), m);
  EXPECT_FALSE(m->ReadOnlyTable());
  m->AddRecord(NewRecord(*m, 1).data(), -1);
  Close(m);
  // Reopening proves that the post reached the file. Seeing it in the still open manager would
  // prove no more than that the mode flag had changed.
  m = Open("T");
  EXPECT_EQ(m->RecordCount(), 1);
  Close(m);

  // Files that only open read-only keep the table read-only, and the
  // joining dataset is told so.
  host_.set_read_only_files(true);
  m = Open("T", "", true);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Open("T"), m);
  EXPECT_TRUE(m->ReadOnlyTable());
  // The last client is the one that asked for write access. It has to learn that it did not get
  // it, or it would offer edits that cannot be stored.
  EXPECT_TRUE(clients_.back()->TableReadOnly());
  Close(m);
}

// Compares both the file contents and the number of writes, because rewriting the same bytes would
// leave the contents equal and show up in the count alone.
TEST_F(DataManagerTest, ClosingAReadOnlyTableWritesNothing) {
  Create("T", NineFields);
  TQuorDataManager* m = Open("T");
  m->AddRecord(NewRecord(*m, 1).data(), -1);
  Close(m);
  const auto before = host_.Snapshot();
  const int64_t writes = host_.budget.used;
  m = Open("T", "", true);
  Close(m);
  m = Open("T");  // nothing changed: the flush at close writes nothing either
  Close(m);
  EXPECT_EQ(host_.Snapshot(), before);
  EXPECT_EQ(host_.budget.used, writes);
}

// The clock stands still, so whatever gets written here is due to the idle flush or a full log and
// not to time passing.
TEST_F(DataManagerTest, IdleFlushCommitsAPostedRecordAtOnce) {
  ManualClock clock;
  Create("T", NineFields);
  TQuorDataManager* m = Open("T");
  // The size with no records is the base for the later checks: one committed post must add exactly
  // one record size.
  const int64_t empty = static_cast<int64_t>(host_.Bytes("T.dat").size());
  m->HoldFlush();
  m->AddRecord(NewRecord(*m, 1).data(), -1);
  FlushDueDataManagers();  // a post under way holds it back
  EXPECT_EQ(static_cast<int64_t>(host_.Bytes("T.dat").size()), empty);
  EXPECT_TRUE(m->Uncommitted());
  // Releasing the hold writes nothing itself; the next idle flush does the work. It writes the
  // record, then the header that counts it, and leaves the log empty.
  m->AllowFlush(false);
  FlushDueDataManagers();
  EXPECT_EQ(static_cast<int64_t>(host_.Bytes("T.dat").size()), empty + m->RecordSize());
  EXPECT_EQ(stored::Get<int32_t>(host_.Bytes("T.dat").data(), 264), 1);
  EXPECT_EQ(m->Log()->Count(), 0);
  EXPECT_FALSE(m->Uncommitted());

  // A burst that fills the log writes its records at once, but the header
  // that counts them waits for the interval; the idle flush writes it at
  // once.
  for (uint32_t id = 2; id <= 10001; ++id) m->AddRecord(NewRecord(*m, id).data(), -1);
  EXPECT_EQ(m->Log()->Count(), 0);
  EXPECT_EQ(static_cast<int64_t>(host_.Bytes("T.dat").size()), empty + 10001 * m->RecordSize());
  // The file now holds 10001 records while its header still says 1. The header on disk may lag
  // behind the records but must not count ones that are not there, because an open trusts the
  // count.
  EXPECT_EQ(stored::Get<int32_t>(host_.Bytes("T.dat").data(), 264), 1);
  FlushDueDataManagers();
  EXPECT_EQ(stored::Get<int32_t>(host_.Bytes("T.dat").data(), 264), 10001);
  Close(m);
}

// When writing the header and directory takes long, a burst writes them no
// more often than once per five times that duration (here a header write of
// 400 ms: every 2000 ms instead of every second); the idle flush commits
// at once whatever they cost.
TEST_F(DataManagerTest, SlowHeaderWritesAreSpacedInABurstButNeverDelayTheIdleCommit) {
  // The manual clock makes the 400 ms exact: time moves when the test or the write hook below
  // moves it, and at no other point.
  ManualClock clock;
  Create("T", NineFields);
  TQuorDataManager* m = Open("T");
  m->AddRecord(NewRecord(*m, 1).data(), -1);
  // Position 0 of the .dat file is where the header starts, so the hook charges 400 ms to a header
  // write and nothing to record writes.
  host_.budget.on_write = [&](const std::string& name, int64_t position) {
    if (name == "T.dat" && position == 0) clock.Advance(400);
  };
  m->FlushBuffers();
  // Without the hook later writes cost no time, and the steps below add up exactly. The cost
  // measured by the flush above still sets the spacing.
  host_.budget.on_write = nullptr;
  ASSERT_EQ(stored::Get<int32_t>(host_.Bytes("T.dat").data(), 264), 1);
  // One second has passed, enough for the usual interval but not for 5 * 400 = 2000 ms. The burst
  // fills the log, so its 10000 records are written while the header still counts one.
  clock.Advance(1000);
  for (uint32_t id = 2; id <= 10001; ++id) m->AddRecord(NewRecord(*m, id).data(), -1);
  EXPECT_EQ(m->Log()->Count(), 0);
  EXPECT_EQ(stored::Get<int32_t>(host_.Bytes("T.dat").data(), 264), 1);
  // 1000 + 999 = 1999 ms after the slow write ended, one short of the interval. Counted from its
  // start it would be 2399 ms, so this step also pins down that the wait begins when the write is
  // done.
  clock.Advance(999);
  m->AddRecord(NewRecord(*m, 10002).data(), -1);
  EXPECT_EQ(stored::Get<int32_t>(host_.Bytes("T.dat").data(), 264), 1);
  clock.Advance(1);
  m->AddRecord(NewRecord(*m, 10003).data(), -1);
  // At 2000 ms the next post brings the header up to date. It counts 10003, so the post made a
  // millisecond earlier is included.
  EXPECT_EQ(stored::Get<int32_t>(host_.Bytes("T.dat").data(), 264), 10003);

  // A pretended cost large enough to hold back any header write in a burst for a long time. The
  // idle flush has to ignore it.
  SetExtraHeadersCostForTesting(60000);
  m->AddRecord(NewRecord(*m, 10004).data(), -1);
  FlushDueDataManagers();
  // The setting is given through a free function and names no table, so it is put back before the
  // checks and cannot carry over into another test.
  SetExtraHeadersCostForTesting(0);
  EXPECT_EQ(stored::Get<int32_t>(host_.Bytes("T.dat").data(), 264), 10004);
  Close(m);
}

// Random changes with many level keys, nulls, a case-insensitive and a
// descending field: every index stays a permutation in key order, and the
// arrays read back after reopening are the ones left at close.
TEST_F(DataManagerTest, IndexesStayInStepThroughRandomChangesAndReopen) {
  Create("T",
         [](TFieldDefs& d) {
           d.Add("Name", ftString, 6);
           d.Add("Amount", ftInteger);
         },
         TableOptions{}.AutoIndexes(true),
         [](TIndexDefs& d) {
           d.Add("ByNameDesc", "Name;Amount", {ixCaseInsensitive}).SetDescFields("Amount");
         });
  // Caching is turned off for this session, while the reopen below uses the default, so the index
  // arrays are checked in both ways of opening.
  TQuorDataManager* m = Open("T", "", false, /*cache=*/false);
  ASSERT_NE(m, nullptr);
  std::mt19937 random(11);
  // The first three names are one key when case is ignored, and the empty string is a value
  // distinct from the null that make leaves one time in five.
  const char* names[] = {"ab", "AB", "Ab", "b", "", "zz"};
  uint32_t next_id = 1;
  auto make = [&](uint32_t id) {
    auto record = NewRecord(*m, id);
    if (random() % 5 != 0) SetString(*m, record, 0, names[random() % 6]);
    // Null one time in four, otherwise 0, 1 or 2. So few values force many ties on Name;Amount,
    // where an index easily falls out of step.
    if (random() % 4 != 0) Set<int32_t>(*m, record, 1, static_cast<int32_t>(random() % 3));
    return record;
  };
  for (int step = 0; step < 300; ++step) {
    const int32_t count = m->RecordCount();
    // Each change is made with a random index as the current one, since the manager is told which
    // it is and must keep the others in step too.
    const int32_t current = static_cast<int32_t>(random() % m->Indexes().Count());
    const unsigned op = random() % 3;
    // Below five records every step adds, whatever was drawn. This keeps the table from emptying
    // and the modulo by count in the other branches from dividing by zero.
    if (op == 0 || count < 5) {
      m->AddRecord(make(next_id++).data(), current);
    } else if (op == 1) {
      const int32_t r = static_cast<int32_t>(random() % count);
      // The new contents keep the id of the record at r, so this is an edit in place and not a
      // swap for another record.
      m->UpdateRecord(make(m->Layout().RecordId(m->GetRecord(r))).data(), current, r);
    } else {
      m->tvDeleteRecord(current, static_cast<int32_t>(random() % count));
    }
    // A fatal check inside the helper returns from the helper alone. The macro ends the test as
    // well, so the step reported is the first that broke an index.
    ASSERT_NO_FATAL_FAILURE(ExpectIndexesSound(*m)) << "step " << step;
  }
  std::vector<std::vector<int32_t>> arrays;
  for (int32_t i = 0; i < m->Indexes().Count(); ++i) arrays.push_back(m->Indexes().Array(i).ToVector());
  Close(m);
  m = Open("T");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Indexes().Count(), static_cast<int32_t>(arrays.size()));
  for (int32_t i = 0; i < m->Indexes().Count(); ++i) {
    // Compared entry by entry, which is stricter than being in order: records with equal keys must
    // also come back in the sequence they had at close.
    EXPECT_EQ(m->Indexes().Array(i).ToVector(), arrays[i]) << m->Indexes().Header(i).Name;
  }
  Close(m);

  // A stale counter or a torn file: the arrays are rebuilt in key order.
  stored::Put<int32_t>(host_.Bytes("T.idx").data(), 0, -5);
  m = Open("T");
  ExpectIndexesSound(*m);
  Close(m);
  // Seven bytes are one whole 4-byte entry and three bytes of the one before, so the last array
  // ends in the middle of an entry.
  host_.Bytes("T.idx").resize(host_.Bytes("T.idx").size() - 7);
  m = Open("T");
  ExpectIndexesSound(*m);
  Close(m);
}

// Checks the limits on names and the exact messages: 254 characters is one over the limit, and an
// index name may be neither blank nor start with a space.
TEST_F(DataManagerTest, CreateRefusesBadNames) {
  struct Case {
    std::function<void(TFieldDefs&)> fields;
    std::function<void(TIndexDefs&)> indexes;
    std::string message;
  };
  const Case cases[] = {
      {[](TFieldDefs& d) { d.Add(std::string(254, 'a'), ftInteger); }, {},
       "Field name must have <= 253 chars. Please shorten field name \"" + std::string(254, 'a') +
           "\""},
      {[](TFieldDefs& d) { d.Add("a.b", ftInteger); }, {},
       "Invalid field name \"a.b\". Make sure that the name doen't contain a period (.),bracket "
       "([]) leading or trailing space, or non-printable character such as a carriage return"},
      {[](TFieldDefs& d) { d.Add("a", ftInteger); }, [](TIndexDefs& d) { d.Add("", "a", {}); },
       "Index name cannot be not blank. Please set non-blank index name."},
      {[](TFieldDefs& d) { d.Add("a", ftInteger); }, [](TIndexDefs& d) { d.Add(" x", "a", {}); },
       "Invalid index name \" x\". Make sure that the name doen't contain a period (.),bracket "
       "([]) leading or trailing space, or non-printable character such as a carriage return"},
  };
  for (const Case& c : cases) {
    try {
      // Where a case has no index function, an empty one is passed and the refusal comes from the
      // field name alone.
      Create("Bad", c.fields, {}, c.indexes);
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // A refused create must leave no .dat file, or the bad name would exist as a table that later
    // opens find.
    EXPECT_FALSE(host_.Has("Bad.dat"));
  }
}

// The memo field is what gives the table its .bif and .bdf files; without it two of the four
// extensions would have nothing to rename or delete.
TEST_F(DataManagerTest, DeleteAndRenameTakeEveryFile) {
  Create("Old", [](TFieldDefs& d) {
    d.Add("Memo", ftMemo);
    d.Add("N", ftInteger);
  });
  // Built directly on the host and never opened: renaming and deleting work on the files of a
  // closed table.
  TQuorDataManager m("Old", host_);
  m.RenameTable("New");
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) {
    EXPECT_FALSE(host_.Has(std::string("Old") + ext)) << ext;
    EXPECT_TRUE(host_.Has(std::string("New") + ext)) << ext;
  }
  m.DeleteTable();
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) EXPECT_FALSE(host_.Has(std::string("New") + ext));
}


// Old tables, written here in the layouts the engine reads: a .dat with the
// 56-byte header and 32-byte field headers, an .idx with 21-byte index
// names and no options byte.
class OldTableTest : public TableFixture {
 protected:
  // Static because it serves as a default argument below, which may not call an ordinary member
  // function. The tests use these fields by number: 0 is the name, 1 is left null and 2 holds the
  // count.
  static std::vector<TFieldHeader> OldFields() {
    return {MakeFieldHeader("Name", ftString, 5, false), MakeFieldHeader("Day", ftDate, 0, false),
            MakeFieldHeader("Count", ftInteger, 0, false)};
  }
  // Opens and closes the file first so that the host has an entry under this name, then replaces
  // its whole contents with the given bytes.
  void PutFile(const std::string& name, std::vector<uint8_t> bytes) {
    host_.CloseTableFile(host_.OpenTableFile(name, 0, true, false, false));
    host_.Bytes(name) = std::move(bytes);
  }
  // Three records named c, b, a with ids 1, 2, 3; the .idx holds "@Id" and
  // "ByName" with their arrays, current.
  void WriteOldTable(const std::string& name, double version,
                     const std::vector<TFieldHeader>& fields = OldFields()) {
    TTableHeader header;
    header.LastAutoInc = 3;
    header.RecordIdFieldName = "Id";
    header.FieldCount = static_cast<int32_t>(fields.size());
    header.RecordCount = 3;
    header.Version = version;
    header.RecordIdMode = kRecordIdHidden;
    // Has to equal the counter written at the start of the .idx file below. If the two differed,
    // the index arrays would count as stale and the test would see rebuilt ones.
    header.ChangeCounter = 7;
    testing::TMemoryTestFile dat;
    SaveTableHeaders(dat, header, fields);
    // Offsets depend on the version, so the records are laid out with the old version's rules and
    // not with those of the current one.
    const TRecordLayout layout = *TRecordLayout::Compute(fields, version);
    for (int r = 0; r < 3; ++r) {
      std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()), 0);
      layout.SetRecordId(record.data(), static_cast<uint32_t>(r + 1));
      record[static_cast<size_t>(layout.FieldOffset(0))] = static_cast<uint8_t>('c' - r);
      stored::Put<int32_t>(record.data(), static_cast<size_t>(layout.FieldOffset(2)), r * 10);
      // One null field in each record shows whether the conversion carries null flags over along
      // with the values.
      layout.SetNull(record.data(), 1, true);
      dat.bytes().insert(dat.bytes().end(), record.begin(), record.end());
    }
    PutFile(name + ".dat", dat.bytes());

    // The file starts with 16 bytes: the counter at 0, the number of index headers at 4 and the
    // version as a double at 8.
    std::vector<uint8_t> idx(16, 0);
    stored::Put<int32_t>(idx.data(), 0, 7);
    stored::Put<int32_t>(idx.data(), 4, 2);
    stored::Put<double>(idx.data(), 8, version);
    auto add_header = [&](const std::string& index_name, int32_t field_no) {
      const size_t at = idx.size();
      // One header takes 33 bytes: 21 for the name, 4 for the number of fields, 4 for the single
      // field number and four single bytes, of which the ascending bits alone are set.
      idx.resize(at + 21 + 4 + 4 + 1 + 1 + 2, 0);
      stored::PutShortString(idx.data(), at, 21, index_name);
      stored::Put<int32_t>(idx.data(), at + 21, 1);
      stored::Put<int32_t>(idx.data(), at + 25, field_no);
      idx[at + 29] = 1;  // ascending
    };
    // Field number -1 stands for the record id, which has no entry among the field headers.
    add_header("@Id", -1);
    add_header("ByName", 0);
    // Two arrays of three entries in header order: 0, 1, 2 by id, then 2, 1, 0 by name, since the
    // names run c, b, a.
    for (int32_t entry : {0, 1, 2, 2, 1, 0}) {
      idx.resize(idx.size() + 4);
      stored::Put<int32_t>(idx.data(), idx.size() - 4, entry);
    }
    PutFile(name + ".idx", idx);
  }
  std::vector<std::string> IndexNames(TQuorDataManager& m) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < m.Indexes().Count(); ++i) names.push_back(m.Indexes().Header(i).Name);
    return names;
  }
};

// Tables older than 2.199 are converted when they open: the .dat file in
// the current layout through a copy renamed over it, the index file with
// its user indexes kept, and, below 2.099, the case-insensitive text
// indexes added.
TEST_F(OldTableTest, OldTablesAreConvertedOnOpen) {
  struct Case {
    double version;
    std::vector<std::string> indexes;
  };
  // The versions lie on both sides of 2.099: 1.1 and 2.0 gain "@@Name", while 2.15 is converted
  // but keeps just the indexes it had.
  for (const Case& c : {Case{1.1, {"@Id", "ByName", "@@Name"}},
                        Case{2.0, {"@Id", "ByName", "@@Name"}},
                        Case{2.15, {"@Id", "ByName"}}}) {
    SCOPED_TRACE(c.version);
    WriteOldTable("Old", c.version);
    TQuorDataManager* m = Open("Old");
    ASSERT_NE(m, nullptr) << status_;
    EXPECT_EQ(m->Header().Version, internalCurrentVersion);
    EXPECT_EQ(IndexNames(*m), c.indexes);
    // A conversion is not a loss. The user's index is carried over from the old file, so nothing
    // may be reported as rebuilt.
    EXPECT_FALSE(m->IndexLoadReport().Rebuilt);
    EXPECT_EQ(m->Indexes().Array(1).ToVector(), (std::vector<int32_t>{2, 1, 0}));
    for (int32_t r = 0; r < 3; ++r) {
      const uint8_t* record = m->GetRecord(r);
      EXPECT_EQ(m->Layout().RecordId(record), static_cast<uint32_t>(r + 1));
      // The offset now comes from the current layout, so this finds the letter only if the field
      // was moved to its new place.
      EXPECT_EQ(record[m->Layout().FieldOffset(0)], 'c' - r);
      EXPECT_EQ(stored::Get<int32_t>(record, static_cast<size_t>(m->Layout().FieldOffset(2))),
                r * 10);
      EXPECT_TRUE(m->Layout().IsNull(record, 1));
      // Record 0 holds a count of 0, which must stay a value and not turn into a null.
      EXPECT_FALSE(m->Layout().IsNull(record, 2));
    }
    m->AddRecord(NewRecord(*m, 4).data(), -1);
    Close(m);
    // The names used while converting, .$cv for the new copy and .$bk for the original, have to be
    // gone after success, because a leftover is taken for an interrupted conversion.
    EXPECT_FALSE(host_.Has("Old.dat.$cv"));
    EXPECT_FALSE(host_.Has("Old.dat.$bk"));
    testing::TMemoryTestFile dat;
    dat.bytes() = host_.Bytes("Old.dat");
    EXPECT_EQ(DetectTableVersion(dat), internalCurrentVersion);
    m = Open("Old");
    ASSERT_NE(m, nullptr) << status_;
    // The second open finds a current table and must not convert again or add "@@Name" twice.
    EXPECT_EQ(IndexNames(*m), c.indexes);
    EXPECT_EQ(Ids(*m), (std::set<uint32_t>{1, 2, 3, 4}));
    ExpectIndexesSound(*m);
    Close(m);
    // The next case writes a table under the same name, so this one's files are removed first.
    for (const char* extension : {".dat", ".idx"}) host_.DeleteTableFile(std::string("Old") + extension, 0);
  }
}

// A 2.5 table as another writer of the format makes it: Accounts with an
// index on Category;Account_Name without case, its header in the 2.5 layout
// (21-byte name, case bits, the two flags, then the options byte) and its
// array in that writer's order. Converted on open, then edited, the index
// stays in this engine's order, without case, whichever way the header
// says so.
TEST_F(OldTableTest, AConverted25TableKeepsItsCaseInsensitiveIndexInOrderThroughEdits) {
  const uint8_t kCaseInsensitiveOption = 1u << ixCaseInsensitive;
  const struct {
    const char* how;
    // One bit for each field of the index: 0x03 marks both Category and Account_Name as ignoring
    // case.
    uint8_t case_bits;
    uint8_t all_case_insensitive;
    uint8_t options;
  } cases[] = {
      {"flags and options", 0x03, 1, kCaseInsensitiveOption},
      {"options alone", 0x00, 0, kCaseInsensitiveOption},
      {"field bits alone", 0x03, 0, 0},
  };
  const std::vector<TFieldHeader> fields = {MakeFieldHeader("Category", ftString, 20, false),
                                            MakeFieldHeader("Account_Name", ftString, 20, false)};
  // Three spellings of Email and names of mixed case, so that an order by byte value differs from
  // the order without case.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Email", "Dropbox"}, {"email", "Zoo"}, {"Games", "steam"}, {"EMAIL", "apple"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TTableHeader header;
    header.LastAutoInc = static_cast<int32_t>(rows.size());
    header.RecordIdFieldName = "Id";
    header.FieldCount = 2;
    header.RecordCount = static_cast<int32_t>(rows.size());
    header.Version = 2.5;
    header.RecordIdMode = kRecordIdHidden;
    header.ChangeCounter = 9;
    testing::TMemoryTestFile dat;
    SaveTableHeaders(dat, header, fields);
    const TRecordLayout layout = *TRecordLayout::Compute(fields, 2.5);
    for (size_t r = 0; r < rows.size(); ++r) {
      std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()), 0);
      layout.SetRecordId(record.data(), static_cast<uint32_t>(r + 1));
      // Shorter than the 20-character field, so the zeros the record was filled with end the text.
      std::memcpy(record.data() + layout.FieldOffset(0), rows[r].first.data(), rows[r].first.size());
      std::memcpy(record.data() + layout.FieldOffset(1), rows[r].second.data(),
                  rows[r].second.size());
      dat.bytes().insert(dat.bytes().end(), record.begin(), record.end());
    }
    PutFile("Accounts.dat", dat.bytes());

    // .idx: counter, header count, version; then each header; then arrays.
    std::vector<uint8_t> idx(16, 0);
    stored::Put<int32_t>(idx.data(), 0, 9);
    stored::Put<int32_t>(idx.data(), 4, 2);
    stored::Put<double>(idx.data(), 8, 2.5);
    auto add_header = [&](const std::string& name, std::vector<int32_t> numbers, uint8_t case_bits,
                          uint8_t all_ci, uint8_t options) {
      const size_t at = idx.size();
      // 21 + 4 + 4 per field + 5 single bytes: 34 for the index on the id, 38 for the one on two
      // fields. The last byte holds the options, which the older layout above lacks.
      idx.resize(at + 21 + 4 + 4 * numbers.size() + 1 + 1 + 1 + 1 + 1, 0);
      stored::PutShortString(idx.data(), at, 21, name);
      stored::Put<int32_t>(idx.data(), at + 21, static_cast<int32_t>(numbers.size()));
      size_t p = at + 25;
      for (int32_t n : numbers) {
        stored::Put<int32_t>(idx.data(), p, n);
        p += 4;
      }
      // Sets one bit per field: 1 for a single field, 3 for two.
      idx[p++] = static_cast<uint8_t>((1u << numbers.size()) - 1);  // ascending
      idx[p++] = case_bits;
      idx[p++] = all_ci;
      idx[p++] = 0;  // not descending
      idx[p++] = options;
    };
    add_header("@Id", {-1}, 0, 0, 1u << ixUnique);
    add_header("Category_Name", {0, 1}, c.case_bits, c.all_case_insensitive, c.options);
    // The writer's arrays: ids in order, and the names without case.
    for (int32_t entry : {0, 1, 2, 3, 3, 0, 1, 2}) {
      idx.resize(idx.size() + 4);
      stored::Put<int32_t>(idx.data(), idx.size() - 4, entry);
    }
    PutFile("Accounts.idx", idx);

    TQuorDataManager* m = Open("Accounts");
    ASSERT_NE(m, nullptr) << status_;
    ASSERT_EQ(IndexNames(*m), (std::vector<std::string>{"@Id", "Category_Name"}));
    std::vector<uint8_t> added = NewRecord(*m, 5);
    SetString(*m, added, 0, "Email");
    SetString(*m, added, 1, "zebra");
    m->AddRecord(added.data(), -1);
    // An edit that moves a record inside the index: Games/steam to Email/b.
    std::vector<uint8_t> edited(m->GetRecord(2), m->GetRecord(2) + m->Layout().RecordSize());
    SetString(*m, edited, 0, "Email");
    SetString(*m, edited, 1, "b");
    m->UpdateRecord(edited.data(), -1, 2);
    // apple, b, Dropbox, zebra, Zoo: Email in any case, names without case.
    const std::vector<int32_t> expected = {3, 2, 0, 4, 1};
    EXPECT_EQ(m->Indexes().Array(1).ToVector(), expected);
    ExpectIndexesSound(*m);
    Close(m);
    m = Open("Accounts");
    ASSERT_NE(m, nullptr) << status_;
    EXPECT_EQ(m->Indexes().Array(1).ToVector(), expected);
    // This matters for the case with options alone: its field bits were zero, so after the reopen
    // the header itself has to say that case is ignored.
    EXPECT_TRUE(m->Indexes().Header(1).AllCaseInsensitive || c.case_bits == 0x03);
    ExpectIndexesSound(*m);
    Close(m);
    for (const char* extension : {".dat", ".idx"}) host_.DeleteTableFile(std::string("Accounts") + extension, 0);
  }
}

// Conversion rewrites the .dat file, so where it cannot be done the open throws and must leave the
// stored bytes untouched.
TEST_F(OldTableTest, TablesThatCannotBeConvertedAreLeftAsTheyAre) {
  WriteOldTable("Old", 2.0);
  const auto before = host_.Bytes("Old.dat");
  try {
    Open("Old", "", true);
    ADD_FAILURE() << "opened";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "Error in TQuorDataManager.ConvertToCurrentTable - table is in ReadOnly mode!");
  }
  EXPECT_EQ(host_.Bytes("Old.dat"), before);

  auto fields = OldFields();
  fields.push_back(MakeFieldHeader("Notes", ftMemo, 0, false));
  WriteOldTable("Memo", 1.2, fields);
  // Empty memo files are enough. They are present so that the open gets as far as the version
  // check and does not stop at a missing file.
  PutFile("Memo.bif", {});
  PutFile("Memo.bdf", {});
  const auto memo_before = host_.Bytes("Memo.dat");
  try {
    Open("Memo");
    ADD_FAILURE() << "opened";
  } catch (const Exception& e) {
    // Compares the beginning of the message alone, since more text follows the line break. The
    // version appears with two decimals, 1.2 as 1.20.
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Error in TQuorDataManager.ConvertToCurrentTable - this table format is not "
                  "supported, version = 1.20\n",
                  0),
              0u)
        << e.what();
  }
  EXPECT_EQ(host_.Bytes("Memo.dat"), memo_before);

  // A conversion stopped between its renames is undone by the next open,
  // which converts again.
  host_.RenameTableFile("Old.dat", "Old.dat.$bk", 0);
  // Three bytes cannot be a table, so the open can succeed only by going back to the set-aside
  // original and dropping this copy.
  PutFile("Old.dat.$cv", {1, 2, 3});
  TQuorDataManager* m = Open("Old");
  ASSERT_NE(m, nullptr) << status_;
  EXPECT_EQ(m->RecordCount(), 3);
  EXPECT_EQ(m->Header().Version, internalCurrentVersion);
  Close(m);
  EXPECT_FALSE(host_.Has("Old.dat.$cv"));
  EXPECT_FALSE(host_.Has("Old.dat.$bk"));
}

}  // namespace
}  // namespace vl
