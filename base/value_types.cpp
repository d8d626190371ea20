/*
 * Answers questions about field types from constant tables and switches, and supplies
 * pseudo-random numbers. GetCommonType turns both types into positions with TableIndex and reads
 * the cell of kCommon where they cross, so the type list and the table must keep the same order.
 * The name lookups search their lists from the front and fall back to ftUnknown or "unknown". The
 * one piece of changing state is the random generator, which each thread has for itself.
 */
#include "base/value_types.h"

#include <array>
#include <random>

#include "platform/number_text.h"

namespace vl {
namespace {

// Rows and columns of the common-type table, in this order.
constexpr std::array<TFieldType, 15> kTableTypes = {
    ftString, ftSmallint, ftInteger, ftWord,   ftBoolean, ftFloat,      ftCurrency, ftDate,
    ftTime,   ftDateTime, ftAutoInc, ftMemo,   ftFmtMemo, ftWideString, ftLargeint};

// The position comes from the order of kTableTypes, not from the numeric value of the type. A new
// type needs an entry there as well as a row and a column in kCommon at the same position.
int TableIndex(TFieldType type) {
  for (size_t i = 0; i < kTableTypes.size(); ++i) {
    if (kTableTypes[i] == type) return static_cast<int>(i);
  }
  return -1;
}

// X marks a pair that cannot meet; GetCommonType hands it out as ftUnknown, the same answer as for
// a type outside the table.
constexpr TFieldType S = ftString, SI = ftSmallint, I = ftInteger, W = ftWord, B = ftBoolean,
                     F = ftFloat, C = ftCurrency, D = ftDate, T = ftTime, DT = ftDateTime,
                     WS = ftWideString, L = ftLargeint, X = ftUnknown;

// Row a, column b. Word with SmallInt, Integer and AutoInc is Integer both
// ways round (see the header).
constexpr TFieldType kCommon[15][15] = {
    //  S  SI  I   W   B   F   C   D   T   DT  AI  M   FM  WS  L
    {S, S, S, S, S, S, S, S, S, S, S, S, S, WS, S},             // String
    {S, SI, I, I, SI, F, C, DT, DT, DT, I, X, X, WS, L},        // SmallInt
    {S, I, I, I, I, F, C, DT, DT, DT, I, X, X, WS, L},          // Integer
    {S, I, I, W, W, F, C, DT, DT, DT, I, X, X, WS, L},          // Word
    {S, SI, I, W, B, F, X, X, X, X, I, X, X, WS, L},            // Boolean
    {S, F, F, F, F, F, C, DT, DT, DT, F, X, X, WS, F},          // Float
    {S, C, C, C, C, C, C, X, X, X, C, X, X, WS, C},             // Currency
    {S, DT, DT, DT, DT, DT, X, D, DT, DT, DT, X, X, WS, DT},    // Date
    {S, DT, DT, DT, DT, DT, X, DT, T, DT, DT, X, X, WS, DT},    // Time
    {S, DT, DT, DT, DT, DT, X, DT, DT, DT, DT, X, X, WS, DT},   // DateTime
    {S, I, I, I, I, F, C, DT, DT, DT, I, X, X, WS, L},          // AutoInc
    {S, X, X, X, X, X, X, X, X, X, X, X, X, WS, X},             // Memo
    {S, X, X, X, X, X, X, X, X, X, X, X, X, WS, X},             // FmtMemo
    {WS, WS, WS, WS, WS, WS, WS, WS, WS, WS, WS, WS, WS, WS, WS},  // WideString
    {S, L, L, L, L, F, C, DT, DT, DT, L, X, X, WS, L},          // LargeInt
};

// Names must be in upper case, because StrToFieldType folds its input to upper case and then
// compares exactly.
struct SqlTypeName {
  TFieldType type;
  std::string_view name;
};

// Searched in this order.
constexpr SqlTypeName kSqlTypeNames[19] = {
    {ftAutoInc, "AUTOINC"},   {ftInteger, "INTEGER"}, {ftString, "STRING"},
    {ftWideString, "WIDESTRING"}, {ftDate, "DATE"},   {ftTime, "TIME"},
    {ftDateTime, "DATETIME"}, {ftCurrency, "CURRENCY"}, {ftBoolean, "LOGICAL"},
    {ftMemo, "MEMO"},         {ftFmtMemo, "FMTMEMO"}, {ftGraphic, "GRAPHIC"},
    {ftBlob, "BLOB"},         {ftSmallint, "SMALLINT"}, {ftWord, "WORD"},
    {ftFloat, "FLOAT"},       {ftBCD, "BCD"},         {ftBytes, "BYTES"},
    {ftLargeint, "LARGEINT"},
};

// The codes have gaps (9 is followed by 14), so entries are found by comparing code and not by
// position.
struct OperatorName {
  int code;
  std::string_view text;
};

constexpr OperatorName kOperatorNames[] = {
    {1, "="},          {2, "<>"},          {3, ">"},           {4, "<"},
    {5, ">="},         {6, "<="},          {7, "NOT"},         {8, "AND"},
    {9, "OR"},         {14, "LIKE"},       {15, "NOT LIKE"},   {16, "ISNULL"},
    {17, "IS NULL"},   {18, "IS NOT NULL"}, {21, "+"},         {22, "-"},
    {23, "*"},         {24, "/"},          {26, "||"},         {27, "UPPER"},
    {28, "LOWER"},     {29, "TRIM"},       {30, "LTRIM"},      {31, "RTRIM"},
    {35, "SUM"},       {36, "AVG"},        {37, "MIN"},        {38, "MAX"},
    {39, "COUNT"},     {40, "COUNT(*)"},   {46, "YEAR"},       {47, "QUARTER"},
    {48, "MONTH"},     {49, "DAY"},        {50, "WEEKDAY"},    {51, "DAYOFWEEK"},
    {52, "DAYNAME"},   {53, "MONTHNAME"},  {54, "HOUR"},       {55, "MINUTE"},
    {56, "SECOND"},    {57, "MSECOND"},    {58, "ABS"},        {59, "CEILING"},
    {60, "FLOOR"},     {61, "MOD"},        {62, "POWER"},      {63, "RANDOM"},
    {64, "ROUND"},     {65, "SIGN"},       {66, "TRUNCATE"},   {70, "SHL"},
    {71, "SHR"},       {72, "XOR"},        {73, "HEX"},
};

// Bytes outside a to z are copied as they are, so the result does not depend on the locale and
// UTF-8 sequences stay intact.
std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Seeded once per thread, on its first call, so no lock is needed. The reference belongs to the
// calling thread and must not be passed to another one. The seed is not kept, so a sequence cannot
// be replayed.
std::mt19937_64& Generator() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

}  // namespace

TFieldType GetCommonType(TFieldType a, TFieldType b) {
  const int row = TableIndex(a);
  const int column = TableIndex(b);
  // Must come before the lookup, since -1 would index outside the table.
  if (row < 0 || column < 0) return ftUnknown;
  // The order of operands matters: Currency with Boolean gives Currency, but Boolean with Currency
  // gives ftUnknown. Equal types need not give themselves either: two AutoInc values meet in
  // Integer, and two Memo values do not meet.
  return kCommon[row][column];
}

// Boolean is not numeric here, although GetCommonType lets it meet numbers, so callers have to
// handle it separately.
bool IsNumericType(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftAutoInc:
    case ftLargeint:
      return true;
    default:
      return false;
  }
}

