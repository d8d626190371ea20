// The record format of SQL test files: blank-line separated records, "#"
// comment lines, and the records
//
//   statement ok | statement error [code] | statement count N
//   query <letters> [nosort|rowsort|valuesort] [label]
//   <SQL lines>
//   ----
//   <expected values: one row per line, tab separated, or one per line>
//
// preceded by any number of "skipif <engine>" / "onlyif <engine>" lines, and
// the control records "halt" and "hash-threshold N". Expected values of a
// query may also be written "N values hashing to <md5>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl::slt {

struct Record {
  enum class Kind { Statement, Query, Halt, HashThreshold };
  enum class Expect { Ok, Error, Count };
  enum class Sort { None, Row, Value };

  Kind kind = Kind::Statement;
  int line = 0;  // the line of the record's first word
  // Statements.
  Expect expect = Expect::Ok;
  std::optional<int32_t> error_code;
  int64_t count = 0;
  // Queries.
  std::string letters;
  Sort sort = Sort::None;
  std::string label;
  std::vector<std::string> expected;  // flat list of values
  bool expected_hash = false;
  int64_t hash_count = 0;
  std::string hash;
  // Both.
  std::string sql;
  // hash-threshold.
  int64_t threshold = 0;
  // The record is skipped for this engine.
  bool skipped = false;
};

// Splits text into records; a line that cannot be read is reported in
// error (with its line number) and the parse stops.
bool ParseRecords(const std::string& text, std::vector<Record>& records, std::string& error);

// The engine name that skipif and onlyif compare with.
inline constexpr const char* kEngineName = "vaultledger";

}  // namespace vl::slt
