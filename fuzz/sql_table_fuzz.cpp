// Runs arbitrary bytes as an SQL script against tables that already stand
// in an encrypted database file, as a program's would: "accounts" with a
// primary key, a case-insensitive and a descending index and memos, and
// "secret", whose records are enciphered under the table password "fuzz"
// (scripts reach it with PASSWORD "fuzz"). The file is made once per
// process by the engine's own statements and copied afresh for every
// input, so a script reads, changes, restructures and drops stored
// records, indexes and BLOB values rather than only tables it made itself.
// After the script every table the file still holds is opened and read
// whole, memos included: what a script left behind must read back.
//
// The engine's own errors are expected; an internal error or any other
// exception is a failure, and so is a crash or a sanitizer report. Scripts
// are cut at 4 KiB, as in sql_script_fuzz.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/collation.h"
#include "engine/database.h"
#include "engine/database_manager.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "fuzz/sql_script_input.h"
#include "fuzz/temp_folder.h"
#include "platform/exception.h"
#include "platform/field.h"
#include "sql/quor_query.h"

namespace {

constexpr char kDatabase[] = "FUZZ";
constexpr char kPassword[] = "fuzz";
constexpr int kRowCap = 1000;  // rows read from a result or a table

constexpr char kSetup[] =
    "CREATE TABLE accounts (id AUTOINC, name STRING(20) NOT NULL, kind STRING(10), "
    "amount FLOAT, joined DATETIME, notes MEMO, BLOBBLOCKSIZE 512, PRIMARY KEY (id));"
    "CREATE INDEX by_name ON accounts (name NOCASE, kind);"
    "CREATE INDEX by_amount ON accounts (amount DESC);"
    "INSERT INTO accounts (name, kind, amount, joined, notes) VALUES "
    "('Mail', 'Web', 12.5, '2024-01-02 03:04:05', 'first note');"
    "INSERT INTO accounts (name, kind, amount, joined, notes) VALUES "
    "('bank', 'Money', -3, '2023-12-31 23:59:59', NULL);"
    "INSERT INTO accounts (name, kind, amount, joined, notes) VALUES "
    "('Zebra', NULL, NULL, NULL, 'a longer note that spills over more than one block of the "
    "memo file, so that reading it back follows the chain of its blocks from the first to the "
    "last one, written here once and read many times over by every script that looks at it, "
    "line after line, with nothing in it but these words and the padding that follows them "
    "to make it long enough: ......................................................');"
    "INSERT INTO accounts (name, kind, amount, joined, notes) VALUES "
    "('mail', 'Web', 7, '2024-02-29 12:00:00', 'second');"
    "CREATE TABLE secret (k INTEGER, v STRING(16), m MEMO, PASSWORD \"fuzz\", PRIMARY KEY (k));"
    "INSERT INTO secret PASSWORD \"fuzz\" VALUES (1, 'one', 'hidden memo');"
    "INSERT INTO secret PASSWORD \"fuzz\" VALUES (2, 'two', NULL)";

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The database file with its tables, made once by the engine.
const std::vector<char>& Template() {
  static const std::vector<char> bytes = [] {
    const std::string path = vl::fuzz::Folder().File("template.vdb");
    {
      vl::TQuorDatabase database;
      database.SetDatabaseName(kDatabase);
      database.SetDatabaseFileName(path);
      database.SetPassword(kPassword);
      database.SetDatabaseFileMode(vl::dfmCompact);
      database.CreateDatabase();
      database.Open();
      vl::TQuorQuery query;
      query.SetDatabaseName(kDatabase);
      query.SetSQL(kSetup);
      query.ExecSQL();
      database.Close();
    }
    vl::ShutDownTableEngine();
    std::vector<char> made = ReadAll(path);
    vl::fuzz::Folder().Empty();
    return made;
  }();
  return bytes;
}

void ReadFields(vl::TDataSet& dataset) {
  for (int i = 0; i < dataset.FieldCount(); ++i) dataset.Fields()[i].AsString();
}

// Every table the file holds, read whole through a table component.
void ReadTables(vl::TQuorDatabase& database) {
  for (const std::string& name : database.Manager()->GetTableNames()) {
    vl::TQuorTable table;
    table.SetDatabaseName(kDatabase);
    table.SetTableName(name);
    table.SetPassword(kPassword);
    // A table the script left unreadable says so in the engine's words.
    vl::fuzz::ExpectingEngineErrors([&] {
      table.Open();
      int rows = 0;
      for (table.First(); !table.Eof() && rows < kRowCap; table.Next(), ++rows) ReadFields(table);
    });
  }
}

void RunScript(const std::string& path, std::string_view sql) {
  vl::TQuorDatabase database;
  database.SetDatabaseName(kDatabase);
  database.SetDatabaseFileName(path);
  database.SetPassword(kPassword);
  database.Open();
  {
    vl::TQuorQuery query;
    query.SetDatabaseName(kDatabase);
    query.SetSQL(sql);
    // The engine's own error: the script or its data was refused.
    vl::fuzz::ExpectingEngineErrors([&] {
      query.Open();
      int rows = 0;
      for (query.First(); !query.Eof() && rows < kRowCap; query.Next(), ++rows) ReadFields(query);
    });
    query.Close();
  }
  ReadTables(database);
  database.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool collation = (vl::InitCollation("en_US"), true);
  (void)collation;
  const std::vector<char>& file = Template();
  const std::string_view sql = vl::fuzz::ScriptOf(data, size);
  if (!vl::fuzz::ScriptParses(sql)) return 0;
  const std::string path = vl::fuzz::Folder().File("input.vdb");
  WriteAll(path, file);
  vl::fuzz::ExpectingEngineErrors([&] { RunScript(path, sql); });
  vl::ShutDownTableEngine();
  vl::fuzz::Folder().Empty();
  return 0;
}
