// In-memory index upkeep over an account-like table: adding records one by
// one into three case-insensitive indexes (names, categories with long runs
// of equal keys, URLs that are mostly null), sorting a whole index, and
// deleting records. Every figure should grow as n log n with the table.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "base/collation.h"
#include "engine/index_array.h"
#include "engine/tests/index_test_table.h"

namespace {

using vl::testing::TIndexTestTable;

// The values are positions in the table's field header list, so both must keep the same order.
enum Field { kName, kCategory, kUrl };

struct Accounts {
  TIndexTestTable table{{vl::MakeFieldHeader("Account_Name", vl::ftString, 50, false),
                         vl::MakeFieldHeader("Category", vl::ftString, 30, false),
                         vl::MakeFieldHeader("URL", vl::ftString, 100, false)}};
  std::vector<vl::IndexHeaderType> headers;
  std::vector<std::vector<uint8_t>> rows;

  // Rows are only prepared here; the table stays empty until a benchmark appends them, which lets
  // it choose whether appending is timed.
  explicit Accounts(int n) {
    vl::InitCollation("en_US");
    for (const char* field : {"Account_Name", "Category", "URL"}) {
      // Each call is also given the headers made so far, so the order of the fields here fixes
      // which index number Order takes: 0 name, 1 category, 2 URL.
      headers.push_back(vl::MakeIndexHeader(std::string("ix") + field, field,
                                            {vl::ixCaseInsensitive}, "", "", table.fields(),
                                            "RecNo", 4.5, headers));
    }
    // The fixed seed gives the same rows for a given n on each construction, so iterations and
    // runs are comparable.
    std::mt19937 random(1);
    static const char* categories[] = {"Banking", "Email", "Shopping", "Work", "Games"};
    for (int i = 0; i < n; ++i) {
      auto row = table.NewRecord(static_cast<uint32_t>(i + 1));
      table.SetString(row, kName, "Account " + std::to_string(random() % 1000000));
      // Five values make long runs of equal keys: about 20,000 rows each at n = 100,000.
      table.SetString(row, kCategory, categories[random() % 5]);
      // About one row in four gets a URL. The second number is drawn only for those rows, so
      // changing this condition changes the rows that follow too.
      if (random() % 4 == 0) table.SetString(row, kUrl, "https://site" + std::to_string(random() % 5000) + ".example");
      rows.push_back(std::move(row));
    }
  }
  vl::TIndexOrder Order(size_t i) { return vl::TIndexOrder{table.layout(), headers[i], table}; }
};

void BM_AddRecordsOneByOne(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Accounts accounts(n);
    std::vector<vl::TIndexArray> indexes(3);
    for (size_t i = 0; i < 3; ++i) indexes[i].Sort(accounts.Order(i));
    state.ResumeTiming();
    for (int r = 0; r < n; ++r) {
      // The record goes into the table first, so position r exists there when the indexes add it.
      // Positions start at 0, the record numbers given to NewRecord at 1.
      accounts.table.Append(accounts.rows[static_cast<size_t>(r)]);
      for (size_t i = 0; i < 3; ++i) {
        indexes[i].Add(accounts.Order(i), r, accounts.rows[static_cast<size_t>(r)].data());
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddRecordsOneByOne)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortIndex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Accounts accounts(n);
  for (auto& row : accounts.rows) accounts.table.Append(row);
  for (auto _ : state) {
    vl::TIndexArray index;
    index.Sort(accounts.Order(0));
    benchmark::DoNotOptimize(index.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DeleteRecords(benchmark::State& state) {
  const int n = 100000, deletes = 10000;
  for (auto _ : state) {
    // The deletes use up the table and its indexes, so each iteration builds them again outside
    // the timing.
    state.PauseTiming();
    Accounts accounts(n);
    for (auto& row : accounts.rows) accounts.table.Append(row);
    std::vector<vl::TIndexArray> indexes(3);
    for (size_t i = 0; i < 3; ++i) indexes[i].Sort(accounts.Order(i));
    std::mt19937 random(2);
    state.ResumeTiming();
    for (int d = 0; d < deletes; ++d) {
      // The draw is limited by the current count, which falls from 100,000 to 90,001 at the last
      // delete, so r is a valid position each time.
      const auto r = static_cast<int32_t>(random() % static_cast<unsigned>(accounts.table.IndexRecordCount()));
      for (auto& index : indexes) index.Delete(r);
      accounts.table.Delete(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * deletes);
}
// The count is fixed because the untimed setup, 100,000 records and three sorts, is repeated for
// every iteration.
BENCHMARK(BM_DeleteRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
