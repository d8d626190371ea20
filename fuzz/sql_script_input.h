// SQL scripts from fuzz input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/engine_errors.h"
#include "sql/script_processor.h"

namespace vl::fuzz {

// An SQL script from fuzz input, cut at 4 KiB: a longer script reaches no
// code that a shorter one does not, and only makes a run slow.
inline std::string_view ScriptOf(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size < 4096 ? size : 4096};
}

// Whether the whole script parses.
inline bool ScriptParses(std::string_view sql) {
  return ExpectingEngineErrors([&] { TSQLScriptProcessor processor(sql); });
}

}  // namespace vl::fuzz
