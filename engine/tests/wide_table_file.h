// Test support: a single-file database whose table "T" has rows wide enough
// that a change of every row writes pages before the command's commit. The
// store holds changed pages back (8 MB in its write-back buffer, 8 MB more
// waiting for the journal) and the table's log flushes every 10,000
// changes at the latest: 11,000 rows of about 1.7 KB go past both at the
// first flush, so that its writes reach the disk while the command runs.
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
#include "platform/io_faults/io_faults.h"
#include "store/tests/temp_dir.h"

namespace vl::testing {

class WideTableFile {
 public:
  static constexpr int32_t kRows = 11000;
  static constexpr int32_t kWidth = 1700;
  static constexpr const char* kDatabase = "WIDE";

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
