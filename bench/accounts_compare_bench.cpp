// The Accounts workload (create the table with its three case-insensitive
// indexes and add N records with their memos; close; reopen; read name,
// login and URL of every record in the order of each index; look up N/10
// account names (at most 10,000), each stopping at its first match; delete
// as many records and close) with this engine (the table in an encrypted
// database file on disk), with plain SQLite in this program (the engine's
// collation, and NOCASE beside it), and with SQLCipher through its own
// program, each peer with a cache that holds its database. Each run is a
// child process of its own, so that each peak memory figure is that
// engine's alone.
//
// Prints every figure (ms; file sizes in bytes; peak memory in MiB), each
// side's rows read, names found and rows left (the program fails when they
// differ), every side's cost per record, then one line per step and peer,
// "ratio STEP PEER VALUE" (engine time / peer time), for scripts. The add
// and delete ratios include their closes; the reopen is the open and its
// first read, each side's key derivation included (SQLCipher's is also
// shown on a line of its own); reopen_read is the reopen and the read
// together.
//
// Usage: accounts_compare_bench [--records N] [--engine-only] [work folder]
//   N defaults to 100000 (the sizes measured are 10000, 100000, 1000000);
//   the folder defaults to the temporary folder. --engine-only runs the
//   engine alone (for profiling it) and prints its figures without ratios.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/collation.h"
#include "bench/engine_accounts.h"
#include "bench/peak_memory.h"
#include "bench/sqlite_accounts.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/stored_bytes.h"
#include "platform/stream.h"

