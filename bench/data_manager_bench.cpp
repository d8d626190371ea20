// The table engine's record path over memory files, with the Accounts
// layout of the application (five strings, two memos, two date-times, the
// record id; three case-insensitive indexes): posting records with their
// memos and closing, reopening and reading in each index's order, looking
// names up, and deleting. Each figure with and without encryption.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/stored_bytes.h"
#include "engine/tests/memory_table_host.h"
#include "platform/stream.h"

namespace vl {
namespace {

using testing::TMemoryTableHost;
using testing::TTestClient;

// Builds the Accounts table in memory through a maker, then drives the engine by way of a data
// manager and one test client. Accounts owns the memory files, the password, the client and the
// list of posted names; Open connects a manager to them, Fill posts through it and frees it again.
// The benchmarks differ in what they leave outside the clock: table creation, and for deletes also
// the filling and opening. Fixed random seeds give the plain and the encrypted run the same
// records.
constexpr int kRecords = 100000;
constexpr int kLookups = 10000;
constexpr int kDeletes = 10000;

// Values are field ordinals and must follow the order of the fields.Add calls in Accounts. RecNo
// comes last there and has no name here.
enum Field { kCategory, kType, kName, kLogin, kPassword, kUrl, kNotes, kJoined, kEdited };

// Joins min to max syllables, both ends included: with 2 and 4 the remainder of 3 adds 0 to 2.
// Subtracting 32 turns the first ASCII letter into a capital, "kalo" into "Kalo". min must be at
// least 1, since an empty word has no first letter.
std::string Word(std::mt19937& random, int min, int max) {
  static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "be", "dor"};
  std::string out;
  const int n = min + static_cast<int>(random() % (max - min + 1));
  for (int i = 0; i < n; ++i) out += syllables[random() % 10];
  out[0] = static_cast<char>(out[0] - 32);
  return out;
}

struct Accounts {
  explicit Accounts(bool encrypted) : password(encrypted ? "correct horse battery" : "") {
    InitCollation("en_US");
    TFieldDefs fields;
    fields.Add("Category", ftString, 20);
    fields.Add("Account_Type", ftString, 30);
    fields.Add("Account_Name", ftString, 30);
    fields.Add("Login_ID", ftString, 30);
    fields.Add("Password", ftString, 30);
    fields.Add("URL", ftMemo);
    fields.Add("Notes", ftMemo);
    fields.Add("Date_Joined", ftDateTime);
    fields.Add("Last_Edit_Date", ftDateTime);
    fields.Add("RecNo", ftAutoInc);
    TIndexDefs indexes;
    indexes.Add("Account Name", "Account_Name", {ixCaseInsensitive}).SetCaseInsFields("Account_Name");
    indexes.Add("Category", "Category;Account_Name", {ixCaseInsensitive})
        .SetCaseInsFields("Category;Account_Name");
    indexes.Add("Account Type", "Account_Type;Account_Name", {ixCaseInsensitive})
        .SetCaseInsFields("Account_Type;Account_Name");
    TQuorDataManager maker("Accounts", host);
    // Encryption, password and memo compression are set before CreateTable, which makes the files
    // with them. Open later presents the same password through its client.
    maker.SetEncrypted(encrypted);
    maker.SetPassword(password);
    maker.SetBLOBCompression(1);
    maker.CreateTable(fields, indexes, kRecords, false);
    // Memory files that grow by doubling would measure their own copying.
    host.Bytes("Accounts.dat").reserve(64 << 20);
    host.Bytes("Accounts.bdf").reserve(128 << 20);
  }
  // Runs before the members are destroyed, so the managers go while the host and the client they
  // were given still exist.
  ~Accounts() { FreeAllDataManagers(); }

  // Replaces the client of the previous call, so a manager opened earlier must be freed first, as
  // Fill and the read loop do. Any result but kTableOpened aborts, since figures from a table that
  // did not open would mean nothing.
  TQuorDataManager* Open() {
    client = std::make_unique<TTestClient>(password);
    TQuorDataManager* m = tvGetDataManager("Accounts", &host);
    if (m->ConnectDataset(*client) != kTableOpened) std::abort();
    return m;
  }

