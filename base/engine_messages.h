// The engine's constant message tables: the native error codes with the
// message slot each one selects, the message texts themselves, and the SQL
// reserved words whose indexes are the SQL engine's keyword numbers.
//
// Ownership: constant data with static storage; the returned views stay valid
// for the whole program.
// Thread use: read-only, safe from any thread.
//
// Invariants:
//   1. Every code appears at most once in the native-code table, so the first
//      match of a linear search is the only one.
//   2. Every message slot a code points to holds a non-empty text.
//   3. The reserved words keep their order: the lexer and the statement
//      parsers refer to keywords by index (the engine's own words begin at
//      kFirstEngineKeyword, PASSWORD). DO NOT REORDER.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vl {

// One record of the native-code table: a code and the slot of its message.
struct TNativeErrorCode {
  int32_t code;
  int32_t message_index;
};

inline constexpr int kErrorMessageCount = 193;
inline constexpr int kNativeErrorCodeCount = 342;
inline constexpr int kReservedWordCount = 272;
inline constexpr int kFirstEngineKeyword = 231;

// All records of the native-code table.
std::span<const TNativeErrorCode> NativeErrorCodes();

// All message slots, indexed from 0; unused slots are empty.
std::span<const std::string_view> ErrorMessages();

// All reserved words, upper case, indexed by keyword number.
std::span<const std::string_view> ReservedWords();

// The message slot of a native code; 0 ("Unknown error") for a code that is
// not listed.
int32_t MessageIndexOfNativeError(int32_t native_error);

// The text of a message slot; an empty view for a slot outside the table.
std::string_view ErrorMessageText(int32_t message_index);

// The reserved word with the given keyword number; an empty view for a
// number outside the table.
std::string_view ReservedWord(int index);

}  // namespace vl
