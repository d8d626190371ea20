/*
 * Checks TSearchParser against FakeDataset, an in-memory table that resolves field names, builds
 * value buffers and answers single conditions. PrepareExpression turns a text into an operation
 * list, calling the dataset for field numbers and values on the way. The first tests inspect that
 * list through Shape, or the errors raised instead of it. Later tests evaluate the list twice,
 * with Parse over the whole table and with MatchRecord on one record, and require equal answers.
 * Parse throws while nothing is prepared, so each evaluation follows a successful
 * PrepareExpression.
 */
#include "base/search_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/like_match.h"
#include "platform/exception.h"

namespace vl {
namespace {

// A table of a few in-memory records standing in for the dataset. Every
// field value is kept as text; Amount compares as a number. A value buffer is
// one null byte followed by the value's text. A record buffer is the address
// of a FakeRecord.
constexpr std::array<std::string_view, 11> kFieldNames = {
    "name", "category", "amount", "active", "notes", "a", "b", "c", "order", "notary", "account_type"};
// These values index both kFieldNames and FakeRecord::values, so their order has to follow the
// first five names. The remaining fields are reached by name only.
enum FakeField : int32_t { kName, kCategory, kAmount, kActive, kNotes };

// The id is kept apart from the values because it is addressed as field -1, which is no index into
// the array.
struct FakeRecord {
  int32_t id = 0;
  // An empty optional is a null field, which differs from a field holding an empty text.
  std::array<std::optional<std::string>, kFieldNames.size()> values;
};

// The buffer borrows the record: it is valid only while the record stays in place, and
// IsRecordMatches has to cast it back to the same type.
const uint8_t* BufferOf(const FakeRecord& record) {
  return reinterpret_cast<const uint8_t*>(&record);
}

class FakeDataset : public TSearchDataset {
 public:
  std::vector<FakeRecord> records;
  // Raised once per condition asked, not once per evaluation, so tests can count the conditions an
  // evaluation visits.
  int mark_calls = 0;
  int match_calls = 0;
  // The operator and text of every PrepareValueBuffer call, as received.
  std::vector<std::pair<TSearchOperator, std::string>> prepared;

  int32_t TableRecordCount() override { return static_cast<int32_t>(records.size()); }

  // The lookup ignores case, while the condition keeps the spelling from the text. An empty name
  // matches no field and throws, which is how "a = 1 and" gets its error.
  int32_t InternalGetFieldNo(std::string_view name) override {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "recordid") return -1;
    for (int32_t i = 0; i < static_cast<int32_t>(kFieldNames.size()); ++i)
      if (lower == kFieldNames[i]) return i;
    throw Exception("Error in TQuorDataManager.InternalGetFieldNo - field \"" + std::string(name) +
                    "\" not found!");
  }

  // The operator is passed by reference and may be rewritten: both null tests, and = or <> with an
  // empty text, become plain Equal or NotEqual with a null buffer. Matches relies on this and
  // handles no IsNull or IsNotNull.
  void PrepareValueBuffer(int32_t field_no, TSearchOperator& op, std::string_view text,
                          std::vector<uint8_t>& value_buffer) override {
    // Recorded before the checks and the rewriting, so a test sees the operator the parser chose
    // and not the one this method leaves behind.
    prepared.emplace_back(op, std::string(text));
    // Tested ahead of the integer check, so that "Amount like '1%'" reports the operator rather
    // than complaining that "1%" is no integer.
    if ((op == TSearchOperator::Like || op == TSearchOperator::NotLike) && IsNumeric(field_no))
      throw Exception(
          "Error in TQuorDataSet.PrepareValueBuffer - 'like / not like' operation call with not "
          "AnsiString field!");
    // The empty text is let through because it may mean null below, and because IsInteger reads
    // the first character without a check.
    if (IsNumeric(field_no) && !text.empty() && !IsInteger(text))
      throw Exception("'" + std::string(text) + "' is not a valid integer value");
    bool null = false;
    if (op == TSearchOperator::IsNull || (op == TSearchOperator::Equal && text.empty())) {
      op = TSearchOperator::Equal;
      null = true;
    } else if (op == TSearchOperator::IsNotNull ||
               (op == TSearchOperator::NotEqual && text.empty())) {
      op = TSearchOperator::NotEqual;
      null = true;
    }
    // A first byte of 1 means null. The text 5 becomes a 0 byte and then '5', while "Name > ''"
    // gives a lone 0 byte: an empty text, not a null.
    value_buffer.assign(1, null ? 1 : 0);
    value_buffer.insert(value_buffer.end(), text.begin(), text.end());
  }

