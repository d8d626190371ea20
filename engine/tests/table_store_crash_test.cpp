// Power cuts under the table engine in a single-file database: every write,
// truncation and sync of the store and its journal is recorded while a
// table gets records added, updated and deleted, flushed and closed; each
// image of what a cut may leave (unsynced writes kept, lost or torn at a
// sector) must open with the table as its last flush or close left it, or
// as the one under way wrote it: never records from two flushes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/command_scope.h"
#include "engine/tests/table_fixture.h"
#include "platform/clock.h"
#include "platform/stream.h"
#include "store/commit_group.h"
#include "store/folder_sync.h"
#include "store/qsfs_plain_file_system.h"
#include "store/tests/crash_disk.h"
#include "store/tests/store_census.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using crash::TCrashRecorder;
using testing::TableFixture;
using testing::TTestClient;

// The tables of one single-file database, through the store's plain file
// system.
class TStoreHost : public TTableFileHost {
 public:
  TStoreHost(const std::string& path, bool create, TPartFileFactory factory = {})
      : key_("crash:" + path),
        fs_(path, "pw", fsmSingleFile, dfmCompact, false, false, create, std::move(factory)) {}

  const std::string& Key() const override { return key_; }
  TAbstractFile* OpenTableFile(std::string_view name, uint8_t, bool create, bool exclusive,
                               bool read_only) override {
    return fs_.OpenFile(std::string(name), create, exclusive, read_only);
  }
  void CloseTableFile(TAbstractFile* file) override { fs_.CloseFile(file); }
  bool TableFileExists(std::string_view name, uint8_t) override {
    return fs_.FileExists(std::string(name));
  }
  bool DeleteTableFile(std::string_view name, uint8_t) override {
    return fs_.DeleteFile(std::string(name));
  }
  bool RenameTableFile(std::string_view old_name, std::string_view new_name, uint8_t) override {
    return fs_.RenameFile(std::string(old_name), std::string(new_name));
  }
  void CopyTableFileToDisk(std::string_view) override {}
  TAbstractPlainFileSystem* GetFileSystem(uint8_t) override { return &fs_; }
  TQSingleFileSystem& Store() { return fs_.Store(); }

 private:
  std::string key_;
  TQSFSPlainFileSystem fs_;
};

// A table's content: record id -> the kept record bytes and the memo.
using Content = std::map<uint32_t, std::pair<std::vector<uint8_t>, std::string>>;

class TableStoreCrashTest : public TableFixture {
 protected:
  // The store commits where the tests flush, close or end a command, and
  // nowhere else: a change made late (a loaded machine) would let the log's
  // age rule write and commit part of a step. The clock stands still.
  ManualClock clock_;

  TQuorDataManager* OpenOn(TStoreHost& host, const std::string& table = "T") {
    clients_.push_back(std::make_unique<TTestClient>());
    TQuorDataManager* m = tvGetDataManager(table, &host);
    status_ = m->ConnectDataset(*clients_.back());
    if (status_ != kTableOpened) {
      tvFreeDataManager(m);
      return nullptr;
    }
    return m;
  }

  Content Read(TQuorDataManager& m) {
    Content out;
    for (int32_t r = 0; r < m.RecordCount(); ++r) {
      const uint32_t id = m.Layout().RecordId(m.GetRecord(r));
      TMemoryStream memo;
      m.ReadBLOBValue(&memo, 2, r);
      EXPECT_TRUE(out.emplace(id, std::make_pair(Kept(m.Layout(), m.GetRecord(r)), memo.ReadRest()))
                      .second)
          << "record id " << id << " twice";
    }
    return out;
  }

