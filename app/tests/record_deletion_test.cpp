// Deleting selected rows in the main window: exactly the selected records
// go, whatever the sort order and filter; the grid and the details show the
// state after; the file holds the deletion from its one commit at the end,
// not before; a Cancel in the progress window, or a failure to write,
// leaves the file exactly as it was, shown as before.
#include <algorithm>
#include <string>
#include <vector>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include "app/accounts_model.h"
#include "app/progress_cancel_dlg.h"
#include "app/tests/file_size_limit.h"
#include "app/tests/program_fixture.h"
#include "engine/data_manager.h"

namespace vl {
namespace {

constexpr int kRecords = 40;

class RecordDeletionTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    // A file of its own for every case of a table.
    file_ = NewFile("Many" + std::to_string(++files_made_), "pw");
    steps_ = 0;
    on_step_ = nullptr;
    TAppTable& accounts = Dm().Accounts;
    for (int i = 0; i < kRecords; ++i) {
      accounts.Append();
      // Names in another order than the records, two account types.
      accounts.FieldByName("Account_Name").SetAsString("Acct " + std::to_string((i * 17) % kRecords + 10));
      accounts.FieldByName("Account_Type").SetAsString(i % 3 == 0 ? "FTP Server" : "Web Site");
      // Every record has a memo: a memo read while the deletion runs
      // writes the table's pending changes into the store.
      accounts.FieldByName("Notes").SetAsString("note " + std::to_string(i));
      accounts.Post();
    }
    Dm().CommitUserFile();
    Main().FilterChanged();
    // Every step of the run shows in the progress window at once.
    Main().DeleteProgress.delay_ms = 0;
    Main().DeleteProgress.step_ms = 0;
    Main().DeleteProgress.linger = [](int) {};
    Main().DeleteProgress.on_step = [this](TProgressCancelDlg& dialog, double) {
      ++steps_;
      if (on_step_) on_step_(dialog);
    };
  }

