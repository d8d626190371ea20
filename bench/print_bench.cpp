// The printed password list at scale, offscreen: a user file of 100,000
// accounts opened by the program, its rows read through the Accounts
// table as Print Password List reads them (ReadPrintRows, timed), laid out
// (every page's items made) and written to a PDF file through the printer's
// file output, then the print preview of 10,000 of them timed until its
// pages are ready. Prints records per second for reading, layout and
// writing, the PDF's pages and size, the peak memory, and each figure
// against its goal (100,000 records to PDF in 15 s, the rows' read
// included; the preview in 2 s).
//
// Usage: print_bench [work folder] (default: the temporary folder); the
//        PDF is written there, the user file in a folder made afresh in it.
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "app/data_module.h"
#include "app/print_layout.h"
#include "app/print_painter.h"
#include "app/print_report.h"
#include "app/program.h"
#include "bench/accounts_workload.h"
#include "bench/app_user_file.h"
#include "bench/peak_memory.h"

namespace vl::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Processor time of this process (user and system), in seconds: on a busy
// machine the wall-clock figures include waiting for a core.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts the peak resident memory afresh (Linux), so that making the user
// file does not count as the list's.
void ResetPeak() {
  if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

long PeakKilobytes() { return static_cast<long>(PeakMemoryKiB()); }

int Run(const std::string& folder, const char* program_name) {
  // A missing folder would leave no PDF: 0 pages and a size read as -1.
  if (!std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "print_bench: no folder \"%s\" to write the PDF into\n", folder.c_str());
    return 1;
  }
  const std::string title = "Password List - bench - 1/1/2026";
  const std::string file_folder = folder + "/vl_print_bench";
  char* bench_argv[] = {const_cast<char*>(program_name), const_cast<char*>(file_folder.c_str()),
                        nullptr};
  const AppBench bench(2, bench_argv, "print_bench");
  ResetPeak();
  TProgram program({});
  TDM& dm = program.Dm();
  if (!dm.OpenUserFile(bench.File(), kUserFilePassword, false, nullptr)) {
    std::fprintf(stderr, "print_bench: the user file did not open\n");
    return 1;
  }
  const long base_kb = PeakKilobytes();
  auto start = Clock::now();
  double cpu = CpuSeconds();
  const std::vector<TPrintRow> rows = ReadPrintRows(dm);
  const double read_s = Seconds(start);
  const double read_cpu = CpuSeconds() - cpu;
  const long rows_kb = PeakKilobytes();
  if (rows.size() != static_cast<size_t>(kAccounts)) {
    std::fprintf(stderr, "print_bench: %zu rows read of %d accounts\n", rows.size(), kAccounts);
    return 1;
  }

  QPrinter printer(QPrinter::HighResolution);
  SetUpReportPrinter(printer);
  const QSizeF area = PrintableReportSize(printer);
  start = Clock::now();
  cpu = CpuSeconds();
  const TPrintLayout layout(title, rows, area.width(), area.height());
  size_t items = 0;
  for (int p = 0; p < layout.PageCount(); ++p) items += layout.Page(p).Items.size();
  const double layout_s = Seconds(start);
  const double layout_cpu = CpuSeconds() - cpu;

  const std::string pdf = folder + "/print_bench.pdf";
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  start = Clock::now();
  cpu = CpuSeconds();
  const int pages = PaintPasswordList(printer, title, rows);
  const double write_s = Seconds(start);
  const double write_cpu = CpuSeconds() - cpu;
  std::error_code error;
  const auto pdf_bytes = std::filesystem::file_size(pdf, error);
  if (error || pages <= 0) {
    std::fprintf(stderr, "print_bench: no PDF written to \"%s\" (%s)\n", pdf.c_str(),
                 error ? error.message().c_str() : "no pages");
    return 1;
  }
  std::filesystem::remove(pdf, error);

  const std::vector<TPrintRow> preview_rows(rows.begin(), rows.begin() + 10000);
  QPrinter preview_printer(QPrinter::HighResolution);
  SetUpReportPrinter(preview_printer);
  QPrintPreviewDialog preview(&preview_printer);
  int preview_pages = 0;
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&](QPrinter* target) {
                     preview_pages = PaintPasswordList(*target, title, preview_rows);
                   });
  start = Clock::now();
  cpu = CpuSeconds();
  preview.show();
  QApplication::processEvents();
  const double preview_s = Seconds(start);
  const double preview_cpu = CpuSeconds() - cpu;
  preview.hide();

  std::printf("records: %zu, pages: %d, items: %zu\n", rows.size(), layout.PageCount(), items);
  std::printf("read:    %.3f s (processor %.3f s), %.0f records/s, through the Accounts table\n",
              read_s, read_cpu, kAccounts / read_s);
  std::printf("layout:  %.3f s (processor %.3f s), %.0f records/s\n", layout_s, layout_cpu,
              kAccounts / layout_s);
  std::printf("PDF:     %.3f s (processor %.3f s), %.0f records/s, %d pages, %.1f MB\n", write_s,
              write_cpu, kAccounts / write_s, pages, static_cast<double>(pdf_bytes) / 1e6);
  const double all_s = read_s + layout_s + write_s;
  std::printf("to PDF in all: %.3f s (goal 15 s: %.2f of it; processor %.3f s)\n", all_s,
              all_s / 15.0, read_cpu + layout_cpu + write_cpu);
  std::printf("preview of 10,000 records: %.3f s (processor %.3f s), %d pages (goal 2 s: %.2f "
              "of it)\n",
              preview_s, preview_cpu, preview_pages, preview_s / 2.0);
  std::printf("peak memory: %.1f MB (rows %.1f MB, start with the file open %.1f MB)\n",
              PeakKilobytes() / 1024.0, (rows_kb - base_kb) / 1024.0, base_kb / 1024.0);
  dm.CloseDatabase();
  std::filesystem::remove_all(file_folder, error);
  return 0;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  const std::string folder =
      argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  return vl::bench::Run(folder, argv[0]);
}