  std::vector<uint8_t> Record(TQuorDataManager& m, uint32_t id, int version) {
    auto record = NewRecord(m, id);
    SetString(m, record, 0, "n" + std::to_string(id % 4) + "v" + std::to_string(version));
    Set<int32_t>(m, record, 1, version);
    return record;
  }
  void Post(TQuorDataManager& m, uint32_t id, int version) {
    const auto record = Record(m, id, version);
    m.AddRecord(record.data(), 0);
    m.tvAddBLOBRecord();
    TMemoryStream memo;
    memo.WriteText("memo " + std::to_string(id) + std::string(200 * (id % 3), 'x'));
    m.WriteBLOBValue(&memo, 2, m.RecordCount() - 1);
  }
  void Update(TQuorDataManager& m, int32_t r, int version) {
    const uint32_t id = m.Layout().RecordId(m.GetRecord(r));
    const auto record = Record(m, id, version);
    m.UpdateRecord(record.data(), 0, r);
  }
  void Delete(TQuorDataManager& m, int32_t r) {
    m.tvDeleteRecord(0, r);
    m.DeleteBLOBRecord(r);
  }
  void ExpectCreatedWhole(const TCrashRecorder& recorder, const std::vector<std::string>& tables,
                          const Content& last_content);
  // The table "T" (a string and an integer field, a memo) with 30 records
  // and the automatic indexes, in a new database at path.
  static void CreateTable(TStoreHost& host, const std::string& name) {
    TFieldDefs fields;
    fields.Add("Name", ftString, 8);
    fields.Add("Version", ftInteger);
    fields.Add("Memo", ftMemo);
    TIndexDefs indexes;
    indexes.Add("ByName", "Name", {});
    TQuorDataManager maker(name, host);
    maker.CreateTable(fields, indexes, 100, true);
  }
  void MakeTable(const std::string& path) {
    TStoreHost host(path, true);
    CreateTable(host, "T");
    TQuorDataManager* m = OpenOn(host);
    ASSERT_NE(m, nullptr);
    for (uint32_t id = 1; id <= 30; ++id) Post(*m, id, 0);
    tvFreeDataManager(m);
  }
};

TEST_F(TableStoreCrashTest, FlushesAndClosesSurviveLostAndTornWrites) {
  faults::TTempDir dir(faults::MemoryBackedBase());
  const std::string path = dir / "db.vltlgr";
  MakeTable(path);
  std::vector<Content> states;
  auto recorder = std::make_shared<TCrashRecorder>();
  {
    TStoreHost host(path, false, recorder->Factory());
    TQuorDataManager* m = OpenOn(host);
    ASSERT_NE(m, nullptr);
    states.push_back(Read(*m));
    recorder->Mark(0);
    auto step = [&](const std::function<void()>& change) {
      change();
      states.push_back(Read(*m));
      recorder->Mark(static_cast<int>(states.size()) - 1);
    };
    step([&] {
      for (uint32_t id = 31; id <= 36; ++id) Post(*m, id, 0);
      m->FlushBuffers();
    });
    step([&] {
      for (int32_t r : {2, 17, 33}) Update(*m, r, 1);
      m->FlushBuffers();
    });
    step([&] {
      for (int32_t r : {3, 0, 20}) Delete(*m, r);
      m->FlushBuffers();
    });
    // The close writes what the table holds before it.
    for (uint32_t id = 37; id <= 39; ++id) Post(*m, id, 0);
    Update(*m, 5, 2);
    Delete(*m, m->RecordCount() - 1);
    states.push_back(Read(*m));
    m->CloseTable();
    recorder->Mark(static_cast<int>(states.size()) - 1);
    tvFreeDataManager(m);
  }

  crash::TImagePlan plan;
  plan.points = recorder->SyncPoints();
  const std::vector<size_t> writes = recorder->WritePoints();
  for (size_t i = 0; i < writes.size(); i += 6) plan.points.push_back(writes[i]);
  const std::vector<size_t> syncs = recorder->SyncPoints();
  for (size_t i = 1; i < syncs.size(); i += 3) plan.exhaustive_points.push_back(syncs[i]);
  plan.random_images = 2;
  int failures = 0;
  const int images = crash::ForEachImage(
      *recorder, plan,
      [&](const std::string& folder, const TCrashRecorder::TCut& cut, const std::string& what) {
        if (failures > 3) return;
        SCOPED_TRACE(what);
        std::unique_ptr<TStoreHost> host;
        try {
          host = std::make_unique<TStoreHost>(folder + "/db.vltlgr", false);
        } catch (const Exception& e) {
          ++failures;
          ADD_FAILURE() << "the database does not open: " << e.Message();
          return;
        }
        TQuorDataManager* m = OpenOn(*host);
        if (m == nullptr) {
          ++failures;
          ADD_FAILURE() << "the table does not open: status " << status_;
          return;
        }
        const Content content = Read(*m);
        ExpectIndexesSound(*m);
        tvFreeDataManager(m);
        const bool old_state = content == states.at(static_cast<size_t>(cut.committed));
        const bool new_state = cut.next >= 0 && content == states.at(static_cast<size_t>(cut.next));
        if (!old_state && !new_state) {
          ADD_FAILURE() << "the table is neither state " << cut.committed << " nor " << cut.next
                        << ": " << content.size() << " records";
        }
        census::ExpectMapsAgree(host->Store());
        if (::testing::Test::HasFailure()) ++failures;
      });
  std::printf("[ images   ] table flushes and close: %d\n", images);
}


