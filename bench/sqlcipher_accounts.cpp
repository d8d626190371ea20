// The Accounts workload on SQLCipher, in a program of its own so that it
// never meets plain SQLite in one binary. Prints one line of figures (ms):
// "sqlcipher <create+add> <reopen> <read by indexes> <lookups> <deletes>".
#include <string>

#include "bench/sqlite_accounts.h"

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "/tmp/vl_sqlcipher_accounts.db";
  vl::bench::PrintFigures("sqlcipher", vl::bench::RunSqlite(path, "correct horse battery"));
  return 0;
}