bool IsIntegerType(TFieldType type) {
  // Defined by exclusion: a type added to IsNumericType counts as an integer unless it is excluded
  // here as well.
  return IsNumericType(type) && type != ftFloat && type != ftCurrency;
}

// The memo types hold text but are not included, so code that accepts them has to name them
// itself.
bool IsStringType(TFieldType type) { return type == ftString || type == ftWideString; }

std::string_view FieldTypeToStr(TFieldType type) {
  switch (type) {
    case ftString: return "String";
    case ftSmallint: return "SmallInt";
    case ftInteger: return "Integer";
    case ftWord: return "Word";
    case ftBoolean: return "Boolean";
    case ftFloat: return "Float";
    case ftCurrency: return "Currency";
    case ftDate: return "Date";
    case ftTime: return "Time";
    case ftDateTime: return "DateTime";
    case ftAutoInc: return "AutoInc";
    case ftWideString: return "WideString";
    case ftLargeint: return "LargeInt";
    default: return "unknown";
  }
}

TFieldType StrToFieldType(std::string_view sql_type_name) {
  std::string name = AsciiUpper(sql_type_name);
  // Aliases are replaced by the name used in the table before the search: "varchar" becomes
  // "VARCHAR", then "STRING", and yields ftString. The whole name has to match, so "VARCHAR(20)"
  // yields ftUnknown.
  if (name == "BOOLEAN") name = "LOGICAL";
  if (name == "CHAR" || name == "VARCHAR" || name == "VARCHAR2") name = "STRING";
  for (const SqlTypeName& entry : kSqlTypeNames) {
    if (entry.name == name) return entry.type;
  }
  return ftUnknown;
}

std::string_view OperatorToStr(int code) {
  for (const OperatorName& entry : kOperatorNames) {
    if (entry.code == code) return entry.text;
  }
  return "unknown";
}

std::string GetRandomName(std::string_view prefix) {
  // The bound is exclusive, which keeps the number within a signed 32-bit integer. Nothing checks
  // whether the name is already in use, so names can repeat.
  return std::string(prefix) + IntToStr(RandomBelow(2147483647));
}

int64_t RandomBelow(int64_t n) {
  // The distribution below requires its lower bound not to exceed its upper one, which n = 0 would
  // break with the range 0 to -1.
  if (n <= 0) return 0;
  // Both ends are included, hence n - 1; with n = 1 the result is always 0.
  return std::uniform_int_distribution<int64_t>(0, n - 1)(Generator());
}

// Draws from the same generator as RandomBelow, so a call to either one advances the sequence of
// both within a thread.
double RandomUnit() { return std::uniform_real_distribution<double>(0.0, 1.0)(Generator()); }

}  // namespace vl
