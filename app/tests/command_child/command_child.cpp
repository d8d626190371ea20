// The child of the command kill test (app/tests/command_kill_test.cpp):
// opens a user file through the data module and runs one command over
// every account whose Category is OLD, making it NEW, telling its parent
// on fd 3 "B" when the command begins and "D" once it has returned; then
// it waits to be killed.
//
// MODE "field": the program's Update Field (the dialog's Update).
// MODE "sql": an SQL UPDATE through the query component on the same
// encrypted file, while the program holds the table open.
//
// Usage: command_child FILE PASSWORD MODE OLD NEW
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

#include "app/data_module.h"
#include "app/replace_dlg.h"
#include "base/collation.h"
#include "sql/quor_query.h"

namespace {

void Report(const char* line) {
  const std::string text = std::string(line) + "\n";
  if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  vl::InitCollation("en_US");
  vl::TDM dm;
  if (!dm.OpenUserFile(argv[1], argv[2], false, nullptr)) return 2;
  const std::string mode = argv[3], old_value = argv[4], new_value = argv[5];
  if (mode == "field") {
    vl::TReplaceDlg dialog(&dm.Accounts, &dm.LookupLists);
    dialog.cbFieldName->setCurrentText("Category");
    dialog.cbCurrentValue->setEditText(QString::fromStdString(old_value));
    dialog.cbNewValue->setEditText(QString::fromStdString(new_value));
    dialog.chkRespectFilter->setChecked(false);
    Report("B");
    dialog.Replace();
  } else {
    vl::TQuorQuery query;
    query.SetDatabaseName(dm.QuorDatabase1.DatabaseName());
    query.SetSQL("UPDATE Accounts SET Category = '" + new_value + "' WHERE Category = '" +
                 old_value + "'");
    Report("B");
    query.ExecSQL();
  }
  Report("D");
  for (;;) ::pause();
}