// Checks every crash image of a recorded creation in the new store
// "new.vltlgr": no file, the empty store, or every table of `tables` whole
// (with its index "ByName"), the last of them holding `last_content`.
void TableStoreCrashTest::ExpectCreatedWhole(const TCrashRecorder& recorder,
                                             const std::vector<std::string>& tables,
                                             const Content& last_content) {
  crash::TImagePlan plan;
  plan.points = recorder.SyncPoints();
  plan.points.push_back(recorder.Ops().size());
  plan.random_images = 1;
  int failures = 0;
  const int images = crash::ForEachImage(
      recorder, plan,
      [&](const std::string& folder, const TCrashRecorder::TCut& cut, const std::string& what) {
        if (failures > 3) return;
        SCOPED_TRACE(what);
        const std::string image = folder + "/new.vltlgr";
        if (!faults::Exists(image)) {
          EXPECT_LT(cut.committed, 0) << "the created file is gone";
          return;
        }
        std::unique_ptr<TStoreHost> host;
        try {
          host = std::make_unique<TStoreHost>(image, false);
        } catch (const Exception& e) {
          ++failures;
          ADD_FAILURE() << "the file does not open: " << e.Message();
          return;
        }
        size_t present = 0;
        for (const std::string& table : tables) {
          for (const char* extension : {".dat", ".idx", ".bif", ".bdf"}) {
            if (host->TableFileExists(table + extension, 0)) ++present;
          }
        }
        if (present == 0) return;  // the empty store
        ASSERT_EQ(present, 4 * tables.size()) << "some of the tables' files only";
        for (const std::string& table : tables) {
          TQuorDataManager* m = OpenOn(*host, table);
          ASSERT_NE(m, nullptr) << table << ": status " << status_;
          EXPECT_TRUE(m->IndexExists("ByName")) << table;
          if (table == tables.back()) {
            EXPECT_EQ(Read(*m), last_content) << table;
          } else {
            EXPECT_EQ(m->RecordCount(), 0) << table;
          }
          ExpectIndexesSound(*m);
          tvFreeDataManager(m);
        }
        if (::testing::Test::HasFailure()) ++failures;
      });
  std::printf("[ images   ] creating %zu table(s): %d\n", tables.size(), images);
}

// A table's four files appear with their headers and indexes in one
// commit: a cut never leaves a table that exists but does not open.
TEST_F(TableStoreCrashTest, CreatingATableIsOneCommit) {
  faults::TTempDir dir(faults::MemoryBackedBase());
  auto recorder = std::make_shared<TCrashRecorder>();
  {
    TFolderEntriesScope names(recorder->FolderEntries());
    TStoreHost host(dir / "new.vltlgr", true, recorder->Factory());
    recorder->Mark(0);
    CreateTable(host, "T");
    recorder->Mark(1);
  }
  ExpectCreatedWhole(*recorder, {"T"}, {});
}

// A new file gets its tables, their indexes and the first records of one
// of them (as a new user file gets its lookup lists) in one commit: a cut
// anywhere, with any names since the folder's last sync undone, leaves no
// file, the empty store (which the program completes at the next open), or
// every table whole; never one table, or one without its records.
TEST_F(TableStoreCrashTest, CreatingTheTablesOfANewFileIsOneCommit) {
  faults::TTempDir dir(faults::MemoryBackedBase());
  auto recorder = std::make_shared<TCrashRecorder>();
  Content lists;
  {
    TFolderEntriesScope names(recorder->FolderEntries());
    TStoreHost host(dir / "new.vltlgr", true, recorder->Factory());
    recorder->Mark(0);
    TCommitGroup creation(host.GetFileSystem(0));
    CreateTable(host, "T");
    CreateTable(host, "U");
    TQuorDataManager* accounts = OpenOn(host, "T");
    ASSERT_NE(accounts, nullptr);
    TQuorDataManager* m = OpenOn(host, "U");
    ASSERT_NE(m, nullptr);
    for (uint32_t id = 1; id <= 4; ++id) Post(*m, id, 0);
    lists = Read(*m);
    tvFreeDataManager(m);
    tvFreeDataManager(accounts);
    creation.Commit();
    recorder->Mark(1);
  }
  ExpectCreatedWhole(*recorder, {"T", "U"}, lists);
}

