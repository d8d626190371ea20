// sqllogictest: runs SQL test files (format: slt_format.h) against the
// engine, each file on a fresh database: in memory, in an encrypted single
// database file in a temporary folder, or both, one after the other.
//
//   sqllogictest [--mode memory|file|both] FILE...
//
// Statements run through the query component's ExecSQL, queries through
// Open and a walk of the records. Every failure prints the file and line,
// the SQL, and the expected and actual rows or the error; the run ends
// with "N passed, N failed" and exits with 1 when anything failed (2 for a
// file that cannot be read). Nothing is taken from the environment except
// the locale, whose collation the engine follows as it always does.
#include <unistd.h>

#include <QCryptographicHash>
#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/collation.h"
#include "base/tbl_exception.h"
#include "base/tbl_value.h"
#include "base/value_convert.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "platform/date_time.h"
#include "sql/quor_query.h"
#include "tools/sqllogictest/slt_format.h"

namespace vl::slt {

namespace {

namespace fs = std::filesystem;

// Counts records over all files and modes, so a file of 10 records run in both modes adds 20.
// Skipped and control records add nothing, and a database failure adds one to failed.
struct Totals {
  int passed = 0;
  int failed = 0;
};

// A value in the text of its column's letter; false with why when the value
// cannot be read as that type.
bool FormatValue(const TQTblValue& source, char letter, std::string& text, std::string& why) {
  // NULL is settled before the letter is looked at, so it gives the same text in a column of any
  // letter.
  if (source.IsNull()) {
    text = "NULL";
    return true;
  }
  try {
    TQTblValue value;
    // The conversions below change the value in place, so they work on a copy and leave the const
    // source alone.
    ValueCopy(source, value);
    char buffer[64];
    switch (letter) {
      case 'I':
        ConvertValue(value, ftLargeint);
        text = std::to_string(ValueGetLargeInt(value));
        break;
      case 'R':
        ConvertValue(value, ftFloat);
        // Three fixed decimals hide small floating-point differences: 2.5 becomes "2.500" and
        // 1.0004 becomes "1.000". Expected values must be written the same way.
        std::snprintf(buffer, sizeof buffer, "%.3f", ValueGetFloat(value));
        text = buffer;
        break;
      case 'T':
        ConvertValue(value, ftString);
        text = ValueGetString(value);
        if (text.empty()) text = "(empty)";
        break;
      case 'D':
      case 'S': {
        // Date, time and timestamp values are decoded as they are; any other type is first
        // converted to a timestamp. Milliseconds are decoded but never printed.
        if (value.FieldType() != ftDate && value.FieldType() != ftTime &&
            value.FieldType() != ftDateTime) {
          ConvertValue(value, ftDateTime);
        }
        const TDateTime when = ValueGetDateTime(value);
        int year, month, day, hour, minute, second, msec;
        DecodeDate(when, year, month, day);
        DecodeTime(when, hour, minute, second, msec);
        if (letter == 'D') {
          std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
        } else {
          std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                        hour, minute, second);
        }
        text = buffer;
        break;
      }
      case 'B':
        ConvertValue(value, ftBoolean);
        text = ValueGetBoolean(value) ? "true" : "false";
        break;
      default:
        why = std::string("unknown letter ") + letter;
        return false;
    }
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  return true;
}

// Hashes each value followed by a newline, the last one too, so "1" and "2" are hashed as
// "1\n2\n". The newline keeps "ab", "c" apart from "a", "bc". The digest is in lowercase hex and
// is later compared exactly, so the hash in the test file must be lowercase as well.
std::string Md5OfValues(const std::vector<std::string>& values) {
  QCryptographicHash hash(QCryptographicHash::Md5);
  for (const std::string& value : values) {
    hash.addData(QByteArrayView(value.data(), static_cast<qsizetype>(value.size())));
    hash.addData(QByteArrayView("\n", 1));
  }
  return hash.result().toHex().toStdString();
}

// Lays out a flat list of values for a failure message, starting a new indented line at every
// width-th value: with width 2, four values print as two lines of two. With width 0 there are no
// line breaks, only tabs.
std::string Rows(const std::vector<std::string>& values, size_t width) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    out += (width > 0 && i % width == 0) ? "\n    " : "\t";
    out += values[i];
  }
  return out.empty() ? " (none)" : out;
}

// Runs the records of one file in one mode through a single query object, in file order, so later
// records see what earlier statements did to the database. Totals is held by reference and must
// outlive the object.
class FileRun {
 public:
  FileRun(std::string path, std::string mode, Totals& totals)
      : path_(std::move(path)), mode_(std::move(mode)), totals_(totals) {}

