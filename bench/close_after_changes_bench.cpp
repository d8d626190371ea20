// What a flush or a close costs after a few changes, by table size: the
// Accounts table (bench/engine_accounts.h) in an encrypted database file on
// disk, filled with N records and closed; then, per kind of change, the
// table is opened, changed a few times and flushed or closed, and only the
// flush or the close is timed (each a commit of the store). The goal is a
// cost that follows the changes, not the table: the same figure at every
// size.
//
// Prints, per size, the median and the slowest of kRepeats runs (ms), then
// "ratio STEP SIZE/10000 VALUE" lines: the median at that size over the
// median at 10,000 records.
//
// Usage: close_after_changes_bench [--records N]... [work folder]
//   the sizes default to 10000, 100000 and 1000000.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/collation.h"
#include "bench/engine_accounts.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "platform/stream.h"

namespace vl::bench {
namespace {

constexpr int kRepeats = 5;
constexpr int kChanges = 100;

struct Step {
  const char* name;
  int changes;       // changes before the timed flush or close
  bool close;        // timed: the close (else the flush with its commit)
  void (*change)(TQuorDataManager& m, std::mt19937& random, int i);
};

void ChangePassword(TQuorDataManager& m, std::mt19937& random, int) {
  const auto rec_no = static_cast<int32_t>(random() % static_cast<uint32_t>(m.RecordCount()));
  std::vector<uint8_t> record(m.GetRecord(rec_no), m.GetRecord(rec_no) + m.Layout().RecordSize());
  const std::string text = Word(random, 4, 6) + std::to_string(random());
  std::memset(record.data() + m.Layout().FieldOffset(kPassword), 0,
              static_cast<size_t>(m.Layout().FieldSize(kPassword)));
  std::memcpy(record.data() + m.Layout().FieldOffset(kPassword), text.data(),
              std::min<size_t>(text.size(), static_cast<size_t>(m.Layout().FieldSize(kPassword) - 1)));
  m.UpdateRecord(record.data(), 0, rec_no);
}

void ChangeName(TQuorDataManager& m, std::mt19937& random, int) {
  const auto rec_no = static_cast<int32_t>(random() % static_cast<uint32_t>(m.RecordCount()));
  std::vector<uint8_t> record(m.GetRecord(rec_no), m.GetRecord(rec_no) + m.Layout().RecordSize());
  const std::string text = Word(random, 2, 4) + " " + std::to_string(random() % 1000);
  std::memset(record.data() + m.Layout().FieldOffset(kName), 0,
              static_cast<size_t>(m.Layout().FieldSize(kName)));
  std::memcpy(record.data() + m.Layout().FieldOffset(kName), text.data(), text.size());
  m.UpdateRecord(record.data(), 0, rec_no);
}

void ChangeNotes(TQuorDataManager& m, std::mt19937& random, int) {
  const auto rec_no = static_cast<int32_t>(random() % static_cast<uint32_t>(m.RecordCount()));
  TMemoryStream notes;
  notes.WriteText("Security question: " + Word(random, 3, 6) + ".");
  m.WriteBLOBValue(&notes, kNotes, rec_no);
  std::vector<uint8_t> record(m.GetRecord(rec_no), m.GetRecord(rec_no) + m.Layout().RecordSize());
  m.Layout().SetNull(record.data(), kNotes, false);
  m.UpdateRecord(record.data(), 0, rec_no);
}

void AddAccount(TQuorDataManager& m, std::mt19937& random, int) {
  static uint32_t next_id = 50000000;
  const TRecordLayout& layout = m.Layout();
  std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()), 0);
  Account a;
  a.name = Word(random, 2, 4) + " " + std::to_string(random() % 1000);
  a.login = Word(random, 2, 3) + "@mail.test";
  a.url = "https://www." + Word(random, 2, 3) + ".test/";
  PutAccountTexts(layout, record, a, next_id++);
  for (int field = 0; field < layout.FieldCount(); ++field)
    layout.SetNull(record.data(), field, field == kUrl || field == kNotes);
  m.AddRecord(record.data(), 0);
  m.tvAddBLOBRecord();
  TMemoryStream url;
  url.WriteText(a.url);
  m.WriteBLOBValue(&url, kUrl, m.RecordCount() - 1);
}

