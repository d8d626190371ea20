// The Print Password List command: the records of the main window's grid,
// in its order and under its filter, read through the data module's second
// cursor (the window's current record stays), with the display text of
// each field (so masked while the mask settings are on), shown in the print
// preview, from which the user prints or writes a PDF file.
//
// Thread use: the GUI thread.
#pragma once

#include <string>
#include <vector>

#include <QDate>

#include "app/print_layout.h"

class QWidget;

namespace vl {

class TDM;

// "Password List - <file name without folder and extension> - <date in the
// system's short date format>".
std::string PasswordListTitle(const std::string& file_name, const QDate& date);

// The printed rows of the open Accounts table (none when it is closed).
std::vector<TPrintRow> ReadPrintRows(TDM& dm);

// actnPrintReportExecute: the modal print preview of the list.
void PrintReport(QWidget& owner, TDM& dm);

}  // namespace vl
