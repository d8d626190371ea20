// ALTER TABLE, CREATE [UNIQUE] INDEX and DROP INDEX, parsed from the
// lexer's tokens and run directly for a query component, on an in-memory
// database and on a database file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/collation.h"
#include "base/tbl_exception.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "platform/exception.h"
#include "platform/field_def.h"
#include "platform/index_def.h"
#include "platform/text.h"
#include "sql/ddl_alter_table.h"
#include "sql/ddl_index.h"
#include "sql/ddl_table.h"
#include "sql/lexer.h"
#include "sql/quor_query.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;

// The statement of the script's first words, parsed with the cursor on its
// second word, as the script processor hands it over.
std::unique_ptr<TQuorSQLCommand> ParseStatement(TQuorLexer& lexer) {
  // These calls leave the cursor on the second word, which GetToken below hands to the command as
  // its first token. The command is built on the lexer's address, so the caller's lexer has to
  // outlive it.
  lexer.NextCommand();
  TToken first;
  TToken second;
  lexer.GetCurrentToken(first);
  lexer.GetNextToken(second);
  const std::string verb = first.Text;
  const std::string noun = second.Text;
  std::unique_ptr<TQuorSQLCommand> command;
  // The order matters: DROP INDEX is tested before the general DROP, and whatever is left is
  // treated as CREATE. CREATE UNIQUE ends up in the last branch whatever follows, so it is the
  // index grammar that rejects CREATE UNIQUE TABLE.
  if (SameText(verb, "ALTER")) {
    command = std::make_unique<TQuorDDLAlterTable>(&lexer);
  } else if (SameText(verb, "DROP") && SameText(noun, "INDEX")) {
    command = std::make_unique<TQuorDDLDropIndex>(&lexer);
  } else if (SameText(verb, "DROP")) {
    command = std::make_unique<TQuorDDLDropTable>(&lexer);
  } else if (SameText(noun, "TABLE")) {
    command = std::make_unique<TQuorDDLCreateTable>(&lexer);
  } else {
    command = std::make_unique<TQuorDDLCreateIndex>(&lexer);
  }
  command->GetToken();
  command->Parse();
  return command;
}

struct ParseErrorCase {
  const char* sql;
  int32_t code;
  const char* message;  // a part of the message; empty: not checked
};

