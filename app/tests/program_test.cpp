// The program run in-process: start-up, New File, Close File, Open File
// with a wrong and then the right password, and a relative first argument.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTableView>
#include <QTableWidget>

#include "app/accounts_model.h"
#include "app/tests/program_fixture.h"
#include "engine/data_manager.h"

namespace vl {
namespace {

TEST_F(ProgramTest, StartUpMakesTheFoldersAndShowsNoFile) {
  Start();
  EXPECT_TRUE(std::filesystem::is_directory(Config()));
  EXPECT_TRUE(std::filesystem::is_directory(Documents()));
  EXPECT_EQ(SettingsFolder, Config());
  EXPECT_EQ(UserFilesFolder, Documents());
  EXPECT_EQ(LastFolder, Documents());
  EXPECT_EQ(Main().windowTitle().toStdString(), "Vaultledger");
  EXPECT_FALSE(Dm().Connected());
  EXPECT_FALSE(Main().actnCloseFile->isEnabled());
  EXPECT_FALSE(Main().actnAddRecord->isEnabled());
  EXPECT_TRUE(Main().actnNewFile->isEnabled());
}

// Settings, layout and placement files whose names hold pipes: start-up
// takes them as missing instead of waiting for a writer, and a file then
// opens with the defaults (Main().FirstShow restores the placement).
TEST_F(ProgramTest, StartUpSkipsSettingsFilesThatArePipes) {
  std::filesystem::create_directories(Config());
  for (const char* name : {"Settings.ini", "Grid Settings.ini", "Form Settings.ini"})
    ASSERT_EQ(::mkfifo((Config() + name).c_str(), 0600), 0) << name;
  Start();
  Main().FirstShow();
  EXPECT_EQ(Dm().Setting("SortOrder"), "Account Name");
  NewFile("Piped", "pw");
  EXPECT_TRUE(Dm().Connected());
}

TEST_F(ProgramTest, NewFileAddCloseAndReopenWithThePassword) {
  Start();
  const std::string file = NewFile("My Vault", "  s3cret ");
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(CurrentFile, file);
  EXPECT_EQ(Main().windowTitle().toStdString(), "Vaultledger - [My Vault]");
  ASSERT_TRUE(Dm().Accounts.Active());
  ASSERT_TRUE(Dm().LookupLists.Active());
  EXPECT_TRUE(Dm().LookupLists.Exists());

  AnswerRecord("Bank", "hunter22", "Web Site", "first line\nsecond line");
  Main().actnAddRecord->trigger();
  AnswerRecord("Alpha Mail", "abc", "Message Server");
  Main().actnAddRecord->trigger();
  EXPECT_EQ(Main().GridModel->rowCount(), 2);
  // The grid shows the records in the "Account Name" order.
  EXPECT_EQ(Main().GridModel->index(0, 2).data().toString().toStdString(), "Alpha Mail");
  EXPECT_EQ(Main().GridModel->index(1, 2).data().toString().toStdString(), "Bank");

  Main().actnCloseFile->trigger();
  EXPECT_FALSE(Dm().Connected());
  EXPECT_EQ(Main().windowTitle().toStdString(), "Vaultledger");
  EXPECT_EQ(Main().GridModel->rowCount(), 0);
  // The store is enciphered: no record text in the file's bytes.
  const std::string bytes = Bytes(file);
  for (const char* secret : {"hunter22", "Bank", "first line", "Alpha Mail", "Web Site"})
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;

  // A wrong password says so and asks again; the right one (blanks around
  // it trimmed) opens the file.
  AnswerOpenFile("wrong");
  AnswerOpenFile(" s3cret");
  Main().actnOpenFile->trigger();
  ASSERT_EQ(messages_.Requests().size(), 1u);
  EXPECT_EQ(messages_.Requests()[0].text, "Incorrect password.");
  EXPECT_EQ(modal_.Runs(), 5);  // new file, two records, the open dialog twice
  ASSERT_TRUE(Dm().Accounts.Active());
  EXPECT_EQ(Main().windowTitle().toStdString(), "Vaultledger - [My Vault]");
  EXPECT_EQ(Dm().Setting("LastOpenFile"), file);
  EXPECT_EQ(LastFolder + "/", Documents());
  ASSERT_EQ(Main().GridModel->rowCount(), 2);
  Dm().Accounts.Last();
  EXPECT_EQ(Dm().Accounts.FieldByName("Account_Name").AsString(), "Bank");
  EXPECT_EQ(Dm().Accounts.FieldByName("Password").AsString(), "hunter22");
  EXPECT_EQ(Dm().Accounts.FieldByName("Notes").AsString(), "first line\r\nsecond line");
  EXPECT_EQ(Dm().Accounts.FieldByName("URL").AsString(), "https://example.test");
}

TEST_F(ProgramTest, CancelledOpenLeavesTheOpenFileAsItWas) {
  Start();
  const std::string file = NewFile();
  AnswerCancel();
  Main().actnOpenFile->trigger();
  EXPECT_TRUE(Dm().Accounts.Active());
  EXPECT_EQ(CurrentFile, file);
  EXPECT_EQ(Main().windowTitle().toStdString(), "Vaultledger - [Test]");
}

TEST_F(ProgramTest, ARelativeFirstArgumentOpensItsFile) {
  Start();
  const std::string file = NewFile("Relative");
  Main().actnCloseFile->trigger();
  program_.reset();
  ShutDownTableEngine();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(Documents());
  Start({"Relative.vltlgr"});
  AnswerOpenFile("pw");
  Main().FirstShow();
  std::filesystem::current_path(before);
  EXPECT_TRUE(Dm().Accounts.Active());
  EXPECT_EQ(CurrentFile, file);
}

TEST_F(ProgramTest, NewFileNamesAndOverwrite) {
  Start();
  // A bare name lands in the user-files folder with the program's
  // extension, replacing one typed.
  NewFile("Plain.txt");
  EXPECT_TRUE(std::filesystem::exists(Documents() + "Plain.vltlgr"));
  // A browsed folder is used.
  const std::string elsewhere = home_.Path() + "/elsewhere";
  std::filesystem::create_directories(elsewhere);
  files_.Add(elsewhere + "/Browsed.vltlgr");
  AnswerBrowsedNewFile("pw");
  Main().actnNewFile->trigger();
  EXPECT_EQ(CurrentFile, elsewhere + "/Browsed.vltlgr");
  EXPECT_TRUE(std::filesystem::exists(CurrentFile));
  // Overwriting asks first; No keeps the dialog open (and Cancel ends it).
  const std::string plain = Documents() + "Plain.vltlgr";
  const std::string old_bytes = Bytes(plain);
  messages_.Add(mrNo);
  AnswerNewFile("Plain", "pw", "pw");
  Main().actnNewFile->trigger();
  EXPECT_EQ(messages_.Requests().back().text, "The file already exists. Overwrite?");
  EXPECT_EQ(Bytes(plain), old_bytes);
  // Yes replaces it with a new, empty file.
  messages_.Add(mrYes);
  AnswerNewFile("Plain", "pw2", "pw2");
  Main().actnNewFile->trigger();
  EXPECT_EQ(CurrentFile, plain);
  EXPECT_TRUE(Dm().Accounts.Active());
  EXPECT_EQ(Main().GridModel->rowCount(), 0);
  // No backup file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(Documents()))
    EXPECT_EQ(entry.path().filename().string().rfind("TMP", 0), std::string::npos);
}

TEST_F(ProgramTest, NewFileDialogRefusesWhatItMust) {
  Start();
  struct Case {
    const char* name;
    const char* password;
    const char* password2;
    const char* message;
  } cases[] = {
      {"", "pw", "pw", "You must enter a file name to continue."},
      {"A", "  ", "", "You must enter a password to continue."},
      {"A", "pw", "pW", "The re-typed password does not match.\r\nPlease re-enter your password."},
  };
  for (const Case& c : cases) {
    AnswerNewFile(c.name, c.password, c.password2);
    Main().actnNewFile->trigger();
    ASSERT_FALSE(messages_.Requests().empty()) << c.name;
    EXPECT_EQ(messages_.Requests().back().text, c.message);
    EXPECT_FALSE(Dm().Connected());
  }
  EXPECT_FALSE(std::filesystem::exists(Documents() + "A.vltlgr"));
}

// A name typed with its folder, or browsed in a file dialog that adds no
// extension, gets the program's extension as a bare name does: the open
// dialog's filter shows only such files. An extension typed is kept there.
TEST_F(ProgramTest, NewFileGivesANameWithAFolderTheProgramsExtension) {
  Start();
  const std::string elsewhere = home_.Path() + "/else where";
  std::filesystem::create_directories(elsewhere);
  struct Case {
    std::string typed;  // empty: browsed
    std::string browsed;
    std::string created;
  };
  const Case cases[] = {
      {elsewhere + "/Typed", "", elsewhere + "/Typed.vltlgr"},
      {elsewhere + "/Dotted.", "", elsewhere + "/Dotted.vltlgr"},
      {elsewhere + "/Kept.vltlgr", "", elsewhere + "/Kept.vltlgr"},
      {elsewhere + "/Other.txt", "", elsewhere + "/Other.txt"},
      {"", elsewhere + "/Browsed", elsewhere + "/Browsed.vltlgr"},
      {"", elsewhere + "/Browsed.", elsewhere + "/Browsed.vltlgr"},
      // A bare name: the extension replaces one typed, as before.
      {"Bare.txt", "", Documents() + "Bare.vltlgr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + c.browsed);
    if (c.typed.empty()) {
      files_.Add(c.browsed);
      AnswerBrowsedNewFile("pw");
    } else {
      AnswerNewFile(c.typed, "pw", "pw");
    }
    Main().actnNewFile->trigger();
    EXPECT_TRUE(Dm().Connected());
    EXPECT_EQ(CurrentFile, c.created);
    EXPECT_TRUE(std::filesystem::is_regular_file(c.created));
    Main().actnCloseFile->trigger();
    std::filesystem::remove(c.created);
  }
  std::filesystem::remove(elsewhere + "/Kept.vltlgr");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

  // A folder is no file's name: said, and the folder and what it holds
  // stay where they are.
  const std::string folder = elsewhere + "/Folder.vltlgr";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/inside.txt") << "kept";
  struct Refusal {
    std::string typed, says;
  };
  const Refusal refusals[] = {
      {elsewhere + "/", "You must enter a file name to continue."},
      {elsewhere + "/..", "You must enter a file name to continue."},
      {".vltlgr", "You must enter a file name to continue."},
      {folder, "\"" + folder + "\" is a folder. Enter a name for the new file."},
      {elsewhere + "/Folder", "\"" + folder + "\" is a folder. Enter a name for the new file."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.typed);
    const size_t said = messages_.Requests().size();
    AnswerNewFile(r.typed, "pw", "pw");
    Main().actnNewFile->trigger();
    ASSERT_EQ(messages_.Requests().size(), said + 1);
    EXPECT_EQ(messages_.Requests().back().text, r.says);
    EXPECT_FALSE(Dm().Connected());
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(Bytes(folder + "/inside.txt"), "kept");
  EXPECT_FALSE(std::filesystem::exists(Documents() + ".vltlgr"));
}

TEST_F(ProgramTest, OpenDialogSaysWhyItStays) {
  Start();
  NewFile();
  Main().actnCloseFile->trigger();
  // A file that does not exist: said, password cleared, dialog stays.
  modal_.Add([&](QDialog& d) {
    auto& dialog = dynamic_cast<TOpenFileDlg&>(d);
    dialog.FileName = Documents() + "Gone.vltlgr";
    dialog.edPassword->setText("pw");
    dialog.btnOK->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.edPassword->text().isEmpty());
    dialog.edPassword->setText(" ");
    dialog.FileName = Documents() + "Test.vltlgr";
    dialog.btnOK->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.FileName.clear();
    dialog.btnOK->click();
    EXPECT_TRUE(dialog.isVisible());
  });
  Main().OpenUserFile("");
  ASSERT_EQ(messages_.Requests().size(), 3u);
  EXPECT_NE(messages_.Requests()[0].text.find("does not exist"), std::string::npos);
  EXPECT_EQ(messages_.Requests()[1].text, "You must enter a password to continue.");
  EXPECT_EQ(messages_.Requests()[2].text, "You must select a file to continue.");
  EXPECT_FALSE(Dm().Connected());
}

TEST_F(ProgramTest, MasksShowOneStarPerCharacterAndCopiesTheValue) {
  Start();
  NewFile();
  AnswerRecord("Acct", "päss");
  Main().actnAddRecord->trigger();
  Dm().AppSettings.SetString("MaskPassword", "True");
  Main().ApplyViewSettings(true);
  EXPECT_EQ(Dm().Accounts.FieldByName("Password").DisplayText(), "****");
  EXPECT_EQ(Main().DetailDisplay->item(2, 1)->text().toStdString(), "****");
  EXPECT_EQ(Main().GridModel->index(0, 4).data().toString().toStdString(), "****");
  Main().actnCopyPassword->trigger();
  EXPECT_EQ(clipboard_.Text(), "päss");
  EXPECT_TRUE(clipboard_.Secret());
}

TEST_F(ProgramTest, DeleteNamesTheRowThatGoes) {
  Start();
  NewFile();
  for (const char* name : {"A", "B", "C", "D"}) {
    AnswerRecord(name, "x");
    Main().actnAddRecord->trigger();
  }
  QTableView& grid = *Main().Grid;
  // One selected row that is not the current record.
  Dm().Accounts.First();
  grid.selectionModel()->select(Main().GridModel->index(2, 0),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(Dm().Accounts.FieldByName("Account_Name").AsString(), "A");
  messages_.Add(mrYes);
  Main().actnDeleteRecord->trigger();
  EXPECT_EQ(messages_.Requests().back().content, "Are you sure you want to delete \"C?\"");
  ASSERT_EQ(Main().GridModel->rowCount(), 3);
  // Three selected rows: all three go on Yes.
  grid.selectAll();
  messages_.Add(mrYes);
  Main().actnDeleteRecord->trigger();
  EXPECT_EQ(messages_.Requests().back().content, "Delete 3 selected records?");
  EXPECT_EQ(Main().GridModel->rowCount(), 0);
  EXPECT_TRUE(Dm().Accounts.IsEmpty());
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

TEST_F(ProgramTest, WithoutItsFoldersTheProgramRunsOnDefaultsAndSaysSoOnce) {
  // A file where the folders would go: they cannot be made.
  std::ofstream(home_.File("blocker")) << "x";
  setenv("XDG_CONFIG_HOME", home_.File("blocker").c_str(), 1);
  setenv("HOME", home_.File("blocker").c_str(), 1);
  Start();
  EXPECT_TRUE(SettingsFolder.empty());
  EXPECT_TRUE(UserFilesFolder.empty());
  EXPECT_FALSE(Dm().CanSaveSettings());
  Main().FirstShow();
  ASSERT_EQ(messages_.Requests().size(), 1u);
  EXPECT_NE(messages_.Requests()[0].text.find("settings folder could not be created"),
            std::string::npos);
  // Nothing is written into the working folder.
  Dm().SetSetting("MaskPassword", "True");
  Dm().SaveSettings();
  EXPECT_FALSE(std::filesystem::exists("Settings.ini"));
  // New File asks for a folder for a bare name.
  AnswerNewFile("Bare", "pw", "pw");
  Main().actnNewFile->trigger();
  EXPECT_NE(messages_.Requests().back().text.find("Choose a folder"), std::string::npos);
  EXPECT_FALSE(Dm().Connected());
}

}  // namespace
}  // namespace vl
