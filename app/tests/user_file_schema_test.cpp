// A user file whose tables' fields are not the program's (a damaged field
// header is still a valid one) is refused as damaged on open; what may
// differ harmlessly still opens. The files are made by the program, then
// one table is rebuilt by the engine with changed field definitions.
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/tests/program_fixture.h"
#include "platform/field_def.h"
#include "platform/index_def.h"

namespace vl {
namespace {

// names (fields separated by ";") with each renamed one's new name.
std::string Renamed(const std::string& names, const std::map<std::string, std::string>& renames) {
  std::string out;
  size_t start = 0;
  while (start <= names.size() && !names.empty()) {
    const size_t end = std::min(names.find(';', start), names.size());
    const std::string name = names.substr(start, end - start);
    const auto found = renames.find(name);
    out += (out.empty() ? "" : ";") + (found == renames.end() ? name : found->second);
    start = end + 1;
  }
  return out;
}

// An index names its fields by their place in the table's header, so a
// field whose name is damaged keeps its indexes: the rebuilt table's index
// definitions follow the fields renamed in place (before: the names).
void FollowRenames(TIndexDefs& indexes, const std::vector<std::string>& before,
                   const TFieldDefs& after) {
  if (static_cast<int>(before.size()) != after.Count()) return;
  std::map<std::string, std::string> renames;
  for (int i = 0; i < after.Count(); ++i)
    if (before[static_cast<size_t>(i)] != after[i].Name())
      renames[before[static_cast<size_t>(i)]] = after[i].Name();
  for (int i = 0; i < indexes.Count(); ++i) {
    TIndexDef& def = indexes[i];
    def.SetFields(Renamed(def.Fields(), renames));
    def.SetCaseInsFields(Renamed(def.CaseInsFields(), renames));
    def.SetDescFields(Renamed(def.DescFields(), renames));
  }
}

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
      TFieldDefs& fields = table.RestructureFieldDefs();
      std::vector<std::string> before;
      for (int i = 0; i < fields.Count(); ++i) before.push_back(fields[i].Name());
      change(fields);
      FollowRenames(table.RestructureIndexDefs(), before, fields);
      table.Close();
      table.RestructureAsIs();
    }
    Dm().CloseDatabase();
    ShutDownTableEngine();
  }

  // Opens work, which must be refused as damaged, closed, with one message
  // that names it: that message (empty when it opened).
  std::string RefusedAsDamaged(const std::string& work) {
    const size_t messages = messages_.Requests().size();
    if (Dm().OpenUserFile(work, "pw", false, nullptr)) {
      ADD_FAILURE() << "opened";
      Dm().CloseDatabase();
      return {};
    }
    EXPECT_EQ(Dm().LastOpenResult(), odrDamaged);
    EXPECT_FALSE(Dm().Connected());
    EXPECT_FALSE(Dm().Accounts.Active());
    EXPECT_EQ(messages_.Requests().size(), messages + 1);
    if (messages_.Requests().size() == messages) return {};
    const std::string text = messages_.Requests().back().text;
    EXPECT_NE(text.find("\"" + work + "\" is damaged"), std::string::npos) << text;
    // Repair File keeps a table's fields as the file holds them: it is not
    // offered for this damage.
    EXPECT_EQ(text.find("Use Repair File"), std::string::npos) << text;
    return text;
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
    const std::string text = RefusedAsDamaged(work);
    for (const std::string& part : {"\"" + std::string(c.table) + "\"", "\"" + std::string(c.field) + "\""})
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  // The file as the program wrote it opens.
  EXPECT_TRUE(Dm().OpenUserFile(good, "pw", false, nullptr));
}

// The names an older release gave the program's fields.
void GiveOldNames(TFieldDefs& f) {
  for (const auto& [name, old_name] :
       {std::pair{"Account_Name", "Account Name"}, std::pair{"Login_ID", "Login ID"},
        std::pair{"Date_Joined", "Date Joined"}, std::pair{"Last_Edit_Date", "Last Edit Date"},
        std::pair{"Account_Type", "Account Type"}, std::pair{"URL", "Location"}})
    f.Find(name).SetName(old_name);
}

// A damaged "Accounts" header that looks like an older release's is refused
// before the conversion writes anything: its fields are checked against
// that release's first. The file keeps its bytes, and no journal stays.
TEST_F(UserFileSchemaTest, AHeaderThatOnlyLooksOldIsRefusedBeforeAnythingIsWritten) {
  const std::string good = MakeFile();
  const std::string work = home_.File("work.vltlgr");
  struct Case {
    const char* what;
    std::function<void(TFieldDefs&)> change;
    const char* says;  // against the definitions the fields are closer to
  };
  const Case cases[] = {
      {"the record id's name", [](TFieldDefs& f) { f.Find("RecNo").SetName("RecNp"); },
       "The field \"RecNp\" is not one this program writes."},
      {"the record id hidden", [](TFieldDefs& f) { f.Delete(f.IndexOf("RecNo")); },
       "The field \"RecNo\" is missing."},
      {"one field with its old name",
       [](TFieldDefs& f) { f.Find("Account_Name").SetName("Account Name"); },
       "The field \"Account Name\" is not one this program writes."},
      {"old names and a size changed",
       [](TFieldDefs& f) {
         GiveOldNames(f);
         Retype(f, "Password", ftString, 40);
       },
       "The field \"Password\" is String(40), where an older release of this program wrote "
       "String(30)."},
      {"old names and the record id's name",
       [](TFieldDefs& f) {
         GiveOldNames(f);
         f.Find("RecNo").SetName("RecNp");
       },
       "The field \"RecNp\" is not one an older release of this program wrote."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChangeFields(good, work, "Accounts", c.change);
    const std::string bytes = Bytes(work);
    const std::string text = RefusedAsDamaged(work);
    for (const std::string& part : {std::string("\"Accounts\""), "\r\n" + std::string(c.says) + "\r\n"})
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_TRUE(Bytes(work) == bytes);
    EXPECT_FALSE(std::filesystem::exists(work + "-journal"));
    ShutDownTableEngine();
  }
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
