// The Accounts workload (create the table with its three case-insensitive
// indexes and add 100,000 records with their memos; close; reopen; read
// every record in the order of each index; look up 10,000 account names;
// delete 10,000 records and close) with this engine (the table in an
// encrypted database file on disk), with plain SQLite in this program, and with
// SQLCipher through its own program, printing every figure (ms) and the
// ratios of this engine's to the others'.
//
// Usage: accounts_compare_bench [work folder] (default: the temporary folder)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/collation.h"
#include "bench/engine_accounts.h"
#include "bench/sqlite_accounts.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/stored_bytes.h"
#include "platform/stream.h"

namespace vl::bench {
namespace {

constexpr const char* kFilePassword = "correct horse battery";

Figures RunEngine(const std::filesystem::path& folder) {
  InitCollation("en_US");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::vector<Account> accounts = MakeAccounts();
  Figures f;
  Stopwatch watch;
  TQuorDatabase database;
  database.SetDatabaseName("Accounts");
  database.SetDatabaseFileName((folder / "accounts.qdb").string());
  database.SetPassword(kFilePassword);
  database.Open();
  FillEngineAccounts(*database.Manager(), accounts);
  database.Close();
  f.create_and_add = watch.Lap();

  AccountsClient client;
  database.Open();
  TTableFileHost* host = database.Manager();
  TQuorDataManager* m = tvGetDataManager("Accounts", host);
  if (m->ConnectDataset(client) != kTableOpened) std::exit(1);
  f.reopen = watch.Lap();
  const TRecordLayout& layout = m->Layout();

  int64_t sum = 0;
  TTableIndexes& indexes = m->Indexes();
  for (const char* name : {"Account Name", "Category", "Account Type"}) {
    const int32_t index = indexes.IndexNo(name);
    indexes.SortIndex(index, 1);
    const TIndexArray& array = indexes.Array(index);
    for (int32_t p = 0; p < array.Count(); ++p) sum += m->GetRecord(array.At(p))[kName];
  }
  f.read_by_indexes = watch.Lap();

  const int32_t by_name = indexes.IndexNo("Account Name");
  std::vector<uint8_t> key(static_cast<size_t>(layout.RecordSize()), 0);
  for (int pick : Picks(kLookups, 5)) {
    const std::string& name = accounts[static_cast<size_t>(pick)].name;
    std::memset(key.data(), 0, key.size());
    std::memcpy(key.data() + layout.FieldOffset(kName), name.data(), name.size());
    const TIndexArray& array = indexes.Array(by_name);
    const int32_t position = array.FindInsertPosition(indexes.Order(by_name), key.data());
    if (position < array.Count()) sum += layout.RecordId(m->GetRecord(array.At(position)));
  }
  f.lookups = watch.Lap();

  const int32_t by_id = indexes.IndexNo("@RecNo");
  for (int pick : Picks(kDeletes, 9)) {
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
  m->DisconnectDataset(client);
  database.Close();
  f.deletes = watch.Lap();
  if (sum == 42) std::puts("");
  ShutDownTableEngine();
  std::filesystem::remove_all(folder);
  return f;
}

bool RunSqlCipher(const std::string& path, Figures& f) {
#ifdef VL_SQLCIPHER_PROGRAM
  const std::string command = std::string(VL_SQLCIPHER_PROGRAM) + " " + path;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char who[32];
  const int n = std::fscanf(pipe, "%31s %lf %lf %lf %lf %lf", who, &f.create_and_add, &f.reopen,
                            &f.read_by_indexes, &f.lookups, &f.deletes);
  return pclose(pipe) == 0 && n == 6;
#else
  (void)path;
  (void)f;
  return false;
#endif
}

void PrintRow(const char* step, double engine, double sqlite, double cipher, bool has_cipher) {
  std::printf("%-26s %10.1f %10.1f %10.1f %8.2f %8.2f\n", step, engine, sqlite,
              has_cipher ? cipher : 0.0, engine / sqlite, has_cipher ? engine / cipher : 0.0);
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl::bench;
  const std::filesystem::path work =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const Figures engine = RunEngine(work / "vl_accounts_engine");
  const Figures sqlite = RunSqlite((work / "vl_accounts_sqlite.db").string(), "");
  Figures cipher;
  const bool has_cipher = RunSqlCipher((work / "vl_accounts_sqlcipher.db").string(), cipher);
  std::printf("%-26s %10s %10s %10s %8s %8s\n", "step (ms)", "engine", "sqlite", "sqlcipher",
              "/sqlite", "/cipher");
  PrintRow("create + add 100000", engine.create_and_add, sqlite.create_and_add,
           cipher.create_and_add, has_cipher);
  PrintRow("reopen", engine.reopen, sqlite.reopen, cipher.reopen, has_cipher);
  PrintRow("read by 3 indexes", engine.read_by_indexes, sqlite.read_by_indexes,
           cipher.read_by_indexes, has_cipher);
  PrintRow("look up 10000 names", engine.lookups, sqlite.lookups, cipher.lookups, has_cipher);
  PrintRow("delete 10000 + close", engine.deletes, sqlite.deletes, cipher.deletes, has_cipher);
  if (!has_cipher) std::printf("(SQLCipher figures unavailable)\n");
  return 0;
}
