// The main window's quick find over a user file of 100,000 accounts: 1,000
// random prefixes of 1 to 5 characters, typed letter by letter as the window
// runs them (the current record tested first, then onwards and round), in
// each sort order, without and with a side-bar filter. Each keystroke is
// the key search and the cursor's move to what it found. The record-by-
// record scan that the key search replaced runs on the first prefixes of
// the same run, and both must find the same records.
//
// Prints per configuration the median and maximum milliseconds per
// keystroke, the scan's median and mean, and the ratios of the medians and
// of the means (the scan's cost is the distance to the match, so its median
// is small where matches lie close together), and the time the window
// spends when idle after a sort or filter switch placing the names in the
// new order, which the keystrokes then do not pay.
//
// Usage: quick_find_bench [work folder] (default: the temporary folder)
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <QApplication>

#include "app/app_table.h"
#include "app/data_module.h"
#include "app/program.h"
#include "app/quick_find.h"
#include "base/collation.h"
#include "bench/accounts_workload.h"
#include "bench/app_user_file.h"
#include "engine/engine_state.h"

namespace vl::bench {
namespace {

constexpr int kPrefixes = 1000;
constexpr int kScannedPrefixes = 12;  // the scan costs O(n) a keystroke

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// kPrefixes prefixes of 1 to 5 characters: most begin an existing name
// (as a person types), some are random letters that may match nothing.
std::vector<std::string> Prefixes() {
  const std::vector<Account> accounts = MakeAccounts();
  std::mt19937 random(7);
  std::vector<std::string> out;
  for (int i = 0; i < kPrefixes; ++i) {
    const size_t length = 1 + random() % 5;
    std::string p;
    if (random() % 5 != 0) {
      p = accounts[random() % accounts.size()].name.substr(0, length);
      if (random() % 2 == 0)  // typed in lower case
        std::transform(p.begin(), p.end(), p.begin(), [](char c) { return std::tolower(c); });
    } else {
      for (size_t k = 0; k < length; ++k) p += static_cast<char>('a' + random() % 26);
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl;
  using namespace vl::bench;
  const AppBench bench(argc, argv, "quick_find_bench");
  const std::string& file = bench.File();

  TProgram program({});
  TDM& dm = program.Dm();
  if (!dm.OpenUserFile(file, kUserFilePassword, false, nullptr)) return 1;
  TAppTable& accounts = dm.Accounts;
  TQuickFindNames names(accounts, "Account_Name");
  Stopwatch watch;
  names.Find("a", 0, true, true);
  const double read_names = watch.Lap();
  names.Clear();
  names.Find("a", 0, true, true);
  const double read_again = watch.Lap();
  std::printf("quick find over %d accounts, %d prefixes typed letter by letter (ms)\n", kAccounts,
              kPrefixes);
  std::printf("  names read and sorted: %.1f the first time (every record read from the file), "
              "%.1f again (records cached); again only after the table changes\n",
              read_names, read_again);
  std::printf("  %-14s %-8s %6s %8s %8s %8s %8s %9s %9s %12s %8s\n", "order", "filter", "keys",
              "median", "mean", "99th", "max", "scan med", "scan mean", "ratio med/mean",
              "idle prep");

  const std::vector<std::string> prefixes = Prefixes();
  double worst_median = 0, worst_max = 0, worst_ratio = 1e30;
  int mismatches = 0;
  for (const char* order : {"Account Name", "Category", "Account Type"}) {
    for (const char* filter : {"", "(Account_Type = 'Type 3')"}) {
      accounts.SetIndexName(order);
      accounts.SetFiltered(false);
      accounts.SetFilter(filter);
      accounts.SetFiltered(*filter != 0);
      accounts.First();
      // What the window does when idle after a switch: the names placed
      // in the new order (timed apart from the keystrokes).
      watch.Lap();
      names.Prepare();
      const double prepare = watch.Lap();
      std::vector<double> keys, scans;
      for (size_t p = 0; p < prefixes.size(); ++p) {
        for (size_t k = 1; k <= prefixes[p].size(); ++k) {
          const std::string text = prefixes[p].substr(0, k);
          int32_t expected = -2;
          if (p < static_cast<size_t>(kScannedPrefixes)) {
            watch.Lap();
            expected = QuickFindScan(accounts, dm.SearchTable, "Account_Name", text, true, false);
            scans.push_back(watch.Lap());
          }
          watch.Lap();
          const int32_t pos = names.Find(text, accounts.RecNo() - 1, true, true);
          if (pos >= 0 && pos != accounts.RecNo() - 1) accounts.SetRecNo(pos + 1);
          keys.push_back(watch.Lap());
          if (expected != -2 && expected != pos) ++mismatches;
        }
      }
      const double median = Median(keys);
      const double max = *std::max_element(keys.begin(), keys.end());
      std::vector<double> sorted = keys;
      std::sort(sorted.begin(), sorted.end());
      const double p99 = sorted[sorted.size() * 99 / 100];
      const double ratio = Median(scans) / median;
      const double mean = Mean(keys), scan_mean = Mean(scans);
      worst_median = std::max(worst_median, median);
      worst_max = std::max(worst_max, max);
      worst_ratio = std::min(worst_ratio, ratio);
      std::printf("  %-14s %-8s %6zu %8.4f %8.4f %8.3f %8.3f %9.2f %9.2f %6.0fx %5.0fx %8.2f\n",
                  order, *filter ? "Type 3" : "none", keys.size(), median, mean, p99, max,
                  Median(scans), scan_mean, ratio, scan_mean / mean, prepare);
    }
  }
  std::printf("  worst median %.4f (goal: under 1), worst maximum %.3f (goal: under 20), "
              "smallest ratio to the scan %.0fx (goal: at least 100)\n",
              worst_median, worst_max, worst_ratio);
  std::printf("  results that differ from the scan's: %d\n", mismatches);
  dm.CloseDatabase();
  return mismatches == 0 ? 0 : 1;
}
