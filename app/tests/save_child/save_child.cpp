// The child of the save kill test (app/tests/save_kill_test.cpp): opens a
// user file through the data module and saves new records through the
// program's own paths until it is killed, telling its parent on fd 3 where
// it is: "B <n>" before save n begins, "D <n>" once it has returned.
//
// Save n goes through the edit dialog's Save; every fourth is posted
// through the table and left to the idle flush instead. Writing the
// table's headers is made to look as slow as on a very large file, so
// that no commit may wait for a cheap moment.
//
// Usage: save_child FILE PASSWORD FIRST
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/data_module.h"
#include "app/edit_dlg.h"
#include "app/program.h"
#include "app/tests/save_child/save_child_record.h"
#include "base/collation.h"
#include "engine/data_manager.h"
#include "lib/ui/edit.h"

namespace {

void Report(char what, int n) {
  const std::string line = std::string(1, what) + " " + std::to_string(n) + "\n";
  if (::write(3, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  vl::InitCollation("en_US");
  vl::TDM dm;
  if (!dm.OpenUserFile(argv[1], argv[2], false, nullptr)) return 2;
  vl::SetExtraHeadersCostForTesting(5000);
  for (int n = std::atoi(argv[3]);; ++n) {
    Report('B', n);
    if (n % 4 == 3) {
      dm.Accounts.Append();
      dm.Accounts.FieldByName("Account_Name").SetAsString(vl::SavedRecordName(n));
      dm.Accounts.FieldByName("Notes").SetAsString(vl::SavedRecordNotes(n));
      dm.Accounts.Post();
      vl::FlushDueTables();
    } else {
      vl::TEditDlg dialog(nullptr);
      dialog.Table = &dm.Accounts;
      dialog.LookupLists = &dm.LookupLists;
      dialog.IsNewRecord = true;
      dialog.edAccount_Name->setText(QString::fromStdString(vl::SavedRecordName(n)));
      dialog.reNotes->setPlainText(
          QString::fromStdString(vl::SavedRecordNotes(n)).replace("\r\n", "\n"));
      dialog.SaveRecord();
    }
    Report('D', n);
  }
}
