// Random bytes for keys, straight from the operating system.
//
// FillRandomKey draws master keys; the LFSR generator is not used for them,
// since a key must be unpredictable and the generator's seeds are not.
// RandomSeedString gives seed texts for the generators.
//
// Thread use: any thread.
#pragma once

#include <cstddef>
#include <string>

namespace vl {

// `count` bytes from getrandom(2), retried on interruption and short reads.
// Raises ERandom (crypto/random.h) when the system cannot deliver them.
void FillRandomKey(void* buffer, size_t count);

// `count` characters with codes 1 to 255 (never a zero byte).
std::string RandomSeedString(size_t count);

}  // namespace vl
