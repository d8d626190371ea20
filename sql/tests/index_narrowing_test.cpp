// WHERE conditions that an index narrows against the same conditions read
// by a full scan, over random small tables: text keys of either case rule
// and direction, integer, float and date keys, nulls, duplicates, empty
// strings, texts longer than the field; under the root order, en_US and
// Czech (whose "ch" sorts after "h"). A condition put as "(w) OR (1 = 0)"
// is the same filter, but no index can narrow it: both must give the same
// rows in the same order, also under ORDER BY, and a TOP range must give
// the rows of the whole result that it covers.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/collation.h"
#include "sql/tests/query_fixture.h"

namespace vl::testing {
namespace {

const char* const kTexts[] = {"a",  "A",  "ab",  "Ab",  "abc", "abd", "b",        "c",
                              "ca", "ch", "Ch",  "cha", "chz", "cz",  "h",        "hz",
                              "e",  "E",  "ss",  "z",   "zz",  "abcdef", "\xC3\xA9"};
const char* const kDates[] = {"2020-01-01", "2020-01-02", "2021-06-30", "1999-12-31"};

template <class T, size_t N>
const T& Pick(std::mt19937& rng, const T (&items)[N]) {
  return items[rng() % N];
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string RandomConjunct(std::mt19937& rng) {
  const char* const ops[] = {"=", "<", "<=", ">", ">="};
  const std::string op = Pick(rng, ops);
  switch (rng() % 9) {
    case 0:
    case 1: {
      // Text compares, the field on either side; a literal longer than
      // the field; an empty literal (a null).
      std::string literal = rng() % 8 == 0 ? "abcdefgh" : Pick(rng, kTexts);
      if (rng() % 12 == 0) literal.clear();
      return rng() % 4 == 0 ? Quoted(literal) + " " + op + " s" : "s " + op + " " + Quoted(literal);
    }
    case 2: {
      const char* const patterns[] = {"a%", "ab%", "A%", "c%",  "ch%", "C%", "h%", "a_%",
                                      "%b", "e%",  "abc", "s%", "z%", "abcdefg%", "\xC3\xA9%"};
      return std::string(rng() % 2 ? "s" : "k") + " LIKE " + Quoted(Pick(rng, patterns));
    }
    case 3:
      return "s BETWEEN " + Quoted(Pick(rng, kTexts)) + " AND " + Quoted(Pick(rng, kTexts));
    case 4: {
      // An integer field against integers, a float, a text and null.
      const char* const literals[] = {"-1", "0", "2", "3", "5", "2.5", "NULL", "'3'"};
      return "n " + op + " " + Pick(rng, literals);
    }
    case 5: {
      const char* const literals[] = {"-1", "0", "2", "2.5", "3.75", "NULL"};
      return "f " + op + " " + Pick(rng, literals);
    }
    case 6:
      return "d " + op + " " + Quoted(Pick(rng, kDates));
    case 7:
      return "n BETWEEN " + std::to_string(static_cast<int>(rng() % 5) - 1) + " AND " +
             std::to_string(static_cast<int>(rng() % 5) + 1);
    default:
      return "k " + op + " " + Quoted(Pick(rng, kTexts));
  }
}

class IndexNarrowingTest : public QueryFixture {
 protected:
  void TearDown() override {
    InitCollation("en_US");
    QueryFixture::TearDown();
  }

  // The rows of a SELECT, or "error" when it raises.
  static std::vector<std::string> Select(const std::string& sql) {
    try {
      std::unique_ptr<TQuorQuery> query = NewQuery();
      query->SetSQL(sql);
      query->Open();
      std::vector<std::string> rows = Rows(*query);
      query->Close();
      return rows;
    } catch (const std::exception&) {
      return {"error"};
    }
  }

  // A table t of random rows with a random choice of indexes: every kind
  // on the leading field, some over two fields; the order of creation
  // changes which index the rows come out in.
  static void FillRandomTable(std::mt19937& rng) {
    Exec("CREATE TABLE t (s STRING(6), n INTEGER, f FLOAT, d DATE, k STRING(6))");
    const char* const floats[] = {"-1.5", "0", "2", "2.5", "3.75"};
    auto insert = [&](int rows) {
      for (int r = 0; r < rows; ++r) {
        auto cell = [&](const std::string& value) { return rng() % 6 == 0 ? "NULL" : value; };
        const std::string s = cell(Quoted(rng() % 10 == 0 ? "" : Pick(rng, kTexts)));
        const std::string n = cell(std::to_string(static_cast<int>(rng() % 7) - 1));
        const std::string f = cell(Pick(rng, floats));
        const std::string d = cell(Quoted(Pick(rng, kDates)));
        const std::string k = cell(Quoted(Pick(rng, kTexts)));
        Exec("INSERT INTO t VALUES (" + s + ", " + n + ", " + f + ", " + d + ", " + k + ")");
      }
    };
    insert(static_cast<int>(rng() % 30));
    // A deleted record's place is taken by the table's last one, so the
    // stored order no longer follows the order of insertion.
    if (rng() % 2 == 0) {
      Exec("DELETE FROM t WHERE n = " + std::to_string(static_cast<int>(rng() % 7) - 1));
      insert(static_cast<int>(rng() % 4));
    }
    const char* const indexes[] = {"(s)",   "(s NOCASE)", "(s DESC)",   "(s NOCASE DESC)",
                                   "(n)",   "(n DESC)",   "(f)",        "(f DESC)",
                                   "(d)",   "(d DESC)",   "(k NOCASE)", "(s, n)",
                                   "(n DESC, s)", "(k DESC)"};
    int made = 0;
    for (const char* index : indexes) {
      if (rng() % 3 == 0) Exec("CREATE INDEX i" + std::to_string(made++) + " ON t " + index);
    }
  }
};

TEST_F(IndexNarrowingTest, NarrowedConditionsSelectWhatAFullScanSelects) {
  for (const char* locale : {"", "en_US", "cs_CZ"}) {
    InitCollation(locale);
    std::mt19937 rng(20261213);
    for (int table = 0; table < 25; ++table) {
      FillRandomTable(rng);
      for (int q = 0; q < 25; ++q) {
        std::string where = RandomConjunct(rng);
        for (int more = static_cast<int>(rng() % 3); more > 0; --more) {
          where += " AND " + RandomConjunct(rng);
        }
        const char* const orders[] = {"", " ORDER BY s", " ORDER BY n DESC", " ORDER BY d",
                                      " ORDER BY f DESC", " ORDER BY k"};
        const std::string order = Pick(rng, orders);
        const std::string fields = " s, n, f, d, k FROM t WHERE ";
        SCOPED_TRACE(std::string("locale '") + locale + "': " + where + order);
        const std::vector<std::string> full =
            Select("SELECT" + fields + "(" + where + ") OR (1 = 0)" + order);
        EXPECT_EQ(Select("SELECT" + fields + where + order), full);
        // TOP count[, start]: the same rows as cutting the whole result.
        const int count = static_cast<int>(rng() % 4);
        const int start = static_cast<int>(rng() % 3) + 1;
        std::vector<std::string> cut;
        if (full != std::vector<std::string>{"error"}) {
          for (size_t r = static_cast<size_t>(start - 1); r < full.size() && cut.size() < size_t(count); ++r)
            cut.push_back(full[r]);
        }
        const std::string top = "SELECT TOP " + std::to_string(count) + ", " + std::to_string(start);
        for (const std::string& w : {where, "(" + where + ") OR (1 = 0)"}) {
          const std::vector<std::string> got = Select(top + fields + w + order);
          // A TOP range reads only the records it needs: a condition that
          // raises on a record it never reaches does not raise.
          if (full == std::vector<std::string>{"error"} && got != full) continue;
          EXPECT_EQ(got, cut) << w;
        }
      }
      Exec("DROP TABLE t");
    }
  }
}

// A condition that is one LIKE on an indexed text is decided while the
// index narrows it, partly by comparing bytes: the rows must be those the
// expression gives, also for texts equal but for case or accents, a prefix
// ending in half a character, a contraction and patterns with more
// wildcards after the prefix.
TEST_F(IndexNarrowingTest, ALikeAloneSelectsWhatTheExpressionSelects) {
  const char* const texts[] = {"Nen", "nen", "N\xC3\xA9n", "Nena", "Ne", "N", "Nen\xC3\xA9",
                               "\xC3\xA9t\xC3\xA9", "\xC3\xA9", "\xC3", "ch", "cha", "Ch", "c",
                               "h", "Nen x", ""};
  const char* const patterns[] = {"Nen%", "nen%", "N%", "Ne_%", "Nen", "Nen%%", "N%n",
                                  "\xC3\xA9%", "\xC3%", "ch%", "c%", "Nen_", "N\xC3\xA9%"};
  for (const char* locale : {"", "en_US", "cs_CZ"}) {
    InitCollation(locale);
    for (const char* index : {"(s)", "(s NOCASE)", "(s DESC)", "(s NOCASE DESC)"}) {
      Exec("CREATE TABLE t (s STRING(8), n INTEGER)");
      int n = 0;
      for (const char* text : texts)
        Exec("INSERT INTO t VALUES (" + Quoted(text) + ", " + std::to_string(n++) + ")");
      Exec("INSERT INTO t VALUES (NULL, " + std::to_string(n) + ")");
      Exec("CREATE INDEX i ON t " + std::string(index));
      for (const char* pattern : patterns) {
        for (const char* order : {"", " ORDER BY s", " ORDER BY n DESC"}) {
          const std::string where = "s LIKE " + Quoted(pattern);
          SCOPED_TRACE(std::string("locale '") + locale + "' index " + index + ": " + where +
                       order);
          EXPECT_EQ(Select("SELECT s, n FROM t WHERE " + where + order),
                    Select("SELECT s, n FROM t WHERE (" + where + ") OR (1 = 0)" + order));
        }
      }
      Exec("DROP TABLE t");
    }
  }
  InitCollation("en_US");
  Exec("CREATE TABLE t (s STRING(8))");
  for (const char* text : {"Nen", "nen", "N\xC3\xA9n", "Nena", "Ne"})
    Exec("INSERT INTO t VALUES (" + Quoted(text) + ")");
  Exec("CREATE INDEX i ON t (s NOCASE)");
  EXPECT_EQ(Select("SELECT s FROM t WHERE s LIKE 'Nen%'"),
            (std::vector<std::string>{"Nen", "Nena"}));
  Exec("DROP TABLE t");
}

}  // namespace
}  // namespace vl::testing
