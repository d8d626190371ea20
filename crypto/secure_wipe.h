// Wiping of key material: overwrites memory with zeros in a way the
// compiler may not drop as a dead store.
//
// Thread use: any thread; the caller owns the memory.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace vl {

void SecureWipe(void* data, size_t size);
// Wipes the string's whole buffer (up to its capacity), then empties it.
void SecureWipe(std::string& text);

// Wipes the given strings when the scope ends, however it ends: for the
// local copies of a password. The strings must outlive the scope object.
class TWipeAtExit {
 public:
  TWipeAtExit(std::initializer_list<std::string*> texts) : texts_(texts) {}
  ~TWipeAtExit() {
    for (std::string* text : texts_) SecureWipe(*text);
  }
  TWipeAtExit(const TWipeAtExit&) = delete;
  TWipeAtExit& operator=(const TWipeAtExit&) = delete;

 private:
  std::vector<std::string*> texts_;
};

}  // namespace vl