TEST(DdlStatementParse, RaisesEachSyntaxErrorWithItsPlace) {
  // Columns count from 1: in "CREATE UNIQUE TABLE" the word TABLE starts at 15. A missing table
  // name has a code of its own after MEMORY, such as 2160 against 2055. Text that ends too early
  // gives 1008 in some places and a code of the statement's own in others, such as 2042 after ADD.
  const ParseErrorCase cases[] = {
      // CREATE [UNIQUE] INDEX
      {"CREATE UNIQUE TABLE t (a)", 2052,
       "'INDEX' keyword expected, but 'TABLE' found at line 1, column 15"},
      {"CREATE UNIQUE x", 2052, ""},
      {"CREATE UNIQUE", 1008, ""},
      {"CREATE INDEX (a)", 2053, "index name expected, but '('"},
      {"CREATE INDEX i FOR t (a)", 2054, "'ON' keyword expected, but 'FOR'"},
      {"CREATE INDEX i x t (a)", 2054, ""},
      {"CREATE INDEX i ON (a)", 2055, ""},
      {"CREATE INDEX i ON MEMORY (a)", 2160, ""},
      {"CREATE INDEX i ON t a", 2056, "'(' symbol expected, but 'a'"},
      {"CREATE INDEX i ON t", 1008, ""},
      {"CREATE INDEX i ON t ()", 2057, "Field name expected, but ')'"},
      {"CREATE INDEX i ON t (a, )", 2057, ""},
      {"CREATE INDEX i ON t (PASSWORD 'pw')", 2057, ""},
      {"CREATE INDEX i ON t (a, PASSWORD pw)", 2059, "Quoted password expected"},
      {"CREATE INDEX i ON t (a) x", 2050, "Unexpected token 'x' found at line 1, column 25"},
      // DROP INDEX
      {"DROP INDEX", 2060, "Unexpected end of SQL command found at line 1"},
      {"DROP INDEX MEMORY", 2161, ""},
      {"DROP INDEX i", 2064, "Token '.' expected, but 'i' found at line 1, column 12"},
      {"DROP INDEX t i", 2064, "but 'i' found"},
      {"DROP INDEX t.", 2065, ""},
      {"DROP INDEX t.i PASSWORD pw", 2066, ""},
      {"DROP INDEX t.i PASSWORD", 1008, ""},
      {"DROP INDEX t.i x", 2061, "Unexpected token 'x' found at line 1, column 16"},
      {"DROP INDEX t.i PASSWORD 'pw' x", 2061, ""},
      // ALTER TABLE
      {"ALTER TABLE", 2039, "Blank SQL command"},
      {"ALTER TABLE (a)", 2003, "Table name expected, but '('"},
      {"ALTER TABLE MEMORY (a)", 2152, ""},
      {"ALTER TABLE t (a)", 2041, "ADD, DROP or MODIFY keyword expected, but '('"},
      {"ALTER TABLE t", 2041, ""},
      {"ALTER TABLE t CREATE (a)", 2040, "but 'CREATE'"},
      {"ALTER TABLE t ADD", 2042, "Unexpected end of SQL command found at line 1"},
      {"ALTER TABLE t ADD a", 2004, ""},
      {"ALTER TABLE t ADD ()", 2005, ""},
      {"ALTER TABLE t ADD (a STRING)", 2008, ""},
      {"ALTER TABLE t ADD (a NOT TABLE)", 2011, "'NULL' expected (for NOT NULL), but 'TABLE'"},
      {"ALTER TABLE t ADD (a NOT b)", 2012, ""},
      {"ALTER TABLE t ADD (NEW x 'pw')", 2016, "Quoted password expected"},
      {"ALTER TABLE t ADD (NEW INDEX 'pw')", 2016, "but 'INDEX'"},
      {"ALTER TABLE t ADD (NEW PASSWORD pw)", 2016, "but 'pw'"},
      {"ALTER TABLE t ADD (NEW PASSWORD 'pw' b)", 2017, "')' or ',' symbol expected, but 'b'"},
      {"ALTER TABLE t ADD (LASTAUTOINC x)", 2026, ""},
      {"ALTER TABLE t ADD (BLOBCOMPRESSIONLEVEL 1)", 2019, ""},
      {"ALTER TABLE t ADD (BLOBCOMPRESSIONLEVEL best)", 2020, ""},
      {"ALTER TABLE t MODIFY (PRIMARY KEY (1))", 2119, ""},
  };
  for (const ParseErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      TQuorLexer lexer(c.sql);
      ParseStatement(lexer);
      // Reached when the statement parses; without it a grammar that stopped raising the error
      // would pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const QTblException& e) {
      EXPECT_EQ(e.NativeError(), c.code) << e.Message();
      // An empty message is found at position 0, so those cases check the code alone.
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

TEST(DdlStatementParse, ReadsEveryPartOfTheStatements) {
  {
    // Brackets allow a space in the index name. PASSWORD stands in the column list but is no
    // column, so four items give three index fields, and the stray x after CASE adds none.
    TQuorLexer lexer(
        "CREATE UNIQUE INDEX [By Name] ON MEMORY t (a DESC, b NOCASE ASC, c CASE x, "
        "PASSWORD 'pw')");
    auto command = ParseStatement(lexer);
    // The cast to a reference throws if ParseStatement chose another class, so it checks the
    // dispatch as well.
    auto& index = dynamic_cast<TQuorDDLCreateIndex&>(*command);
    EXPECT_TRUE(index.Unique);
    EXPECT_TRUE(index.InMemory);
    EXPECT_EQ(index.IndexName, "By Name");
    EXPECT_EQ(index.TableName, "t");
    EXPECT_EQ(index.Password, "pw");
    ASSERT_EQ(index.IndexFields.size(), 3u);
    EXPECT_TRUE(index.IndexFields[0].Descending);
    EXPECT_FALSE(index.IndexFields[1].Descending);
    EXPECT_TRUE(index.IndexFields[1].CaseInsensitive);
    EXPECT_FALSE(index.IndexFields[2].CaseInsensitive);
  }
  {
    TQuorLexer lexer("DROP INDEX MEMORY t.i PASSWORD 'pw'");
    auto command = ParseStatement(lexer);
    auto& drop = dynamic_cast<TQuorDDLDropIndex&>(*command);
    EXPECT_TRUE(drop.InMemory);
    EXPECT_EQ(drop.TableName, "t");
    EXPECT_EQ(drop.IndexName, "i");
    EXPECT_EQ(drop.Password, "pw");
  }
  {
    // The old and the new password may come in either order and are kept apart. Column b has no
    // type and c has neither type nor null rule; both are accepted here because MODIFY can leave
    // such parts as the table has them.
    TQuorLexer lexer(
        "ALTER TABLE t MODIFY (a STRING(20) NOT NULL, b NULL, c, NEW PASSWORD 'n', "
        "PASSWORD 'o', PRIMARY KEY (a, c), LASTAUTOINC 7) x");
    auto command = ParseStatement(lexer);
    auto& alter = dynamic_cast<TQuorDDLAlterTable&>(*command);
    EXPECT_EQ(alter.Action, TQuorDDLAlterTable::kModify);
    ASSERT_EQ(alter.FieldDefs.size(), 3u);
    EXPECT_EQ(alter.FieldDefs[0].DataType, ftString);
    EXPECT_EQ(alter.FieldDefs[0].Size, 20);
    // Nullable has three states: 0 for NOT NULL, 1 for NULL and 2 when the statement says neither,
    // as for c below.
    EXPECT_EQ(alter.FieldDefs[0].Nullable, 0);
    EXPECT_EQ(alter.FieldDefs[1].DataType, ftUnknown);
    EXPECT_EQ(alter.FieldDefs[1].Nullable, 1);
    EXPECT_EQ(alter.FieldDefs[2].Nullable, 2);
    EXPECT_EQ(alter.NewPassword, "n");
    EXPECT_TRUE(alter.NewPasswordGiven);
    EXPECT_EQ(alter.Password, "o");
    EXPECT_EQ(alter.PrimaryKeyFields, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(alter.LastAutoInc, 7);
    // The token after ")" is left to the script processor.
    TToken rest;
    EXPECT_TRUE(lexer.GetCurrentToken(rest));
    EXPECT_EQ(rest.Text, "x");
  }
}

enum class Store { kMemory, kFile };

// A database of each kind with table "t": ID autoincrement, A string(10),
// B integer; rows (x, 1), (y, 2), (z, 3) with ids 1 to 3.
class DdlStatementTest : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    // The process id and the store keep parallel test processes and the two variants out of each
    // other's folder. Anything left there by an earlier run is removed before use.
    folder_ = fs::temp_directory_path() / ("vl_ddl_" + std::to_string(::getpid()) + "_" +
                                           std::to_string(static_cast<int>(GetParam())));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The target has to be set before the first Run, because the statements work on the database
    // that query_ names. Table() repeats the same choice and must stay in step with it.
    if (GetParam() == Store::kMemory) {
      query_.SetDatabaseName("memory");
      query_.SetInMemory(true);
    } else {
      query_.SetDatabaseFileName((folder_ / "vault.qdb").string());
    }
    Run("CREATE TABLE t (ID AUTOINC, A STRING(10), B INTEGER, PRIMARY KEY (ID))");
    AddRows("t", {{"x", 1}, {"y", 2}, {"z", 3}});
  }
  void TearDown() override {
    // The engine goes first, so that the database file is no longer in use when its folder is
    // deleted. The in-memory database has the same name in every test, so its tables must not live
    // on into the next SetUp either.
    ShutDownTableEngine();
    fs::remove_all(folder_);
  }

  void Run(std::string_view sql) {
    TQuorLexer lexer(sql);
    // Runs the first command of the text and no more. The command is a temporary that is gone at
    // the end of this line, before the lexer it points to.
    ParseStatement(lexer)->Execute(query_, false);
  }

  // The QTblException code that running sql raises (0 for none).
  int32_t RunError(std::string_view sql, std::string* message = nullptr) {
    // Only QTblException is turned into a code; an exception of another type goes on to the
    // caller. On success message keeps its old content.
    try {
      Run(sql);
    } catch (const QTblException& e) {
      if (message != nullptr) *message = e.Message();
      return e.NativeError();
    }
    return 0;
  }

  std::unique_ptr<TQuorTable> Table(const std::string& name, const std::string& password = {}) {
    // The table is returned closed, because the password has to be set before Open. In file mode
    // the path is taken from query_, so that statements and checks meet in the same database.
    auto table = std::make_unique<TQuorTable>();
    if (GetParam() == Store::kMemory) {
      table->SetDatabaseName("memory");
      table->SetInMemory(true);
    } else {
      table->SetDatabaseFileName(query_.DatabaseFileName());
    }
    table->SetTableName(name);
    if (!password.empty()) table->SetPassword(password);
    return table;
  }

  // Has no id: the autoincrement column hands it out on Post, and the tests compare the ids that
  // result.
  struct Row {
    std::string a;
    int b;
  };

  void AddRows(const std::string& name, const std::vector<Row>& rows,
               const std::string& password = {}) {
    auto table = Table(name, password);
    // Opened for each call and closed again, so no table stays open while the next statement
    // changes it. If Post throws, Close is skipped and the unique_ptr disposes of the table.
    table->Open();
    for (const Row& row : rows) {
      table->Append();
      table->FieldByName("A").SetAsString(row.a);
      table->FieldByName("B").SetAsInteger(row.b);
      table->Post();
    }
    table->Close();
  }

  // "id:A:B" of every row in record-id order, and the field names.
  std::string Rows(const std::string& name, const std::string& password = {}) {
    auto table = Table(name, password);
    table->Open();
    std::string out;
    // Reads the three columns by name, so the result stays comparable after an ALTER adds, drops
    // or moves other columns.
    for (table->First(); !table->Eof(); table->Next()) {
      if (!out.empty()) out += ' ';
      out += table->FieldByName("ID").AsString() + ":" + table->FieldByName("A").AsString() + ":" +
             table->FieldByName("B").AsString();
    }
    table->Close();
    return out;
  }

  std::string FieldNames(const std::string& name, const std::string& password = {}) {
    auto table = Table(name, password);
    table->Open();
    std::string out;
    // Follows the order of the table's definitions, which need not be that of CREATE TABLE: ID is
    // declared first but comes last in the expected texts. An exclamation mark stands for a
    // required column.
    for (int i = 0; i < table->RestructureFieldDefs().Count(); ++i) {
      const TFieldDef& def = table->RestructureFieldDefs()[i];
      if (!out.empty()) out += ',';
      out += def.Name() + (def.Required() ? "!" : "");
    }
    table->Close();
    return out;
  }

  // The user index definitions: "name=fields[/desc][/case-insensitive]
  // {P,U}" with the primary index's random digits cut off.
  std::string Indexes(const std::string& name, const std::string& password = {}) {
    auto table = Table(name, password);
    table->Open();
    std::string out;
    TIndexDefs& defs = table->RestructureIndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
      const TIndexDef& def = defs[i];
      std::string index_name = def.Name();
      // Cuts at the first digit, so PK_ID followed by digits becomes PK_ID and can be compared
      // with a fixed text. A name without digits stays whole, as substr then gets npos as its
      // length.
      if (index_name.starts_with("PK_"))
        index_name = index_name.substr(0, index_name.find_first_of("0123456789"));
      if (!out.empty()) out += ' ';
      // An index on B descending and A without case, unique, reads "ByAB=B;A/d:B/c:A U": all
      // fields first, then those with a special order, then the flags.
      out += index_name + "=" + def.Fields();
      if (!def.DescFields().empty()) out += "/d:" + def.DescFields();
      if (!def.CaseInsFields().empty()) out += "/c:" + def.CaseInsFields();
      if (def.Options().Contains(ixPrimary)) out += " P";
      if (def.Options().Contains(ixUnique)) out += " U";
    }
    table->Close();
    return out;
  }

  fs::path folder_;
  // Stands in for the query component that runs the statements; it also holds the file name that
  // Table() reads.
  TQuorQuery query_;
};

