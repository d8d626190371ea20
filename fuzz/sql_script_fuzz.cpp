// Runs arbitrary bytes as an SQL script through the script processor: the
// whole script is parsed, and a script that parses runs on a fresh memory
// database through a query component (tables made by its own CREATE TABLE
// statements, rows by its INSERTs, results opened and walked). The engine's
// own errors are expected; an internal error or any other exception is a
// failure, and so is a crash or a sanitizer report.
//
// Scripts longer than 4 KiB are cut there: a longer script reaches no code
// that a shorter one does not, and the cross products of many tables would
// only make a run slow.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/collation.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "fuzz/sql_script_input.h"
#include "sql/quor_query.h"

namespace {

void RunScript(std::string_view sql) {
  vl::TQuorDatabase database;
  database.SetDatabaseName("MEMORY");
  database.SetInMemory(true);
  database.Open();
  vl::TQuorQuery query;
  query.SetDatabaseName("MEMORY");
  query.SetInMemory(true);
  query.SetSQL(sql);
  // The engine's own error: the script or its data was refused.
  vl::fuzz::ExpectingEngineErrors([&] {
    query.Open();
    int rows = 0;
    for (query.First(); !query.Eof() && rows < 1000; query.Next(), ++rows) {
      for (int i = 0; i < query.FieldCount(); ++i) query.Fields()[i].AsString();
    }
  });
  query.Close();
  database.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool collation = (vl::InitCollation("en_US"), true);
  (void)collation;
  const std::string_view sql = vl::fuzz::ScriptOf(data, size);
  if (vl::fuzz::ScriptParses(sql)) {
    vl::fuzz::ExpectingEngineErrors([&] { RunScript(sql); });
    vl::ShutDownTableEngine();
  }
  return 0;
}
