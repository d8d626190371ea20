// The Accounts workload on SQLCipher, in a program of its own so that it
// never meets plain SQLite in one binary. Prints one line of figures (see
// PrintFigures), text compared with the engine's collation.
//
// Usage: sqlcipher_accounts <database path> <records>
#include <cstdlib>
#include <string>

#include "bench/sqlite_accounts.h"

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "/tmp/vl_sqlcipher_accounts.db";
  const int records = argc > 2 ? std::atoi(argv[2]) : vl::bench::kAccounts;
  if (records < 10) return 2;
  vl::bench::PrintFigures("sqlcipher",
                          vl::bench::RunSqlite(path, "correct horse battery", records, "VLCI"));
  return 0;
}
