// A program run in-process for one test: HOME and the XDG folders in a
// fresh temporary folder, the engine started afresh, and the seams of
// messages, modal dialogs and file dialogs answered by the test.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "app/data_module.h"
#include "app/file_dialogs_forms.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/edit_dlg.h"
#include "app/tests/damaged_file.h"
#include "base/collation.h"
#include "engine/engine_state.h"
#include "lib/tests/temp_folder.h"
#include "lib/ui/clipboard.h"
#include "lib/ui/combo_box.h"
#include "lib/ui/edit.h"
#include "lib/ui/file_dialogs.h"
#include "lib/ui/message_dialogs.h"
#include "lib/ui/modal_run.h"

namespace vl {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    setenv("HOME", home_.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_.Path() + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_.Path() + "/.local/share").c_str(), 1);
    const std::string runtime = home_.Path() + "/run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  void TearDown() override {
    program_.reset();
    ShutDownTableEngine();
  }

  TProgram& Start(QStringList args = {}) {
    program_ = std::make_unique<TProgram>(args);
    return *program_;
  }
  TDM& Dm() { return program_->Dm(); }
  TMain& Main() { return program_->Main(); }

  std::string Documents() const { return home_.Path() + "/Documents/BRX Software/Vaultledger/"; }
  std::string Config() const { return home_.Path() + "/.config/BRX Software/Vaultledger/"; }

  // Answers the next modal run with the new-file dialog filled in and OK.
  void AnswerNewFile(const std::string& name, const std::string& password,
                     const std::string& password2) {
    modal_.Add([=](QDialog& d) {
      auto& dialog = dynamic_cast<TNewFileDlg&>(d);
      dialog.edFileName->setText(QString::fromStdString(name));
      dialog.edPassword->setText(QString::fromStdString(password));
      dialog.edPassword2->setText(QString::fromStdString(password2));
      dialog.btnOK->click();
    });
  }
  // Answers the next modal run with the new-file dialog's name browsed (the
  // file dialog's next answer), the password and OK.
  void AnswerBrowsedNewFile(const std::string& password) {
    modal_.Add([=](QDialog& d) {
      auto& dialog = dynamic_cast<TNewFileDlg&>(d);
      dialog.Browse();
      dialog.edPassword->setText(QString::fromStdString(password));
      dialog.edPassword2->setText(QString::fromStdString(password));
      dialog.btnOK->click();
    });
  }
  // Answers the next modal run with the open-file dialog's password and OK.
  void AnswerOpenFile(const std::string& password, const std::string& file_name = {}) {
    modal_.Add([=](QDialog& d) {
      auto& dialog = dynamic_cast<TOpenFileDlg&>(d);
      if (!file_name.empty()) dialog.FileName = file_name;
      dialog.edPassword->setText(QString::fromStdString(password));
      dialog.btnOK->click();
    });
  }
  void AnswerCancel() {
    modal_.Add([](QDialog& d) { d.done(2); });
  }
  // Answers the next modal run with the record editor filled in and saved.
  void AnswerRecord(const std::string& name, const std::string& password,
                    const std::string& type = "Web Site", const std::string& notes = {}) {
    modal_.Add([=](QDialog& d) {
      auto& dialog = dynamic_cast<TEditDlg&>(d);
      dialog.edAccount_Name->setText(QString::fromStdString(name));
      dialog.edPassword->setText(QString::fromStdString(password));
      dialog.edAccount_Type->setEditText(QString::fromStdString(type));
      dialog.edURL->setText("https://example.test");
      dialog.reNotes->setPlainText(QString::fromStdString(notes));
      dialog.btnSave->click();
    });
  }

  // A new user file made through New File, left open.
  std::string NewFile(const std::string& name = "Test", const std::string& password = "pw") {
    AnswerNewFile(name, password, password);
    Main().NewFile();
    return Documents() + name + ".vltlgr";
  }

  // Appends count accounts of type "Web Site" named "acct1000" onwards to
  // the open file (400 fill several record pages).
  void AppendAccounts(int count) {
    TAppTable& accounts = Dm().Accounts;
    for (int i = 0; i < count; ++i) {
      accounts.Append();
      accounts.FieldByName("Account_Name").SetAsString("acct" + std::to_string(1000 + i));
      accounts.FieldByName("Account_Type").SetAsString("Web Site");
      accounts.Post();
    }
  }

  // The open file with count accounts (AppendAccounts), closed, a byte of
  // one of its record pages damaged, and opened again in the window.
  void ReopenWithADamagedRecordPage(int count) {
    AppendAccounts(count);
    const std::string file = CurrentFile;
    Main().CloseUserFile();
    FlipByte(file, DamageOffset(file, Damage::TablePage));
    AnswerOpenFile("pw", file);
    Main().OpenUserFile(file);
    ASSERT_TRUE(Dm().Accounts.Active());
  }

  // The failure messages shown since `from`: warnings and errors (the
  // questions and the reports of success are not).
  std::vector<std::string> FailuresSince(size_t from) const {
    std::vector<std::string> out;
    const auto& requests = messages_.Requests();
    for (size_t i = from; i < requests.size(); ++i) {
      if (requests[i].icon == TMessageIcon::Error || requests[i].icon == TMessageIcon::Warning)
        out.push_back(requests[i].text + "|" + requests[i].content);
    }
    return out;
  }

  static std::string Bytes(const std::string& file_name) {
    std::ifstream in(file_name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  TempFolder home_;
  NextModalAnswers modal_;
  NextMessageAnswers messages_;
  NextFileAnswers files_;
  RecordedClipboard clipboard_;
  std::unique_ptr<TProgram> program_;
};

}  // namespace vl
