// The dataset over the Accounts workload, against SQLite in the same run:
// the engine's table in an encrypted database file, read and changed through
// TQuorDataset (index orders, a filter, a key range, Locate, inserts, edits
// and deletes in a filtered, name-ordered dataset), and SQLite doing the same
// with the schema of sqlite_accounts.h at equal settings: a cache that holds
// its database, the engine's collation ("VLCI") for its indexes and every
// compare (both bounds of the range too), rows found by their rowid from
// the list of the view's rowids, as a cursor over the view holds them (not
// by stepping to an offset), and the changes ending in a commit on both
// sides (the engine's flush and commit timed with its deletes). Each step
// prints both sides' row counts and "ratio STEP sqlite VALUE" (engine time /
// SQLite time); the program fails when the counts differ. Then the
// dataset's per-operation costs at 10k, 100k and 1M records (scroll,
// Locate, post, bookmark and RecNo jumps), which should grow at most
// logarithmically.
//
// Usage: dataset_bench [work folder] (default: the temporary folder)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "base/collation.h"
#include "bench/engine_accounts.h"
#include "bench/sqlite_accounts.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_dataset.h"
#include "engine/stored_bytes.h"
#include "platform/stream.h"

namespace vl::bench {
namespace {

// Runs the same nine steps on the engine and on SQLite and compares times and row counts.
// RunEngine creates the list of rows, and RunSqliteSide fills in its half by position, so it must
// run second and keep the same step order. Both draw from equal seeds in the same sequence, which
// makes their inserts, edits and deletes comparable. main chooses the range bounds, prints the
// table and stops with an error on differing counts; otherwise RunScale measures single operations
// on memory tables of three sizes.
constexpr int kChanges = 10000;

// One measured step, with times in milliseconds. Its index in the list is its identity:
// RunSqliteSide writes to rows[0] to rows[8] without looking at step or key.
struct Row {
  const char* step;
  const char* key;  // the step's name in the ratio line
  double engine = 0, sqlite = 0;
  int64_t engine_rows = 0, sqlite_rows = 0;
};

// Reads every field of every row; the rows.
int64_t ReadAllFields(TQuorDataset& ds, size_t& bytes) {
  int64_t rows = 0;
  // First makes the pass independent of where the cursor stood, and the pass obeys whatever order,
  // filter or range is active.
  for (ds.First(); !ds.Eof(); ds.Next()) {
    ++rows;
    // Asking for the text of each field makes the engine fetch and convert it, memos included. The
    // lengths add up in bytes across calls.
    for (int i = 0; i < ds.FieldCount(); ++i) bytes += ds.Fields()[i].AsString().size();
  }
  return rows;
}

// Field assignments after SetRangeStart go to the lower key, those after SetRangeEnd to the upper
// one, and ApplyRange puts both into effect. The name index must be the active one, as RunEngine
// arranges beforehand.
void SetNameRange(TQuorDataset& ds, const std::string& from, const std::string& to) {
  ds.SetRangeStart();
  ds.FieldByName("Account_Name").SetAsString(from);
  ds.SetRangeEnd();
  ds.FieldByName("Account_Name").SetAsString(to);
  ds.ApplyRange();
}

// Returns the nine rows with the SQLite half still zero. The folder is deleted with all its
// contents at the start and at the end, so it must be one that belongs to the benchmark.
std::vector<Row> RunEngine(const std::filesystem::path& folder, const std::vector<Account>& accounts,
                           const std::string& range_from, const std::string& range_to) {
  InitCollation("en_US");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  TQuorDatabase database;
  OpenBenchDatabase(database, folder / "accounts.qdb");
  FillEngineAccounts(*database.Manager(), accounts);
  // Closing and opening again keeps the state left by the filling out of the steps that follow.
  database.Close();
  OpenBenchDatabase(database, folder / "accounts.qdb");

  std::vector<Row> rows;
  // Starts once the database is open, so the first step covers the opening of the table and its
  // dataset.
  Stopwatch watch;
  TQuorDataset ds;
  ds.SetDatabaseName("Accounts");
  ds.SetTableName("Accounts");
  ds.Open();
  // Values in braces are evaluated from left to right: Lap() stops the time before RecordCount()
  // is called. The same order holds for the other rows.
  rows.push_back({"open (table + dataset)", "open", watch.Lap(), 0, ds.RecordCount()});
  {
    TQuorDataset second;
    second.SetDatabaseName("Accounts");
    second.SetTableName("Accounts");
    // A Lap() whose result is dropped only restarts the clock, here to leave out the setup of the
    // second dataset. The table is already open through ds, so what remains is the dataset's own
    // work.
    watch.Lap();
    second.Open();
    rows.push_back({"open (dataset's own part)", "open_dataset", watch.Lap(), 0, second.RecordCount()});
  }
  size_t sum = 0;
  int64_t read = 0;
  watch.Lap();
  // The orders must match those of the SQLite side. With 100,000 accounts, four full passes read
  // 400,000 rows.
  for (const char* index : {"", "Account Name", "Category", "Account Type"}) {
    ds.SetIndexName(index);
    read += ReadAllFields(ds, sum);
  }
  rows.push_back({"scroll 4 orders, all fields", "scroll", watch.Lap(), 0, read});
  ds.SetIndexName("Account Name");
  // Whole values compared without regard to case, so that the filter picks the same rows as the
  // VLCI equality in SQL.
  ds.SetFilterOptions({foCaseInsensitive, foNoPartialCompare});
  ds.SetFilter("Category = 'Category 3'");
  ds.SetFiltered(true);
  read = ReadAllFields(ds, sum);
  rows.push_back({"filter a category + scroll", "filter", watch.Lap(), 0, read});
  // The range and the Locates run over all records, so the filter goes off, and its removal is not
  // timed.
  ds.SetFiltered(false);
  watch.Lap();
  SetNameRange(ds, range_from, range_to);
  read = ReadAllFields(ds, sum);
  // Lifted before the Locates, which would otherwise search only the names inside the range.
  ds.CancelRange();
  rows.push_back({"range of 1% names + scroll", "range", watch.Lap(), 0, read});
  int64_t found = 0;
  // The SQLite side calls Picks with the same arguments and so looks for the same names. Each
  // comes from the accounts, so all 10,000 should be found.
  for (int pick : Picks(kLookups, 5))
    found += ds.Locate("Account_Name", Variant(accounts[static_cast<size_t>(pick)].name),
                       {loCaseInsensitive}) ? 1 : 0;
  rows.push_back({"10000 Locates (no case)", "locate", watch.Lap(), 0, found});
  // From here RecordCount() counts the visible rows. New records carry Category 3 and stay in
  // view, so the inserts raise the count by 10,000, and edits of the name leave it alone.
  ds.SetFilter("Category = 'Category 3'");
  ds.SetFiltered(true);
  watch.Lap();
  // Same seed as in RunSqliteSide, and the draws come in the same order: a name per insert, a row
  // and then a name per edit, a row per delete. A draw added on one side must be added on the
  // other.
  std::mt19937 random(7);
  for (int i = 0; i < kChanges; ++i) {
    ds.Append();
    ds.FieldByName("Category").SetAsString("Category 3");
    ds.FieldByName("Account_Name").SetAsString("New " + std::to_string(random() % 100000));
    ds.Post();
  }
  rows.push_back({"10000 inserts (filtered)", "insert", watch.Lap(), 0, ds.RecordCount()});
  for (int i = 0; i < kChanges; ++i) {
    // Record numbers start at 1: with 3 visible rows the result is 1, 2 or 3. The view must not be
    // empty; the 10,000 inserts before ensure that even for the last delete.
    ds.SetRecNo(1 + static_cast<int>(random() % static_cast<unsigned>(ds.RecordCount())));
    ds.Edit();
    ds.FieldByName("Account_Name").SetAsString("Edited " + std::to_string(random() % 100000));
    ds.Post();
  }
  rows.push_back({"10000 name edits (filtered)", "edit", watch.Lap(), 0, ds.RecordCount()});
  for (int i = 0; i < kChanges; ++i) {
    ds.SetRecNo(1 + static_cast<int>(random() % static_cast<unsigned>(ds.RecordCount())));
    ds.Delete();
  }
  // Every change flushed and committed, synced, as SQLite's COMMIT is.
  database.CommitChanges();
  rows.push_back({"10000 deletes + commit", "delete", watch.Lap(), 0, ds.RecordCount()});
  ds.Close();
  database.Close();
  // Gives the sum a visible use, so the compiler can't drop the reads that produced it.
  if (sum == 42) std::puts("");
  // The engine is shut down after dataset and database are closed, and only then are the files
  // removed.
  ShutDownTableEngine();
  std::filesystem::remove_all(folder);
  return rows;
}

// Reads every column of every row as text; the rows.
int64_t ReadAllColumns(sqlite3* db, const std::string& sql, const std::vector<std::string>& binds,
                       size_t& bytes) {
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db, "prepare select");
  // SQLite numbers its parameters from 1, the vector from 0. SQLITE_TRANSIENT makes SQLite copy
  // each text.
  for (size_t i = 0; i < binds.size(); ++i)
    sqlite3_bind_text(select, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
  int64_t rows = 0;
  // Anything but a row ends the loop, an error too, which then shows up as a differing row count.
  while (sqlite3_step(select) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(select); ++c) {
      const unsigned char* text = sqlite3_column_text(select, c);
      // A NULL column comes back as a null pointer and adds nothing.
      if (text != nullptr) bytes += std::strlen(reinterpret_cast<const char*>(text));
    }
  }
  sqlite3_finalize(select);
  return rows;
}

// Gives -1 when the query yields no row, a value that no real count equals, so main reports the
// step as different. The statement's own text serves as its error label.
int64_t Count(sqlite3* db, const char* sql) {
  sqlite3_stmt* c = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &c, nullptr), db, sql);
  const int64_t n = sqlite3_step(c) == SQLITE_ROW ? sqlite3_column_int64(c, 0) : -1;
  sqlite3_finalize(c);
  return n;
}

