// Wiping of key material: overwrites memory with zeros in a way the
// compiler may not drop as a dead store.
//
// Thread use: any thread; the caller owns the memory.
#pragma once

#include <cstddef>
#include <string>

namespace vl {

void SecureWipe(void* data, size_t size);
// Wipes the string's whole buffer (up to its capacity), then empties it.
void SecureWipe(std::string& text);

}  // namespace vl