  void MarkMatchedRecords(const TSearchOperation& operation, TFilterOptions options,
                          TBitsArray& bits) override {
    ++mark_calls;
    EXPECT_EQ(bits.Count(), TableRecordCount());
    // Bit r stands for the position in records, not for the record id. Bits are only ever set
    // here, hence the demand that they arrive clear.
    for (int32_t r = 0; r < bits.Count(); ++r) {
      EXPECT_EQ(bits.GetBit(r), 0) << "entries must be clear on entry";
      if (Matches(operation, options, records[r])) bits.SetBit(r, 1);
    }
  }

  bool IsRecordMatches(const TSearchOperation& operation, TFilterOptions options,
                       const uint8_t* record_buffer) override {
    ++match_calls;
    return Matches(operation, options, *reinterpret_cast<const FakeRecord*>(record_buffer));
  }

  // Undoes PrepareValueBuffer. A buffer without any bytes is read as null too, which also keeps
  // the access to the first byte in range.
  static std::optional<std::string> ValueText(const TSearchOperation& operation) {
    if (operation.Value.empty() || operation.Value[0] != 0) return std::nullopt;
    return std::string(operation.Value.begin() + 1, operation.Value.end());
  }

 private:
  // Field -1 is the record id, which compares as a number just like Amount.
  static bool IsNumeric(int32_t field_no) { return field_no == kAmount || field_no == -1; }

  // Needs a non-empty text. A minus sign alone is refused, as is a leading plus, and "1-2" fails
  // at its inner sign.
  static bool IsInteger(std::string_view text) {
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
      if (text[i] < '0' || text[i] > '9') return false;
    return true;
  }

  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  // Negative when the condition's value sorts before the record's, as the
  // engine's key compare answers; nulls sort first.
  static int Compare(const TSearchOperation& operation, TFilterOptions options,
                     const std::optional<std::string>& value,
                     const std::optional<std::string>& field) {
    // Two nulls give 0, a null value against a filled field gives -1, and a filled value against a
    // null field gives 1. So "Amount < 0" also selects a record whose Amount is null.
    if (!value || !field) return (field ? -1 : 0) + (value ? 1 : 0);
    // As text "10" would sort before "5"; converting both sides first makes 10 the greater.
    if (IsNumeric(operation.FieldNo)) {
      const long long a = std::stoll(*value), b = std::stoll(*field);
      return a < b ? -1 : a > b ? 1 : 0;
    }
    std::string a = *value, b = *field;
    if (options.Contains(foCaseInsensitive)) a = Lower(a), b = Lower(b);
    // A prefix value is compared with only as much of the field as it is long: 'Al' against
    // "Alice" compares "Al" with "Al" and is equal. A shorter field is left whole and so stays
    // different.
    if (operation.Partial) b = b.substr(0, a.size());
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
  }