// Runs each TEST_P of the fixture once per store; the lambda puts Memory or File at the end of the
// test's name instead of a number.
INSTANTIATE_TEST_SUITE_P(Stores, DdlStatementTest, ::testing::Values(Store::kMemory, Store::kFile),
                         [](const auto& info) {
                           return info.param == Store::kMemory ? "Memory" : "File";
                         });

TEST_P(DdlStatementTest, CreatesAndDropsIndexes) {
  Run("CREATE UNIQUE INDEX ByAB ON t (B DESC, A NOCASE)");
  Run("CREATE INDEX ByB ON t (B)");
  EXPECT_EQ(Indexes("t"), "PK_ID=ID P ByAB=B;A/d:B/c:A U ByB=B");
  // The unique index compares A without case.
  EXPECT_THROW(AddRows("t", {{"X", 1}}), Exception);
  // The unique index refuses a second (x, 1).
  EXPECT_THROW(AddRows("t", {{"x", 1}}), Exception);
  // Differs from (x, 1) in B, so the unique pair allows it. It gets id 4, as the row list further
  // down shows: the two refused rows used up no id.
  AddRows("t", {{"x", 4}});

  Run("DROP INDEX t.ByAB");
  EXPECT_EQ(Indexes("t"), "PK_ID=ID P ByB=B");
  // The same pair once more, which goes in now that the unique index is gone.
  AddRows("t", {{"x", 4}});
  EXPECT_EQ(Rows("t"), "1:x:1 2:y:2 3:z:3 4:x:4 5:x:4");

  // Failures of the table component pass through unchanged.
  EXPECT_THROW(Run("DROP INDEX t.ByAB"), Exception);
  EXPECT_THROW(Run("CREATE INDEX ByB ON t (A)"), Exception);
  EXPECT_THROW(Run("CREATE INDEX ByC ON t (C)"), Exception);
  EXPECT_THROW(Run("CREATE INDEX i ON missing (A)"), Exception);
  EXPECT_EQ(Indexes("t"), "PK_ID=ID P ByB=B");
}

