/*
 * Turns a native error code into message text in two steps: MessageIndexOfNativeError scans the
 * code table for a slot, and ErrorMessageText reads the text in that slot. Separately,
 * ReservedWord maps keyword numbers to SQL words. Several codes may share one slot, so a text does
 * not lead back to a single code. The tables are constexpr and are checked against each other and
 * against the header's counts during compilation, so the lookups need no set-up and change no
 * state. Texts come back with their %s and %d still unfilled.
 */
#include "base/engine_messages.h"

#include <array>

namespace vl {
namespace {

// Message texts are format strings: %s takes a string argument, %d an
// integer. Slot 188 ends with a blank on purpose; callers compare whole texts.
constexpr std::array<std::string_view, kErrorMessageCount> kErrorMessages = {
    /*   0 */ "Unknown error",
    /*   1 */ "Missing right parenthesis at line %d, column %d",
    /*   2 */ "Unexpected symbol ')' found at line %d, column %d",
    /*   3 */ "Unterminated string at line %d, column %d",
    /*   4 */ "Cannot open table '%s'. DatabaseName = %s, DatabaseFileName = %s, InMemory = %d.",
    /*   5 */ "Cannot set filter '%s' on table '%s'. DatabaseName = %s, DatabaseFileName = %s, InMemory = %d.",
    /*   6 */ "Different Length of arrays. Length1 = %d, Length2 = %d.",
    /*   7 */ "Table is not opened, table name = '%s'.",
    /*   8 */ "Record buffer is nil. Table name = '%s'.",
    /*   9 */ "Invalid field number. Table name = '%s', FieldNo = %d",
    /*  10 */ "Invalid field. Table name = '%s', FieldNo = %d",
    /*  11 */ "Field header is nil. Table name = '%s', i = %d",
    /*  12 */ "Field not found. Table name = '%s', Field name = '%s'",
    /*  13 */ "Invalid table name. Table name = '%s', alias = '%s', invalid table name = '%s'",
    /*  14 */ "Field link is invalid - AO = Dataset = nil. Table name = '%s', FieldNo = %d",
    /*  15 */ "Cannot read hidden field. Table name = '%s', FieldNo = %d",
    /*  16 */ "Cannot set index - result dataset does not exists.",
    /*  17 */ "Invalid field. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
    /*  18 */ "Array is empty. ItemCount = %d",
    /*  19 */ "Field is hidden. FieldName = '%s', DisplayName = '%s', j = %d",
    /*  20 */ "Invalid type cast.",
    /*  21 */ "Invalid type cast. Field1 = '%s', Field2 = '%s'.",
    /*  22 */ "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d.",
    /*  23 */ "Invalid type - compare is not supported.",
    /*  24 */ "Invalid type - compare is not supported. Field1 = '%s', Field2 = '%s'.",
    /*  25 */ "Equal records in joins, while not EOF loop.",
    /*  26 */ "Distinct index not created. FTableName = '%s', FDistinctFields = '%s'.",
    /*  27 */ "Invalid union type = %d.",
    /*  28 */ "Invalid field name. Table name = '%s', field name = '%s', FieldCount = %d",
    /*  29 */ "Invalid numeric symbol '%s' at line %d, column %d",
    /*  30 */ "Filter expression should be Boolean. Filter type = %d",
    /*  31 */ "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = %d, Found field name = '%s'",
    /*  32 */ "Using Non-Aggregate expressions in queries with GROUP BY option is prohibited. Field name = '%s', FieldNo = %d",
    /*  33 */ "Query component supplied to Expression is nil",
    /*  34 */ "Sub-query returns no rows",
    /*  35 */ "Sub-query returns multiple rows",
    /*  36 */ "Not a float data type",
    /*  37 */ "Not a small integer data type",
    /*  38 */ "Not a large integer data type",
    /*  39 */ "Not a word data type",
    /*  40 */ "No correlated columns have been passed to correlated sub-query",
    /*  41 */ "No column was passed to IN sub-query",
    /*  42 */ "Types mismatches in SQL function %s: %d, %d",
    /*  43 */ "Argument expected in SQL function %s",
    /*  44 */ "FROM or ',' expected, but '%s' found at line %d, column %d",
    /*  45 */ "Error - no children in expression node",
    /*  46 */ "",
    /*  47 */ "",
    /*  48 */ "",
    /*  49 */ "",
    /*  50 */ "",
    /*  51 */ "",
    /*  52 */ "",
    /*  53 */ "",
    /*  54 */ "",
    /*  55 */ "",
    /*  56 */ "",
    /*  57 */ "",
    /*  58 */ "",
    /*  59 */ "",
    /*  60 */ "",
    /*  61 */ "",
    /*  62 */ "",
    /*  63 */ "",
    /*  64 */ "",
    /*  65 */ "",
    /*  66 */ "",
    /*  67 */ "",
    /*  68 */ "",
    /*  69 */ "",
    /*  70 */ "",
    /*  71 */ "Blank SQL command",
    /*  72 */ "SQL token expected, but '%s' found at line %d, column %d",
    /*  73 */ "Unexpected end of SQL command found at line %d",
    /*  74 */ "Field name expected, but '%s' found at line %d, column %d",
    /*  75 */ "Field pseudonym expected, but '%s' found at line %d, column %d",
    /*  76 */ "Table name expected, but '%s' found at line %d, column %d",
    /*  77 */ "FROM expected, but '%s' found at line %d, column %d",
    /*  78 */ "Field list expected, but '%s' found at line %d, column %d",
    /*  79 */ "Unexpected token '%s' found at line %d, column %d",
    /*  80 */ "Token '%s' expected, but '%s' found at line %d, column %d",
    /*  81 */ "Boolean expression expected, but '%s' found at line %d, column %d",
    /*  82 */ "Sort specification expected, but '%s' found at line %d, column %d",
    /*  83 */ "Column '%s' from ORDER BY clause not found",
    /*  84 */ "Field '%s' not found",
    /*  85 */ "Operator with code=%d is not supported",
    /*  86 */ "Ambiguous field reference to '%s'",
    /*  87 */ "Circular datalinks are not allowed",
    /*  88 */ "Node is not field",
    /*  89 */ "Cannot add index. Field '%s' not found",
    /*  90 */ "No cursor in query.",
    /*  91 */ "Search condition '%s' is not applicable",
    /*  92 */ "Cannot get expression value",
    /*  93 */ "Invalid session name '%s'",
    /*  94 */ "Cannot perform this operation on an active session",
    /*  95 */ "Cannot modify SessionName while AutoSessionName is enabled",
    /*  96 */ "Duplicate session name '%s'",
    /*  97 */ "Session name missing",
    /*  98 */ "QuorTable Engine is not initialized",
    /*  99 */ "Cannot enable AutoSessionName property with more than one session on a form or data-module",
    /* 100 */ "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled",
    /* 101 */ "Cannot perform this operation on an open database",
    /* 102 */ "Database name missing",
    /* 103 */ "Duplicate database name '%s'",
    /* 104 */ "Cannot perform this operation on a closed database",
    /* 105 */ "Database handle owned by a different session",
    /* 106 */ "Dataset not in edit or insert mode",
    /* 107 */ "Field '%s' is not indexed and cannot be modified",
    /* 108 */ "Database manager handle is nil",
    /* 109 */ "Error creating cursor handle. Try to use ExecSQL instead of Open method",
    /* 110 */ "Internal engine error. Cannot create visible records list",
    /* 111 */ "Expression expected, but '%s' found at line %d, column %d",
    /* 112 */ "Integer expected, but '%s' found at line %d, column %d",
    /* 113 */ "Duplicate table pseudonym '%s'",
    /* 114 */ "",
    /* 115 */ "",
    /* 116 */ "",
    /* 117 */ "",
    /* 118 */ "",
    /* 119 */ "",
    /* 120 */ "",
    /* 121 */ "",
    /* 122 */ "",
    /* 123 */ "",
    /* 124 */ "",
    /* 125 */ "",
    /* 126 */ "",
    /* 127 */ "",
    /* 128 */ "",
    /* 129 */ "",
    /* 130 */ "",
    /* 131 */ "",
    /* 132 */ "",
    /* 133 */ "",
    /* 134 */ "",
    /* 135 */ "",
    /* 136 */ "",
    /* 137 */ "",
    /* 138 */ "",
    /* 139 */ "",
    /* 140 */ "",
    /* 141 */ "",
    /* 142 */ "",
    /* 143 */ "",
    /* 144 */ "",
    /* 145 */ "",
    /* 146 */ "",
    /* 147 */ "",
    /* 148 */ "",
    /* 149 */ "",
    /* 150 */ "",
    /* 151 */ "Non-insert SQL command",
    /* 152 */ "'TABLE' or 'INDEX' keyword expected, but '%s' found at line %d, column %d",
    /* 153 */ "'(' symbol expected, but '%s' found at line %d, column %d",
    /* 154 */ "Field type expected, but '%s' found at line %d, column %d",
    /* 155 */ "Unknown field type '%s' at line %d, column %d",
    /* 156 */ "Decimal constant expected, but '%s' found at line %d, column %d",
    /* 157 */ "')' symbol expected, but '%s' found at line %d, column %d",
    /* 158 */ "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d",
    /* 159 */ "Error creating table: '%s'",
    /* 160 */ "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d",
    /* 161 */ "')' or ',' symbol expected, but '%s' found at line %d, column %d",
    /* 162 */ "Blob Compression Level value expected, but '%s' found at line %d, column %d",
    /* 163 */ "Unknown compress level: '%s' found at line %d, column %d",
    /* 164 */ "Error dropping table: '%s'",
    /* 165 */ "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d",
    /* 166 */ "New data type or NULL or NOT NULL keyword expected, but '%s' found at line %d, column %d",
    /* 167 */ "'PASSWORD' keyword expected (for NEW PASSWORD), but '%s' found at line %d, column %d",
    /* 168 */ "Error dropping column(s): '%s'",
    /* 169 */ "'INDEX' keyword expected, but '%s' found at line %d, column %d",
    /* 170 */ "index name expected, but '%s' found at line %d, column %d",
    /* 171 */ "'ON' keyword expected, but '%s' found at line %d, column %d",
    /* 172 */ "INTO keyword expected, but '%s' found at line %d, column %d",
    /* 173 */ "Insert from select is not supported yet",
    /* 174 */ "'SET' keyword expected, but '%s' found at line %d, column %d",
    /* 175 */ "Token '=' expected, but '%s' found at line %d, column %d",
    /* 176 */ "Not numeric argument in numeric operator '%s'",
    /* 177 */ "Can't convert data type from '%s' to '%s'",
    /* 178 */ "String argument expected for function '%s', but '%s' found at line %d, column %d",
    /* 179 */ "Not string argument in function '%s'",
    /* 180 */ "Argument expected for function '%s' at line %d, column %d",
    /* 181 */ "Not Integer data type",
    /* 182 */ "Not Boolean data type",
    /* 183 */ "Cannot convert an expression to specified type: '%s'",
    /* 184 */ "Cannot create table. Table '%s' already exists",
    /* 185 */ "Not DateTime data type",
    /* 186 */ "Const DateFormat string expected, but '%s' found at line %d, column %d",
    /* 187 */ "AM/PM word expected, but '%s' found",
    /* 188 */ "AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (%d) failed ",
    /* 189 */ "",
    /* 190 */ "",
    /* 191 */ "",
    /* 192 */ "",
};

// Grouped by message slot; every code appears once.
constexpr std::array<TNativeErrorCode, kNativeErrorCodeCount> kNativeErrorCodes = {{
    {0, 0},
    {1, 1},
    {2, 2},
    {3, 3},
    {4, 4}, {50, 4},
    {5, 5},
    {6, 6}, {23, 6}, {35, 6},
    {7, 7},
    {8, 8}, {18, 8}, {19, 8},
    {9, 9}, {11, 9}, {41, 9}, {42, 9}, {45, 9},
    {10, 10},
    {12, 11},
    {13, 12}, {48, 12}, {77, 12},
    {14, 13},
    {15, 14},
    {16, 15},
    {17, 16},
    {20, 17}, {21, 17}, {46, 17},
    {22, 18}, {36, 18}, {37, 18},
    {24, 19}, {31, 19},
    {25, 20}, {51, 20},
    {26, 21}, {38, 21},
    {27, 22},
    {28, 23}, {52, 23},
    {29, 24}, {39, 24},
    {30, 25},
    {32, 26},
    {40, 27},
    {43, 28}, {2110, 28}, {2112, 28},
    {44, 29},
    {47, 30}, {54, 30}, {1071, 30},
    {49, 31},
    {53, 32},
    {55, 33}, {58, 33}, {59, 33},
    {56, 34},
    {57, 35},
    {60, 36},
    {61, 37},
    {62, 38},
    {63, 39},
    {64, 40},
    {65, 41},
    {68, 42},
    {70, 43},
    {75, 44},
    {76, 45},
    {1001, 71}, {1002, 71}, {1004, 71}, {2030, 71}, {2037, 71}, {2039, 71}, {2051, 71},
    {2070, 71}, {2082, 71},
    {1003, 72}, {1005, 72}, {1059, 72},
    {1008, 73}, {1039, 73}, {2001, 73}, {2012, 73}, {2013, 73}, {2018, 73}, {2022, 73},
    {2025, 73}, {2028, 73}, {2029, 73}, {2036, 73}, {2042, 73}, {2058, 73}, {2060, 73},
    {2063, 73}, {2065, 73}, {2073, 73}, {2075, 73}, {2076, 73}, {2079, 73}, {2087, 73},
    {2161, 73},
    {1009, 74}, {1011, 74}, {1021, 74}, {1022, 74}, {1035, 74}, {1036, 74}, {1049, 74},
    {1064, 74}, {1065, 74}, {1066, 74}, {2005, 74}, {2057, 74}, {2119, 74}, {2156, 74},
    {1010, 75}, {1018, 75},
    {1012, 76}, {1013, 76}, {1015, 76}, {1016, 76}, {1019, 76}, {1020, 76}, {1032, 76},
    {2003, 76}, {2031, 76}, {2038, 76}, {2055, 76}, {2072, 76}, {2083, 76}, {2150, 76},
    {2151, 76}, {2152, 76}, {2160, 76},
    {1014, 77},
    {1017, 78},
    {1006, 79}, {1007, 79}, {1023, 79}, {1025, 79}, {1026, 79}, {1027, 79}, {1028, 79},
    {1029, 79}, {1030, 79}, {1031, 79}, {1034, 79}, {1042, 79}, {1043, 79}, {1046, 79},
    {1050, 79}, {2015, 79}, {2032, 79}, {2034, 79}, {2043, 79}, {2049, 79}, {2050, 79},
    {2061, 79}, {2062, 79}, {2067, 79}, {2068, 79}, {2069, 79}, {2081, 79},
    {81, 80}, {85, 80}, {1024, 80}, {1033, 80}, {1044, 80}, {1045, 80}, {1060, 80}, {1061, 80},
    {1063, 80}, {2064, 80}, {2088, 80}, {2128, 80}, {2130, 80}, {2135, 80}, {2143, 80},
    {2149, 80},
    {1037, 81}, {1038, 81}, {1040, 81}, {1041, 81},
    {1047, 82}, {1048, 82},
    {1051, 83},
    {33, 84}, {1052, 84}, {2048, 84}, {2108, 84},
    {1053, 85},
    {34, 86}, {1054, 86}, {1055, 86}, {1057, 86},
    {1056, 87},
    {1062, 88},
    {1067, 89},
    {1068, 90},
    {1069, 91},
    {1070, 92},
    {1072, 93},
    {1073, 94},
    {1074, 95},
    {1075, 96},
    {1076, 97},
    {1077, 98},
    {1078, 99},
    {1079, 100},
    {1080, 101},
    {1081, 102},
    {1082, 103},
    {1083, 104},
    {1084, 105},
    {1085, 106},
    {1086, 107},
    {1087, 108},
    {1088, 109},
    {1089, 110},
    {1090, 111},
    {1091, 112}, {1092, 112},
    {1093, 113},
    {2000, 151},
    {2002, 152}, {2035, 152},
    {69, 153}, {71, 153}, {74, 153}, {78, 153}, {2004, 153}, {2008, 153}, {2056, 153},
    {2077, 153}, {2094, 153}, {2104, 153}, {2118, 153}, {2126, 153}, {2132, 153}, {2137, 153},
    {2142, 153}, {2147, 153}, {2155, 153},
    {2006, 154},
    {2007, 155},
    {2009, 156}, {2023, 156}, {2026, 156},
    {67, 157}, {72, 157}, {80, 157}, {2010, 157}, {2095, 157}, {2103, 157}, {2106, 157},
    {2111, 157}, {2116, 157}, {2131, 157}, {2133, 157}, {2139, 157}, {2145, 157}, {2154, 157},
    {2011, 158},
    {2014, 159},
    {1058, 160}, {2016, 160}, {2059, 160}, {2066, 160}, {2080, 160}, {2084, 160}, {2153, 160},
    {2017, 161}, {2021, 161}, {2024, 161}, {2027, 161}, {2044, 161}, {2074, 161}, {2120, 161},
    {2019, 162},
    {2020, 163},
    {2033, 164},
    {2040, 165}, {2041, 165},
    {2045, 166},
    {2046, 167},
    {2047, 168},
    {2052, 169},
    {2053, 170},
    {2054, 171},
    {2071, 172},
    {2078, 173},
    {2085, 174},
    {2086, 175},
    {2089, 176}, {2090, 176}, {2091, 176}, {2109, 176},
    {2092, 177}, {2093, 177},
    {2096, 178},
    {2097, 179}, {2098, 179}, {2099, 179}, {2100, 179}, {2101, 179}, {2102, 179}, {2114, 179},
    {2121, 179}, {2122, 179}, {2123, 179}, {2124, 179}, {2125, 179},
    {66, 180}, {73, 180}, {79, 180}, {82, 180}, {83, 180}, {84, 180}, {86, 180}, {2105, 180},
    {2127, 180}, {2129, 180}, {2134, 180}, {2136, 180}, {2138, 180}, {2141, 180}, {2148, 180},
    {2107, 181},
    {2113, 182},
    {2115, 183},
    {2117, 184},
    {2140, 185},
    {2144, 186},
    {2146, 187},
    {2157, 188}, {2158, 188}, {2159, 188},
}};

// A word's position is its keyword number, and the number after a row is that of its first word:
// the row marked 228 starts with WRITE, so its fourth word, PASSWORD, is 231. A new word belongs
// at the end, as number 272, with kReservedWordCount raised to 273; anywhere else it would shift
// the numbers of the words behind it. The list does not suit a binary search: CHAR_LENGTH stands
// before CHARACTER_LENGTH although '_' sorts after 'A' in ASCII, and from PASSWORD on the words
// are not alphabetical.
constexpr std::array<std::string_view, kReservedWordCount> kReservedWords = {
    "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER",  // 0
    "AND", "ANY", "ARE", "AS", "ASC", "ASSERTION",  // 6
    "AT", "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT",  // 12
    "BIT_LENGTH", "BOTH", "BY", "CASCADE", "CASCADED", "CASE",  // 18
    "CAST", "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH", "CHARACTER_LENGTH",  // 24
    "CHECK", "CLOSE", "COALESCE", "COLLATE", "COLLATION", "COLUMN",  // 30
    "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTINUE",  // 36
    "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT",  // 42
    "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE",  // 48
    "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT",  // 54
    "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR",  // 60
    "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DOMAIN", "DOUBLE", "DROP",  // 66
    "ELSE", "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION",  // 72
    "EXEC", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE",  // 78
    "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND",  // 84
    "FROM", "FULL", "GET", "GLOBAL", "GO", "GOTO",  // 90
    "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IMMEDIATE",  // 96
    "IN", "INDICATOR", "INITIALLY", "INNER", "INPUT", "INSENSITIVE",  // 102
    "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO",  // 108
    "IS", "ISNULL", "ISOLATION", "JOIN", "KEY", "LANGUAGE",  // 114
    "LAST", "LEADING", "LEFT", "LEVEL", "LIKE", "LOCAL",  // 120
    "LOWER", "MATCH", "MAX", "MEMORY", "MIN", "MINUS",  // 126
    "MINUTE", "MODULE", "MONTH", "NAMES", "NATIONAL", "NATURAL",  // 132
    "NCHAR", "NEXT", "NO", "NOT", "NULL", "NULLIF",  // 138
    "NUMERIC", "OCTET_LENGTH", "OF", "ON", "ONLY", "OPEN",  // 144
    "OPTION", "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS",  // 150
    "PAD", "PARTIAL", "POSITION", "PRECISION", "PREPARE", "PRESERVE",  // 156
    "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ",  // 162
    "REAL", "REFERENCES", "RELATIVE", "RESTRICT", "REVOKE", "RIGHT",  // 168
    "ROLLBACK", "ROWS", "SCHEMA", "SCROLL", "SECOND", "SECTION",  // 174
    "SELECT", "SESSION", "SESSION_USER", "SET", "SIZE", "SMALLINT",  // 180
    "SOME", "SPACE", "SQL", "SQLCODE", "SQLERROR", "SQLSTATE",  // 186
    "SUBSTRING", "SUM", "SYSTEM_USER", "TABLE", "TEMPORARY", "THEN",  // 192
    "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TOP",  // 198
    "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIM", "TRUE",  // 204
    "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE",  // 210
    "USER", "USING", "VALUE", "VALUES", "VARCHAR", "VARYING",  // 216
    "VIEW", "WHEN", "WHENEVER", "WHERE", "WITH", "WORK",  // 222
    "WRITE", "YEAR", "ZONE", "PASSWORD", "BLOBCOMPRESSIONLEVEL", "BLOBBLOCKSIZE",  // 228
    "LASTAUTOINC", "MODIFY", "NEW", "INDEX", "NOCASE", "LTRIM",  // 234
    "RTRIM", "POS", "LENGTH", "SYSDATE", "NOW", "TODATE",  // 240
    "TOSTRING", "AUTOINDEXES", "NOAUTOINDEXES", "QUARTER", "WEEKDAY", "DAYOFWEEK",  // 246
    "DAYNAME", "MONTHNAME", "MSECOND", "ABS", "CEILING", "CEIL",  // 252
    "FLOOR", "MOD", "POWER", "POW", "RANDOM", "RAND",  // 258
    "ROUND", "SIGN", "TRUNCATE", "TRUNC", "SHL", "SHR",  // 264
    "XOR", "HEX",  // 270
};


// Invariants 1 and 2 of the header, checked when the tables are compiled; a
// short initializer list would otherwise leave zero records at the end.
constexpr bool CodesAreUniqueAndPointAtTexts() {
  // The compiler runs these loops, not the program. With 342 records they compare 58,311 pairs of
  // codes, and the work grows with the square of the table, so a much larger table could reach a
  // compiler's limit on constant evaluation. Returning false turns into a build error through the
  // static_assert below.
  for (size_t i = 0; i < kNativeErrorCodes.size(); ++i) {
    const TNativeErrorCode& record = kNativeErrorCodes[i];
    // This range test has to come before the lookup that follows. A negative slot cast to size_t
    // becomes a huge index, and slot 193 is one past the end. Neither may be read in a constant
    // expression, so without this line the build would stop on the evaluation itself instead of
    // getting a plain false.
    if (record.message_index < 0 || record.message_index >= kErrorMessageCount) return false;
    // Pointing a code at an unused slot stops the build here: a record {2161, 46} would fail where
    // {2161, 73} passes. The test sees only that some text is present, not that it suits the code.
    // A slot is the position in the array, not the number in the comment beside it, so inserting a
    // text in the middle would pair the codes of later slots with the wrong texts.
    if (kErrorMessages[static_cast<size_t>(record.message_index)].empty()) return false;
    // Starting at i + 1 compares each pair once and keeps a record from matching itself. The same
    // comparison finds missing records: if kNativeErrorCodeCount were raised to 343 without a new
    // entry, the last record would be filled with zeros and its code 0 would clash with the first
    // record, {0, 0}. That first record must therefore stay in the table for a single missing
    // entry to be noticed.
    for (size_t j = i + 1; j < kNativeErrorCodes.size(); ++j) {
      if (kNativeErrorCodes[j].code == record.code) return false;
    }
  }
  return true;
}
static_assert(CodesAreUniqueAndPointAtTexts());

// Guards against a list shorter than kReservedWordCount: with 271 words in a table of 272,
// std::array fills number 271 with a default, empty view, and the result is false. One word too
// many needs no test, because the compiler rejects more initializers than elements. Order and
// duplicates are not looked at.
constexpr bool ReservedWordsAreFilled() {
  for (std::string_view word : kReservedWords) {
    if (word.empty()) return false;
  }
  return true;
}
static_assert(ReservedWordsAreFilled());
// Ties the header's constant to the table. Adding or dropping one word in front of PASSWORD moves
// it to 232 or 230 and stops the build. Swapping two words that both stand before it, or both
// after it, still compiles, so their order has to be kept by hand.
static_assert(kReservedWords[kFirstEngineKeyword] == "PASSWORD");

}  // namespace

// The array converts to a span, a pointer with a length, so no record is copied. Records are
// grouped by slot and not sorted by code: {2110, 28} and {2112, 28} stand before {44, 29}. A
// binary search by code over this view would therefore miss entries.
std::span<const TNativeErrorCode> NativeErrorCodes() { return kNativeErrorCodes; }

// Unused slots are included, so a position in the span is the slot number itself. Indexing a span
// with [] does no range check, unlike ErrorMessageText, so a caller must keep the slot within 0 to
// 192.
std::span<const std::string_view> ErrorMessages() { return kErrorMessages; }

// Positions 231 to 271 are the engine's own words, and those below are the rest. Comparing string
// views is case-sensitive and the words are upper case, so a caller has to bring its token to
// upper case before looking for a match; "select" does not equal "SELECT".
std::span<const std::string_view> ReservedWords() { return kReservedWords; }

// A code cannot serve as a slot number. Codes 0 to 10 equal their slots, but 11 selects slot 9, 12
// selects slot 11, and the list jumps from 86 to 1001. The table is therefore walked from the
// front until the code matches: 2146 stops at {2146, 187} and returns 187, the slot of the AM/PM
// message. A code that is not listed costs a comparison with all 342 records.
int32_t MessageIndexOfNativeError(int32_t native_error) {
  for (const TNativeErrorCode& record : kNativeErrorCodes) {
    if (record.code == native_error) return record.message_index;
  }
  // Slot 0 is the answer both for code 0, which is listed, and for an unlisted code such as 999,
  // so the result alone does not tell the two apart. It is a valid slot, so a caller can pass it
  // straight to ErrorMessageText and still get a text to show.
  return 0;
}

// Expects a slot, not a native code: 2158 must first go through MessageIndexOfNativeError, which
// gives 188, while passing 2158 directly yields an empty view. The result is the raw format
// string, so arguments have to match its placeholders in number, type and order; slot 9, for
// example, takes a string and then an integer.
std::string_view ErrorMessageText(int32_t message_index) {
  // Both ends are tested before the cast below, which would turn -1 into a huge index. The default
  // view returned here has a null data() pointer, so a caller should test empty() before handing
  // data() to a function that expects a C string.
  if (message_index < 0 || message_index >= kErrorMessageCount) return {};
  return kErrorMessages[static_cast<size_t>(message_index)];
}

// Number 0 gives ABSOLUTE, 231 gives PASSWORD and 271, the last one, gives HEX; -1 and 272 give an
// empty view. Since ReservedWordsAreFilled rules out empty entries, an empty result here means
// that the number is out of range. ErrorMessageText gives no such certainty, because an unused
// slot looks the same.
std::string_view ReservedWord(int index) {
  if (index < 0 || index >= kReservedWordCount) return {};
  return kReservedWords[static_cast<size_t>(index)];
}

}  // namespace vl
