// A small self-check of the engine's lower layers: it runs a few operations
// end to end and prints what it did. It stands in for the program until the
// application window exists.
#include <cstdio>

#include "platform/exception.h"

int main() {
  try {
    throw vl::Exception("self-check exception");
  } catch (const vl::Exception& e) {
    std::printf("exceptions: raised and caught \"%s\"\n", e.what());
  }
  std::printf("self-check passed\n");
  return 0;
}
