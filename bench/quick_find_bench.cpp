// The main window's quick find over a user file of 100,000 accounts: 1,000
// random prefixes of 1 to 5 characters, typed letter by letter as the window
// runs them (the current record tested first, then onwards and round), in
// each sort order, without and with a side-bar filter. Each keystroke is
// the key search and the cursor's move to what it found (which refreshes
// the window's details and notes, as typing does). The record-by-
// record scan that the key search replaced runs on the keystrokes of every
// 25th prefix (the scan costs O(n) a keystroke), in a pass of its own from
// the records the key search started from, and both must find the same
// records.
//
// Prints per configuration the median, mean, 90th and 99th percentile and
// maximum milliseconds per keystroke over all keystrokes; then, over the
// scanned keystrokes only, both sides' figures and the ratios of their
// means, 90th percentiles and medians. The ratio of medians says little:
// while a name is typed its next letter usually still matches the current
// record, and both sides then test one record (the scan after opening its
// cursor), so that median is the cost of a compare. The ratio of means is
// the one of the typing's total time. A table by prefix length follows,
// and the time the window spends when idle after a sort or filter switch
// placing the names in the new order, which the keystrokes then do not pay.
// Last, the records each side found on the scanned keystrokes and "ratio
// STEP scan VALUE" lines (key search time / scan time over all of them);
// the program fails when the two sides found different records.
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
constexpr int kScanEvery = 25;  // the scan costs O(n) a keystroke

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// The value below which the fraction q of v lies (nearest rank).
double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<size_t>(q * static_cast<double>(v.size()));
  return v[std::min(rank, v.size() - 1)];
}

// The keystrokes that both sides ran, side by side.
struct Paired {
  std::vector<double> keys, scans;
  void Add(double key, double scan) {
    keys.push_back(key);
    scans.push_back(scan);
  }
  void Add(const Paired& other) {
    keys.insert(keys.end(), other.keys.begin(), other.keys.end());
    scans.insert(scans.end(), other.scans.begin(), other.scans.end());
  }
  double MeanRatio() const { return Mean(scans) / Mean(keys); }
  double P90Ratio() const { return Percentile(scans, 0.9) / Percentile(keys, 0.9); }
  double MedianRatio() const { return Median(scans) / Median(keys); }
};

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
  std::printf("  %-14s %-7s %5s %8s %8s %7s %7s %7s | %5s %8s %8s %8s %8s %8s %8s | %6s %6s %6s "
              "%6s\n",
              "order", "filter", "keys", "median", "mean", "90th", "99th", "max", "scans",
              "key med", "key mean", "key 90th", "scan med", "scanmean", "scan90th", "mean x",
              "90th x", "med x", "idle");

  const std::vector<std::string> prefixes = Prefixes();
  double worst_median = 0, worst_max = 0;
  double worst_mean_ratio = 1e30, worst_p90_ratio = 1e30, worst_median_ratio = 1e30;
  std::vector<Paired> by_length(6);
  Paired all;
  int mismatches = 0;
  int64_t key_found = 0, scan_found = 0;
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
      // The key search over every keystroke; then the scan over every
      // kScanEvery-th prefix's keystrokes, each from the record the key
      // search started from. Each side runs in a pass of its own, so that
      // neither pays for what the other left in (or took out of) the
      // caches.
      struct Sample {
        std::string text;
        int32_t from;
        int32_t found;
        double key;
      };
      std::vector<double> keys;
      std::vector<Sample> samples;
      for (size_t p = 0; p < prefixes.size(); ++p) {
        for (size_t k = 1; k <= prefixes[p].size(); ++k) {
          const std::string text = prefixes[p].substr(0, k);
          const int32_t from = accounts.RecNo() - 1;
          watch.Lap();
          const int32_t pos = names.Find(text, from, true, true);
          if (pos >= 0 && pos != accounts.RecNo() - 1) accounts.SetRecNo(pos + 1);
          keys.push_back(watch.Lap());
          if (p % kScanEvery == 0) samples.push_back({text, from, pos, keys.back()});
        }
      }
      Paired paired;
      for (const Sample& sample : samples) {
        accounts.SetRecNo(sample.from + 1);
        watch.Lap();
        const int32_t expected =
            QuickFindScan(accounts, dm.SearchTable, "Account_Name", sample.text, true, false);
        const double scan = watch.Lap();
        paired.Add(sample.key, scan);
        by_length[sample.text.size()].Add(sample.key, scan);
        if (expected != sample.found) ++mismatches;
        key_found += sample.found >= 0;
        scan_found += expected >= 0;
      }
      all.Add(paired);
      const double median = Median(keys);
      const double max = *std::max_element(keys.begin(), keys.end());
      worst_median = std::max(worst_median, median);
      worst_max = std::max(worst_max, max);
      worst_mean_ratio = std::min(worst_mean_ratio, paired.MeanRatio());
      worst_p90_ratio = std::min(worst_p90_ratio, paired.P90Ratio());
      worst_median_ratio = std::min(worst_median_ratio, paired.MedianRatio());
      std::printf("  %-14s %-7s %5zu %8.4f %8.4f %7.3f %7.3f %7.3f | %5zu %8.4f %8.4f %8.4f %8.3f "
                  "%8.3f %8.3f | %5.0fx %5.0fx %5.0fx %6.2f\n",
                  order, *filter ? "Type 3" : "none", keys.size(), median, Mean(keys),
                  Percentile(keys, 0.9), Percentile(keys, 0.99), max, paired.keys.size(),
                  Median(paired.keys), Mean(paired.keys), Percentile(paired.keys, 0.9),
                  Median(paired.scans), Mean(paired.scans), Percentile(paired.scans, 0.9),
                  paired.MeanRatio(), paired.P90Ratio(), paired.MedianRatio(), prepare);
    }
  }
  std::printf("  by prefix length, the scanned keystrokes of every configuration (ms):\n");
  for (size_t k = 1; k < by_length.size(); ++k) {
    const Paired& p = by_length[k];
    if (p.keys.empty()) continue;
    std::printf("    %zu: %4zu keys  key mean %8.4f median %8.4f  scan mean %7.3f median %7.3f  "
                "ratio of means %5.0fx, of medians %5.0fx\n",
                k, p.keys.size(), Mean(p.keys), Median(p.keys), Mean(p.scans), Median(p.scans),
                p.MeanRatio(), p.MedianRatio());
  }
  std::printf("  worst median %.4f (goal: under 1), worst maximum %.3f (goal: under 20)\n",
              worst_median, worst_max);
  std::printf("  smallest ratio to the scan on the same keystrokes (goal: at least 100): of means "
              "%.0fx, of 90th percentiles %.0fx, of medians %.0fx\n",
              worst_mean_ratio, worst_p90_ratio, worst_median_ratio);
  std::printf("  results that differ from the scan's: %d\n", mismatches);
  std::printf("  records found on the scanned keystrokes: key search %lld, scan %lld\n",
              static_cast<long long>(key_found), static_cast<long long>(scan_found));
  std::printf("ratio keystroke_mean scan %.4f\nratio keystroke_p90 scan %.4f\n"
              "ratio keystroke_median scan %.4f\n",
              1 / all.MeanRatio(), 1 / all.P90Ratio(), 1 / all.MedianRatio());
  if (mismatches != 0 || key_found != scan_found)
    std::fprintf(stderr, "quick_find_bench: the key search and the scan found different records\n");
  dm.CloseDatabase();
  return mismatches == 0 && key_found == scan_found ? 0 : 1;
}
