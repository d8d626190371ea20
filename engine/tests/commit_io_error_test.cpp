// A commit of a database file that the disk refuses part-way keeps nothing
// of it. For k = 1, 2, ... the k-th write, growth, sync, create, rename or
// delete under the test's folder fails (a full disk, a failing disk, the
// file-size limit), until the operation runs to its end; each time the
// caller's own failure path runs (discard the tables' changes, close the
// tables and the database), and the reopened file must hold exactly its
// last commit (the new state when only the close after the commit failed,
// writing the index files); a retry with room must then give exactly the
// new state.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/quor_table.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/io_faults/io_faults.h"
#include "base/collation.h"
#include "engine/engine_state.h"
#include "store/tests/temp_dir.h"
#include "store/commit_group.h"
#include "store/store_journal.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
namespace io = vl::io_faults;

// A table's content: K -> N, M (its size and hash), B (the same), F.
using Row = std::tuple<int32_t, size_t, size_t, size_t, size_t, std::string>;
using Content = std::map<int32_t, Row>;
// Every table of the file by name.
using Contents = std::map<std::string, Content>;

// Bytes that compress little, the same for the same seed.
std::string Noise(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xFF);
  }
  return out;
}

class CommitIoErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    store_folder_ = dir_ / "store";
    fs::create_directories(store_folder_);
    path_ = store_folder_ + "/vault.qdb";
  }
  void TearDown() override {
    io::Disarm();
    Disconnect();
    ShutDownTableEngine();
  }

  // The database component and one component per table, connected.
  void Connect(const std::vector<std::string>& tables) {
    database_ = std::make_unique<TQuorDatabase>();
    database_->SetDatabaseName("IOE");
    database_->SetDatabaseFileName(path_);
    database_->SetDatabaseFileMode(dfmNormal);
    database_->SetPassword("pw");
    database_->Open();
    for (const std::string& name : tables) {
      auto table = std::make_unique<TQuorTable>();
      table->SetDatabaseName("IOE");
      table->SetTableName(name);
      open_.push_back(std::move(table));
    }
  }
  // The caller's failure path, or its plain close: nothing of it may raise.
  void Disconnect(bool discard = false) {
    if (discard && database_ && database_->Manager() != nullptr) {
      DiscardDataManagerChanges(*database_->Manager());
    }
    for (auto& table : open_) table->Close();
    open_.clear();
    if (database_) database_->Close();
    database_.reset();
  }
  TQuorTable& Table(size_t i) { return *open_.at(i); }

  static void Define(TQuorTable& table) {
    table.FieldDefs().Add("K", ftInteger);
    table.FieldDefs().Add("N", ftInteger);
    table.FieldDefs().Add("M", ftMemo);
    table.FieldDefs().Add("B", ftBlob);
    table.FieldDefs().Add("F", ftFmtMemo);
    table.IndexDefs().Add("ByK", "K", {ixUnique});
    table.SetBLOBCompression(1);
  }
  static void CreateTables(TQuorDatabase&, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      TQuorTable maker;
      maker.SetDatabaseName("IOE");
      maker.SetTableName(name);
      Define(maker);
      maker.CreateTable();
    }
  }
  static void Put(TQuorTable& table, int32_t k, int32_t n, size_t memo, size_t blob) {
    table.FieldByName("K").SetAsInteger(k);
    table.FieldByName("N").SetAsInteger(n);
    table.FieldByName("M").SetAsString("memo " + std::to_string(k) + " " +
                                       std::string(memo, static_cast<char>('a' + n % 26)));
    table.FieldByName("B").SetAsString(Noise(blob, static_cast<uint32_t>(k * 31 + n)));
    table.FieldByName("F").SetAsString("{\\rtf1 " + std::to_string(k * 7 + n) + "}");
  }
  static void Append(TQuorTable& table, int32_t k, int32_t n, size_t memo, size_t blob) {
    table.Append();
    Put(table, k, n, memo, blob);
    table.Post();
  }
  static void Goto(TQuorTable& table, int32_t k) {
    if (!table.Locate("K", Variant(k), {})) throw Exception("no record " + std::to_string(k));
  }

  static Content Read(TQuorTable& table) {
    Content out;
    for (table.First(); !table.Eof(); table.Next()) {
      const std::string memo = table.FieldByName("M").AsString();
      const std::string blob = table.FieldByName("B").AsString();
      out[table.FieldByName("K").AsInteger()] =
          Row(table.FieldByName("N").AsInteger(), memo.size(), std::hash<std::string>()(memo),
              blob.size(), std::hash<std::string>()(blob), table.FieldByName("F").AsString());
    }
    return out;
  }
  // What the file holds, read through a fresh open; empty when there is no
  // file.
  Contents ReadFile(const std::vector<std::string>& tables) {
    Contents out;
    if (!fs::exists(path_)) return out;
    Connect({});
    for (const std::string& name : tables) {
      TQuorTable table;
      table.SetDatabaseName("IOE");
      table.SetTableName(name);
      if (!table.Exists()) continue;
      table.Open();
      out[name] = Read(table);
      table.Close();
    }
    Disconnect();
    return out;
  }

  // The commit of a table with 60 records: edits (small memos, a few KB
  // and 70 KB values), appends and deletes.
  static void ChangeOne(TQuorTable& t) {
    for (int32_t k = 1; k <= 8; ++k) {
      Goto(t, k);
      t.Edit();
      Put(t, k, 100 + k, k % 2 == 0 ? 3000 : 10, k <= 3 ? 70000 : 200);
      t.Post();
    }
    for (int32_t k = 30; k <= 32; ++k) {
      Goto(t, k);
      t.Delete();
    }
    for (int32_t k = 61; k <= 70; ++k) Append(t, k, k, k % 3 == 0 ? 4000 : 20, k == 65 ? 70000 : 50);
  }
  static void Seed(TQuorTable& t, int32_t count) {
    for (int32_t k = 1; k <= count; ++k) Append(t, k, k, k % 5 == 0 ? 2500 : 15, k % 10 == 0 ? 5000 : 100);
  }

 public:
  struct Operation {
    std::vector<std::string> tables;
    // Makes the state before (committed and closed); empty for none.
    std::function<void(CommitIoErrorTest&)> before;
    // The change and its commit, on a connected database.
    std::function<void(CommitIoErrorTest&)> change;
  };

 protected:
  // The change on the file as it stands, committed; raises what it raises.
  // committed (when given) is set once the commit returned: a failure after
  // it is the close's, which cannot take back what the commit wrote.
  void RunChange(const Operation& op, bool* committed = nullptr) {
    Connect({});
    op.change(*this);
    database_->CommitChanges();
    if (committed != nullptr) *committed = true;
    Disconnect();
  }

  // Fails the k-th counted step for k = 1, 2, ... as the plan says, until
  // the operation runs to its end. Returns the number of runs.
  int FailEveryStep(const Operation& op, io::TIoFaultPlan plan) {
    fs::remove_all(store_folder_);
    fs::create_directories(store_folder_);
    if (op.before) op.before(*this);
    const Contents before = ReadFile(op.tables);
    // The new state, made once without faults on a copy.
    const std::string saved = dir_ / "saved";
    fs::remove_all(saved);
    fs::copy(store_folder_, saved, fs::copy_options::recursive);
    RunChange(op);
    const Contents after = ReadFile(op.tables);
    EXPECT_NE(before, after);
    plan.folder = store_folder_;
    int runs = 0;
    for (int64_t k = 1;; ++k) {
      fs::remove_all(store_folder_);
      fs::copy(saved, store_folder_, fs::copy_options::recursive);
      ++runs;
      plan.fail_at = k;
      bool done = false;
      bool committed = false;
      std::string failure;
      {
        io::TIoFaultScope faults(plan);
        try {
          RunChange(op, &committed);
          done = true;
        } catch (const std::exception& e) {
          failure = e.what();
          try {
            Disconnect(true);
          } catch (const std::exception& close_error) {
            ADD_FAILURE() << "k=" << k << ": the failure path raised: " << close_error.what()
                          << " (after: " << failure << ")";
            open_.clear();
            database_.reset();
          }
        }
        if (!faults.Injected()) {
          EXPECT_TRUE(done) << "k=" << k << ": failed without a fault: " << failure;
          faults.Disarm();
          EXPECT_EQ(ReadFile(op.tables), after) << "k=" << k;
          return runs;
        }
      }
      const Contents now = ReadFile(op.tables);
      if (done || committed) {
        EXPECT_EQ(now, after) << "k=" << k << ": the commit reported success";
      } else {
        EXPECT_EQ(now, before) << "k=" << k << ": after \"" << failure << "\"";
        EXPECT_FALSE(fs::exists(TStoreJournal::NameFor(path_))) << "k=" << k;
        // With room again, the same change gives exactly the new state.
        RunChange(op);
        EXPECT_EQ(ReadFile(op.tables), after) << "k=" << k << ": the retry";
      }
      if (HasFailure()) return runs;
    }
  }

 public:
  static Operation OneTable() {
    return {{"T"},
            [](CommitIoErrorTest& t) {
              t.Connect({});
              CreateTables(*t.database_, {"T"});
              t.Connect1("T");
              Seed(t.Table(0), 60);
              t.database_->CommitChanges();
              t.Disconnect();
            },
            [](CommitIoErrorTest& t) {
              t.Connect1("T");
              ChangeOne(t.Table(0));
            }};
  }
  static Operation TwoTables() {
    return {{"T", "U"},
            [](CommitIoErrorTest& t) {
              t.Connect({});
              CreateTables(*t.database_, {"T", "U"});
              t.Connect1("T");
              t.Connect1("U");
              Seed(t.Table(0), 30);
              Seed(t.Table(1), 20);
              t.database_->CommitChanges();
              t.Disconnect();
            },
            [](CommitIoErrorTest& t) {
              t.Connect1("T");
              t.Connect1("U");
              TQuorTable& a = t.Table(0);
              TQuorTable& b = t.Table(1);
              Goto(a, 3);
              a.Edit();
              Put(a, 3, 333, 5000, 70000);
              a.Post();
              Append(a, 31, 31, 10, 10);
              Goto(b, 7);
              b.Delete();
              Goto(b, 8);
              b.Edit();
              Put(b, 8, 888, 20, 3000);
              b.Post();
              Append(b, 21, 21, 3000, 100);
            }};
  }
  static Operation NewStore() {
    return {{"T", "U"},
            nullptr,
            [](CommitIoErrorTest& t) {
              // One commit, as the program makes a new file.
              TCommitGroup creation(t.database_->Manager()->GetFileSystem(0));
              CreateTables(*t.database_, {"T", "U"});
              t.Connect1("T");
              t.Connect1("U");
              Seed(t.Table(0), 12);
              Seed(t.Table(1), 3);
              t.database_->CommitChanges();
              creation.Commit();
            }};
  }

 protected:
  // Opens one more table component on the connected database.
  void Connect1(const std::string& name) {
    if (!database_) Connect({});
    auto table = std::make_unique<TQuorTable>();
    table->SetDatabaseName("IOE");
    table->SetTableName(name);
    table->Open();
    open_.push_back(std::move(table));
  }

  // The changes wait in the tables' logs for the commit under test: a log a
  // second old would write them, and the periodic commit after it keep
  // part of them, whenever a change comes late (a loaded machine). The
  // clock stands still.
  ManualClock clock_;
  // In memory: the loops sync the store hundreds of times.
  faults::TTempDir dir_{faults::MemoryBackedBase()};
  std::string store_folder_;
  std::string path_;
  std::unique_ptr<TQuorDatabase> database_;
  std::vector<std::unique_ptr<TQuorTable>> open_;
};