TEST_P(DdlStatementTest, AlterAddsDropsAndModifiesColumnsKeepingEveryRow) {
  const std::string rows = "1:x:1 2:y:2 3:z:3";
  // D is NOT NULL, yet the three rows already there were never given a value for it; the column is
  // added all the same and the rows stay.
  Run("ALTER TABLE t ADD (C INTEGER, D STRING(5) NOT NULL)");
  EXPECT_EQ(FieldNames("t"), "A,B,C,D!,ID");
  EXPECT_EQ(Rows("t"), rows);
  // ADD without PRIMARY KEY drops the primary index.
  EXPECT_EQ(Indexes("t"), "");

  // A is named without a type, so the String(10) checked below has to come from the table itself.
  // PRIMARY KEY brings back the index that the ADD above removed.
  Run("ALTER TABLE t MODIFY (A NOT NULL, C NULL, PRIMARY KEY (ID))");
  EXPECT_EQ(FieldNames("t"), "A!,B,C,D!,ID");
  EXPECT_EQ(Indexes("t"), "PK_ID=ID P");
  {
    auto table = Table("t");
    table->Open();
    EXPECT_EQ(table->FieldByName("A").DataType(), ftString);
    EXPECT_EQ(table->FieldByName("A").Size(), 10);
    table->Close();
  }

  // Widens a column that holds data; the values must come through the change of type unaltered.
  Run("ALTER TABLE t MODIFY (B LARGEINT)");
  EXPECT_EQ(Rows("t"), rows);
  {
    auto table = Table("t");
    table->Open();
    EXPECT_EQ(table->FieldByName("B").DataType(), ftLargeint);
    table->Close();
  }

  // Names that are no columns are ignored; the primary index goes.
  Run("ALTER TABLE t DROP (X, C)");
  EXPECT_EQ(FieldNames("t"), "A!,B,D!,ID");
  EXPECT_EQ(Indexes("t"), "");
  EXPECT_EQ(Rows("t"), rows);
}