namespace vl::bench {
namespace {


Figures RunEngine(const std::filesystem::path& folder, int records) {
  InitCollation("en_US");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::vector<Account> accounts = MakeAccounts(records);
  const int samples = SampleCount(records);
  const std::filesystem::path file = folder / "accounts.qdb";
  Figures f;
  Stopwatch watch;
  TQuorDatabase database;
  OpenBenchDatabase(database, file);
  FillEngineAccounts(*database.Manager(), accounts);
  f.add = watch.Lap();
  database.Close();
  f.add_close = watch.Lap();
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    f.file_bytes += static_cast<double>(entry.file_size());

  AccountsClient client(records);
  database.SetPassword(kAccountsFilePassword);  // closing forgot it
  watch.Lap();
  database.Open();
  TTableFileHost* host = database.Manager();
  TQuorDataManager* m = tvGetDataManager("Accounts", host);
  if (m->ConnectDataset(client) != kTableOpened) std::exit(1);
  f.reopen = watch.Lap();
  const TRecordLayout& layout = m->Layout();

  // The fields SQLite decodes: name and login from the record, the URL memo.
  int64_t sum = 0;
  TTableIndexes& indexes = m->Indexes();
  TMemoryStream url;
  for (const char* name : {"Account Name", "Category", "Account Type"}) {
    const int32_t index = indexes.IndexNo(name);
    indexes.SortIndex(index, 1);
    const TIndexArray& array = indexes.Array(index);
    for (int32_t p = 0; p < array.Count(); ++p) {
      ++f.rows_read;
      const int32_t rec_no = array.At(p);
      const uint8_t* record = m->GetRecord(rec_no);
      sum += static_cast<int64_t>(
          strnlen(reinterpret_cast<const char*>(record + layout.FieldOffset(kName)),
                  static_cast<size_t>(layout.FieldSize(kName))) +
          strnlen(reinterpret_cast<const char*>(record + layout.FieldOffset(kLogin)),
                  static_cast<size_t>(layout.FieldSize(kLogin))));
      url.Clear();
      m->ReadBLOBValue(&url, kUrl, rec_no);
      sum += url.Length();
    }
  }
  f.read = watch.Lap();

  // Each look-up stops at the first match, as SQLite's LIMIT 1 does: the
  // first record at or after the name in the index, checked to hold it.
  const int32_t by_name = indexes.IndexNo("Account Name");
  std::vector<uint8_t> key(static_cast<size_t>(layout.RecordSize()), 0);
  for (int pick : Picks(samples, 5, records)) {
    const std::string& name = accounts[static_cast<size_t>(pick)].name;
    std::memset(key.data(), 0, key.size());
    std::memcpy(key.data() + layout.FieldOffset(kName), name.data(), name.size());
    const TIndexArray& array = indexes.Array(by_name);
    const int32_t position = array.FindInsertPosition(indexes.Order(by_name), key.data());
    if (position >= array.Count()) continue;
    const uint8_t* record = m->GetRecord(array.At(position));
    const std::string_view found(
        reinterpret_cast<const char*>(record + layout.FieldOffset(kName)),
        strnlen(reinterpret_cast<const char*>(record + layout.FieldOffset(kName)),
                static_cast<size_t>(layout.FieldSize(kName))));
    if (CollateStrIComp(found, name) != 0) continue;
    sum += layout.RecordId(record);
    ++f.found;
  }
  f.lookups = watch.Lap();

  const int32_t by_id = indexes.IndexNo("@RecNo");
  for (int pick : Picks(samples, 9, records)) {
    const auto id = static_cast<uint32_t>(pick + 1);
    const TIndexArray& array = indexes.Array(by_id);
    const int32_t position = array.LowerBound([&](int32_t rec_no) {
      const uint32_t other = layout.RecordId(m->GetRecord(rec_no));
      return id < other ? -1 : id > other ? 1 : 0;
    });
    const int32_t rec_no = array.At(position);
    m->tvDeleteRecord(by_id, rec_no);
    m->DeleteBLOBRecord(rec_no);
  }
  f.deletes = watch.Lap();
  f.rows_left = m->RecordCount();
  watch.Lap();
  m->DisconnectDataset(client);
  database.Close();
  f.delete_close = watch.Lap();
  if (sum == 42) std::puts("");
  ShutDownTableEngine();
  std::filesystem::remove_all(folder);
  f.peak_kib = PeakMemoryKiB();
  return f;
}

// Runs one engine's workload in a child process and reads its figures back.
template <typename Run>
bool InChild(Run run, Figures& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(fds[0]);
    FILE* to_parent = fdopen(fds[1], "w");
    std::fflush(stdout);
    const Figures f = run();
    std::fwrite(&f, sizeof f, 1, to_parent);
    std::fclose(to_parent);
    _exit(0);
  }
  close(fds[1]);
  FILE* from_child = fdopen(fds[0], "r");
  const bool read = std::fread(&out, sizeof out, 1, from_child) == 1;
  std::fclose(from_child);
  int status = 0;
  waitpid(child, &status, 0);
  return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunSqlCipher(const std::string& path, int records, Figures& f) {
#ifdef VL_SQLCIPHER_PROGRAM
  const std::string command =
      std::string(VL_SQLCIPHER_PROGRAM) + " '" + path + "' " + std::to_string(records);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  const bool scanned = ScanFigures(pipe, f);
  return pclose(pipe) == 0 && scanned;
#else
  (void)path;
  (void)records;
  (void)f;
  return false;
#endif
}

struct Column {
  const char* name;
  Figures f;
  bool present;
};

// A column's figure, or "-" where the column is absent or not among the
// columns that have it (from: the first that has it).
void PrintRow(const char* step, const Column* columns, int count, double Figures::*field,
              double scale = 1, int from = 0) {
  std::printf("%-22s", step);
  for (int i = 0; i < count; ++i) {
    if (columns[i].present && i >= from) std::printf(" %13.1f", columns[i].f.*field * scale);
    else std::printf(" %13s", "-");
  }
  std::printf("\n");
}

void PrintPerRecord(const char* who, const Figures& e, int records) {
  const int samples = SampleCount(records);
  std::printf("%s per record (us), %d records: add %.2f, delete %.2f, reopen %.4f, read %.3f, "
              "look up %.3f\n",
              who, records, (e.add + e.add_close) * 1000 / records,
              (e.deletes + e.delete_close) * 1000 / samples, e.reopen * 1000 / records,
              e.read * 1000 / records, e.lookups * 1000 / samples);
}

void PrintEngineFigures(const Figures& e, int records) {
  std::printf("engine, %d records (ms): add %.1f, close %.1f, reopen %.1f, read %.1f, "
              "look up %.1f, delete %.1f, close %.1f; file %.1f MiB, peak %.1f MiB\n",
              records, e.add, e.add_close, e.reopen, e.read, e.lookups, e.deletes,
              e.delete_close, e.file_bytes / (1024 * 1024), e.peak_kib / 1024);
  PrintPerRecord("engine", e, records);
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl::bench;
  int records = kAccounts;
  bool engine_only = false;
  std::filesystem::path work = std::filesystem::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) records = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--engine-only") == 0) engine_only = true;
    else work = argv[i];
  }
  if (records < 10 || records > 10000000) {
    std::fprintf(stderr, "--records takes a count from 10 to 10000000\n");
    return 2;
  }
  Column columns[4] = {{"engine", {}, false},
                       {"sqlite", {}, false},
                       {"sqlite-nocase", {}, false},
                       {"sqlcipher", {}, false}};
  columns[0].present =
      InChild([&] { return RunEngine(work / "vl_accounts_engine", records); }, columns[0].f);
  if (engine_only) {
    if (!columns[0].present) return 1;
    PrintEngineFigures(columns[0].f, records);
    return 0;
  }
  columns[1].present = InChild(
      [&] { return RunSqlite((work / "vl_accounts_sqlite.db").string(), "", records, "VLCI"); },
      columns[1].f);
  columns[2].present = InChild(
      [&] { return RunSqlite((work / "vl_accounts_sqlite.db").string(), "", records, "NOCASE"); },
      columns[2].f);
  columns[3].present =
      RunSqlCipher((work / "vl_accounts_sqlcipher.db").string(), records, columns[3].f);
  if (!columns[0].present || !columns[1].present) {
    std::fprintf(stderr, "a run failed\n");
    return 1;
  }

