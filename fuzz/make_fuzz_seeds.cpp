// Writes the seed inputs of the fuzz targets whose inputs are files that the
// system itself makes (tables, multi-part stores, the application's files)
// or short texts, into <corpus folder>/<target>/seed_<name>. The files are
// made by the system's own writers, so that they stay in step with the
// formats; run it again after a format changes:
//   make_fuzz_seeds fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdlib.h>
#include <string>
#include <vector>

#include "app/application_settings.h"
#include "app/data_module.h"
#include "app/grid_layout.h"
#include "app/settings.h"
#include "app/tests/fake_layout_grid.h"
#include "app/window_placement.h"
#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/database_manager.h"
#include "engine/engine_state.h"
#include "engine/quor_dataset.h"
#include "fuzz/table_image.h"
#include "fuzz/temp_folder.h"
#include "lib/text_file.h"
#include "lib/ui/message_dialogs.h"
#include "platform/exception.h"
#include "platform/field.h"
#include "platform/field_def.h"
#include "platform/index_def.h"
#include "platform/stream.h"
#include "store/abstract_file.h"
#include "store/huge_file.h"
#include "store/single_file_system.h"
#include "store/store_journal.h"

namespace fs = std::filesystem;

namespace {

// A path that cannot be opened yields an empty vector, the same as an empty file, so callers that
// must tell the two apart check first, as StoreSeeds does with fs::exists.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates, so a rerun replaces a seed of the same name. Seeds under names no longer produced
// stay in the folder.
void WriteSeed(const fs::path& root, const std::string& target, const std::string& name,
               const std::vector<uint8_t>& bytes) {
  fs::create_directories(root / target);
  std::ofstream out(root / target / ("seed_" + name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s/seed_%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size());
}

// ---- tables ----

struct TableSeed {
  // TableSeeds fills this struct by position in braces, so the order of the members is part of its
  // use: a member added or moved here shifts the values in each of those lists.
  std::string name;
  std::string password;        // record encryption when not empty
  uint8_t compression = 0;     // BLOB compression
  std::function<void(vl::TFieldDefs&, vl::TIndexDefs&)> define;
  // Runs between Append and Post, and sets the plain fields. The BLOB field is left to blob, whose
  // value is written after the post.
  std::function<void(vl::TQuorDataset&, int)> fill;  // record i
  std::string blob_field;      // the field that gets a BLOB value
  // An empty result leaves the record without a BLOB. It is not called at all when blob_field is
  // empty.
  std::function<std::vector<uint8_t>(int)> blob;      // record i's
  int records = 0;
  int deleted = 0;             // deleted again after adding, from the front
};

// Builds the table with the engine in a memory database, then takes its files as raw bytes and
// joins them into one input. The data manager creates the table, a dataset fills it, and both are
// gone before the files are read. The engine is shut down at the end because the next call uses
// the same database and table names again.
std::vector<uint8_t> MakeTable(const TableSeed& seed) {
  vl::TQuorDatabase db;
  db.SetDatabaseName("MEMORY");
  db.SetInMemory(true);
  db.Open();
  vl::TFieldDefs fields;
  vl::TIndexDefs indexes;
  seed.define(fields, indexes);
  {
    // The table must be called Fuzz: the loop below looks for its files under that name, and
    // engine_table_fuzz.cpp puts them back under it. The inner block ends this manager before the
    // dataset opens the table.
    vl::TQuorDataManager maker("Fuzz", *db.Manager());
    maker.SetEncrypted(!seed.password.empty());
    maker.SetPassword(seed.password);
    maker.SetBLOBCompression(seed.compression);
    maker.CreateTable(fields, indexes, 10, false);
  }
  {
    vl::TQuorDataset ds;
    ds.SetDatabaseName("MEMORY");
    ds.SetInMemory(true);
    ds.SetTableName("Fuzz");
    ds.SetPassword(seed.password);
    ds.Open();
    for (int i = 0; i < seed.records; ++i) {
      ds.Append();
      seed.fill(ds, i);
      // The post comes before the BLOB because WriteBLOBValue addresses a record by number, so the
      // record must already be in the table. Deletions wait until the loop is over, so the newest
      // record is the last: for i = 2 the count is 3 and the BLOB goes to record 2. FieldNo counts
      // from 1, the manager's fields from 0.
      ds.Post();
      if (seed.blob_field.empty()) continue;
      const std::vector<uint8_t> value = seed.blob(i);
      if (value.empty()) continue;
      vl::TMemoryStream stream;
      stream.WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
      vl::TQuorDataManager& manager = *ds.DataManager();
      manager.WriteBLOBValue(&stream, ds.FieldByName(seed.blob_field).FieldNo() - 1,
                             manager.RecordCount() - 1);
    }
    for (int i = 0; i < seed.deleted; ++i) {
      // Going to the first record each time makes the result independent of where Delete leaves
      // the cursor.
      ds.First();
      ds.Delete();
    }
    ds.Close();
  }
  // Data managers can stay cached after their dataset is closed, so they are freed before the
  // table's files are read behind the engine's back.
  vl::FreeAllDataManagers();
  vl::fuzz::TableImage image;
  // The image carries just this flag, not the password itself. The fuzz target answers it with the
  // fixed password "fuzz", so an encrypted seed has to use that one to be opened.
  if (!seed.password.empty()) image.options |= vl::fuzz::kTableImagePassword;
  for (size_t i = 0; i < image.files.size(); ++i) {
    const std::string name = "Fuzz" + std::string(vl::fuzz::kTableExtensions[i]);
    // A file the table does not have leaves its slot unset, which is different from an empty file:
    // the target's PutFiles creates nothing for it. Slot i always belongs to extension i, on
    // writing as on reading.
    if (!db.Manager()->TableFileExists(name, 0)) continue;
    vl::TAbstractFile* file = db.Manager()->OpenTableFile(name, 0, false, false, true);
    std::vector<uint8_t> bytes(static_cast<size_t>(file->GetSize()));
    file->SetPosition(0);
    file->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    db.Manager()->CloseTableFile(file);
    image.files[i] = std::move(bytes);
  }
  db.Close();
  vl::ShutDownTableEngine();
  return vl::fuzz::JoinTableImage(image);
}

void TableSeeds(const fs::path& root) {
  const auto accounts = [](vl::TFieldDefs& f, vl::TIndexDefs& x) {
    f.Add("Name", vl::ftString, 20);
    f.Add("Count", vl::ftInteger);
    f.Add("Changed", vl::ftDateTime);
    f.Add("Notes", vl::ftMemo);
    x.Add("ByName", "Name", vl::TIndexOptions{vl::ixCaseInsensitive});
  };
  const auto fill_accounts = [](vl::TQuorDataset& ds, int i) {
    ds.FieldByName("Name").SetAsString("account " + std::to_string(i));
    // Gives -3, 4, 11 and 18 for the four records, so the column holds both signs.
    ds.FieldByName("Count").SetAsInteger(i * 7 - 3);
    ds.FieldByName("Changed").SetAsFloat(45000.25 + i);
  };
  // Odd records get no memo and even ones a growing run of one letter: record 0 has 40 bytes of
  // 'a', record 2 has 220 bytes of 'c'. The table therefore mixes records with and without BLOBs.
  const auto memo = [](int i) {
    return i % 2 ? std::vector<uint8_t>() : std::vector<uint8_t>(40 + 90 * i, 'a' + i);
  };
  WriteSeed(root, "engine_table_fuzz", "plain",
            MakeTable({"plain", "", 0, accounts, fill_accounts, "Notes", memo, 4, 0}));
  WriteSeed(root, "engine_table_fuzz", "encrypted_compressed",
            MakeTable({"encrypted", "fuzz", 1, accounts, fill_accounts, "Notes", memo, 4, 1}));
  const auto mixed = [](vl::TFieldDefs& f, vl::TIndexDefs& x) {
    f.Add("Id", vl::ftAutoInc);
    f.Add("Wide", vl::ftWideString, 8);
    f.Add("Flag", vl::ftBoolean);
    f.Add("Amount", vl::ftCurrency);
    f.Add("Large", vl::ftLargeint);
    f.Add("Day", vl::ftDate);
    f.Add("Picture", vl::ftBlob);
    x.Add("ById", "Id", vl::TIndexOptions{vl::ixPrimary, vl::ixUnique});
    x.Add("ByWideDay", "Wide;Day", vl::TIndexOptions{vl::ixDescending});
  };
  // Id is left out because it is an auto-increment field, and Picture because MakeTable writes it
  // after the post. Wide repeats after three records, so records 0 and 3 both hold "w0" and the
  // index ByWideDay has to order them by Day, 40000 against 40009.
  const auto fill_mixed = [](vl::TQuorDataset& ds, int i) {
    ds.FieldByName("Wide").SetAsString("w" + std::to_string(i % 3));
    ds.FieldByName("Flag").SetAsBoolean(i % 2);
    ds.FieldByName("Amount").SetAsFloat(i * 1.25);
    // Runs from 2^30 to 2^34 over the five records. Record 1 already exceeds a signed 32-bit
    // integer, and the 64-bit one is what keeps the shift from overflowing.
    ds.FieldByName("Large").SetAsLargeInt(int64_t{1} << (30 + i));
    ds.FieldByName("Day").SetAsFloat(40000 + 3 * i);
  };
  const auto picture = [](int i) {
    return std::vector<uint8_t>(30 + 200 * i, static_cast<uint8_t>(i));
  };
  WriteSeed(root, "engine_table_fuzz", "mixed_types",
            MakeTable({"mixed", "", 2, mixed, fill_mixed, "Picture", picture, 5, 2}));
}

// ---- multi-part store ----

void StoreSeeds(const fs::path& root) {
  // The store names its first part with this path and the following ones with the path plus 1, 2
  // and so on. The loop below relies on that.
  const std::string path = vl::fuzz::Folder().File("input.vltlgr");
  for (const std::string password : {"", "fuzz"}) {
    {
      vl::TQSingleFileSystem store(path, vl::TQSingleFileSystem::kCreateMode, false, password, "",
                                   "", 544, 2, 1600);
      // The folder must exist before notes\one.txt is created in it.
      store.ForceDirectories("notes");
      for (const char* name : {"notes\\one.txt", "two.bin"}) {
        const int32_t h = store.FileOpen(name, vl::TQSingleFileSystem::kCreateMode);
        const std::vector<uint8_t> bytes(600, static_cast<uint8_t>(name[0]));
        store.FileWrite(h, bytes.data(), static_cast<int32_t>(bytes.size()));
        store.FileClose(h);
      }
    }
    std::vector<uint8_t> joined;
    // Joins the parts in number order and stops at the first number with no file. No mark is put
    // between the parts. The store went out of scope above, so it no longer holds them open.
    for (int part = 0;; ++part) {
      const std::string name = part == 0 ? path : path + std::to_string(part);
      if (!fs::exists(name)) break;
      const std::vector<uint8_t> bytes = ReadAll(name);
      joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    WriteSeed(root, "store_files_fuzz", password.empty() ? "multi_part" : "multi_part_encrypted",
              joined);
    // The second round uses the same path. Parts left from the first would be joined to it if it
    // made fewer of its own.
    vl::fuzz::Folder().Empty();
  }
}

// ---- the application's files ----

void AppSeeds(const fs::path& root) {
  const std::string path = vl::fuzz::Folder().File("file.ini");
  // Each writer below saves to the same path, then this turns the file into a seed with the
  // selector byte in front and empties the folder, so that the next writer does not start from the
  // previous one's file. The writer has to be finished with the file before the call.
  const auto seed = [&](const std::string& name, uint8_t selector) {
    std::vector<uint8_t> bytes{selector};
    const std::vector<uint8_t> text = ReadAll(path);
    bytes.insert(bytes.end(), text.begin(), text.end());
    WriteSeed(root, "app_files_fuzz", name, bytes);
    vl::fuzz::Folder().Empty();
  };
  vl::TBrxAppSettings settings;
  vl::DefineApplicationSettings(settings.AppSettingDefs());
  settings.SetFileName(path);
  settings.SetString("LastOpenFile", "/home/user/Accounts.vltlgr");
  settings.SetString("PasswordLength", "12");
  settings.Save();
  seed("settings", 0);
  vl::testing::FakeGrid grid({{"Category", true, vl::ftString, 100, true, false},
                              {"Account_Name", true, vl::ftString, 150, true, false},
                              {"URL", true, vl::ftMemo, 150, true, false},
                              {"Notes", true, vl::ftFmtMemo, 80, false, true}});
  // The layout is changed before it is saved, so that the seed records a column order and a color
  // other than those the grid started with.
  grid.MoveColumn(3, 0);
  grid.SetColor(0x00F0E0D0);
  {
    // The block ends the ini object before seed reads the file, so anything it writes on
    // destruction is included.
    vl::TIniPlus ini(path);
    vl::SaveGridLayout(grid, ini);
  }
  // The shift binds tighter than the or: the low three bits hold 3 and the grid option starts at
  // bit 3. An option of 1, for example, would give 3 | 8 = 11. The selector is one byte, so
  // options above 31 would lose bits.
  seed("grid_layout", 3 | vl::kGridTitleAutoToggle << 3);
  {
    vl::TIniFile ini(path);
    vl::TWindowPlacement placement;
    placement.show_cmd = vl::kShowMaximized;
    // The bounds describe a window of 800 by 600, kept beside the maximized state.
    placement.left = 10, placement.top = 20, placement.right = 810, placement.bottom = 620;
    vl::SaveWindowPlacement(ini, vl::kMainWindowName, placement);
  }
  seed("window_placement", 0);
}

// ---- user files ----

// The user file's seed: its length in 4 little-endian bytes, the file, and
// the journal beside it (user_file_fuzz.cpp).
std::vector<uint8_t> UserFileInput(const std::vector<uint8_t>& file,
                                   const std::vector<uint8_t>& journal) {
  std::vector<uint8_t> bytes;
  // The length tells the reader where the file ends and the journal begins. The journal has no
  // length of its own and simply takes the rest. A file of 700 bytes starts with BC 02 00 00.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(file.size() >> shift));
  bytes.insert(bytes.end(), file.begin(), file.end());
  bytes.insert(bytes.end(), journal.begin(), journal.end());
  return bytes;
}

// A part file that calls back after every sync, when the store and its
// journal stand as a crash at that moment would leave them.
class SyncWatchedFile : public vl::TQSFSAbstractFile {
 public:
  // The base class is initialized first and reads the name and modes from inner, so inner may be
  // moved into the member only afterwards.
  SyncWatchedFile(std::unique_ptr<vl::TQSFSAbstractFile> inner, std::function<void(bool)> synced,
                  bool journal)
      : TQSFSAbstractFile(inner->FileName(), inner->ReadOnly(), inner->Exclusive()),
        inner_(std::move(inner)), synced_(std::move(synced)), journal_(journal) {}
  // This setter and the next change both objects: the base keeps the state callers ask this
  // wrapper for, and the inner file is the one that acts on it. The other calls are just passed
  // on.
  void SetExclusive(bool value) override {
    TQSFSAbstractFile::SetExclusive(value);
    inner_->SetExclusive(value);
  }
  void SetReadOnly(bool value) override {
    TQSFSAbstractFile::SetReadOnly(value);
    inner_->SetReadOnly(value);
  }
  void SetSize(int64_t size) override { inner_->SetSize(size); }
  int64_t GetSize() override { return inner_->GetSize(); }
  void Close() override { inner_->Close(); }
  // The callback runs after the inner flush has returned, so that a snapshot taken in it finds the
  // flushed bytes in the file. It runs whatever the flush reported.
  bool Flush() override {
    const bool flushed = inner_->Flush();
    synced_(journal_);
    return flushed;
  }
  bool Open(bool create) override { return inner_->Open(create); }
  int64_t Read(void* buffer, int64_t count) override { return inner_->Read(buffer, count); }
  int64_t Seek(uint16_t origin, int64_t offset) override { return inner_->Seek(origin, offset); }
  int64_t Write(const void* buffer, int64_t count) override { return inner_->Write(buffer, count); }

 private:
  std::unique_ptr<vl::TQSFSAbstractFile> inner_;
  std::function<void(bool)> synced_;
  bool journal_;
};

// A user file made by the program's data module, with a few records, their
// memos and the default lookup lists, in the compact page size; then the
// same file with a hot journal, as a crash leaves it in the middle of a
// commit: once just after the journal was synced (the store still old) and
// once just after the store was synced (the journal not yet let go).
void UserFileSeeds(const fs::path& root) {
  const std::string home = vl::fuzz::Folder().File("home");
  // The home and XDG folders are pointed into the temporary folder before the data module exists,
  // so that whatever it looks up through them stays there. The change lasts for the rest of the
  // process.
  fs::create_directories(home + "/run");
  // The XDG convention asks for a runtime folder that its owner alone can access.
  fs::permissions(home + "/run", fs::perms::owner_all);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  const std::string path = vl::fuzz::Folder().File("user.vltlgr");
  {
    vl::NextMessageAnswers answers;
    vl::TDM dm;
    // The file mode has to be set before OpenUserFile makes the file.
    dm.QuorDatabase1.SetDatabaseFileMode(vl::dfmCompact);
    if (!dm.OpenUserFile(path, "fuzz", true, nullptr)) throw vl::Exception("no user file made");
    // The records below keep a bare pointer into this string, so it must outlive them.
    const std::string long_note(700, 'n');
    const struct {
      const char* category;
      const char* name;
      const char* url;
      const char* notes;
    } records[] = {
        {"Default", "Mail", "https://mail.example", "first\r\nnote"},
        {"Games", "Chess", "", ""},
        {"News", "Paper", "https://news.example/a/long/path", long_note.c_str()},
    };
    for (const auto& r : records) {
      dm.Accounts.Append();
      dm.Accounts.FieldByName("Category").SetAsString(r.category);
      dm.Accounts.FieldByName("Account_Name").SetAsString(r.name);
      dm.Accounts.FieldByName("Login_ID").SetAsString("login");
      dm.Accounts.FieldByName("Password").SetAsString("secret");
      // An empty text leaves the field unset instead of storing an empty string, so the Chess
      // record is posted with neither URL nor notes assigned.
      if (*r.url != 0) dm.Accounts.FieldByName("URL").SetAsString(r.url);
      if (*r.notes != 0) dm.Accounts.FieldByName("Notes").SetAsString(r.notes);
      dm.Accounts.FieldByName("Date_Joined").SetAsFloat(45000.5);
      dm.Accounts.Post();
    }
    dm.CloseDatabase();
  }
  vl::ShutDownTableEngine();
  const std::vector<uint8_t> clean = ReadAll(path);
  // The clean seed is taken here because the store changes the same file in place further down.
  // The data module and the engine are both shut down by now.
  WriteSeed(root, "user_file_fuzz", "clean", UserFileInput(clean, {}));

  // A change inside the store, committed under the journal: the records'
  // file overwritten in part and the memo file grown.
  std::vector<std::vector<uint8_t>> snapshots(2);
  // Keeps the first sync of each kind that finds the journal hot, slot 0 for the journal and slot
  // 1 for the store. Syncs before the journal becomes hot are ignored, and later ones do not
  // replace a snapshot already taken. Both files are read together, so each snapshot is one moment
  // of the commit.
  const auto synced = [&](bool journal) {
    std::vector<uint8_t>& snapshot = snapshots[journal ? 0 : 1];
    if (!snapshot.empty() || !vl::TStoreJournal::Hot(path, {})) return;
    snapshot = UserFileInput(ReadAll(path), ReadAll(path + "-journal"));
  };
  const vl::TPartFileFactory factory = [&](const std::string& name, bool read_only, bool exclusive,
                                           bool in_memory) -> std::unique_ptr<vl::TQSFSAbstractFile> {
    // The suffix is 8 characters long. The length test comes first because size() - 8 would wrap
    // around for a shorter name and make compare throw.
    const bool journal = name.size() > 8 && name.compare(name.size() - 8, 8, "-journal") == 0;
    return std::make_unique<SyncWatchedFile>(
        vl::MakeDefaultPartFile(name, read_only, exclusive, in_memory), synced, journal);
  };
  {
    // The password must be the one the data module made the file with. The factory wraps the part
    // files that the store opens through it, which is how the syncs reach the snapshots. The
    // callback refers to local variables of this function, so the store lives in an inner block
    // and is gone before them.
    vl::TQSingleFileSystem store(path, 0x12, false, "fuzz", "", "", 544, 2, -1, factory);
    const int32_t dat = store.FileOpen("Accounts.dat", 2);
    const int32_t bdf = store.FileOpen("Accounts.bdf", 2);
    if (dat < 0 || bdf < 0) throw vl::Exception("the user file has no Accounts table files");
    const std::vector<uint8_t> bytes(1500, 0xA5);
    // Origin 0 counts from the start and 2 from the end: bytes 600 to 663 of the records' file are
    // overwritten, while the memo file gets 1500 bytes appended. The commit thus covers both
    // changed and new content.
    store.FileSeek(dat, 0, 600);
    store.FileWrite(dat, bytes.data(), 64);
    store.FileSeek(bdf, 2, 0);
    store.FileWrite(bdf, bytes.data(), static_cast<int32_t>(bytes.size()));
    store.FileClose(bdf);
    store.FileClose(dat);
  }
  // In the order of the snapshot slots: journal first, store second.
  const char* names[] = {"hot_journal_synced", "hot_journal_store_written"};
  for (size_t i = 0; i < snapshots.size(); ++i) {
    // An empty slot means that the expected sync never happened with a hot journal. Stopping here
    // is better than writing a seed that lacks the state its name promises.
    if (snapshots[i].empty()) throw vl::Exception(std::string("no snapshot ") + names[i]);
    WriteSeed(root, "user_file_fuzz", names[i], snapshots[i]);
  }
  vl::fuzz::Folder().Empty();
}

// ---- texts ----

void TextSeeds(const fs::path& root) {
  // Byte 0 set: the field setters also post.
  const struct {
    const char* name;
    uint8_t post;
    // Several texts sit at a limit: one below the smallest 32-bit integer, the largest 64-bit
    // integer, the largest finite double, a leap day, and the last millisecond of a day.
    const char* text;
  } texts[] = {
      {"integer", 1, "-2147483649"},
      {"large", 1, "9223372036854775807"},
      {"float", 1, "1.7976931348623157E308"},
      {"hex", 0, "$7FFF"},
      {"date", 1, "2024-02-29"},
      {"time", 1, "23:59:59.999"},
      {"date_time", 1, "12/31/1999 11:59:59 PM"},
      {"boolean", 0, "True"},
  };
  for (const auto& [name, post, text] : texts) {
    std::vector<uint8_t> bytes{post};
    // The length leaves out the terminating zero, so the input ends with the text's last
    // character.
    bytes.insert(bytes.end(), text, text + std::char_traits<char>::length(text));
    WriteSeed(root, "text_convert_fuzz", name, bytes);
  }
  // Scripts over the tables that sql_table_fuzz.cpp makes.
  const struct {
    const char* name;
    const char* sql;
  } scripts[] = {
      {"select_indexed", "SELECT name, notes FROM accounts WHERE name LIKE 'm%' ORDER BY amount DESC"},
      {"update_memos", "UPDATE accounts SET notes = name || ' changed', amount = amount * 2 "
                       "WHERE kind = 'Web'; SELECT * FROM accounts"},
      {"delete_insert", "DELETE FROM accounts WHERE id = 2; INSERT INTO accounts (name, notes) "
                        "VALUES ('new', 'memo'); SELECT COUNT(*), MAX(id) FROM accounts"},
      {"alter", "ALTER TABLE accounts ADD (extra INTEGER); ALTER TABLE accounts DROP (kind); "
                "SELECT * FROM accounts"},
      {"indexes", "CREATE UNIQUE INDEX u ON accounts (joined); DROP INDEX accounts.by_name; "
                  "SELECT name FROM accounts ORDER BY name"},
      {"encrypted_join", "SELECT a.name, s.v, s.m FROM accounts a, secret s PASSWORD \"fuzz\" "
                         "WHERE a.id = s.k"},
      {"encrypted_update", "UPDATE secret PASSWORD \"fuzz\" SET m = 'new memo' WHERE k = 2; "
                           "SELECT * FROM secret PASSWORD \"fuzz\" WHERE m IS NOT NULL"},
      {"sub_query", "INSERT INTO accounts (name, amount) VALUES ((SELECT MAX(name) FROM accounts), "
                    "LASTAUTOINC(accounts)); SELECT kind, COUNT(*) FROM accounts GROUP BY kind"},
  };
  for (const auto& [name, sql] : scripts) {
    // These inputs have no leading option byte: the whole seed is the script, which may hold
    // several statements separated by semicolons.
    WriteSeed(root, "sql_table_fuzz", name,
              std::vector<uint8_t>(sql, sql + std::char_traits<char>::length(sql)));
  }
  // Filter, find and locate texts over dataset_filter_fuzz.cpp's table:
  // byte 0 is the options, the use and the index.
  const struct {
    const char* name;
    // Bits as dataset_filter_fuzz.cpp reads them. 0x18 is use 2 (Locate) with index 1 (ByName),
    // and its text asks for the String "Mail" and the Integer 3, which the first row holds. 0x0B
    // is also Locate, with both option bits set, so "ma" is looked up as a partial key without
    // regard to case.
    uint8_t mode;
    const char* text;
  } filters[] = {
      {"filter_equal", 0x00, "Name = 'Mail'"},
      {"filter_like", 0x11, "Name like '%ai%' and Count > 0"},
      {"filter_memo_date", 0x22, "Notes like '%note%' or Day >= '01/01/2023'"},
      {"filter_nulls", 0x30, "Count is null or (Amount < 0 and not Flag = true)"},
      {"filter_wide", 0x01, "[Wide] = 'ZZ' or Kind <> 'Web'"},
      {"find", 0x04, "Kind = 'Web'"},
      {"locate_two", 0x18, "Name;Count\nMail\t3"},
      {"locate_partial", 0x0B, "Name\nma"},
      {"locate_null", 0x08, "Kind;Day\n#\t#"},
      {"edit_under_filter", 0x0C, "Name = 'Mail' or Count = 3"},
  };
  for (const auto& [name, mode, text] : filters) {
    std::vector<uint8_t> bytes{mode};
    bytes.insert(bytes.end(), text, text + std::char_traits<char>::length(text));
    WriteSeed(root, "dataset_filter_fuzz", name, bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  const fs::path root(argv[1]);
  try {
    // Collation is set up before the first table, since the tables have indexes on text fields.
    vl::InitCollation("en_US");
    TableSeeds(root);
    StoreSeeds(root);
    AppSeeds(root);
    UserFileSeeds(root);
    TextSeeds(root);
  } catch (const vl::Exception& e) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
