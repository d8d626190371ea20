// CREATE TABLE as the table engine sees the result (encryption, required
// fields, the primary index), and the column definition list as parsed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/quor_table.h"
#include "sql/ddl_table.h"
#include "sql/lexer.h"
#include "sql/tests/query_fixture.h"

namespace vl {
namespace {

// Parses the definition list directly from the lexer, without creating a table. PRIMARY appears
// twice: followed by a type it is a column of that name, followed by KEY it opens the key clause.
TEST(ColumnDefinitions, ParseNamesTypesSizesAndNullability) {
  TQuorLexer lexer(
      "CREATE TABLE [my table] (a VARCHAR(10), b BOOLEAN NULL, c INTEGER NOT NULL, "
      "PRIMARY INTEGER, d WIDESTRING(5) DEFAULT whatever, e MEMO, PRIMARY KEY (a, c), "
      "LASTAUTOINC 7, BLOBCOMPRESSIONLEVEL max, NOAUTOINDEXES)");
  lexer.NextCommand();
  TQuorDDLCreateTable statement(&lexer);
  TToken token;
  lexer.GetNextToken(token);  // the processor starts CREATE TABLE on TABLE
  statement.GetToken();
  statement.Parse();
  EXPECT_EQ(statement.TableName, "my table");
  struct Expected {
    const char* name;
    TFieldType type;
    int32_t size;
    uint8_t nullable;
  };
  // Size is 0 where the declaration gives none, and Nullable is 1 unless NOT NULL is written, so
  // a, which says nothing, and b, which says NULL, both expect 1. The key clause and the options
  // after the columns must add no entry.
  const Expected expected[] = {{"a", ftString, 10, 1},     {"b", ftBoolean, 0, 1},
                               {"c", ftInteger, 0, 0},     {"PRIMARY", ftInteger, 0, 1},
                               {"d", ftWideString, 5, 1},  {"e", ftMemo, 0, 1}};
  // Stops the test on a wrong count, since the loop below would index past the end of a shorter
  // list.
  ASSERT_EQ(statement.FieldDefs.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TQuorFieldDef& def = statement.FieldDefs[i];
    EXPECT_EQ(def.Name, expected[i].name);
    EXPECT_EQ(def.DataType, expected[i].type) << def.Name;
    EXPECT_EQ(def.Size, expected[i].size) << def.Name;
    EXPECT_EQ(def.Nullable, expected[i].nullable) << def.Name;
  }
  EXPECT_EQ(statement.PrimaryKeyFields, std::vector<std::string>({"a", "c"}));
  EXPECT_EQ(statement.LastAutoInc, 7);
  EXPECT_EQ(statement.BlobCompression, 4);
  EXPECT_FALSE(statement.AutoIndexes);
}

using CreateTableTest = testing::QueryFixture;

TEST_F(CreateTableTest, MakesAnEncryptedTableWithARequiredFieldAndAPrimaryIndex) {
  Exec("CREATE TABLE t (ID AUTOINC, NAME STRING(30) NOT NULL, PASSWORD \"pw\", PRIMARY KEY (ID))");
  TQuorTable table;
  table.SetDatabaseName("MEMORY");
  table.SetInMemory(true);
  table.SetTableName("t");
  table.SetPassword("pw");
  table.Open();
  EXPECT_TRUE(table.IsTableEncrypted());
  const TFieldDef& name = table.FieldDefs().Find("NAME");
  EXPECT_TRUE(name.Required());
  EXPECT_EQ(name.Size(), 30);
  // Being the primary key does not by itself make ID a required field.
  EXPECT_FALSE(table.FieldDefs().Find("ID").Required());
  table.UpdateIndexDefs();
  int primary = 0;
  for (int i = 0; i < table.IndexDefs().Count(); ++i) {
    const TIndexDef& def = table.IndexDefs()[i];
    if (!def.Options().Contains(ixPrimary)) continue;
    ++primary;
    EXPECT_EQ(def.Name().rfind("PK_ID", 0), 0u) << def.Name();
    // At least one digit must follow the five characters of PK_ID; the digit check below would
    // pass for the bare name too.
    EXPECT_GT(def.Name().size(), 5u);
    EXPECT_EQ(def.Name().find_first_not_of("0123456789", 5), std::string::npos) << def.Name();
    EXPECT_EQ(def.Fields(), "ID");
  }
  // Catches a table with no primary index, for which the loop would check nothing.
  EXPECT_EQ(primary, 1);
  table.Close();
  // Without its password the table does not open.
  TQuorTable locked;
  locked.SetDatabaseName("MEMORY");
  locked.SetInMemory(true);
  locked.SetTableName("t");
  EXPECT_ANY_THROW(locked.Open());
}

}  // namespace
}  // namespace vl