  const int samples = SampleCount(records);
  std::printf("Accounts workload, %d records, %d look-ups and deletes\n", records, samples);
  std::printf("%-22s", "step (ms)");
  for (const Column& c : columns) std::printf(" %13s", c.name);
  std::printf("\n");
  PrintRow("add", columns, 4, &Figures::add);
  PrintRow("close after add", columns, 4, &Figures::add_close);
  PrintRow("reopen", columns, 4, &Figures::reopen);
  // Only SQLCipher's key derivation is timed apart (the engine's is in its
  // reopen; plain SQLite has none).
  PrintRow(" of which key deriv.", columns, 4, &Figures::key, 1, 3);
  PrintRow("read 3 orders", columns, 4, &Figures::read);
  PrintRow("look up", columns, 4, &Figures::lookups);
  PrintRow("delete", columns, 4, &Figures::deletes);
  PrintRow("close after delete", columns, 4, &Figures::delete_close);
  PrintRow("file size (MiB)", columns, 4, &Figures::file_bytes, 1.0 / (1024 * 1024));
  PrintRow("peak memory (MiB)", columns, 4, &Figures::peak_kib, 1.0 / 1024);
  PrintRow("rows read", columns, 4, &Figures::rows_read);
  PrintRow("names found", columns, 4, &Figures::found);
  PrintRow("rows left", columns, 4, &Figures::rows_left);
  const Figures& e = columns[0].f;
  for (const Column& c : columns)
    if (c.present) PrintPerRecord(c.name, c.f, records);

  struct Step {
    const char* name;
    double (*time)(const Figures&);
  };
  const Step steps[] = {
      {"add", [](const Figures& f) { return f.add + f.add_close; }},
      {"delete", [](const Figures& f) { return f.deletes + f.delete_close; }},
      {"reopen", [](const Figures& f) { return f.reopen; }},
      {"read", [](const Figures& f) { return f.read; }},
      {"reopen_read", [](const Figures& f) { return f.reopen + f.read; }},
      {"lookup", [](const Figures& f) { return f.lookups; }},
  };
  const char* peers[] = {"sqlite", "sqlite_nocase", "sqlcipher"};
  for (const Step& step : steps) {
    for (int p = 0; p < 3; ++p) {
      if (!columns[p + 1].present) continue;
      const double peer = step.time(columns[p + 1].f);
      std::printf("ratio %s %s %.3f\n", step.name, peers[p], peer > 0 ? step.time(e) / peer : 0.0);
    }
  }
  if (!columns[3].present) std::printf("(SQLCipher figures unavailable)\n");
  for (const Column& c : columns) {
    if (c.present && (c.f.rows_read != e.rows_read || c.f.found != e.found ||
                      c.f.rows_left != e.rows_left)) {
      std::fprintf(stderr, "accounts_compare_bench: %s read, found or kept other rows than the engine\n",
                   c.name);
      return 1;
    }
  }
  return 0;
}