  void Run(const std::vector<Record>& records) {
    for (const Record& record : records) {
      if (record.kind == Record::Kind::Halt) {
        // A halt that applies to this engine ends the whole file; one ruled out by skipif or
        // onlyif is passed over.
        if (!record.skipped) return;
        continue;
      }
      if (record.kind == Record::Kind::HashThreshold) {
        threshold_ = record.threshold;
        continue;
      }
      if (record.skipped) continue;
      const bool ok =
          record.kind == Record::Kind::Statement ? RunStatement(record) : RunQuery(record);
      // The only place where records are counted. RunStatement and RunQuery print through Fail
      // before they return false, so each failed record is reported once and counted once.
      ++(ok ? totals_.passed : totals_.failed);
    }
  }

  // Public because RunOnFreshDatabase must point it at the database before Run is called.
  TQuorQuery query;

 private:
  void Fail(const Record& record, const std::string& what) {
    std::cout << path_ << ":" << record.line << ": [" << mode_ << "] " << what << "\n  SQL: "
              << record.sql << "\n";
  }

  static std::string Describe(const std::exception& e) {
    // Adds the engine's native code, the same number that "statement error" compares with, so a
    // message shows which code to expect.
    if (const auto* q = dynamic_cast<const QTblException*>(&e)) {
      return std::string(e.what()) + " (code " + std::to_string(q->NativeError()) + ")";
    }
    return e.what();
  }

  bool RunStatement(const Record& record) {
    // The query object is shared by all records, so the previous one is closed before its SQL is
    // replaced. This happens outside the try: an exception here leaves Run, ends the file for this
    // mode and is counted in RunOnFreshDatabase.
    query.Close();
    query.SetSQL(record.sql);
    try {
      query.ExecSQL();
    } catch (const std::exception& e) {
      if (record.expect != Record::Expect::Error) {
        Fail(record, "statement failed: " + Describe(e));
        return false;
      }
      // Without a code any exception satisfies "statement error". With one, the exception must be
      // a QTblException carrying exactly that code; other exception types have no code to compare
      // and fail the record.
      if (record.error_code) {
        const auto* q = dynamic_cast<const QTblException*>(&e);
        if (q == nullptr || q->NativeError() != *record.error_code) {
          Fail(record, "expected error code " + std::to_string(*record.error_code) + ", got " +
                           Describe(e));
          return false;
        }
      }
      return true;
    }
    if (record.expect == Record::Expect::Error) {
      Fail(record, "statement succeeded, an error was expected" +
                       (record.error_code ? " (code " + std::to_string(*record.error_code) + ")"
                                          : std::string()));
      return false;
    }
    if (record.expect == Record::Expect::Count && query.RowsAffected() != record.count) {
      Fail(record, "expected " + std::to_string(record.count) + " rows affected, got " +
                       std::to_string(query.RowsAffected()));
      return false;
    }
    return true;
  }

  bool RunQuery(const Record& record) {
    const size_t width = record.letters.size();
    std::vector<std::vector<std::string>> rows;
    query.Close();
    query.SetSQL(record.sql);
    try {
      query.Open();
      // Checked before any row is read, so a wrong column count is found even in an empty result,
      // and record.letters[c] below stays in range.
      if (static_cast<size_t>(query.FieldCount()) != width) {
        Fail(record, "expected " + std::to_string(width) + " columns, got " +
                         std::to_string(query.FieldCount()));
        query.Close();
        return false;
      }
      for (query.First(); !query.Eof(); query.Next()) {
        std::vector<std::string>& row = rows.emplace_back();
        for (size_t c = 0; c < width; ++c) {
          TQTblValue value;
          query.GetColumnValue(value, static_cast<int32_t>(c), true);
          std::string text;
          std::string why;
          if (!FormatValue(value, record.letters[c], text, why)) {
            // The row has already been appended, so rows.size() is its number counted from 1; the
            // column gets + 1 to match.
            Fail(record, "row " + std::to_string(rows.size()) + ", column " +
                             std::to_string(c + 1) + " cannot be read as " + record.letters[c] +
                             ": " + why);
            query.Close();
            return false;
          }
          row.push_back(std::move(text));
        }
      }
      query.Close();
    } catch (const std::exception& e) {
      Fail(record, "query failed: " + Describe(e));
      query.Close();
      return false;
    }
    if (record.sort == Record::Sort::Row) {
      // Rows are compared as tab-joined text, byte by byte and not by number, so a row starting
      // with "10" sorts before one starting with "9". The expected values are not sorted here and
      // must already be in this order.
      auto text = [](const std::vector<std::string>& row) {
        std::string joined;
        for (const std::string& value : row) joined += value + '\t';
        return joined;
      };
      std::stable_sort(rows.begin(), rows.end(),
                       [&](const auto& a, const auto& b) { return text(a) < text(b); });
    }
    std::vector<std::string> values;
    for (auto& row : rows) {
      for (auto& value : row) values.push_back(std::move(value));
    }
    // Sorts after flattening, so values move across row borders: rows (3, 1) and (2, 4) become 1,
    // 2, 3, 4.
    if (record.sort == Record::Sort::Value) std::sort(values.begin(), values.end());
    if (record.expected_hash) {
      const std::string hash = Md5OfValues(values);
      // The values are hashed in their sorted order, so changing a record's sort mode can change
      // its hash. The count must match too.
      if (static_cast<int64_t>(values.size()) != record.hash_count || hash != record.hash) {
        Fail(record, "expected " + std::to_string(record.hash_count) + " values hashing to " +
                         record.hash + "\n  actual: " + std::to_string(values.size()) +
                         " values hashing to " + hash);
        return false;
      }
      return true;
    }
    // Both sides are flat lists, so it makes no difference whether the file gives a row per line
    // or a value per line; width only shapes the printout.
    if (values != record.expected) {
      Fail(record, "wrong result\n  expected:" + Rows(record.expected, width) +
                       "\n  actual:" + Rows(values, width));
      return false;
    }
    (void)threshold_;
    return true;
  }