void DeleteAccount(TQuorDataManager& m, std::mt19937& random, int) {
  const auto rec_no = static_cast<int32_t>(random() % static_cast<uint32_t>(m.RecordCount()));
  m.tvDeleteRecord(0, rec_no);
  m.DeleteBLOBRecord(rec_no);
}

const Step kSteps[] = {
    {"flush_1_field_edit", 1, false, ChangePassword},
    {"flush_1_memo_edit", 1, false, ChangeNotes},
    {"flush_1_add", 1, false, AddAccount},
    {"close_100_field_edits", kChanges, true, ChangePassword},
    {"close_100_name_edits", kChanges, true, ChangeName},
    {"close_100_memo_edits", kChanges, true, ChangeNotes},
    {"close_100_adds", kChanges, true, AddAccount},
    {"close_100_deletes", kChanges, true, DeleteAccount},
};

struct Result {
  double median = 0;
  double slowest = 0;
};

std::map<std::string, Result> RunSize(const std::filesystem::path& folder, int records) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  TQuorDatabase database;
  OpenBenchDatabase(database, folder / "accounts.qdb");
  FillEngineAccounts(*database.Manager(), MakeAccounts(records));
  std::map<std::string, Result> results;
  std::mt19937 random(7);
  AccountsClient client(records);
  for (const Step& step : kSteps) {
    std::vector<double> times;
    for (int r = 0; r < kRepeats; ++r) {
      TQuorDataManager* m = tvGetDataManager("Accounts", database.Manager());
      if (m->ConnectDataset(client) != kTableOpened) std::exit(1);
      for (int i = 0; i < step.changes; ++i) step.change(*m, random, i);
      Stopwatch watch;
      if (step.close) {
        m->DisconnectDataset(client);
        times.push_back(watch.Lap());
      } else {
        m->FlushBuffers();
        times.push_back(watch.Lap());
        m->DisconnectDataset(client);
      }
    }
    std::sort(times.begin(), times.end());
    results[step.name] = {times[times.size() / 2], times.back()};
  }
  database.Close();
  ShutDownTableEngine();
  std::filesystem::remove_all(folder);
  return results;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl::bench;
  std::vector<int> sizes;
  std::filesystem::path work = std::filesystem::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      sizes.push_back(std::atoi(argv[++i]));
      if (sizes.back() < 100 || sizes.back() > 10000000) {
        std::fprintf(stderr, "--records takes a count from 100 to 10000000\n");
        return 2;
      }
    } else {
      work = argv[i];
    }
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  vl::InitCollation("en_US");
  std::vector<std::map<std::string, Result>> all;
  for (int size : sizes) all.push_back(RunSize(work / "vl_close_after_changes", size));

  std::printf("Flush or close after a few changes, encrypted file on disk (ms, median / slowest of %d)\n",
              kRepeats);
  std::printf("%-24s", "step");
  for (int size : sizes) std::printf("%22d", size);
  std::printf("\n");
  for (const Step& step : kSteps) {
    std::printf("%-24s", step.name);
    for (const auto& results : all) {
      const Result& r = results.at(step.name);
      std::printf("%13.2f /%7.2f", r.median, r.slowest);
    }
    std::printf("\n");
  }
  for (const Step& step : kSteps) {
    const double base = all.front().at(step.name).median;
    for (size_t s = 1; s < sizes.size(); ++s) {
      std::printf("ratio %s %d/%d %.2f\n", step.name, sizes[s], sizes.front(),
                  base > 0 ? all[s].at(step.name).median / base : 0.0);
    }
  }
  return 0;
}