  void Post(TQuorDataManager& m, uint32_t id, std::mt19937& random) {
    const TRecordLayout& layout = m.Layout();
    // Zero filling matters: text copies no terminator of its own and relies on the zeros behind
    // the value.
    std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()), 0);
    layout.SetRecordId(record.data(), id);
    auto text = [&](int field, const std::string& value) {
      // Longer values are cut so that the last byte of the field stays zero.
      std::memcpy(record.data() + layout.FieldOffset(field), value.data(),
                  std::min<size_t>(value.size(), layout.FieldSize(field) - 1));
    };
    const std::string name = Word(random, 2, 4) + " " + std::to_string(random() % 1000);
    names.push_back(name);
    text(kCategory, "Category " + std::to_string(random() % 8));
    text(kType, "Type " + std::to_string(random() % 15));
    text(kName, name);
    text(kLogin, Word(random, 2, 3) + "@mail.test");
    text(kPassword, Word(random, 4, 6) + std::to_string(random()));
    stored::Put<double>(record.data(), layout.FieldOffset(kJoined), 45000.0 + random() % 3000);
    stored::Put<double>(record.data(), layout.FieldOffset(kEdited), 46000.0 + random() % 1000);
    // Only the two memos start as null; their values come through WriteBLOBValue once the record
    // exists.
    for (int f = 0; f < layout.FieldCount(); ++f) {
      layout.SetNull(record.data(), f, f == kUrl || f == kNotes);
    }
    m.AddRecord(record.data(), 0);
    // The memo row is added right after its record, so both have the same position. RecordCount()
    // - 1 below is that position, 0 for the first record posted.
    m.tvAddBLOBRecord();
    TMemoryStream url;
    url.WriteText("https://www." + Word(random, 2, 3) + ".test/login");
    m.WriteBLOBValue(&url, kUrl, m.RecordCount() - 1);
    // About one record in three gets notes; in the others the memo stays null.
    if (random() % 3 == 0) {
      TMemoryStream notes;
      notes.WriteText("Security question: " + Word(random, 3, 6) + ". Renewed " +
                      std::to_string(random() % 12 + 1) + "/20" + std::to_string(random() % 30));
      m.WriteBLOBValue(&notes, kNotes, m.RecordCount() - 1);
    }
  }

  void Fill() {
    TQuorDataManager* m = Open();
    std::mt19937 random(1);
    for (uint32_t id = 1; id <= kRecords; ++id) Post(*m, id, random);
    // Freeing the manager closes the table, so the posting benchmark counts the closing too.
    tvFreeDataManager(m);
  }

  TMemoryTableHost host;
  std::string password;
  std::unique_ptr<TTestClient> client;
  std::vector<std::string> names;
};

void BM_PostAndClose(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Accounts accounts(state.range(0) != 0);
    state.ResumeTiming();
    accounts.Fill();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ReopenAndReadByEachIndex(benchmark::State& state) {
  Accounts accounts(state.range(0) != 0);
  accounts.Fill();
  for (auto _ : state) {
    TQuorDataManager* m = accounts.Open();
    uint64_t sum = 0;
    for (int32_t index = 0; index < m->Indexes().Count(); ++index) {
      // The sort is part of the measured time, and it comes before the index's array is read.
      m->Indexes().SortIndex(index, 1);
      const TIndexArray& array = m->Indexes().Array(index);
      // The array holds record positions in index order. Reading one byte of each record makes the
      // loop fetch it, and the sum keeps the reads from being dropped.
      for (int32_t p = 0; p < array.Count(); ++p) sum += m->GetRecord(array.At(p))[0];
    }
    benchmark::DoNotOptimize(sum);
    tvFreeDataManager(m);
  }
  // The 4 is the record-id order plus the three indexes of Accounts; another index there needs
  // another factor here.
  state.SetItemsProcessed(state.iterations() * kRecords * 4);
}

void BM_LookUpNames(benchmark::State& state) {
  Accounts accounts(state.range(0) != 0);
  accounts.Fill();
  TQuorDataManager* m = accounts.Open();
  const int32_t by_name = m->Indexes().IndexNo("Account Name");
  // The search key is a whole record image in which only the name is filled, the one field this
  // index compares.
  std::vector<uint8_t> key(static_cast<size_t>(m->RecordSize()), 0);
  std::mt19937 random(5);
  for (auto _ : state) {
    int64_t found = 0;
    for (int i = 0; i < kLookups; ++i) {
      const std::string& name = accounts.names[random() % accounts.names.size()];
      // Clears the previous name, whose tail would otherwise stay behind a shorter one.
      std::memset(key.data(), 0, key.size());
      std::memcpy(key.data() + m->Layout().FieldOffset(kName), name.data(),
                  std::min<size_t>(name.size(), 29));
      const TIndexArray& array = m->Indexes().Array(by_name);
      // Counts positions inside the array; a position equal to Count() means that every entry
      // sorts before the key.
      const int32_t position = array.FindInsertPosition(m->Indexes().Order(by_name), key.data());
      found += position < array.Count();
    }
    benchmark::DoNotOptimize(found);
  }
  tvFreeDataManager(m);
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_DeleteAndClose(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Accounts accounts(state.range(0) != 0);
    accounts.Fill();
    TQuorDataManager* m = accounts.Open();
    std::mt19937 random(9);
    state.ResumeTiming();
    for (int i = 0; i < kDeletes; ++i) {
      // The count is read afresh because it shrinks with each delete, from 100,000 down to 90,001
      // at the last draw.
      const auto r = static_cast<int32_t>(random() % m->RecordCount());
      m->tvDeleteRecord(0, r);
      // Takes the memo row at the same position, keeping records and memo rows paired for the next
      // delete.
      m->DeleteBLOBRecord(r);
    }
    tvFreeDataManager(m);
  }
  state.SetItemsProcessed(state.iterations() * kDeletes);
}

// Arg reaches the function as state.range(0), 0 for plain and 1 for encrypted. One iteration is
// already a whole pass over the table; only the lookups leave the number of iterations to the
// library.
BENCHMARK(BM_PostAndClose)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReopenAndReadByEachIndex)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LookUpNames)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteAndClose)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vl

BENCHMARK_MAIN();
