// The Print Password List command: the records of the main window's grid,
// in its order and under its filter, read through the data module's second
// cursor (the window's current record stays), with the display text of
// each field (so masked while the mask settings are on), shown in the print
// preview, from which the user prints or writes a PDF file.
//
// Thread use: the GUI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDate>

#include "app/print_layout.h"
#include "app/print_painter.h"

class QPrinter;
class QWidget;

namespace vl {

class TDM;

// "Password List - <file name without folder and extension> - <date in the
// system's short date format>".
std::string PasswordListTitle(const std::string& file_name, const QDate& date);

// The printed rows of the open Accounts table (none when it is closed).
std::vector<TPrintRow> ReadPrintRows(TDM& dm);

// What lays out and paints the list's pages on a printer (the preview's
// or a real one): PaintPasswordList, or a test's stand-in that watches it.
using TListPainter =
    std::function<int(QPrinter&, const std::string&, const std::vector<TPrintRow>&)>;

// actnPrintReportExecute: the modal print preview of the list. Reading the
// rows and laying out the pages take seconds on a large file, with the
// window unable to paint: the wait cursor shows from the command's start
// until the preview's first pages are built, and again for each later build
// (another paper chosen, the print itself); never while the preview waits
// for the user.
void PrintReport(QWidget& owner, TDM& dm, const TListPainter& paint = PaintPasswordList);

}  // namespace vl
