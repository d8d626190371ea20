/*
 * Turns the text of a test script into records in a single forward pass over its lines. Each round
 * skips blanks and comments, gathers conditions, picks the record's kind from its first word, and
 * for statements and queries collects the SQL and then a query's expected results. The index i is
 * shared by all these steps and moves only forward. The first malformed record stops the parse
 * with a message naming its line; records parsed before it stay in the caller's vector.
 */
#include "tools/sqllogictest/slt_format.h"

#include <charconv>
#include <sstream>

namespace vl::slt {

namespace {

// A blank line gives an empty vector, so reading words[0] relies on blank lines having been passed
// over.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The whole text must be a number: "12x" returns false, although value has then already become 12.
bool ToInt(const std::string& text, int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Keeps empty fields and spaces: "a", two tabs and "b" give three values, the middle one empty.
void AddValues(const std::string& line, std::vector<std::string>& values) {
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    values.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return;
    start = tab + 1;
  }
}

}  // namespace

bool ParseRecords(const std::string& text, std::vector<Record>& records, std::string& error) {
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      // Lets files with CRLF line ends parse like those with LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  auto blank = [](const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
  };
  size_t i = 0;
  while (i < lines.size()) {
    // The blank test comes first, so an empty line is never indexed. A # counts only in the first
    // column.
    if (blank(lines[i]) || lines[i][0] == '#') {
      ++i;
      continue;
    }
    Record record;
    // Conditions before the record's own first line.
    for (;;) {
      const std::vector<std::string> words = Words(lines[i]);
      if (words[0] != "skipif" && words[0] != "onlyif") break;
      if (words.size() < 2) {
        error = "line " + std::to_string(i + 1) + ": engine name expected";
        return false;
      }
      const bool same = words[1] == kEngineName;
      // Conditions add up: one that excludes this engine is enough, and no later one clears the
      // flag. The skipped record is still parsed and kept, so its syntax is checked too.
      if ((words[0] == "skipif" && same) || (words[0] == "onlyif" && !same)) record.skipped = true;
      if (++i >= lines.size() || blank(lines[i])) {
        error = "line " + std::to_string(i) + ": record expected after condition";
        return false;
      }
    }
    record.line = static_cast<int>(i + 1);
    const std::vector<std::string> words = Words(lines[i]);
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(record.line) + ": " + what;
      return false;
    };
    // From here i points at the record's body, while record.line keeps the first line for
    // messages.
    ++i;
    if (words[0] == "halt") {
      // Parsing goes on past a halt, so a malformed record after it still fails the whole text.
      record.kind = Record::Kind::Halt;
    } else if (words[0] == "hash-threshold") {
      record.kind = Record::Kind::HashThreshold;
      if (words.size() != 2 || !ToInt(words[1], record.threshold)) return fail("hash-threshold N");
    } else if (words[0] == "statement") {
      record.kind = Record::Kind::Statement;
      if (words.size() < 2) return fail("statement ok, error or count expected");
      if (words[1] == "ok" && words.size() == 2) {
        record.expect = Record::Expect::Ok;
      } else if (words[1] == "error" && words.size() <= 3) {
        record.expect = Record::Expect::Error;
        int64_t code = 0;
        if (words.size() == 3) {
          if (!ToInt(words[2], code)) return fail("native error code expected");
          record.error_code = static_cast<int32_t>(code);
        }
      } else if (words[1] == "count" && words.size() == 3 && ToInt(words[2], record.count)) {
        record.expect = Record::Expect::Count;
      } else {
        return fail("statement ok, error [code] or count N expected");
      }
    } else if (words[0] == "query") {
      record.kind = Record::Kind::Query;
      if (words.size() < 2 || words[1].find_first_not_of("IRTDSB") != std::string::npos) {
        return fail("query letters expected (I R T D S B)");
      }
      record.letters = words[1];
      size_t next = 2;
      if (next < words.size()) {
        if (words[next] == "nosort") {
          ++next;
        } else if (words[next] == "rowsort") {
          record.sort = Record::Sort::Row;
          ++next;
        } else if (words[next] == "valuesort") {
          record.sort = Record::Sort::Value;
          ++next;
        }
      }
      if (next < words.size()) record.label = words[next++];
      if (next < words.size()) return fail("unexpected word '" + words[next] + "'");
    } else {
      return fail("unknown record '" + words[0] + "'");
    }
    if (record.kind == Record::Kind::Statement || record.kind == Record::Kind::Query) {
      bool results = false;
      for (; i < lines.size() && !blank(lines[i]); ++i) {
        // Only a query ends its SQL here; in a statement this line becomes part of the SQL.
        if (record.kind == Record::Kind::Query && lines[i] == "----") {
          results = true;
          ++i;
          break;
        }
        if (!record.sql.empty()) record.sql += '\n';
        record.sql += lines[i];
      }
      if (record.sql.empty()) return fail("SQL text expected");
      for (; results && i < lines.size() && !blank(lines[i]); ++i) {
        const std::vector<std::string> hashed = Words(lines[i]);
        // "30 values hashing to abc" sets hash_count 30 and hash "abc"; a line that doesn't fit
        // this form is taken as plain values.
        if (hashed.size() == 5 && hashed[1] == "values" && hashed[2] == "hashing" &&
            hashed[3] == "to" && ToInt(hashed[0], record.hash_count)) {
          record.expected_hash = true;
          record.hash = hashed[4];
          continue;
        }
        AddValues(lines[i], record.expected);
      }
    }
    records.push_back(std::move(record));
  }
  return true;
}

}  // namespace vl::slt