// The same condition as the dataset's filter, so its count is comparable with RecordCount() of the
// filtered dataset.
constexpr const char* kVisible =
    "SELECT count(*) FROM Accounts WHERE Category = 'Category 3' COLLATE VLCI";

// Expects the nine rows of RunEngine and fills in their SQLite half. The file at path is deleted
// before and after the run.
void RunSqliteSide(const std::string& path, const std::vector<Account>& accounts,
                   const std::string& range_from, const std::string& range_to, std::vector<Row>& rows) {
  std::remove(path.c_str());
  sqlite3* db = OpenSqlite(path, "");
  CreateAccounts(db, accounts, "VLCI");
  sqlite3_close(db);
  Stopwatch watch;
  // The open: the schema read and the first row of the table; then a
  // second cursor on the open connection, as the second dataset is.
  auto first_row = [&] {
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM Accounts", -1, &select, nullptr), db, "prepare");
    // Check also receives the results of sqlite3_step, so it has to accept SQLITE_ROW here and
    // SQLITE_DONE for the changes below.
    Check(sqlite3_step(select), db, "first row");
    sqlite3_finalize(select);
  };
  db = OpenSqlite(path, "");
  first_row();
  rows[0].sqlite = watch.Lap();
  first_row();
  rows[1].sqlite = watch.Lap();
  // Counted after the second lap and before the clock restarts, so neither the open nor the scroll
  // step pays for it.
  rows[0].sqlite_rows = rows[1].sqlite_rows = Count(db, "SELECT count(*) FROM Accounts");
  watch.Lap();
  size_t sum = 0;
  for (const char* order : {"RecNo", "Account_Name COLLATE VLCI",
                            "Category COLLATE VLCI, Account_Name COLLATE VLCI",
                            "Account_Type COLLATE VLCI, Account_Name COLLATE VLCI"})
    rows[2].sqlite_rows +=
        ReadAllColumns(db, std::string("SELECT * FROM Accounts ORDER BY ") + order, {}, sum);
  rows[2].sqlite = watch.Lap();
  rows[3].sqlite_rows = ReadAllColumns(db,
                                       "SELECT * FROM Accounts WHERE Category = 'Category 3' "
                                       "COLLATE VLCI ORDER BY Account_Name COLLATE VLCI",
                                       {}, sum);
  rows[3].sqlite = watch.Lap();
  // The collation on the left operand governs both comparisons that BETWEEN stands for, and both
  // bounds belong to the range.
  rows[4].sqlite_rows = ReadAllColumns(db,
                                       "SELECT * FROM Accounts WHERE Account_Name COLLATE VLCI "
                                       "BETWEEN ? AND ? ORDER BY Account_Name COLLATE VLCI",
                                       {range_from, range_to}, sum);
  rows[4].sqlite = watch.Lap();
  // Locate stops at the first match, in the name order.
  sqlite3_stmt* find = nullptr;
  Check(sqlite3_prepare_v2(db,
                           "SELECT RecNo FROM Accounts WHERE Account_Name = ? COLLATE VLCI "
                           "ORDER BY Account_Name COLLATE VLCI LIMIT 1",
                           -1, &find, nullptr),
        db, "prepare find");
  for (int pick : Picks(kLookups, 5)) {
    // SQLITE_STATIC avoids a copy and is allowed because accounts outlives the statement. The
    // names built in the change loops below live for one pass and are bound as SQLITE_TRANSIENT.
    sqlite3_bind_text(find, 1, accounts[static_cast<size_t>(pick)].name.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(find) == SQLITE_ROW) ++rows[5].sqlite_rows;
    // A statement has to be reset before it takes new values; binding to one that was stepped and
    // not reset fails.
    sqlite3_reset(find);
  }
  sqlite3_finalize(find);
  rows[5].sqlite = watch.Lap();
  std::mt19937 random(7);
  // One transaction spans inserts, edits and deletes up to the COMMIT. Without it each statement
  // would commit by itself, and the disk would dominate the times.
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO Accounts (Category, Account_Name) VALUES ('Category 3', ?)",
                           -1, &insert, nullptr),
        db, "prepare insert");
  for (int i = 0; i < kChanges; ++i) {
    const std::string name = "New " + std::to_string(random() % 100000);
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  rows[6].sqlite = watch.Lap();
  rows[6].sqlite_rows = Count(db, kVisible);
  // Leaves the count out of the edit step, which then includes reading the list of rowids.
  watch.Lap();
  // The filtered, name-ordered view as a cursor holds it: its rowids, read
  // once; the n-th row is then found by its rowid.
  std::vector<int64_t> visible;
  {
    sqlite3_stmt* view = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "SELECT RecNo FROM Accounts WHERE Category = 'Category 3' COLLATE VLCI "
                             "ORDER BY Account_Name COLLATE VLCI",
                             -1, &view, nullptr),
          db, "prepare view");
    while (sqlite3_step(view) == SQLITE_ROW) visible.push_back(sqlite3_column_int64(view, 0));
    sqlite3_finalize(view);
  }
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* remove = nullptr;
  Check(sqlite3_prepare_v2(db, "UPDATE Accounts SET Account_Name = ? WHERE RecNo = ?", -1, &update, nullptr),
        db, "prepare update");
  Check(sqlite3_prepare_v2(db, "DELETE FROM Accounts WHERE RecNo = ?", -1, &remove, nullptr), db,
        "prepare delete");
  // The engine's draw without the added 1: a draw of 25 over 10 rows gives index 5 here and record
  // number 6 there. The list must not be empty.
  auto pick = [&] { return static_cast<size_t>(random() % static_cast<unsigned>(visible.size())); };
  for (int i = 0; i < kChanges; ++i) {
    // Renaming does not re-sort the list, while the dataset keeps its name order, so equal draws
    // can reach different rows on the two sides. The counts don't suffer, as a rename leaves the
    // category alone.
    const int64_t id = visible[pick()];
    const std::string name = "Edited " + std::to_string(random() % 100000);
    sqlite3_bind_text(update, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(update, 2, id);
    Check(sqlite3_step(update), db, "update");
    sqlite3_reset(update);
  }
  rows[7].sqlite = watch.Lap();
  rows[7].sqlite_rows = Count(db, kVisible);
  watch.Lap();
  for (int i = 0; i < kChanges; ++i) {
    // Kept in a variable because the index is needed twice and a second pick() would draw another
    // row.
    const size_t at = pick();
    sqlite3_bind_int64(remove, 1, visible[at]);
    Check(sqlite3_step(remove), db, "delete");
    sqlite3_reset(remove);
    // Drops the deleted rowid, so later draws meet only existing rows, and the others keep their
    // order.
    visible.erase(visible.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Committed before the lap is taken, as CommitChanges is on the engine side.
  Exec(db, "COMMIT");
  rows[8].sqlite = watch.Lap();
  rows[8].sqlite_rows = Count(db, kVisible);
  // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
  // ones.
  sqlite3_finalize(update);
  sqlite3_finalize(remove);
  sqlite3_close(db);
  std::remove(path.c_str());
  if (sum == 42) std::puts("");
}

// Per-operation costs (microseconds) on a memory table of n records.
struct Scale {
  double scroll = 0, locate = 0, post = 0, bookmark = 0, recno = 0;
};

// Loads n records straight through a data manager, then times the operations through a filtered
// dataset in name order. Everything lives in memory, so file access plays no part in the growth
// from one size to the next.
Scale RunScale(int n) {
  InitCollation("en_US");
  TQuorDatabase database;
  database.SetDatabaseName("MEMORY");
  database.SetInMemory(true);
  database.Open();
  {
    TFieldDefs fields;
    fields.Add("Name", ftString, 24);
    fields.Add("Kind", ftInteger);
    TIndexDefs indexes;
    indexes.Add("ByName", "Name", {ixCaseInsensitive});
    TQuorDataManager maker("S", *database.Manager());
    maker.CreateTable(fields, indexes, n, false);
    AccountsClient client;
    TQuorDataManager* m = tvGetDataManager("S", database.Manager());
    m->ConnectDataset(client);
    const TRecordLayout& layout = m->Layout();
    std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()));
    std::mt19937 random(3);
    for (int i = 0; i < n; ++i) {
      // The buffer serves all records; clearing it removes the tail of a longer name before it.
      std::memset(record.data(), 0, record.size());
      layout.SetRecordId(record.data(), static_cast<uint32_t>(i + 1));
      const std::string name = "N" + std::to_string(random() % 100000000);
      // Copied without a length check: "N" and at most 8 digits make 9 bytes, well within the
      // field of 24.
      std::memcpy(record.data() + layout.FieldOffset(0), name.data(), name.size());
      // Kind runs from 0 to 9, so the filter below hides one record in ten: of 10,000 records
      // 9,000 stay visible.
      stored::Put<int32_t>(record.data(), layout.FieldOffset(1), i % 10);
      m->AddRecord(record.data(), -1);
    }
    m->Indexes().SortIndex(1, 1);
    // The loading client leaves before its block ends and destroys it; the dataset then opens the
    // table by itself.
    m->DisconnectDataset(client);
  }
  TQuorDataset ds;
  ds.SetDatabaseName("MEMORY");
  ds.SetTableName("S");
  ds.SetInMemory(true);
  ds.SetIndexName("ByName");
  ds.Open();
  ds.SetFilter("Kind <> 3");
  ds.SetFiltered(true);  // a list of its own, not the index
  Scale s;
  constexpr int kOps = 10000;
  Stopwatch watch;
  size_t sum = 0;
  ds.First();
  for (int i = 0; i < kOps && !ds.Eof(); ++i, ds.Next()) sum += ds.FieldByName("Name").AsString().size();
  s.scroll = watch.Lap() * 1000 / kOps;
  std::mt19937 random(4);
  std::vector<std::string> names;
  // Names come from visible rows, so the Locates have something to find. The sampling is dropped
  // from the times by the Lap() after it.
  for (int i = 0; i < 1000; ++i) {
    ds.SetRecNo(1 + static_cast<int>(random() % static_cast<unsigned>(ds.RecordCount())));
    names.push_back(ds.FieldByName("Name").AsString());
  }
  watch.Lap();
  for (int i = 0; i < kOps; ++i)
    sum += ds.Locate("Name", Variant(names[static_cast<size_t>(i) % names.size()]), {loCaseInsensitive});
  // Milliseconds for all operations become microseconds for one: 50 ms over 10,000 gives 5.
  s.locate = watch.Lap() * 1000 / kOps;
  // There is no move between the posts. Each gives the current record a new random name, so the
  // indexed field changes and the record's place in the name order with it.
  for (int i = 0; i < kOps; ++i) {
    ds.Edit();
    ds.FieldByName("Name").SetAsString("E" + std::to_string(random() % 100000000));
    ds.Post();
  }
  s.post = watch.Lap() * 1000 / kOps;
  std::vector<TBookmark> marks;
  // Bookmarks are taken after the posts have changed the order, and outside the time of the jumps.
  for (int i = 0; i < 1000; ++i) {
    ds.SetRecNo(1 + static_cast<int>(random() % static_cast<unsigned>(ds.RecordCount())));
    marks.push_back(ds.GetBookmark());
  }
  watch.Lap();
  for (int i = 0; i < kOps; ++i) ds.GotoBookmark(marks[random() % marks.size()]);
  s.bookmark = watch.Lap() * 1000 / kOps;
  for (int i = 0; i < kOps; ++i) {
    // Setting the record number and reading it back count together as one operation.
    ds.SetRecNo(1 + static_cast<int>(random() % static_cast<unsigned>(ds.RecordCount())));
    sum += static_cast<size_t>(ds.RecNo());
  }
  s.recno = watch.Lap() * 1000 / kOps;
  ds.Close();
  database.Close();
  // Ends the engine's state for this size, so the next call starts anew under the same database
  // and table names.
  ShutDownTableEngine();
  if (sum == 42) std::puts("");
  return s;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl::bench;
  const std::filesystem::path work =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const std::vector<Account> accounts = MakeAccounts();
  std::vector<std::string> names;
  for (const Account& a : accounts) names.push_back(a.name);
  // A byte-wise sort, used only to choose the bounds: of 100,000 names, those at 50,000 and
  // 51,000. The collation may place slightly more or fewer names between them, which is harmless
  // since both sides get the same bounds.
  std::sort(names.begin(), names.end());
  const std::string from = names[names.size() / 2], to = names[names.size() / 2 + names.size() / 100];
  std::vector<Row> rows = RunEngine(work / "vl_dataset_engine", accounts, from, to);
  RunSqliteSide((work / "vl_dataset_sqlite.db").string(), accounts, from, to, rows);
  std::printf("%-30s %10s %10s %8s %10s %10s\n", "step (ms), 100000 accounts", "engine", "sqlite",
              "ratio", "eng rows", "sql rows");
  bool same_rows = true;
  for (const Row& r : rows) {
    // A SQLite time of zero prints a ratio of 0 in place of a division by zero.
    std::printf("%-30s %10.1f %10.1f %8.2f %10lld %10lld\n", r.step, r.engine, r.sqlite,
                r.sqlite > 0 ? r.engine / r.sqlite : 0.0, static_cast<long long>(r.engine_rows),
                static_cast<long long>(r.sqlite_rows));
    same_rows = same_rows && r.engine_rows == r.sqlite_rows;
  }
  // Printed before the counts are judged, so the ratios appear even when the run fails.
  for (const Row& r : rows)
    std::printf("ratio %s sqlite %.3f\n", r.key, r.sqlite > 0 ? r.engine / r.sqlite : 0.0);
  if (!same_rows) {
    std::fprintf(stderr, "dataset_bench: the engine and SQLite read or kept different rows\n");
    return 1;
  }
  std::printf("\n%-10s %10s %10s %10s %10s %10s   (us per operation)\n", "records", "scroll",
              "locate", "post", "bookmark", "recno");
  Scale first;
  for (int n : {10000, 100000, 1000000}) {
    const Scale s = RunScale(n);
    // The smallest size has to come first, because the last line divides by its figures. A ratio
    // near 1 means constant cost and 100 linear cost; purely logarithmic growth from 10,000 to
    // 1,000,000 gives 6 / 4 = 1.5.
    if (n == 10000) first = s;
    std::printf("%-10d %10.2f %10.2f %10.2f %10.2f %10.2f\n", n, s.scroll, s.locate, s.post,
                s.bookmark, s.recno);
    if (n == 1000000)
      std::printf("%-10s %10.2f %10.2f %10.2f %10.2f %10.2f\n", "1M / 10k", s.scroll / first.scroll,
                  s.locate / first.locate, s.post / first.post, s.bookmark / first.bookmark,
                  s.recno / first.recno);
  }
  return 0;
}
