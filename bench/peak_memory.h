// The process's peak resident memory, for the benchmarks that compare it.
#pragma once

#include <cstdio>
#include <cstring>

namespace vl::bench {

// VmHWM of /proc/self/status in KiB (0 when it cannot be read).
inline double PeakMemoryKiB() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      std::sscanf(line + 6, "%lf", &kib);
      break;
    }
  }
  std::fclose(status);
  return kib;
}

}  // namespace vl::bench
