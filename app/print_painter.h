// Paints the password list's pages (app/print_layout.h) on a QPrinter: a
// real printer, the preview's, or a PDF file through the printer's file
// output. Report pixels (1/96 inch) become device pixels by the printer's
// resolution; the layout is made for the printer's own printable area, so
// the paper chosen in the print dialog is honoured.
//
// Fonts: the desktop's sans-serif font stands in for the report's
// proportional fonts, the system's fixed-pitch font for its fixed one.
//
// Thread use: the GUI thread (fonts and painting).
#pragma once

#include <string>
#include <vector>

#include <QSizeF>

#include "app/print_layout.h"

class QPrinter;

namespace vl {

// The report's page set-up: Letter, portrait, 0.25 inch margins.
void SetUpReportPrinter(QPrinter& printer);
// The printer's printable area in report pixels.
QSizeF PrintableReportSize(const QPrinter& printer);
// Lays out rows for the printer and paints every page; the number of pages.
int PaintPasswordList(QPrinter& printer, const std::string& title,
                      const std::vector<TPrintRow>& rows);

}  // namespace vl