  static bool Matches(const TSearchOperation& operation, TFilterOptions options,
                      const FakeRecord& record) {
    const std::optional<std::string> field =
        operation.FieldNo == -1 ? std::optional<std::string>(std::to_string(record.id))
                                : record.values[operation.FieldNo];
    const std::optional<std::string> value = ValueText(operation);
    switch (operation.Operator) {
      case TSearchOperator::Like:
      case TSearchOperator::NotLike: {
        // A null field never matches a pattern, so "not like" selects it. That is why record 3,
        // without a name, satisfies "Name not like '%e%'".
        const bool match =
            field && MatchLike(*field, value.value_or(""), options.Contains(foCaseInsensitive));
        return (operation.Operator == TSearchOperator::Like) == match;
      }
      default:
        break;
    }
    // The result places the value relative to the field, so the tests below look reversed. For
    // "Amount < 0" and a field of -3, the value 0 sorts after -3, c is 1, and Less holds.
    const int c = Compare(operation, options, value, field);
    switch (operation.Operator) {
      case TSearchOperator::Equal: return c == 0;
      case TSearchOperator::NotEqual: return c != 0;
      case TSearchOperator::LessOrEqual: return c >= 0;
      case TSearchOperator::GreaterOrEqual: return c <= 0;
      case TSearchOperator::Less: return c > 0;
      case TSearchOperator::Greater: return c < 0;
      // Reached only by an operator that PrepareValueBuffer should have rewritten; throwing makes
      // the test fail instead of answering wrongly.
      default: throw Exception("unexpected operator");
    }
  }
};

// The operation list in a compact written form: conditions as
// "Field op value", a null value as null, a prefix value marked with "~".
std::string Shape(const TSearchParser& parser) {
  // Quotes inside a value are not doubled in the output, so the text 'O''Brien' is shown as
  // 'O'Brien'.
  std::string out;
  for (const TSearchOperation& operation : parser.Operations()) {
    if (!out.empty()) out += ' ';
    switch (operation.Kind) {
      case TSearchOperationKind::Not: out += "not"; break;
      case TSearchOperationKind::And: out += "and"; break;
      case TSearchOperationKind::Or: out += "or"; break;
      case TSearchOperationKind::OpenBracket: out += "("; break;
      case TSearchOperationKind::CloseBracket: out += ")"; break;
      case TSearchOperationKind::Condition: {
        out += operation.FieldName + " ";
        // The enum value is the index into SearchOperators, so the two must keep the same order.
        out += SearchOperators[static_cast<size_t>(operation.Operator)];
        const std::optional<std::string> value = FakeDataset::ValueText(operation);
        out += value ? (operation.Partial ? " ~'" : " '") + *value + "'" : " null";
        break;
      }
    }
  }
  return out;
}

// With no option set, a quoted text compared with = matches as a prefix; kNoPartial switches that
// off.
constexpr TFilterOptions kNone{};
constexpr TFilterOptions kNoPartial{foNoPartialCompare};
constexpr TFilterOptions kCaseInsensitive{foCaseInsensitive};

struct ShapeCase {
  std::string_view text;
  TFilterOptions options;
  std::string_view shape;
};

TEST(TSearchParser, ReadsTextsIntoOperationLists) {
  // Brackets around a single condition vanish from the list, while those around a group stay, even
  // when doubled. Quoted texts become prefix values, numbers and booleans do not. A closing star
  // is dropped from a prefix value, but with kNoPartial it remains part of the text.
  const ShapeCase cases[] = {
      {"[Account_Type] = 'FTP Server' and Category = 'Games'", kNone,
       "Account_Type = ~'FTP Server' and Category = ~'Games'"},
      {"a = 1 and (b = 2 or not c = 3)", kNone, "a = '1' and ( b = '2' or not c = '3' )"},
      {"((a = 1))", kNone, "a = '1'"},
      {"not (a = 1 or b = 2)", kNone, "not ( a = '1' or b = '2' )"},
      {"a = 1 and ((b = 2 or c = 3))", kNone, "a = '1' and ( ( b = '2' or c = '3' ) )"},
      // A keyword is one only as a whole word: names that begin with one
      // are names.
      {"a = 1 or order = 2", kNone, "a = '1' or order = '2'"},
      {"Order = 2 and a = 1", kNone, "Order = '2' and a = '1'"},
      {"Notes = 1", kNone, "Notes = '1'"},
      {"Notes like '%x%'", kNone, "Notes like ~'%x%'"},
      {"not Notes like 'x' or not(notary = 1)", kNone, "not Notes like ~'x' or not notary = '1'"},
      {"Notes is not null", kNone, "Notes <> null"},
      {"a = 1 and(b = 2)", kNone, "a = '1' and b = '2'"},
      {"[Notes] = 1", kNone, "Notes = '1'"},
      {"[  Name ] = 1", kNone, "Name = '1'"},
      {"a = 1 AND b = 2 Or NOT c = 3", kNone, "a = '1' and b = '2' or not c = '3'"},
      {"n o t a = 1 a n d b = 2", kNone, "not a = '1' and b = '2'"},
      {"Name LIKE 'a%' and Name NotLike '%b'", kNone, "Name like ~'a%' and Name not like ~'%b'"},
      {"Name Is Null or Name is  not null", kNone, "Name = null or Name <> null"},
      {"a>=-1.5 and b<=+2 and c<>3 and a<4", kNone,
       "a >= '-1.5' and b <= '+2' and c <> '3' and a < '4'"},
      {"Active = True or Active = FALSE", kNone, "Active = 'true' or Active = 'false'"},
      {"Name = 'O''Brien'", kNone, "Name = ~'O'Brien'"},
      {"Name = \"it's\"", kNone, "Name = ~'it's'"},
      {"Name = \"say \"\"hi\"\"\"", kNone, "Name = ~'say \"hi\"'"},
      {"Name = 'abc*'", kNone, "Name = ~'abc'"},
      {"Name = 'abc*'", kNoPartial, "Name = 'abc*'"},
      {"Name = ''", kNone, "Name = null"},
      {"Name <> ''", kNone, "Name <> null"},
      {"Name > ''", kNone, "Name > ~''"},
      {"  a = 1 \t\r\n", kNone, "a = '1'"},
      {"([Name] = 'x') and ([Notes] IS NULL )", kNone, "Name = ~'x' and Notes = null"},
  };
  for (const ShapeCase& c : cases) {
    FakeDataset dataset;
    TSearchParser parser(dataset);
    // Options go in before the text is read, because the list already carries their effect: 'abc*'
    // gives a different value under kNoPartial.
    parser.SetOptions(c.options);
    // The assertion ends the whole test at the first text that throws, since there would be no
    // list to compare.
    ASSERT_NO_THROW(parser.PrepareExpression(c.text)) << c.text;
    EXPECT_EQ(Shape(parser), c.shape) << c.text;
    EXPECT_EQ(parser.Text(), c.text);
  }
}

TEST(TSearchParser, HandsOperatorsAndTextsToTheDataset) {
  FakeDataset dataset;
  TSearchParser parser(dataset);
  // With prefix matching on, the parser itself turns = '' and <> '' into null tests, so the first
  // and third conditions reach the dataset alike.
  parser.PrepareExpression("Name = '' or Name <> '' or Name is null or [RecordId] > 7");
  using Op = TSearchOperator;
  EXPECT_EQ(dataset.prepared, (std::vector<std::pair<Op, std::string>>{
                                  {Op::IsNull, ""}, {Op::IsNotNull, ""}, {Op::IsNull, ""},
                                  {Op::Greater, "7"}}));
  // The list ends with a condition here, so back() is the RecordId one and front() the first Name
  // condition.
  EXPECT_EQ(parser.Operations().back().FieldNo, -1);
  EXPECT_EQ(parser.Operations().front().FieldNo, kName);

  // Without prefix matching an empty string stays "=" with an empty text.
  dataset.prepared.clear();
  parser.SetOptions(kNoPartial);
  parser.PrepareExpression("Name = ''");
  EXPECT_EQ(dataset.prepared, (std::vector<std::pair<Op, std::string>>{{Op::Equal, ""}}));
  EXPECT_FALSE(parser.Operations()[0].Partial);
}

struct ErrorCase {
  std::string_view text;
  std::string_view message;
};

TEST(TSearchParser, RefusesMalformedTextsWithTheirMessages) {
  // Messages are compared to the letter, including doubled blanks and the unread rest they quote.
  // An unterminated string is reported as the text decoded so far, the opening quote and the raw
  // remainder: 'O''B gives O'B, then ', then O''B.
  const ErrorCase cases[] = {
      {"a = 1 )", "End of line expected, but \" )\" found"},
      {"a = 1 b = 2", "End of line expected, but \" b = 2\" found"},
      {"a = 1 order = 2", "End of line expected, but \" order = 2\" found"},
      {"a likeness 'x'", "Operator expected, but \" likeness 'x'\"  found"},
      {"(a = 1", "Closing bracket \")\" expected, but \"\" found"},
      {"(a = 1 b", "Closing bracket \")\" expected, but \" b\" found"},
      {"[Name = 1", "Closing square bracket \"]\" expected, but not found in \"Name = 1\""},
      {"[   ] = 1", "Invalid field name \"   \""},
      {"a ! 1", "Operator expected, but \" ! 1\"  found"},
      {"a", "Operator expected, but \"\"  found"},
      {"a =", "Number expected, but \"\"  found"},
      {"a = )", "Number expected, but \")\"  found"},
      {"a = tru", "Unexpected meet of \"tru\"  found"},
      {"a = f", "Unexpected meet of \"f\"  found"},
      {"a = 'abc", "Unterminated string abc'abc"},
      {"a = 'O''B", "Unterminated string O'B'O''B"},
      {"a = 'abc''", "Unterminated string abc''abc''"},
      {"a = \"O''B", "Unterminated string O''B\"O''B"},
      {"a = '", "Unterminated string '"},
      // Field and value errors are the dataset's own.
      {"zz = 1", "Error in TQuorDataManager.InternalGetFieldNo - field \"zz\" not found!"},
      {"a = 1 and", "Error in TQuorDataManager.InternalGetFieldNo - field \"\" not found!"},
      {"not", "Error in TQuorDataManager.InternalGetFieldNo - field \"\" not found!"},
      {"Amount = 1-2", "'1-2' is not a valid integer value"},
      {"Amount like '1%'",
       "Error in TQuorDataSet.PrepareValueBuffer - 'like / not like' operation call with not "
       "AnsiString field!"},
  };
  for (const ErrorCase& c : cases) {
    FakeDataset dataset;
    TSearchParser parser(dataset);
    try {
      parser.PrepareExpression(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EInternalError& e) {
      ADD_FAILURE() << "internal error for " << c.text << ": " << e.what();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.text;
    }
    // A text may fail after several conditions were read, as "(a = 1" does; nothing of them may
    // remain.
    EXPECT_EQ(parser.OperationCount(), 0) << c.text;
  }
}

// A text cut anywhere either reads as a complete expression or raises the
// system's error; what reads evaluates the same both ways.
TEST(TSearchParser, EveryCutOfATextReadsOrRaises) {
  const std::string text =
      "( [Name] = 'O''Brien' or not Amount >= -5 ) and Category like \"G%\" or "
      "Active = true and Notes is not null";
  FakeDataset dataset;
  // Record 0 stays entirely null, so the cuts are also evaluated against missing values.
  dataset.records.resize(3);
  dataset.records[1].values[kName] = "O'Brien";
  dataset.records[2].values[kAmount] = "-7";
  // One parser serves every cut, so anything left behind by a failed text would show up in the
  // next one.
  TSearchParser parser(dataset);
  int prepared = 0;
  // Runs from the empty text up to and including the full one.
  for (size_t length = 0; length <= text.size(); ++length) {
    const std::string cut = text.substr(0, length);
    try {
      parser.PrepareExpression(cut);
    } catch (const EInternalError& e) {
      ADD_FAILURE() << "internal error for [" << cut << "]: " << e.what();
      continue;
    } catch (const Exception&) {
      EXPECT_EQ(parser.OperationCount(), 0) << cut;
      continue;
    }
    // A blank text reads without an error but leaves no operations, and Parse would throw on it.
    if (parser.OperationCount() == 0) continue;
    ++prepared;
    // The reference is read while MatchRecord runs, so the comparison also depends on that call
    // leaving the marked bits alone.
    TBitsArray& bits = parser.Parse();
    for (int32_t r = 0; r < 3; ++r)
      EXPECT_EQ(bits.GetBit(r) != 0, parser.MatchRecord(BufferOf(dataset.records[r]))) << cut;
  }
  // Keeps the test from passing merely because nearly every cut raised an error.
  EXPECT_GT(prepared, 3);
}

TEST(TSearchParser, RefusesNestingBeyondTheBound) {
  const int32_t bound = TSearchParser::kMaxNestingDepth;
  auto repeat = [](std::string_view piece, int32_t times) {
    std::string out;
    for (int32_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  // Brackets and "not" share one depth count: with a bound of 128 the mixed case has 65 pairs,
  // which make 130 levels. The very long texts must be refused by that count too, before their
  // missing brackets or conditions matter.
  const std::string too_deep[] = {
      repeat("(", bound + 1) + "a = 1" + repeat(")", bound + 1),
      repeat("not ", bound + 1) + "a = 1",
      repeat("not (", bound / 2 + 1) + "a = 1" + repeat(")", bound / 2 + 1),
      repeat("(", 200000),
      repeat("not ", 200000),
  };
  for (const std::string& text : too_deep) {
    FakeDataset dataset;
    TSearchParser parser(dataset);
    try {
      parser.PrepareExpression(text);
      ADD_FAILURE() << "no error for nesting of " << text.size() << " characters";
    } catch (const Exception& e) {
      // Searching backwards from position 0 tests for a prefix. The rest of the message quotes the
      // text, so it is neither compared nor printed in full.
      EXPECT_EQ(e.Message().rfind("Expression nested deeper than 128 brackets and \"not\": \"", 0),
                0u)
          << e.Message().substr(0, 80);
    }
    EXPECT_EQ(parser.OperationCount(), 0);
  }

  // At the bound the text reads and evaluates.
  FakeDataset dataset;
  dataset.records.resize(2);
  dataset.records[0].values[kAmount] = "1";
  TSearchParser parser(dataset);
  parser.PrepareExpression(repeat("(", bound) + "Amount = 1" + repeat(")", bound));
  EXPECT_EQ(Shape(parser), "Amount = '1'");
  // Together with the final "not" this makes exactly bound negations, hence bound + 1 operations
  // with the condition.
  parser.PrepareExpression(repeat("not ", bound - 1) + "not Amount = 1");
  EXPECT_EQ(parser.OperationCount(), bound + 1);
  EXPECT_EQ(parser.Parse().GetBit(0), 1);  // an even number of "not"
  EXPECT_EQ(parser.Parse().GetBit(1), 0);
  EXPECT_TRUE(parser.MatchRecord(BufferOf(dataset.records[0])));
}

// Five records: Name, Category, Amount, Active; record ids 1 to 5.
class TSearchParserEvaluation : public ::testing::Test {
 protected:
  // The nulls matter to the expected results: record 2 has no category, and record 3 has neither
  // name nor amount.
  void SetUp() override {
    Add(1, "Alice", "Games", "10", "true");
    Add(2, "alfred", "Mail", "5", "false");
    Add(3, "Bob", std::nullopt, "-3", "true");
    Add(4, std::nullopt, "Games", std::nullopt, "false");
    Add(5, "O'Brien", "FTP Server", "5", "true");
  }

  void Add(int32_t id, std::optional<std::string> name, std::optional<std::string> category,
           std::optional<std::string> amount, std::optional<std::string> active) {
    FakeRecord record;
    record.id = id;
    record.values[kName] = std::move(name);
    record.values[kCategory] = std::move(category);
    record.values[kAmount] = std::move(amount);
    record.values[kActive] = std::move(active);
    dataset_.records.push_back(std::move(record));
  }

  // The records the whole-table evaluation marks; checks that the
  // per-record evaluation agrees on every record.
  std::set<int32_t> Selected(std::string_view text, TFilterOptions options = {}) {
    // Options are set on each call, so those of an earlier call cannot carry over, and before
    // preparing, since they shape the list.
    parser_.SetOptions(options);
    parser_.PrepareExpression(text);
    const TBitsArray& bits = parser_.Parse();
    EXPECT_EQ(bits.Count(), dataset_.TableRecordCount());
    std::set<int32_t> selected;
    for (int32_t r = 0; r < bits.Count(); ++r) {
      if (bits.GetBit(r) != 0) selected.insert(r);
      EXPECT_EQ(bits.GetBit(r) != 0, parser_.MatchRecord(BufferOf(dataset_.records[r])))
          << text << ", record " << r;
    }
    return selected;
  }

  // Must be declared before parser_, which is constructed from it and goes on using it; members
  // are built in this order and destroyed in reverse.
  FakeDataset dataset_;
  TSearchParser parser_{dataset_};
};

struct SelectCase {
  std::string_view text;
  TFilterOptions options;
  std::set<int32_t> selected;
};

TEST_F(TSearchParserEvaluation, SelectsTheSameRecordsBothWays) {
  // Expected sets hold positions from 0, so {1, 4} for "Amount = 5" are the ids 2 and 5. "and"
  // binds tighter than "or": without brackets "Amount < 0 and Active = true" yields only record 2,
  // which joins the Games records 0 and 3. With brackets, record 3 drops out because it is not
  // active.
  const SelectCase cases[] = {
      {"Amount = 5", kNone, {1, 4}},
      {"Amount <> 5", kNone, {0, 2, 3}},
      {"Amount < 0", kNone, {2, 3}},  // nulls sort first
      {"Name = 'Al'", kNone, {0}},
      {"Name = 'Al'", kCaseInsensitive, {0, 1}},
      {"Name = 'Al'", kNoPartial, {}},
      {"Name = 'Al*'", kNone, {0}},
      {"Category = 'Games' and Amount > 5", kNone, {0}},
      {"Category = 'Games' or Amount < 0 and Active = true", kNone, {0, 2, 3}},
      {"(Category = 'Games' or Amount < 0) and Active = true", kNone, {0, 2}},
      {"not Category = 'Games'", kNone, {1, 2, 4}},
      {"not not Category = 'Games'", kNone, {0, 3}},
      {"not (Amount = 5 or Amount = 10)", kNone, {2, 3}},
      {"Category is null or Name = ''", kNone, {2, 3}},
      {"Category is not null and not Name <> ''", kNone, {3}},
      // Bracketed single conditions keep their own values.
      {"(Name = 'Bob') and (Amount = -3)", kNone, {2}},
      {"(Name = 'Bob') or (Name = 'Alice') or ((Amount = 10))", kNone, {0, 2}},
      {"Name like 'B%' or Name not like '%e%'", kNone, {2, 3}},
      {"[RecordId] >= 4 and Active = true", kNone, {4}},
      {"(Amount = 5 or (Amount = 10 or (Amount = -3 and not Active = false)))", kNone, {0, 1, 2, 4}},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(Selected(c.text, c.options), c.selected) << c.text;
}

TEST_F(TSearchParserEvaluation, AsksEveryConditionOncePerEvaluation) {
  // Four conditions, so each way of evaluating has to raise its own counter by exactly four.
  parser_.PrepareExpression("Amount = 10 or Name = 'x' or not (Amount = 5 and Active = true)");
  parser_.Parse();
  EXPECT_EQ(dataset_.mark_calls, 4);
  // The first condition settles record 0, yet every condition is asked.
  EXPECT_TRUE(parser_.MatchRecord(BufferOf(dataset_.records[0])));
  EXPECT_EQ(dataset_.match_calls, 4);
}

TEST_F(TSearchParserEvaluation, LongFlatListsNeedNoDeeperStack) {
  std::string text = "Amount = 5";
  // Even steps add an "and", odd ones an "or": 3001 conditions and 3000 joining words make 6001
  // operations. An amount of 5 passes the first "and" group, while 10 fails it and fails every
  // later group, as none equals 1000.
  for (int i = 0; i < 3000; ++i) text += i % 2 ? " or Amount = 1000" : " and Amount > 0";
  parser_.PrepareExpression(text);
  EXPECT_EQ(parser_.OperationCount(), 6001);
  const TBitsArray& bits = parser_.Parse();
  EXPECT_EQ(dataset_.mark_calls, 3001);
  // The stack must stay at its first growth step however long the flat list is.
  EXPECT_EQ(parser_.StackCapacity(), TSearchParser::kStackGrowBy);
  EXPECT_EQ(bits.GetBit(1), 1);
  EXPECT_EQ(bits.GetBit(0), 0);
  EXPECT_TRUE(parser_.MatchRecord(BufferOf(dataset_.records[4])));
  EXPECT_EQ(dataset_.match_calls, 3001);
}

TEST_F(TSearchParserEvaluation, NestedOperandsGrowTheStack) {
  // Amount = 0 or (Amount = 1 or (... (Amount = 127 or Amount = 10) ...))
  const int32_t depth = TSearchParser::kMaxNestingDepth;
  std::string text;
  // The outer conditions ask for amounts from 100 to 227, which no record has. The selection
  // therefore comes from the innermost bracket alone: 10 is record 0 and -3 is record 2.
  for (int32_t i = 0; i < depth; ++i) text += "Amount = " + std::to_string(i + 100) + " or (";
  text += "Amount = 10 or Amount = -3";
  text += std::string(depth, ')');
  EXPECT_EQ(Selected(text), (std::set<int32_t>{0, 2}));
  // The nesting uses the full permitted depth, and the stack is expected to have grown past it.
  EXPECT_GT(parser_.StackCapacity(), depth);
}

TEST_F(TSearchParserEvaluation, EachEvaluationCoversTheTableAsItIsNow) {
  EXPECT_EQ(Selected("Category = 'Games'"), (std::set<int32_t>{0, 3}));
  // The expression is not prepared again: Parse has to take the new record count by itself, both
  // here and after the table shrinks.
  Add(6, "Eve", "Games", "1", "true");
  EXPECT_EQ(parser_.Parse().Count(), 6);
  EXPECT_EQ(parser_.Parse().GetBit(5), 1);
  dataset_.records.resize(2);
  EXPECT_EQ(parser_.Parse().Count(), 2);
  EXPECT_EQ(parser_.Parse().GetBit(0), 1);
}

TEST_F(TSearchParserEvaluation, NothingPreparedAfterABlankOrFailedText) {
  // Without a prepared expression the two ways differ: Parse throws, while MatchRecord just
  // answers false.
  const auto expect_blank = [this] {
    EXPECT_EQ(parser_.OperationCount(), 0);
    try {
      parser_.Parse();
      ADD_FAILURE() << "Parse evaluated an unprepared expression";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "TSearchParser.Parse - Expression is blank.");
    }
    EXPECT_FALSE(parser_.MatchRecord(BufferOf(dataset_.records[0])));
  };
  expect_blank();  // fresh
  for (std::string_view text : {"", "   ", " \t "}) {
    // A valid expression goes first, so that operations surviving the blank text would be noticed.
    parser_.PrepareExpression("Amount = 10");
    parser_.PrepareExpression(text);
    EXPECT_EQ(parser_.Text(), text);
    expect_blank();
  }
  // Both texts fail only after a complete first condition. The failed text is still what Text()
  // returns, although no operation is left.
  for (std::string_view text : {"Amount = 10 and (", "Amount = 10 or Amount = 1-"}) {
    parser_.PrepareExpression("Amount = 10");
    EXPECT_THROW(parser_.PrepareExpression(text), Exception);
    EXPECT_EQ(parser_.Text(), text);
    expect_blank();
  }
}

}  // namespace
}  // namespace vl
