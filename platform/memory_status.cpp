/*
 * Scans the kernel's memory report until the wanted line turns up, unless a nonzero override, kept
 * in an atomic so that any thread may read it, answers first.
 */
#include "platform/memory_status.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace vl {
namespace {

constexpr uint64_t kFallbackBytes = 256ull * 1024 * 1024;
std::atomic<uint64_t> g_override{0};

}  // namespace

uint64_t AvailablePhysicalMemory() {
  if (uint64_t forced = g_override.load()) return forced;
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return kFallbackBytes;
  char line[256];
  uint64_t result = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    if (std::strncmp(line, "MemAvailable:", 13) == 0 && std::sscanf(line + 13, "%llu", &kb) == 1) {
      result = static_cast<uint64_t>(kb) * 1024u;
      break;
    }
  }
  std::fclose(f);
  // A missing line and a reported zero both leave 0 here, so both give the fallback.
  return result ? result : kFallbackBytes;
}

void SetAvailablePhysicalMemoryForTesting(uint64_t bytes) { g_override.store(bytes); }

}  // namespace vl
