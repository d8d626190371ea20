#include "app/print_report.h"

#include <algorithm>
#include <memory>

#include <QLocale>
#include <QWidget>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "app/app_globals.h"
#include "app/data_module.h"
#include "base/collation.h"
#include "lib/file_name_text.h"
#include "lib/ui/modal_run.h"
#include "lib/ui/wait_cursor.h"

namespace vl {
namespace {

std::string Masked(const std::string& value, bool mask) {
  return mask ? std::string(CharCount(value), '*') : value;
}

}  // namespace

std::string PasswordListTitle(const std::string& file_name, const QDate& date) {
  return "Password List - " + ExtractFileNameNoExt(file_name) + " - " +
         QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
}

std::vector<TPrintRow> ReadPrintRows(TDM& dm) {
  std::vector<TPrintRow> rows;
  TAppTable& accounts = dm.Accounts;
  if (!accounts.Active()) return rows;
  TAppTable& cursor = dm.SearchTable;
  cursor.Close();
  cursor.SetIndexName(accounts.IndexName());
  cursor.SetFilter(accounts.Filter());
  cursor.Open();
  struct Closer {
    TAppTable& table;
    ~Closer() {
      try {
        table.Close();
      } catch (...) {
      }
    }
  } closer{cursor};
  cursor.SetFiltered(accounts.Filtered());
  rows.reserve(static_cast<size_t>(std::max(0, cursor.VisibleCount())));
  TField& name = cursor.FieldByName("Account_Name");
  TField& login = cursor.FieldByName("Login_ID");
  TField& password = cursor.FieldByName("Password");
  TField& type = cursor.FieldByName("Account_Type");
  TField& category = cursor.FieldByName("Category");
  for (cursor.First(); !cursor.Eof(); cursor.Next()) {
    TPrintRow row;
    row.AccountName = name.AsString();
    row.LoginID = Masked(login.AsString(), dm.MaskLoginIDOn);
    row.Password = Masked(password.AsString(), dm.MaskPasswordOn);
    row.AccountType = type.AsString();
    row.Category = category.AsString();
    rows.push_back(std::move(row));
  }
  return rows;
}

void PrintReport(QWidget& owner, TDM& dm, const TListPainter& paint) {
  if (!dm.Accounts.Active()) return;
  // Until the first pages are built: given back by that build, or here
  // when the preview never builds or something raises.
  auto until_first_pages = std::make_unique<TWaitCursor>();
  // The window paints nothing until the preview is up: the menu that was
  // closed to get here must not stay on it.
  owner.repaint();
  const std::string title = PasswordListTitle(CurrentFile, QDate::currentDate());
  const std::vector<TPrintRow> rows = ReadPrintRows(dm);
  QPrinter printer(QPrinter::HighResolution);
  SetUpReportPrinter(printer);
  printer.setDocName(QString::fromStdString(title));
  QPrintPreviewDialog preview(&printer, &owner);
  preview.setWindowTitle("Print Preview");
  // Big enough to read a page at once; the toolkit's default is a sliver.
  preview.resize(std::max(800, owner.width()), std::max(600, owner.height()));
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&](QPrinter* target) {
                     const TWaitCursor building;
                     paint(*target, title, rows);
                     until_first_pages.reset();
                   });
  RunModal(preview);
}

}  // namespace vl