  std::string path_;
  std::string mode_;
  Totals& totals_;
  int64_t threshold_ = 0;
};

// Runs the records on a fresh database of the mode; false when the
// database could not be made.
bool RunOnFreshDatabase(const std::string& path, const std::vector<Record>& records,
                        const std::string& mode, Totals& totals) {
  // Declared outside the try so that the folder can be removed after a failure too. It stays empty
  // in memory mode and when mkdtemp fails, and then nothing is deleted.
  fs::path folder;
  bool made = true;
  try {
    TQuorDatabase database;
    // Declared after the database and so destroyed before it, which keeps the order of query
    // first, database second even when an exception skips the Close calls below.
    FileRun run(path, mode, totals);
    if (mode == "memory") {
      database.SetDatabaseName("MEMORY");
      database.SetInMemory(true);
      database.Open();
      run.query.SetDatabaseName("MEMORY");
      run.query.SetInMemory(true);
    } else {
      std::string pattern = (fs::temp_directory_path() / "sqllogictest_XXXXXX").string();
      // mkdtemp replaces the XXXXXX in the buffer itself, so pattern holds the real folder name
      // only after this call.
      if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
      folder = pattern;
      database.SetDatabaseName("SLT");
      database.SetDatabaseFileName((folder / "test.vdb").string());
      database.SetPassword("sqllogictest password");
      database.CreateDatabase();
      database.Open();
      run.query.SetDatabaseName("SLT");
    }
    run.Run(records);
    run.query.Close();
    database.Close();
  } catch (const std::exception& e) {
    // Also reached by exceptions that escape Run. The remaining records of the file are not run in
    // this mode, and the whole loss counts as one failure.
    std::cout << path << ": [" << mode << "] database failed: " << e.what() << "\n";
    ++totals.failed;
    made = false;
  }
  // Runs after success and failure alike, once the query and database objects are gone and before
  // the folder with the database file is deleted, so the next run starts from a fresh engine.
  ShutDownTableEngine();
  if (!folder.empty()) {
    // With an error code remove_all reports a failure instead of throwing, so a folder that cannot
    // be deleted does not stop the test run.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  return made;
}

int Main(int argc, char** argv) {
  std::vector<std::string> modes = {"memory", "file"};
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A "--mode" with nothing after it falls through to the usage message below. When the option
    // is repeated, the last one wins, and it applies to all files wherever it stands.
    if (arg == "--mode" && i + 1 < argc) {
      const std::string mode = argv[++i];
      if (mode == "both") {
        modes = {"memory", "file"};
      } else if (mode == "memory" || mode == "file") {
        modes = {mode};
      } else {
        std::cerr << "sqllogictest: unknown mode '" << mode << "'\n";
        return 2;
      }
    } else if (arg.rfind("--", 0) == 0) {
      std::cerr << "usage: sqllogictest [--mode memory|file|both] FILE...\n";
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: sqllogictest [--mode memory|file|both] FILE...\n";
    return 2;
  }
  InitCollation();
  Totals totals;
  bool readable = true;
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Record> records;
    std::string error;
    // A file that cannot be opened or parsed runs none of its records, but the files after it
    // still run.
    if (!in || !ParseRecords(text.str(), records, error)) {
      std::cout << path << ": cannot read: " << (in ? error : std::string("no such file")) << "\n";
      readable = false;
      continue;
    }
    for (const std::string& mode : modes) RunOnFreshDatabase(path, records, mode, totals);
  }
  std::cout << totals.passed << " passed, " << totals.failed << " failed\n";
  // An unreadable file outranks failed records: the exit code is 2 even when failures were counted
  // as well.
  if (!readable) return 2;
  return totals.failed == 0 ? 0 : 1;
}

}  // namespace

}  // namespace vl::slt

int main(int argc, char** argv) { return vl::slt::Main(argc, argv); }