// The first change after the index file was current marks that file stale
// before any changed record can reach the disk. In a journaled store every
// change reaches the disk in a commit with all that was written before it,
// so the mark costs no commit (three syncs) of its own: it goes with the
// records' first commit, where the matrix above checks it.
TEST_F(TableStoreCrashTest, TheStaleIndexMarkGoesWithTheFirstCommitOfRecords) {
  faults::TTempDir dir(faults::MemoryBackedBase());
  const std::string path = dir / "db.vltlgr";
  MakeTable(path);
  Content flushed;
  {
    auto recorder = std::make_shared<TCrashRecorder>();
    TStoreHost host(path, false, recorder->Factory());
    TQuorDataManager* m = OpenOn(host);
    ASSERT_NE(m, nullptr);
    const size_t before = recorder->SyncPoints().size();
    m->HoldFlush();
    Update(*m, 4, 1);
    Delete(*m, 7);
    EXPECT_EQ(recorder->SyncPoints().size(), before) << "a change made a commit before its flush";
    m->AllowFlush(false);
    m->FlushBuffers();
    EXPECT_GT(recorder->SyncPoints().size(), before);
    flushed = Read(*m);
    tvFreeDataManager(m);
  }

  // What the flush committed is what opens, with indexes that hold it.
  TStoreHost again(path, false);
  TQuorDataManager* reopened = OpenOn(again);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(Read(*reopened), flushed);
  ExpectIndexesSound(*reopened);
  tvFreeDataManager(reopened);
}

// A command that changes more records than the write log holds (its log
// flushes, and a table opened just before it would commit its header at the
// first flush) keeps the store at its last commit until the command's own
// commit: a kill before it (the files as the process left them) finds every
// record as before, and so does the next open after the program gives the
// command up (DiscardDataManagerChanges and a close, as its reload does).
class CommandBurstTest : public TableStoreCrashTest,
                         public ::testing::WithParamInterface<bool> {
 protected:
  // The versions that the records of "T" hold in the database at path, or
  // in a copy of its files as they are now (what a kill leaves).
  std::set<int32_t> Versions(const std::string& path, bool copy) {
    std::string open_path = path;
    if (copy) {
      const std::filesystem::path from = std::filesystem::path(path).parent_path();
      const std::filesystem::path to = from / "kill";
      std::filesystem::remove_all(to);
      std::filesystem::create_directories(to);
      for (const auto& entry : std::filesystem::directory_iterator(from)) {
        if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), to / entry.path().filename());
      }
      open_path = (to / std::filesystem::path(path).filename()).string();
    }
    std::set<int32_t> versions;
    TStoreHost host(open_path, false);
    TQuorDataManager* m = OpenOn(host);
    if (m == nullptr) {
      ADD_FAILURE() << "the table does not open: status " << status_;
      return versions;
    }
    for (int32_t r = 0; r < m->RecordCount(); ++r) {
      int32_t version;
      std::memcpy(&version, m->GetRecord(r) + m->Layout().FieldOffset(1), sizeof version);
      versions.insert(version);
    }
    EXPECT_EQ(m->RecordCount(), 30);
    tvFreeDataManager(m);
    return versions;
  }
};

TEST_P(CommandBurstTest, NothingOfACommandIsCommittedBeforeItsEnd) {
  const bool commit = GetParam();
  faults::TTempDir dir(faults::MemoryBackedBase());
  const std::string path = dir / "db.vltlgr";
  MakeTable(path);
  {
    TStoreHost host(path, false);
    TQuorDataManager* m = OpenOn(host);
    ASSERT_NE(m, nullptr);
    std::optional<TCommandScope> command(std::in_place);
    // 30 records, 340 times each: more changes than the log holds.
    for (int version = 1; version <= 340; ++version) {
      for (int32_t r = 0; r < 30; ++r) Update(*m, r, version);
    }
    EXPECT_EQ(Versions(path, true), std::set<int32_t>{0}) << "killed inside the command";
    if (commit) {
      command->Commit();
      EXPECT_EQ(Versions(path, true), std::set<int32_t>{340}) << "killed after the command";
      tvFreeDataManager(m);
    } else {
      command.reset();
      DiscardDataManagerChanges(host);
      try {
        tvFreeDataManager(m);
      } catch (const std::exception&) {
        // The store refuses the close's flush: it is given up.
      }
    }
  }
  EXPECT_EQ(Versions(path, false), std::set<int32_t>{commit ? 340 : 0});
}

INSTANTIATE_TEST_SUITE_P(CommittedOrDiscarded, CommandBurstTest, ::testing::Bool());

}  // namespace
}  // namespace vl