TEST_P(DdlStatementTest, AFailingAlterLeavesTheTableAsItWas) {
  Run("CREATE INDEX ByB ON t (B)");
  // Taken before the loop and compared after each case, so a statement that took effect halfway
  // shows up at the case that caused it.
  const std::string fields = FieldNames("t");
  const std::string indexes = Indexes("t");
  const std::string rows = Rows("t");
  const struct {
    const char* sql;
    const char* message;
  } cases[] = {
      {"ALTER TABLE t MODIFY (Missing NOT NULL)", "Field 'Missing' not found"},
      {"ALTER TABLE t ADD (A INTEGER)", "A"},
      {"ALTER TABLE t ADD (C)", "Field 'C' needs a type"},
      {"ALTER TABLE t DROP (B)", ""},  // index ByB needs B
      {"ALTER TABLE t ADD (C INTEGER, LASTAUTOINC 2)", "below the largest record id 3"},
      {"ALTER TABLE missing ADD (C INTEGER)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::string message;
    // Whatever the cause and the action, ALTER reports 2047 with the same opening words, ADD and
    // MODIFY included. The cause itself is found further on in the message.
    EXPECT_EQ(RunError(c.sql, &message), 2047);
    EXPECT_NE(message.find("Error dropping column(s)"), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(FieldNames("t"), fields);
    EXPECT_EQ(Indexes("t"), indexes);
    EXPECT_EQ(Rows("t"), rows);
  }
}

TEST_P(DdlStatementTest, LastAutoIncSetsTheNextIdAtOrAboveTheLargestId) {
  // The option sets the last id used, not the next one, so the following row gets 11.
  Run("ALTER TABLE t ADD (C INTEGER, LASTAUTOINC 10)");
  AddRows("t", {{"w", 4}});
  EXPECT_EQ(Rows("t"), "1:x:1 2:y:2 3:z:3 11:w:4");
  // The largest id itself is a last value that hands out no id twice.
  Run("ALTER TABLE t ADD (D INTEGER, LASTAUTOINC 11)");
  AddRows("t", {{"v", 5}});
  EXPECT_EQ(Rows("t"), "1:x:1 2:y:2 3:z:3 11:w:4 12:v:5");
  // Without the option the table keeps its last value.
  Run("ALTER TABLE t DROP (D)");
  // The last id is 12 by now and survives the rebuilding of the table, so this row gets 13.
  AddRows("t", {{"u", 6}});
  EXPECT_EQ(Rows("t"), "1:x:1 2:y:2 3:z:3 11:w:4 12:v:5 13:u:6");
}

TEST_P(DdlStatementTest, AlterKeepsThePasswordUnlessANewOneIsGiven) {
  Run("CREATE TABLE s (ID AUTOINC, A STRING(10), B INTEGER, PASSWORD 'old')");
  AddRows("s", {{"x", 1}}, "old");
  // PASSWORD opens the table here and stays in force afterwards: the old one still reads the rows
  // and another is refused.
  Run("ALTER TABLE s ADD (C INTEGER, PASSWORD 'old')");
  EXPECT_EQ(Rows("s", "old"), "1:x:1");
  EXPECT_THROW(Rows("s", "new"), Exception);

  // Opens with the old password and leaves the table under the new one, after which the old one
  // fails.
  Run("ALTER TABLE s ADD (D INTEGER, PASSWORD 'old', NEW PASSWORD 'new')");
  EXPECT_EQ(Rows("s", "new"), "1:x:1");
  EXPECT_EQ(FieldNames("s", "new"), "A,B,C,D,ID");
  EXPECT_THROW(Rows("s", "old"), Exception);

  // Without the password the table cannot be opened to be altered.
  EXPECT_EQ(RunError("ALTER TABLE s ADD (E INTEGER)"), 2047);
  EXPECT_THROW(Run("CREATE INDEX ByA ON s (A)"), Exception);
  // For CREATE INDEX the password stands inside the column list, for DROP INDEX after the index
  // name. Table s has no primary key, so the list is empty once ByA is dropped.
  Run("CREATE INDEX ByA ON s (A, PASSWORD 'new')");
  Run("DROP INDEX s.ByA PASSWORD 'new'");
  EXPECT_EQ(Indexes("s", "new"), "");
}

TEST_P(DdlStatementTest, AlterSetsTheTableOptions) {
  Run("ALTER TABLE t ADD (M MEMO, BLOBCOMPRESSIONLEVEL max, BLOBBLOCKSIZE 1024, AUTOINDEXES)");
  // One component serves both checks. It is closed before the second ALTER and opened again after
  // it, so the options are read from the altered table.
  auto table = Table("t");
  table->Open();
  EXPECT_EQ(table->BLOBCompression(), clMax);
  EXPECT_EQ(table->BLOBBlockSize(), 1024);
  EXPECT_TRUE(table->AutoIndexes());
  table->Close();
  // Options not given keep the table's own values.
  Run("ALTER TABLE t ADD (N INTEGER)");
  table->Open();
  EXPECT_EQ(table->BLOBCompression(), clMax);
  EXPECT_EQ(table->BLOBBlockSize(), 1024);
  table->Close();
  EXPECT_EQ(Rows("t"), "1:x:1 2:y:2 3:z:3");
}

}  // namespace
}  // namespace vl::testing
