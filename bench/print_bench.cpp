// The printed password list at scale, offscreen: 100,000 records laid out
// (every page's items made) and written to a PDF file through the printer's
// file output, then the print preview of 10,000 records timed until its
// pages are ready. Prints records per second for layout and for writing,
// the PDF's pages and size, the peak memory, and each figure against its
// goal (100,000 records to PDF in 15 s, the preview in 2 s).
//
// Usage: print_bench [work folder] (default: the temporary folder)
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

#include "app/print_layout.h"
#include "app/print_painter.h"
#include "bench/accounts_workload.h"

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

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::vector<TPrintRow> MakeRows(size_t count) {
  const std::vector<Account> accounts = MakeAccounts();
  std::vector<TPrintRow> rows;
  rows.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const Account& a = accounts[i % accounts.size()];
    rows.push_back({a.name, a.login, std::string(a.password.size(), '*'), a.type, a.category});
  }
  return rows;
}

int Run(const std::string& folder) {
  // A missing folder would leave no PDF: 0 pages and a size read as -1.
  if (!std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "print_bench: no folder \"%s\" to write the PDF into\n", folder.c_str());
    return 1;
  }
  const std::string title = "Password List - bench - 1/1/2026";
  const long base_kb = PeakKilobytes();
  const std::vector<TPrintRow> rows = MakeRows(kAccounts);
  const long rows_kb = PeakKilobytes();

  QPrinter printer(QPrinter::HighResolution);
  SetUpReportPrinter(printer);
  const QSizeF area = PrintableReportSize(printer);
  auto start = Clock::now();
  double cpu = CpuSeconds();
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

  std::printf("records: %d, pages: %d, items: %zu\n", kAccounts, layout.PageCount(), items);
  std::printf("layout:  %.3f s (processor %.3f s), %.0f records/s\n", layout_s, layout_cpu,
              kAccounts / layout_s);
  std::printf("PDF:     %.3f s (processor %.3f s), %.0f records/s, %d pages, %.1f MB\n", write_s,
              write_cpu, kAccounts / write_s, pages, static_cast<double>(pdf_bytes) / 1e6);
  std::printf("to PDF in all: %.3f s (goal 15 s: %.2f of it; processor %.3f s)\n",
              layout_s + write_s, (layout_s + write_s) / 15.0, layout_cpu + write_cpu);
  std::printf("preview of 10,000 records: %.3f s (processor %.3f s), %d pages (goal 2 s: %.2f "
              "of it)\n",
              preview_s, preview_cpu, preview_pages, preview_s / 2.0);
  std::printf("peak memory: %.1f MB (rows %.1f MB, start %.1f MB)\n", PeakKilobytes() / 1024.0,
              (rows_kb - base_kb) / 1024.0, base_kb / 1024.0);
  return 0;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string folder =
      argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  return vl::bench::Run(folder);
}
