// Test support: a single-file database whose table "T" has rows wide enough
// that a change of every row inside one command writes pages before the
// command's commit, whatever the clock does. The store holds changed pages
// back (8 MB in its write-back buffer, 8 MB more waiting for the journal);
// the table's log writes what it holds when it is due: at 10,000 entries,
// at its byte limit (a twentieth of the memory figure at open), or when its
// oldest entry is older than a second. The age rule cannot be counted on:
// one late change (a loaded machine) makes the log write a short stretch
// and count its entries from zero again, and the rest of the command may
// then stay in the log until the commit. Under WideTableConditions the
// clock moves only when the test moves it and the log's byte limit is
// kLogBytes: however the clock moves, the log has handed all but the last
// 4 MB of the 11,000 rows of about 1.7 KB (18.7 MB) to the store before the
// commit, well past its buffers, so that its writes reach the disk while
// the command runs.
//
// T: K integer (index ByK, unique), N integer, S string (most of the
// record). Row k holds K = k, N = k.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "engine/tests/open_table.h"
#include "platform/clock.h"
#include "platform/io_faults/io_faults.h"
#include "platform/memory_status.h"
#include "store/tests/temp_dir.h"

namespace vl::testing {

class WideTableFile {
 public:
  static constexpr int32_t kRows = 11000;
  static constexpr int32_t kWidth = 1700;
  static constexpr const char* kDatabase = "WIDE";
  // The memory figure under WideTableConditions, and the log's byte limit
  // that follows from it (the record cache, a third of it, holds T whole).
  static constexpr uint64_t kMemoryFigure = uint64_t{80} << 20;
  static constexpr int64_t kLogBytes = static_cast<int64_t>(kMemoryFigure / 20 + 1);

  // Opens the database component on path (made when missing).
  void OpenDatabase(const std::string& path) {
    database_ = std::make_unique<TQuorDatabase>();
    database_->SetDatabaseName(kDatabase);
    database_->SetDatabaseFileName(path);
    database_->Open();
  }
  // A table component on T, open.
  static std::unique_ptr<TQuorTable> OpenT() { return OpenTable(kDatabase, "T"); }
  TQuorDatabase& Database() { return *database_; }
  void CloseDatabase() {
    if (database_) database_->Close();
    database_.reset();
  }

  // Makes the file at path with kRows rows, committed, and closes it.
  void Make(const std::string& path) {
    OpenDatabase(path);
    {
      TQuorTable maker;
      maker.SetDatabaseName(kDatabase);
      maker.SetTableName("T");
      maker.FieldDefs().Add("K", ftInteger);
      maker.FieldDefs().Add("N", ftInteger);
      maker.FieldDefs().Add("S", ftString, kWidth);
      maker.IndexDefs().Add("ByK", "K", {ixUnique});
      maker.CreateTable();
    }
    std::unique_ptr<TQuorTable> t = OpenT();
    for (int32_t k = 1; k <= kRows; ++k) {
      t->Append();
      t->FieldByName("K").SetAsInteger(k);
      t->FieldByName("N").SetAsInteger(k);
      t->FieldByName("S").SetAsString(std::string(kWidth - 8, static_cast<char>('a' + k % 26)) +
                                      std::to_string(k));
      t->Post();
    }
    database_->CommitChanges();
    t.reset();
    CloseDatabase();
  }

  // A copy of a file made once for the test program, at folder/vault.qdb;
  // its path.
  static std::string CopyOfMade(const std::string& folder) {
    static const faults::TTempDir made_dir(faults::MemoryBackedBase());
    static const std::string made = [] {
      WideTableFile maker;
      maker.Make(made_dir / "made.qdb");
      ShutDownTableEngine();
      return made_dir / "made.qdb";
    }();
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/vault.qdb";
    std::filesystem::copy_file(made, path);
    return path;
  }

  // The sum of N over T and its row count, read through a fresh open of
  // path.
  std::pair<int64_t, int32_t> Sum(const std::string& path) {
    OpenDatabase(path);
    int64_t sum = 0;
    int32_t count = 0;
    {
      std::unique_ptr<TQuorTable> t = OpenT();
      for (t->First(); !t->Eof(); t->Next()) {
        sum += t->FieldByName("N").AsInteger();
        ++count;
      }
    }
    CloseDatabase();
    return {sum, count};
  }

 private:
  std::unique_ptr<TQuorDatabase> database_;
};

// The conditions the file's premise rests on, held for a test's run (made
// before the file is first opened): the clock stands still until the test
// moves it, and the memory figure is WideTableFile::kMemoryFigure.
struct WideTableConditions {
  ManualClock clock;
  ManualMemoryFigure memory{WideTableFile::kMemoryFigure};
};

// A fault for a table of cases: the fail_at-th counted step under the
// folder fails with error.
struct WideFaultCase {
  const char* name;
  int error;
  bool persistent;
  bool partial;
  int64_t fail_at;

  io_faults::TIoFaultPlan Plan(const std::string& folder) const {
    io_faults::TIoFaultPlan plan;
    plan.folder = folder;
    plan.fail_at = fail_at;
    plan.error = error;
    plan.persistent = persistent;
    plan.partial = partial;
    return plan;
  }
};

inline std::string WideFaultCaseName(const ::testing::TestParamInfo<WideFaultCase>& info) {
  return info.param.name;
}

}  // namespace vl::testing