// The file-size limit as a user meets it: 20 BLOBs grown to 70,000 bytes
// and 10 appends do not fit; the discard and close that follow keep
// nothing of them.
TEST_F(CommitIoErrorTest, ACommitPastTheFileSizeLimitKeepsNothingOfIt) {
  OneTable().before(*this);
  const Contents before = ReadFile({"T"});
  Connect1("T");
  TQuorTable& t = Table(0);
  for (int32_t k = 1; k <= 20; ++k) {
    Goto(t, k);
    t.Edit();
    t.FieldByName("B").SetAsString(Noise(70000, static_cast<uint32_t>(k)));
    t.Post();
  }
  for (int32_t k = 61; k <= 70; ++k) Append(t, k, k, 10, 10);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = static_cast<rlim_t>(st.st_size) + 8192;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  std::string failure;
  try {
    database_->CommitChanges();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(failure.empty());
  EXPECT_NO_THROW(Disconnect(true));
  EXPECT_EQ(ReadFile({"T"}), before) << failure;
  EXPECT_FALSE(fs::exists(TStoreJournal::NameFor(path_)));
}

struct FaultCase {
  const char* name;
  CommitIoErrorTest::Operation (*operation)();
  int error;
  bool persistent;
  bool partial;
};

class CommitIoErrorCaseTest : public CommitIoErrorTest,
                              public ::testing::WithParamInterface<FaultCase> {};

// Each fault from the first counted step of the operation to its last: a
// full disk, a failing disk and the file-size limit go on failing once
// met (as they do); a write cut short first writes half its bytes; a
// one-shot fault fails one step alone, a rename or a delete too.
TEST_P(CommitIoErrorCaseTest, AFaultAtAnyStepKeepsExactlyTheLastCommit) {
  const FaultCase& c = GetParam();
  io::TIoFaultPlan plan;
  plan.error = c.error;
  plan.persistent = c.persistent;
  plan.partial = c.partial;
  EXPECT_GT(FailEveryStep(c.operation(), plan), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CommitIoErrorCaseTest,
    ::testing::Values(
        FaultCase{"OneTableFullDisk", &CommitIoErrorTest::OneTable, ENOSPC, true, false},
        FaultCase{"OneTableFailingDisk", &CommitIoErrorTest::OneTable, EIO, true, false},
        FaultCase{"OneTableSizeLimit", &CommitIoErrorTest::OneTable, EFBIG, true, false},
        FaultCase{"OneTablePartialWrites", &CommitIoErrorTest::OneTable, ENOSPC, true, true},
        FaultCase{"OneTableOneShot", &CommitIoErrorTest::OneTable, EIO, false, false},
        FaultCase{"TwoTablesFullDisk", &CommitIoErrorTest::TwoTables, ENOSPC, true, false},
        FaultCase{"TwoTablesFailingDisk", &CommitIoErrorTest::TwoTables, EIO, true, false},
        FaultCase{"TwoTablesSizeLimit", &CommitIoErrorTest::TwoTables, EFBIG, true, false},
        FaultCase{"TwoTablesOneShotPartial", &CommitIoErrorTest::TwoTables, EIO, false, true},
        FaultCase{"NewStoreFullDisk", &CommitIoErrorTest::NewStore, ENOSPC, true, false},
        FaultCase{"NewStoreFailingDisk", &CommitIoErrorTest::NewStore, EIO, true, false},
        FaultCase{"NewStoreSizeLimit", &CommitIoErrorTest::NewStore, EFBIG, true, false},
        FaultCase{"NewStoreOneShot", &CommitIoErrorTest::NewStore, ENOSPC, false, false}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
