// A user file whose tables' fields are not the program's (a damaged field
// header is still a valid one) is refused as damaged on open; what may
// differ harmlessly still opens. The files are made by the program, then
// one table is rebuilt by the engine with changed field definitions.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/program_fixture.h"
#include "platform/field_def.h"

namespace vl {
namespace {

class UserFileSchemaTest : public ProgramTest {
 protected:
  // A user file with two records, closed.
  std::string MakeFile() {
    Start();
    const std::string file = NewFile("Fields", "pw");
    AnswerRecord("Bank", "secret");
    Main().actnAddRecord->trigger();
    AnswerRecord("Mail", "other");
    Main().actnAddRecord->trigger();
    Main().actnCloseFile->trigger();
    return file;
  }

  // Copies good to work, then rebuilds its table table_name with the
  // field definitions as change leaves them.
  void ChangeFields(const std::string& good, const std::string& work,
                    const std::string& table_name, const std::function<void(TFieldDefs&)>& change) {
    std::filesystem::copy_file(good, work, std::filesystem::copy_options::overwrite_existing);
    std::string detail;
    ASSERT_EQ(Dm().OpenDatabaseFile(work, "pw", false, detail), odrOpened) << detail;
    {
      TAppTable table;
      table.SetDatabaseName("QDB");
      table.SetTableName(table_name);
      table.Open();
      change(table.RestructureFieldDefs());
      table.Close();
      table.RestructureAsIs();
    }
    Dm().CloseDatabase();
    ShutDownTableEngine();
  }
};

void Retype(TFieldDefs& fields, const char* name, TFieldType type, int32_t size) {
  fields.Find(name).SetDataType(type);
  fields.Find(name).SetSize(size);
}

TEST_F(UserFileSchemaTest, ATableWhoseFieldsAreNotTheProgramsIsRefusedAsDamaged) {
  const std::string good = MakeFile();
  const std::string work = home_.File("work.vltlgr");
  struct Case {
    const char* what;
    const char* table;
    std::function<void(TFieldDefs&)> change;
    const char* field;  // named in the message
  };
  const Case cases[] = {
      {"text read as bytes of the same width", "Accounts",
       [](TFieldDefs& f) { Retype(f, "Login_ID", ftBytes, 31); }, "Login_ID"},
      {"a size changed", "Accounts", [](TFieldDefs& f) { Retype(f, "Password", ftString, 40); },
       "Password"},
      {"a field renamed", "Accounts", [](TFieldDefs& f) { f.Find("Notes").SetName("Nodes"); },
       "Nodes"},
      {"a field missing", "Accounts", [](TFieldDefs& f) { f.Delete(f.IndexOf("URL")); }, "URL"},
      {"a field added", "Accounts", [](TFieldDefs& f) { f.Add("Extra", ftInteger); }, "Extra"},
      {"a list read as a BLOB", "Lists", [](TFieldDefs& f) { Retype(f, "List", ftBlob, 0); },
       "List"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChangeFields(good, work, c.table, c.change);
    const size_t messages = messages_.Requests().size();
    if (Dm().OpenUserFile(work, "pw", false, nullptr)) {
      ADD_FAILURE() << "opened";
      Dm().CloseDatabase();
      continue;
    }
    EXPECT_EQ(Dm().LastOpenResult(), odrDamaged);
    EXPECT_FALSE(Dm().Connected());
    EXPECT_FALSE(Dm().Accounts.Active());
    ASSERT_EQ(messages_.Requests().size(), messages + 1);
    const std::string text = messages_.Requests().back().text;
    for (const std::string& part : {"\"" + work + "\" is damaged", "\"" + std::string(c.table) + "\"",
                                   "\"" + std::string(c.field) + "\""})
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Repair File keeps a table's fields as the file holds them: it is not
    // offered for this damage.
    EXPECT_EQ(text.find("Use Repair File"), std::string::npos) << text;
  }
  // The file as the program wrote it opens.
  EXPECT_TRUE(Dm().OpenUserFile(good, "pw", false, nullptr));
}

// What the program does not rely on may differ: it finds its fields by name,
// without case, and never reads a required flag.
TEST_F(UserFileSchemaTest, WhatTheProgramDoesNotRelyOnMayDiffer) {
  const std::string good = MakeFile();
  const std::string work = home_.File("work.vltlgr");
  struct Case {
    const char* what;
    std::function<void(TFieldDefs&)> change;
  };
  const Case cases[] = {
      {"unchanged", [](TFieldDefs&) {}},
      {"a name's case", [](TFieldDefs& f) { f.Find("Login_ID").SetName("LOGIN_id"); }},
      {"the order of the fields",
       [](TFieldDefs& f) {
         struct Def {
           std::string name;
           TFieldType type;
           int32_t size;
         };
         std::vector<Def> defs;
         for (int i = f.Count() - 1; i >= 0; --i) defs.push_back({f[i].Name(), f[i].DataType(), f[i].Size()});
         f.Clear();
         for (const Def& d : defs) f.Add(d.name, d.type, d.size);
       }},
      {"a required flag", [](TFieldDefs& f) { f.Find("Category").SetRequired(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChangeFields(good, work, "Accounts", c.change);
    ASSERT_TRUE(Dm().OpenUserFile(work, "pw", false, nullptr)) << messages_.Requests().back().text;
    EXPECT_EQ(Dm().Accounts.RecordCount(), 2);
    ASSERT_TRUE(Dm().Accounts.Locate("Account_Name", Variant("Mail"), {}));
    EXPECT_EQ(Dm().Accounts.FieldByName("Password").AsString(), "other");
    Dm().CloseDatabase();
    ShutDownTableEngine();
  }
}

}  // namespace
}  // namespace vl