  int NameColumn() {
    for (int c = 0; c < Main().GridModel->columnCount(); ++c)
      if (Main().GridModel->FieldNameAt(c) == "Account_Name") return c;
    return -1;
  }
  // The names the grid shows, in its order.
  std::vector<std::string> GridNames() {
    std::vector<std::string> names;
    const int column = NameColumn();
    for (int r = 0; r < Main().GridModel->rowCount(); ++r)
      names.push_back(Main().GridModel->index(r, column).data().toString().toStdString());
    return names;
  }
  // Every record's name and notes in the file as it is open, sorted.
  std::vector<std::string> Stored() {
    std::vector<std::string> records;
    TAppTable& accounts = Dm().Accounts;
    for (int32_t rec = 0; rec < accounts.DataManager()->RecordCount(); ++rec)
      accounts.ReadRecord(rec, [&] {
        records.push_back(accounts.FieldByName("Account_Name").AsString() + "|" +
                          accounts.FieldByName("Notes").AsString());
      });
    std::sort(records.begin(), records.end());
    return records;
  }
  std::vector<std::string> StoredAfterReopen() {
    Dm().CloseDatabase();
    EXPECT_TRUE(Dm().OpenUserFile(file_, "pw", false, nullptr));
    return Stored();
  }
  void Select(const std::vector<int>& rows, int current) {
    QItemSelectionModel& selection = *Main().Grid->selectionModel();
    selection.setCurrentIndex(Main().GridModel->index(current, NameColumn()),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection.clearSelection();
    for (int row : rows)
      selection.select(Main().GridModel->index(row, 0),
                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  std::string DetailsName() { return Main().DetailDisplay->item(0, 1)->text().toStdString(); }
  std::string Current() { return Dm().Accounts.FieldByName("Account_Name").AsString(); }

  std::string file_;
  bool paint_ = false;
  int files_made_ = 0;
  int steps_ = 0;
  std::function<void(TProgressCancelDlg&)> on_step_;
};

struct SelectionCase {
  const char* name;
  const char* sort_order;
  const char* account_type;  // the side bar's filter; "" for all
  std::vector<int> rows;     // ascending
  int current;
};

TEST_F(RecordDeletionTest, ExactlyTheSelectedRecordsGoInOneCommitAtTheEnd) {
  const std::vector<int> every = [] {
    std::vector<int> rows;
    for (int r = 0; r < kRecords; ++r) rows.push_back(r);
    return rows;
  }();
  const SelectionCase cases[] = {
      {"some rows, the current one not among them", "Account Name", "", {1, 2, 3, 17, 30}, 8},
      {"the current row among them", "Account Name", "", {4, 5, 6}, 5},
      {"the last rows", "Account Name", "", {36, 37, 38, 39}, 36},
      {"sorted by account type", "Account Type", "", {0, 13, 14, 20, 39}, 13},
      {"a filter on", "Account Name", "Web Site", {0, 3, 9, 10, 11}, 2},
      {"every row", "Account Name", "", every, 12},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Main().cbSortOrder->setCurrentText(c.sort_order);
    if (*c.account_type != '\0') Main().cbAccountType->setCurrentText(c.account_type);
    const std::vector<std::string> shown = GridNames();
    const std::string file_before = Bytes(file_);
    std::vector<std::string> kept_shown = shown;
    for (auto row = c.rows.rbegin(); row != c.rows.rend(); ++row)
      kept_shown.erase(kept_shown.begin() + *row);
    std::vector<std::string> kept = Stored();
    for (int row : c.rows) {
      const std::string name = shown[static_cast<size_t>(row)];
      kept.erase(std::find_if(kept.begin(), kept.end(),
                              [&](const std::string& r) { return r.rfind(name + "|", 0) == 0; }));
    }
    Select(c.rows, c.current);
    // Nothing reaches the file before the end, not even by the idle flush.
    bool file_unchanged = true;
    on_step_ = [&](TProgressCancelDlg&) {
      Dm().FlushWhenIdle();
      file_unchanged = file_unchanged && Bytes(file_) == file_before;
    };
    messages_.Add(mrYes);
    Main().actnDeleteRecord->trigger();
    EXPECT_EQ(messages_.Requests().back().content,
              "Delete " + std::to_string(c.rows.size()) + " selected records?");
    EXPECT_EQ(steps_, static_cast<int>(c.rows.size()));
    EXPECT_TRUE(file_unchanged);
    EXPECT_EQ(GridNames(), kept_shown);
    EXPECT_EQ(Stored(), kept);
    // The cursor stands where the last selected row's Delete left it,
    // and the grid and the details show that record.
    if (kept_shown.empty()) {
      EXPECT_TRUE(Dm().Accounts.IsEmpty());
      EXPECT_EQ(DetailsName(), "");
    } else {
      const int deleted_before = static_cast<int>(c.rows.size()) - 1;
      const int at = std::min(c.rows.back() - deleted_before, static_cast<int>(kept_shown.size()) - 1);
      EXPECT_EQ(Current(), kept_shown[static_cast<size_t>(at)]);
      EXPECT_EQ(Main().Grid->currentIndex().row(), at);
      EXPECT_EQ(DetailsName(), Current());
    }
    EXPECT_FALSE(Bytes(file_) == file_before);
    EXPECT_EQ(StoredAfterReopen(), kept);
  }
}

TEST_F(RecordDeletionTest, CancelLeavesTheFileAsItWasAndShowsItAsBefore) {
  // The record the cursor stands on after the Cancel has a memo; the
  // second run also has the grid paint every memo in between.
  for (const bool paint : {false, true}) {
    SCOPED_TRACE(paint ? "with a paint" : "without a paint");
    TearDown();
    SetUp();
    paint_ = paint;
    Main().cbSortOrder->setCurrentText("Account Type");
    Main().cbAccountType->setCurrentText("Web Site");
    const std::vector<std::string> shown = GridNames();
    const std::vector<std::string> stored = Stored();
    const std::string file_before = Bytes(file_);
    std::vector<int> rows;
    for (int r = 2; r < static_cast<int>(shown.size()) - 2; ++r) rows.push_back(r);
    Select(rows, 4);
    const std::string current = Current();
    const size_t messages_before = messages_.Requests().size();
    int notes_column = -1;
    for (int c = 0; c < Main().GridModel->columnCount(); ++c)
      if (Main().GridModel->FieldNameAt(c) == "Notes") notes_column = c;
    // Cancel once some records are gone.
    bool shown_progress = false;
    on_step_ = [&](TProgressCancelDlg& dialog) {
      shown_progress = dialog.isVisible();
      if (steps_ == 3 && paint_)
        for (int row = 0; row < Main().GridModel->rowCount(); ++row)
          Main().GridModel->index(row, notes_column).data();
      if (steps_ == 6) dialog.bnCancel->click();
    };
    messages_.Add(mrYes);
    Main().actnDeleteRecord->trigger();
    EXPECT_TRUE(shown_progress);
    EXPECT_EQ(steps_, 6);
    // Only the question was asked: a Cancel is no failure.
    EXPECT_EQ(messages_.Requests().size(), messages_before + 1);
    EXPECT_EQ(Stored(), stored);
    EXPECT_EQ(GridNames(), shown);
    EXPECT_EQ(Dm().Accounts.IndexName(), "Account Type");
    EXPECT_EQ(Current(), current);
    EXPECT_EQ(DetailsName(), current);
    EXPECT_TRUE(Main().actnDeleteRecord->isEnabled());
    EXPECT_TRUE(Bytes(file_) == file_before);
    EXPECT_EQ(StoredAfterReopen(), stored);
  }
}

TEST_F(RecordDeletionTest, AFailureToWriteKeepsEveryRecordAndIsSaidOnce) {
  const std::vector<std::string> shown = GridNames();
  const std::vector<std::string> stored = Stored();
  Select({0, 1, 2, 3, 4, 5}, 0);
  const size_t messages_before = messages_.Requests().size();
  messages_.Add(mrYes);
  {
    FileSizeLimit limit(1);
    Main().DeleteRecord();
  }
  // The question, then the failure, said once with its cause.
  ASSERT_EQ(messages_.Requests().size(), messages_before + 2);
  EXPECT_NE(messages_.Requests().back().text.find("larger than the system allows"),
            std::string::npos)
      << messages_.Requests().back().text;
  EXPECT_EQ(Stored(), stored);
  EXPECT_EQ(GridNames(), shown);
  // Once the cause is gone the same deletion works.
  Select({0, 1, 2, 3, 4, 5}, 0);
  messages_.Add(mrYes);
  Main().DeleteRecord();
  EXPECT_EQ(StoredAfterReopen().size(), stored.size() - 6);
}

}  // namespace
}  // namespace vl
