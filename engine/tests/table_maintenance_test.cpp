/*
 * Runs whole-table operations (create, delete, rename, restructure, repair, import and index
 * changes) against a database in a folder and checks what is stored afterwards. Tests build a
 * table through a dataset, or write record images straight through the data manager with Fill when
 * they need ids or field bytes that a dataset would not give. They then run the operation and
 * compare the records, read back by id or by column, with those from before. Damage is done to the
 * files while the database is closed, and many tests end by checking that the folder holds no
 * working copies or unexpected backups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "engine/table_swap.h"
#include "engine/tests/stored_table.h"
#include "engine/tests/table_component_fixture.h"
#include "engine/tests/table_fixture.h"
#include "platform/data_source.h"
#include "platform/field_factory.h"
#include "platform/tests/memory_data_set.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;
using Values = std::vector<std::string>;

class TableMaintenanceTest : public FolderDatabaseTest {
 protected:
  // The same file host that the database uses, so helpers that open a table by name see the files
  // the datasets see.
  TTableFileHost& Host() { return *database_.Manager(); }

  // Every record of a table by id, read through its data manager.
  std::map<uint32_t, StoredRecord> Records(const std::string& table,
                                           const std::string& password = {}) {
    // Reading goes past the datasets, so a test compares what is stored and not what an open
    // dataset shows. Keying by id makes the comparison independent of record order, and a repeated
    // id fails here instead of silently hiding a record.
    StoredTable stored = ReadStoredTable(Host(), table, password);
    EXPECT_TRUE(stored.opened) << table;
    std::map<uint32_t, StoredRecord> by_id;
    for (const StoredRecord& record : stored.records)
      EXPECT_TRUE(by_id.emplace(record.id, record).second) << "id " << record.id << " twice";
    return by_id;
  }

  // Adds records straight through the data manager: `fill` sets the image
  // of record i and returns its BLOB values by field number.
  using Filler = std::function<std::map<int32_t, std::string>(TQuorDataManager&, uint8_t*, int)>;
  // Adds `count` records to an existing table. The caller must not rely on it having stopped the
  // test: a failed ASSERT leaves this helper only.
  void Fill(const std::string& table, int count, const Filler& fill,
            const std::string& password = {}) {
    TOpenedTable opened(Host(), table, {password, false, false, false, 1000});
    ASSERT_EQ(opened.Status(), 0);
    TQuorDataManager& m = opened.Manager();
    const TRecordLayout& layout = m.Layout();
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> image(static_cast<size_t>(layout.RecordSize()), 0);
      // Fields start out null, so a filler has to clear the null flag of each field it sets,
      // including BLOB fields.
      for (int32_t f = 0; f < layout.FieldCount(); ++f) layout.SetNull(image.data(), f, true);
      // The default id is one above the counter. It is set before `fill` runs, so a filler can
      // replace it with a duplicate, zero or negative id.
      layout.SetRecordId(image.data(), static_cast<uint32_t>(m.Header().LastAutoInc) + 1);
      const auto blobs = fill(m, image.data(), i);
      // The BLOB side gets its entry before the record is added, and only in tables that have BLOB
      // fields.
      if (layout.HasBLOBs()) m.tvAddBLOBRecord();
      m.AddRecord(image.data(), -1);
      for (const auto& [field, text] : blobs) {
        TMemoryStream stream;
        stream.WriteBuffer(text.data(), text.size());
        // BLOB values are written last because they are addressed by record number, and the record
        // just added has the highest one.
        m.WriteBLOBValue(&stream, field, m.RecordCount() - 1);
      }
    }
    opened.Close();
  }

  // Cuts the text to one byte less than the field, so a terminating zero remains. The bytes after
  // the text are not cleared: this relies on the image being zeroed beforehand.
  static void PutText(TQuorDataManager& m, uint8_t* image, int32_t field, const std::string& text) {
    const TRecordLayout& layout = m.Layout();
    std::memcpy(image + layout.FieldOffset(field), text.data(),
                std::min<size_t>(text.size(), static_cast<size_t>(layout.FieldSize(field) - 1)));
    layout.SetNull(image, field, false);
  }
  // Copies exactly sizeof(T) bytes, so callers name T to match the stored width of the field.
  // memcpy is used because a field offset need not be aligned for T.
  template <class T>
  static void Put(TQuorDataManager& m, uint8_t* image, int32_t field, T value) {
    std::memcpy(image + m.Layout().FieldOffset(field), &value, sizeof value);
    m.Layout().SetNull(image, field, false);
  }

  // No copy, marker or unexpected backup is left in the folder.
  void ExpectNoLeftovers(const std::set<std::string>& backups = {}) {
    // A table has several files, so backups are compared by the name up to the first dot:
    // "People_backup.dat" counts as "People_backup".
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find("$rebuild"), std::string::npos) << name;
      EXPECT_EQ(name.find(".swap"), std::string::npos) << name;
      if (name.find("_backup") != std::string::npos) {
        EXPECT_TRUE(backups.contains(name.substr(0, name.find('.')))) << name;
      }
    }
  }

};

TEST_F(TableMaintenanceTest, CreateDeleteRenameAndBusy) {
  TQuorTable& people = CreatePeople();
  people.Open();
  Add(people, "Ann", "A", 1);
  // Another dataset holds the table: whole-table operations refuse.
  TQuorTable& other = NewTable("People");
  // The operations are kept as functions so that one loop can demand the same refusal from each of
  // the five.
  const struct {
    const char* what;
    std::function<void()> run;
  } busy[] = {
      {"create", [&] { other.CreateTable(); }},
      {"delete", [&] { other.DeleteTable(); }},
      {"rename", [&] { other.RenameTable("Folk"); }},
      {"restructure", [&] { other.RestructureAsIs(); }},
      {"repair", [&] { std::string log; other.RepairTable(log); }},
  };
  for (const auto& c : busy) {
    try {
      c.run();
      ADD_FAILURE() << c.what << " did not refuse";
    } catch (const Exception& e) {
      // Just the part of the message common to the operations is compared.
      EXPECT_NE(std::string(e.what()).find("Table is busy, table People"), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
  people.Close();
  // Creating over an existing table replaces it.
  TQuorTable& again = CreatePeople();
  again.Open();
  EXPECT_EQ(again.RecordCount(), 0);
  again.Close();
  again.RenameTable("Folk");
  // The dataset follows the table to its new name, so Exists and DeleteTable below act on "Folk".
  EXPECT_EQ(again.TableName(), "Folk");
  EXPECT_TRUE(again.Exists());
  // A new dataset on the old name proves that the table was moved and not copied.
  EXPECT_FALSE(NewTable("People").Exists());
  again.DeleteTable();
  EXPECT_FALSE(again.Exists());
}

// The folder has no new.qdb at first, and no separate step creates it: CreateTable has to make the
// database file before the table.
TEST_F(TableMaintenanceTest, CreateMakesAMissingDatabaseFileAndKeepsPersistentFields) {
  const std::string file = (folder_ / "new.qdb").string();
  TQuorTable table;
  table.SetDatabaseFileName(file);
  table.SetTableName("Accounts");
  table.FieldDefs().Add("Title", ftString, 30);
  table.CreateTable();
  EXPECT_TRUE(fs::exists(file));
  table.Open();
  // The field was defined before the table existed, and must be there again when the stored table
  // is opened.
  EXPECT_NE(table.FindField("Title"), nullptr);
  table.Close();
  EXPECT_TRUE(table.Exists());
}

TEST_F(TableMaintenanceTest, InMemorySwitchSavesToTheStoredTable) {
  const std::string file = (folder_ / "vault.qdb").string();
  TQuorTable table;
  table.SetDatabaseFileName(file);
  table.SetTableName("People");
  table.FieldDefs().Add("Name", ftString, 20);
  table.CreateTable();
  auto add = [&](const char* name) {
    table.Append();
    table.FieldByName("Name").SetAsString(name);
    table.Post();
  };
  table.Open();
  add("Ann");
  // The switch happens while the table is open, and the table must stay open with "Ann" carried
  // into memory.
  table.SetInMemory(true);
  EXPECT_TRUE(table.Active());
  add("Bob");
  // Switching back has to write the memory table out; otherwise "Bob" would be lost.
  table.SetInMemory(false);
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.RecordCount(), 2);
  table.Close();
  // Closing and reopening makes the check read the stored table instead of what the dataset still
  // held.
  table.Open();
  EXPECT_EQ(Column(table, "Name"), (Values{"Ann", "Bob"}));
}

// A memory table opened first on a folder database: saving it must reach
// the folder whether or not a disk table of the database is open, and a
// disk table opened beside it reads the folder's files, not memory copies.
TEST_F(TableMaintenanceTest, MemoryTableOfAFolderDatabaseSavesToTheFolder) {
  for (const bool disk_table_open : {false, true}) {
    SCOPED_TRACE(disk_table_open ? "a disk table open" : "no disk table open");
    // The flag becomes part of the names, giving "Disk0" and "Mem0", then "Disk1" and "Mem1", so
    // the second pass does not meet tables of the first.
    TQuorTable& disk = CreatePeople("Disk" + std::to_string(disk_table_open));
    disk.Open();
    Add(disk, "Dan", "", 40);
    if (!disk_table_open) disk.Close();
    TQuorTable& table = CreatePeople("Mem" + std::to_string(disk_table_open));
    table.Open();
    Add(table, "Ann", "", 30);
    table.Close();
    // Set while the table is closed, so the following Open is what loads the stored record into
    // memory.
    table.SetInMemory(true);
    table.Open();
    Add(table, "Bob", "", 31);
    // Opened while the memory table is active, which is when its reads could wrongly go to memory.
    TQuorTable& beside = NewTable(disk.TableName());
    beside.Open();
    EXPECT_EQ(Column(beside, "Name"), Values{"Dan"});
    beside.Close();
    table.SetInMemory(false);
    EXPECT_TRUE(table.Active());
    table.Close();
    // Ann was stored before the switch and Bob added in memory; a count of 1 would mean the save
    // missed the folder.
    EXPECT_EQ(Records(table.TableName()).size(), 2u);
    disk.Close();
  }
}

TEST_F(TableMaintenanceTest, RestructureKeepsEveryStoredTypeAndBLOBs) {
  TQuorTable& table = NewTable("All");
  TFieldDefs& d = table.FieldDefs();
  // The autoincrement field is held as the record id and has no field number of its own, so in
  // Fill below "S" is field 0 and "I64" is field 15.
  d.Add("Id", ftAutoInc);
  d.Add("S", ftString, 12);
  d.Add("I16", ftSmallint);
  d.Add("I32", ftInteger);
  d.Add("W", ftWord);
  d.Add("B", ftBoolean);
  d.Add("F", ftFloat);
  d.Add("C", ftCurrency);
  d.Add("D", ftDate);
  d.Add("T", ftTime);
  d.Add("DT", ftDateTime);
  d.Add("Raw", ftBytes, 6);
  d.Add("Memo", ftMemo);
  d.Add("Blob", ftBlob);
  d.Add("Pic", ftGraphic);
  d.Add("WS", ftWideString, 8);
  d.Add("I64", ftLargeint);
  table.IndexDefs().Add("ByS", "S", {});
  table.CreateTable();
  Fill("All", 40, [](TQuorDataManager& m, uint8_t* image, int i) {
    std::map<int32_t, std::string> blobs;
    // Eight of the 40 records stay null throughout, so null flags are compared as well as values.
    if (i % 5 == 4) return blobs;  // a record of nulls
    PutText(m, image, 0, "text" + std::to_string(i));
    Put<int16_t>(m, image, 1, static_cast<int16_t>(-i));
    Put<int32_t>(m, image, 2, i * 1000);
    Put<uint16_t>(m, image, 3, static_cast<uint16_t>(i));
    Put<uint16_t>(m, image, 4, static_cast<uint16_t>(i % 2));
    Put<double>(m, image, 5, i / 3.0);
    Put<double>(m, image, 6, i * 1.25);
    Put<int32_t>(m, image, 7, 700000 + i);
    Put<int32_t>(m, image, 8, i * 1000);
    Put<double>(m, image, 9, 63'000'000'000'000.0 + i);
    // Zero bytes inside the value show up a copy that treats bytes as text and stops at the first
    // zero.
    const uint8_t raw[6] = {1, 0, 2, 0, static_cast<uint8_t>(i), 0xFF};
    std::memcpy(image + m.Layout().FieldOffset(10), raw, 6);
    m.Layout().SetNull(image, 10, false);
    const char16_t wide[] = u"wïde";
    // sizeof takes in the terminating zero of the wide string.
    std::memcpy(image + m.Layout().FieldOffset(14), wide, sizeof wide);
    m.Layout().SetNull(image, 14, false);
    // The shift binds tighter than the |, so this is 2 to the 40th plus i, a value that would
    // change if cut to 32 bits.
    Put<int64_t>(m, image, 15, int64_t{1} << 40 | i);
    blobs[11] = "memo " + std::string(static_cast<size_t>(600 + i), 'm');
    // Lengths run from 0 to 1406 bytes. For record 0 the value is empty and the field stays null,
    // as the next line checks.
    blobs[12] = std::string(static_cast<size_t>(i * 37), '\x01');
    if (!blobs[12].empty()) m.Layout().SetNull(image, 12, false);
    m.Layout().SetNull(image, 11, false);
    return blobs;
  });
  const auto before = Records("All");
  ASSERT_EQ(before.size(), 40u);
  // The first pass changes no definition: ids, values and nulls must come back identical.
  table.RestructureAsIs();
  EXPECT_EQ(Records("All"), before);
  ExpectNoLeftovers();

  // New encryption and compression: the same values behind the password.
  table.RestructureTable(true, "pw", 1024, clMax);
  EXPECT_EQ(Records("All", "pw"), before);
  TQuorTable& locked = NewTable("All");
  // This dataset has not been given the password, so opening must fail; the same dataset opens
  // once it has it.
  EXPECT_THROW(locked.Open(), Exception);
  locked.SetPassword("pw");
  locked.Open();
  EXPECT_TRUE(locked.Encrypted());
  EXPECT_EQ(locked.BLOBCompression(), clMax);
  EXPECT_EQ(locked.RecordCount(), 40);
  ExpectNoLeftovers();
}

TEST_F(TableMaintenanceTest, RestructureMatchesARenamedFieldByPositionAndType) {
  TQuorTable& table = CreatePeople();
  table.Open();
  Add(table, "Ann", "A", 1);
  Add(table, "Bob", "B", 2);
  // The backup name is taken: restructure takes the next and leaves the
  // taken one alone.
  TQuorTable& taken = NewTable("People_backup");
  taken.FieldDefs().Add("X", ftInteger);
  taken.CreateTable();
  table.Close();
  table.Open();
  // Entry 0 is "Name", because the autoincrement "Id" is not in this list. With the name changed,
  // only position and type are left to tie the new field to the old values.
  table.RestructureFieldDefs()[0].SetName("Account_Name");
  table.RestructureFieldDefs().Add("Extra", ftInteger);
  // Goes from the end so that a deletion does not shift entries still to be visited. Indexes
  // starting with '@' are kept; the others go, since they may name the field by its old name.
  for (int i = table.RestructureIndexDefs().Count() - 1; i >= 0; --i)
    if (!table.RestructureIndexDefs()[i].Name().starts_with('@')) table.RestructureIndexDefs().Delete(i);
  table.RestructureIndexDefs().Add("ByAccount", "Account_Name", {});
  table.Close();
  table.RestructureAsIs();
  // Opening in the order of the new index shows that it was built over the renamed field.
  table.SetIndexName("ByAccount");
  table.Open();
  EXPECT_EQ(Column(table, "Account_Name"), (Values{"Ann", "Bob"}));
  EXPECT_EQ(Column(table, "Age"), (Values{"1", "2"}));
  // A field with no counterpart in the old table has nothing to copy and starts as null.
  EXPECT_TRUE(table.FieldByName("Extra").IsNull());
  table.Close();
  EXPECT_TRUE(NewTable("People_backup").Exists());
  // The one backup left is the table that had the name already; the backup that restructure made
  // for itself must be gone.
  ExpectNoLeftovers({"People_backup"});
}

// A field whose type changes keeps its values converted as assigning them
// would convert them; a value that cannot be converted stops the
// restructure, and the table stays as it was.
TEST_F(TableMaintenanceTest, RestructureConvertsValuesOfAChangedTypeOrAbortsUnchanged) {
  // Each case stores `values` as `from` and restructures to `to`. Text too long for the new field
  // is cut, so 123456 becomes "1234" in size 4. A number out of range is an error instead: 40000
  // does not fit a Smallint, whose largest value is 32767. One bad value among good ones, as in
  // "12", "abc", is enough to abort.
  const struct {
    TFieldType from;
    int32_t from_size;
    std::vector<std::string> values;
    TFieldType to;
    int32_t to_size;
    std::vector<std::string> expected;  // empty: the restructure aborts
  } cases[] = {
      {ftInteger, 0, {"5", "-7", "123456"}, ftString, 10, {"5", "-7", "123456"}},
      {ftInteger, 0, {"5", "123456"}, ftString, 4, {"5", "1234"}},  // cut to the field
      {ftString, 10, {"12", "-3"}, ftInteger, 0, {"12", "-3"}},
      {ftString, 10, {"12", "abc"}, ftInteger, 0, {}},
      {ftInteger, 0, {"1", "40000"}, ftSmallint, 0, {}},
      {ftFloat, 0, {"2.5", "-1.25"}, ftInteger, 0, {"2", "-1"}},
      {ftFloat, 0, {"1e12"}, ftInteger, 0, {}},
      {ftBoolean, 0, {"True", "False"}, ftString, 8, {"true", "false"}},
      {ftString, 10, {"TRUE", "no"}, ftBoolean, 0, {"True", "False"}},
      {ftMemo, 0, {"memo text", "42"}, ftString, 6, {"memo t", "42"}},
      {ftString, 10, {"into memo"}, ftMemo, 0, {"into memo"}},
      {ftMemo, 0, {"7", "x"}, ftInteger, 0, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "Conv" + std::to_string(n++);
    SCOPED_TRACE(name);
    TQuorTable& table = NewTable(name);
    table.FieldDefs().Add("Id", ftAutoInc);
    table.FieldDefs().Add("A", c.from, c.from_size);
    table.CreateTable();
    table.Open();
    for (const std::string& value : c.values) {
      table.Append();
      table.FieldByName("A").SetAsString(value);
      table.Post();
    }
    // Read back from the table instead of using c.values, because the field's own formatting may
    // differ from the text that was assigned.
    const std::vector<std::string> before = Column(table, "A");
    // Entry 0 is "A", although "Id" was defined first: the autoincrement field is not listed here.
    table.RestructureFieldDefs()[0].SetDataType(c.to);
    table.RestructureFieldDefs()[0].SetSize(c.to_size);
    table.Close();
    if (c.expected.empty()) {
      try {
        table.RestructureAsIs();
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "Error in TQuorDataset.RestructureTable - error while saving data. Restructure aborted."))
            << e.what();
      }
      // After an abort the table must open with its old type and old values, not with part of the
      // new ones.
      table.Open();
      EXPECT_EQ(table.FieldByName("A").DataType(), c.from);
      EXPECT_EQ(Column(table, "A"), before);
      table.Close();
      ExpectNoLeftovers();
      continue;
    }
    table.RestructureAsIs();
    table.Open();
    EXPECT_EQ(table.FieldByName("A").DataType(), c.to);
    EXPECT_EQ(Column(table, "A"), c.expected);
    table.Close();
  }
}

// A unique or primary index is never made over records of equal keys:
// restructure and AddIndex refuse with the key violation and leave the
// table as it was.
TEST_F(TableMaintenanceTest, AUniqueIndexOverDuplicateKeysIsRefused) {
  // `way` chooses between adding the index to the open table and adding it by a restructure;
  // `duplicates` tells whether the names clash under the options of the case.
  const struct {
    const char* way;
    TIndexOptions options;
    bool duplicates;
  } cases[] = {
      {"restructure", {ixUnique}, true},   {"restructure", {ixPrimary}, true},
      {"restructure", {ixUnique}, false},  {"add", {ixUnique}, true},
      {"add", {ixPrimary}, true},          {"add", {ixUnique}, false},
      {"add", {ixCaseInsensitive, ixUnique}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "Uniq" + std::to_string(n++);
    SCOPED_TRACE(name + " " + c.way);
    TQuorTable& table = CreatePeople(name);
    table.Open();
    Add(table, "Ann", "A", 1);
    // The names are Ann, ann, Cy for the case-insensitive clash and Ann, Bob, Ann2 where nothing
    // clashes. For an exact clash they start as Ann, ann, Ann2.
    Add(table, c.duplicates ? "ann" : "Bob", "B", 2);
    Add(table, c.duplicates && c.options.Contains(ixCaseInsensitive) ? "Cy" : "Ann2", "C", 3);
    if (c.duplicates && !c.options.Contains(ixCaseInsensitive)) {
      // "Ann" and "ann" differ in an exact index, so the last record is changed to "Ann" to make a
      // pair that is equal in case too.
      table.Last();
      table.Edit();
      table.FieldByName("Name").SetAsString("Ann");
      table.Post();
    }
    const std::string index = "UName";
    bool refused = false;
    std::string message;
    try {
      // AddIndex works on the open table, while the restructure takes the edited definitions after
      // the table is closed.
      if (std::string(c.way) == "add") {
        table.AddIndex(index, "Name", c.options, "", "");
      } else {
        table.RestructureIndexDefs().Add(index, "Name", c.options);
        table.Close();
        table.RestructureAsIs();
      }
    } catch (const Exception& e) {
      refused = true;
      message = e.what();
    }
    // The message is printed on a mismatch, so an unexpected refusal shows its cause.
    EXPECT_EQ(refused, c.duplicates) << message;
    if (refused) {
      EXPECT_NE(message.find("key violation.\r\nTable name = \"" + name +
                             "\".\r\nUnique index name = \"" + index + "\"."),
                std::string::npos)
          << message;
    }
    // The two ways, and a refusal, can leave the table open or closed, so it is brought to a known
    // state before being opened afresh.
    if (table.Active()) table.Close();
    table.Open();
    std::vector<std::string> names;
    table.GetIndexNames(names);
    // A refused index must not be listed, not even as a definition without contents. An accepted
    // one is listed once.
    EXPECT_EQ(std::count(names.begin(), names.end(), index), c.duplicates ? 0 : 1);
    EXPECT_EQ(table.RecordCount(), 3);
    table.Close();
    ExpectNoLeftovers();
  }
}

// A caller that opened the table and removed every index gets a table
// without them; one that never opened it restructures it as it is.
TEST_F(TableMaintenanceTest, RestructureWithoutAnyIndexLeftDropsThemAll) {
  TQuorTable& table = CreatePeople();
  table.Open();
  Add(table, "Ann", "A", 1);
  // The list was filled by opening the table, so clearing it is a request for no indexes and not
  // merely an unset list.
  table.RestructureIndexDefs().Clear();
  table.Close();
  table.RestructureAsIs();
  table.Open();
  std::vector<std::string> names;
  table.GetIndexNames(names);
  // Indexes whose names start with '@' are automatic and come back with the table, so only the
  // others are counted.
  std::erase_if(names, [](const std::string& name) { return name.starts_with('@'); });
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(Column(table, "Name"), (Values{"Ann"}));
  table.Close();

  TQuorTable& again = CreatePeople("Others");
  // A second dataset of the same table, never opened, so its definition lists were not loaded; its
  // empty index list must not be taken as a wish to drop "ByName".
  TQuorTable& unopened = NewTable("Others");
  unopened.RestructureAsIs();
  again.Open();
  names.clear();
  again.GetIndexNames(names);
  EXPECT_EQ(std::count(names.begin(), names.end(), "ByName"), 1);
  again.Close();
}

TEST_F(TableMaintenanceTest, RepairGivesDuplicateIdsFreshOnes) {
  TQuorTable& table = CreatePeople();
  Fill("People", 4, [](TQuorDataManager& m, uint8_t* image, int i) {
    PutText(m, image, 0, "N" + std::to_string(i));
    // Records 0 and 1 both get id 7, and records 2 and 3 get 12 and 13.
    m.Layout().SetRecordId(image, i < 2 ? 7 : static_cast<uint32_t>(10 + i));
    return std::map<int32_t, std::string>{};
  });
  std::string log;
  EXPECT_TRUE(table.RepairTable(log)) << log;
  const auto after = Records("People");
  std::set<uint32_t> ids;
  for (const auto& [id, record] : after) ids.insert(id);
  // One record keeps 7 and the other gets 14, one above the largest id in the table.
  EXPECT_EQ(ids, (std::set<uint32_t>{7, 12, 13, 14}));
  table.Open();
  Add(table, "New", "", 0);
  // The counter must have moved with the repair: had it stayed at 13, the insert would repeat id
  // 14.
  EXPECT_EQ(table.FieldByName("Id").AsInteger(), 15);
  table.Close();
  ExpectNoLeftovers();
}

// Ids are signed: repair renumbers every id that is not above 0 above the
// largest, and later inserts go on above that; ids stay unique throughout.
TEST_F(TableMaintenanceTest, RepairRenumbersIdsNotAboveZeroAndInsertsStayUnique) {
  // `ids` are stored as given, `repaired` are the ids expected afterwards and `next` is the id of
  // the first insert, or -1 when the repair has to lose a record. For -1, 3, 5 the negative id
  // becomes 6 and the next insert gets 7. In the third case the one id left, 0x7FFFFFFF, goes to
  // one record and the other is dropped.
  const struct {
    std::vector<uint32_t> ids;
    std::set<uint32_t> repaired;
    int32_t next;
  } cases[] = {
      {{0xFFFFFFFFu, 3, 5}, {3, 5, 6}, 7},
      {{0, 0, 2}, {2, 3, 4}, 5},
      {{0x80000000u, 0, 0x7FFFFFFEu}, {0x7FFFFFFEu, 0x7FFFFFFFu}, -1},  // one record has no id left
      {{0xFFFFFFFEu, 0xFFFFFFFFu}, {1, 2}, 3},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "Ids" + std::to_string(n++);
    SCOPED_TRACE(name);
    TQuorTable& table = CreatePeople(name);
    Fill(name, static_cast<int>(c.ids.size()), [&](TQuorDataManager& m, uint8_t* image, int i) {
      PutText(m, image, 0, "N" + std::to_string(i));
      m.Layout().SetRecordId(image, c.ids[static_cast<size_t>(i)]);
      return std::map<int32_t, std::string>{};
    });
    std::string log;
    // The result is true only where every record could be kept.
    EXPECT_EQ(table.RepairTable(log), c.next > 0) << log;
    std::set<uint32_t> ids;
    for (const auto& [id, record] : Records(name)) ids.insert(id);
    EXPECT_EQ(ids, c.repaired);
    // In this case the largest signed id is taken, so there is no insert to try.
    if (c.next < 0) continue;
    table.Open();
    Add(table, "New", "", 0);
    EXPECT_EQ(table.FieldByName("Id").AsInteger(), c.next);
    // A second insert shows that the counter goes on from the first, and was not right just once.
    Add(table, "Newer", "", 0);
    EXPECT_EQ(table.FieldByName("Id").AsInteger(), c.next + 1);
    table.Close();
  }
}

// A record given a negative id does not pull the counter down: the inserts
// after it get new ids, not 0 twice.
TEST_F(TableMaintenanceTest, ANegativeIdLeavesTheCounterAlone) {
  TQuorTable& table = CreatePeople();
  Fill("People", 3, [](TQuorDataManager& m, uint8_t* image, int i) {
    PutText(m, image, 0, "N" + std::to_string(i));
    // As a signed number this id is -1. If it became the counter, the next record would get 0.
    if (i == 1) m.Layout().SetRecordId(image, 0xFFFFFFFFu);
    return std::map<int32_t, std::string>{};
  });
  table.Open();
  // Record 0 got id 1, and record 2 got 2 because the counter was still 1 after the negative id.
  EXPECT_EQ(table.GetLastAutoInc(), 2);
  Add(table, "A", "", 0);
  Add(table, "B", "", 0);
  std::set<int> ids;
  for (table.First(); !table.Eof(); table.Next()) ids.insert(table.FieldByName("Id").AsInteger());
  EXPECT_EQ(ids, (std::set<int>{-1, 1, 2, 3, 4}));
  table.Close();
}

TEST_F(TableMaintenanceTest, RepairOpensATableWithDamagedBLOBHeaders) {
  TQuorTable& table = NewTable("Notes");
  table.FieldDefs().Add("Title", ftString, 10);
  table.FieldDefs().Add("Body", ftMemo);
  table.CreateTable();
  Fill("Notes", 3, [](TQuorDataManager& m, uint8_t* image, int i) {
    PutText(m, image, 0, "T" + std::to_string(i));
    m.Layout().SetNull(image, 1, false);
    return std::map<int32_t, std::string>{{1, "body " + std::to_string(i)}};
  });
  // The files are changed behind the engine's back, so the database is closed before and opened
  // again after, making the engine read the damaged bytes.
  database_.Close();
  {
    // Garbage over the BLOB directory's header.
    FILE* f = std::fopen((folder_ / "Notes.bif").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // Sixteen bytes overwrite the start of the .bif file; mode "r+b" leaves the rest and the
    // length as they were.
    const char junk[16] = {'j', 'u', 'n', 'k', 'j', 'u', 'n', 'k', 1, 2, 3, 4, 5, 6, 7, 8};
    std::fwrite(junk, 1, sizeof junk, f);
    std::fclose(f);
  }
  database_.Open();
  {
    // The table opens without its BLOB directory; the damage is reported
    // when a memo is first read.
    TQuorTable& damaged = NewTable("Notes");
    damaged.Open();
    try {
      // Reading the column is the first use of the directory; the open before it must not fail.
      Column(damaged, "Body");
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(FirstUseMessage("Notes"))) << e.what();
    }
    damaged.Close();
  }
  std::string log;
  table.RepairTable(log);
  table.Open();
  // The titles live in the record file, so repair keeps them whatever becomes of the memos.
  EXPECT_EQ(Column(table, "Title"), (Values{"T0", "T1", "T2"}));
}

// A record that fails its CRC text is damaged in a plain table as in an
// encrypted one: repair leaves it out and keeps the backup.
TEST_F(TableMaintenanceTest, RepairSkipsAnUnreadableRecordAndKeepsTheBackup) {
  for (const std::string password : {"pw", ""}) {
    SCOPED_TRACE(password);
    const std::string name = password.empty() ? "Plain" : "People";
    TQuorTable& table = CreatePeople(name);
    table.SetEncrypted(!password.empty());
    table.SetPassword(password);
    // Creates the table a second time, over the one from CreatePeople, so that the encryption and
    // password just set take effect.
    table.CreateTable();
    Fill(name, 5, [](TQuorDataManager& m, uint8_t* image, int i) {
      PutText(m, image, 0, "N" + std::to_string(i));
      return std::map<int32_t, std::string>{};
    }, password);
    int64_t header_size, record_size;
    {
      // Opened just to learn the sizes that the byte offset below is computed from; the scope ends
      // before the database is closed.
      TOpenedTable opened(Host(), name, {password, false, true, false, 1000});
      header_size = opened.Manager().HeaderSize();
      record_size = opened.Manager().RecordSize();
    }
    database_.Close();
    {
      FILE* f = std::fopen((folder_ / (name + ".dat")).c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      // Skips the header and one whole record, so the byte lies in the second record. The log
      // counts from 1 and calls it #2, and it is the one holding "N1".
      std::fseek(f, static_cast<long>(header_size + record_size + 3), SEEK_SET);
      std::fputc(0x5A, f);
      std::fclose(f);
    }
    database_.Open();
    std::string log;
    // False here means that the repair finished with a loss, not that it failed: the table opens
    // below with the four other records.
    EXPECT_FALSE(table.RepairTable(log));
    EXPECT_NE(log.find("Invalid record #2"), std::string::npos) << log;
    EXPECT_NE(log.find("Original table is copied as \"" + name + "_backup\""), std::string::npos)
        << log;
    table.Open();
    EXPECT_EQ(Column(table, "Name"), (Values{"N0", "N2", "N3", "N4"}));
    table.Close();
    EXPECT_TRUE(NewTable(name + "_backup").Exists());
  }
  // Checked once after both passes, when the two backups must be the only extra tables in the
  // folder.
  ExpectNoLeftovers({"People_backup", "Plain_backup"});
}

TEST_F(TableMaintenanceTest, DeletingIndexesKeepsTheCurrentOneAndRefusesTheRecordIdIndex) {
  TQuorTable& table = CreatePeople();
  table.AddIndex("ByAge", "Age", {});
  table.SetIndexName("ByAge");
  table.Open();
  Add(table, "Carol", "B", 3);
  Add(table, "Ann", "A", 1);
  Add(table, "Bob", "C", 2);
  // "ByName" comes before the current index, so the number of the current one shifts down; it must
  // still be "ByAge", with the rows in order of age.
  table.DeleteIndex("ByName");  // before the current one
  EXPECT_EQ(table.IndexName(), "ByAge");
  EXPECT_EQ(Column(table, "Name"), (Values{"Ann", "Bob", "Carol"}));
  // The index on the record id must stay, and the refusal must also leave its definition in place.
  EXPECT_THROW(table.DeleteIndex("@Id"), Exception);
  EXPECT_TRUE(table.IndexDefs().FindDef("@Id") != nullptr);
  table.DeleteIndex("ByAge");  // the current one: index 0 takes over
  EXPECT_EQ(table.CurrentIndex(), 0);
  EXPECT_EQ(table.RecordCount(), 3);
  const uint32_t id = table.GetCurrentRecordId();
  // Finding a record by its id has to work still after the current index was deleted.
  EXPECT_GE(table.FindRecordById(id), 0);
}

// Neither table is given a database or a name; CreateTemporaryTable has to supply them, with a
// different name for each.
TEST_F(TableMaintenanceTest, TemporaryTablesAndTheLastAutoIncrement) {
  TQuorTable a, b;
  for (TQuorTable* t : {&a, &b}) {
    t->FieldDefs().Add("V", ftInteger);
    t->CreateTemporaryTable(10);
  }
  EXPECT_TRUE(a.TableName().starts_with("@TABLE"));
  EXPECT_TRUE(b.TableName().starts_with("@TABLE"));
  EXPECT_NE(a.TableName(), b.TableName());
  a.Open();
  a.SetLastAutoInc(100);
  // SetLastAutoInc takes the id that the next record is to get, while GetLastAutoInc returns the
  // last one used, so setting 100 reads back as 99.
  EXPECT_EQ(a.GetLastAutoInc(), 99);
  a.Append();
  a.FieldByName("V").SetAsInteger(1);
  a.Post();
  EXPECT_EQ(a.GetCurrentRecordId(), 100u);
  a.DeleteTemporaryTable();
  EXPECT_FALSE(a.Exists());
  b.DeleteTemporaryTable();
}

}  // namespace
}  // namespace vl::testing

namespace vl::testing {
namespace {

// A source that does not know its record count.
class UncountedDataSet : public TMemoryDataSet {
 public:
  using TMemoryDataSet::TMemoryDataSet;

 protected:
  // Zero although records exist: an import that looped up to this count would copy nothing, so it
  // has to read on to the end of the data.
  int GetRecordCount() override { return 0; }
};

TEST_F(TableMaintenanceTest, ImportMapsTypesSkipsWhatItCannotTakeAndKeepsIds) {
  // "Raw" has a type that the import cannot take, and it is present in the definitions without a
  // field object of its own.
  UncountedDataSet source({{"Id", ftAutoInc}, {"Name", ftString, 10}, {"Raw", ftVarBytes, 4},
                           {"Score", ftInteger}});
  // Fields for what the platform can show; the definitions keep the rest.
  source.AddField(CreateField(ftAutoInc, "Id"));
  source.AddField(CreateField(ftString, "Name", 10));
  source.AddField(CreateField(ftInteger, "Score"));
  source.Open();
  // The ids are neither consecutive nor rising, so a renumbering import would show.
  for (const auto& [id, name] : {std::pair{5, "five"}, {9, "nine"}, {2, "two"}}) {
    source.Append();
    source.FieldByName("Id").SetAsInteger(id);
    source.FieldByName("Name").SetAsString(name);
    source.FieldByName("Score").SetAsInteger(id * 10);
    source.Post();
  }
  TDataSource data_source;
  data_source.SetDataSet(&source);
  TIndexDefs indexes;
  indexes.Add("ByName", "Name", {});
  // One skipped field is enough to drop the whole index, even though "Name" is imported.
  indexes.Add("ByRaw", "Raw;Name", {});
  TQuorTable& table = NewTable("Imported");
  std::string log;
  // The result is false because something was skipped, yet the table is created, filled and left
  // open.
  EXPECT_FALSE(table.ImportTable(&data_source, &indexes, log));
  EXPECT_NE(log.find("Field type not supported! FieldName = Raw. Field skipped.\r\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find("Index contains skipped field! IndexName = ByRaw. Index skipped.\r\n"),
            std::string::npos) << log;
  ASSERT_TRUE(table.Active());
  EXPECT_EQ(table.FindField("Raw"), nullptr);
  table.SetIndexName("ByName");
  EXPECT_EQ(Column(table, "Name"), (Values{"five", "nine", "two"}));
  // Read in name order, so each id must have stayed with its own name.
  EXPECT_EQ(Column(table, "Id"), (Values{"5", "9", "2"}));
  // Ids came out of order: the next new record still gets a fresh one.
  table.Append();
  table.FieldByName("Name").SetAsString("new");
  table.Post();
  // One above the largest imported id, 9, and not above the last one read, 2.
  EXPECT_EQ(table.FieldByName("Id").AsInteger(), 10);
  data_source.SetDataSet(nullptr);
}

// An engine table as the source: its memo, BLOB and graphic values come
// over with the records (an empty value stays empty).
TEST_F(TableMaintenanceTest, ImportFromAnEngineTableCopiesItsBLOBValues) {
  TQuorTable& source = NewTable("Source");
  source.FieldDefs().Add("Title", ftString, 10);
  source.FieldDefs().Add("Memo", ftMemo);
  source.FieldDefs().Add("Blob", ftBlob);
  source.CreateTable();
  source.Open();
  // The length is passed because the value starts with a zero byte, at which a plain C string
  // would end.
  const std::string blob("\x00\x01binary\xff", 9);
  struct Row {
    const char* title;
    std::string memo, blob;
  };
  const Row rows[] = {{"one", "first memo", blob}, {"two", "", "b2"}, {"three", "third", ""}};
  for (const Row& row : rows) {
    source.Append();
    source.FieldByName("Title").SetAsString(row.title);
    // Empty values are not assigned at all, so those fields are left as Append made them.
    if (!row.memo.empty()) source.FieldByName("Memo").SetAsString(row.memo);
    if (!row.blob.empty()) source.FieldByName("Blob").SetAsString(row.blob);
    source.Post();
  }
  TDataSource data_source;
  data_source.SetDataSet(&source);
  TQuorTable& table = NewTable("Copy");
  std::string log;
  // Nothing had to be skipped, so the result is true; passing no index definitions is allowed.
  EXPECT_TRUE(table.ImportTable(&data_source, nullptr, log)) << log;
  ASSERT_TRUE(table.Active());
  EXPECT_EQ(Column(table, "Title"), (Values{"one", "two", "three"}));
  EXPECT_EQ(Column(table, "Memo"), (Values{"first memo", "", "third"}));
  EXPECT_EQ(Column(table, "Blob"), (Values{blob, "b2", ""}));
  table.Close();
  table.Open();  // as stored
  EXPECT_EQ(Column(table, "Memo"), (Values{"first memo", "", "third"}));
  EXPECT_EQ(Column(table, "Blob"), (Values{blob, "b2", ""}));
  data_source.SetDataSet(nullptr);
}

TEST_F(TableMaintenanceTest, ImportOfNothingImportableIsRefused) {
  TMemoryDataSet source({{"Raw", ftVarBytes, 4}});
  // This field has an importable type but no matching definition, and the import still reports
  // that it skipped all fields.
  source.AddField(CreateField(ftInteger, "Other"));
  TDataSource data_source;
  data_source.SetDataSet(&source);
  TQuorTable& table = NewTable("Nothing");
  std::string log;
  EXPECT_THROW(table.ImportTable(&data_source, nullptr, log), Exception);
  EXPECT_NE(log.find("All fields in table were skipped"), std::string::npos) << log;
  // A missing data source raises as well, instead of giving an empty table.
  EXPECT_THROW(table.ImportTable(nullptr, nullptr, log), Exception);
  data_source.SetDataSet(nullptr);
}

}  // namespace
}  // namespace vl::testing
