// Finding the keyword number of a word: the lexer's reserved-word test, run
// for every word it reads.
//
// Thread use: safe from any thread (the index is built once, on first use).
#pragma once

#include <cstdint>
#include <string_view>

namespace vl {

// The index of `word` in ReservedWords() (base/engine_messages.h), compared
// without ASCII case; -1 when it is none. Words with bytes outside ASCII are
// never reserved words, so that no case mapping of other scripts can turn a
// name into a keyword.
int FindReservedWord(std::string_view word);

// The keyword number of a word the grammars name; EInternalError when the
// word is no reserved word (a mistake in the grammar, not in the input).
uint16_t ReservedWordNumber(std::string_view word);

}  // namespace vl
