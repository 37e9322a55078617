// What every benchmark program measures with: elapsed milliseconds, the median of a series, the
// median of a run repeated, and a failed step printed with its error.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The median time of `rounds` runs of `run`; -1 when a run fails.
inline double median_of(int rounds, const std::function<bool()>& run) {
  std::vector<double> t;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    if (!run()) return -1;
    t.push_back(ms_since(t0));
  }
  return median(t);
}

// The resident memory (VmRSS) of process `pid` (0: this one) in KiB; 0 when it cannot be read.
inline long rss_kib(long pid = 0) {
  const std::string status = pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status");
  std::FILE* f = std::fopen(status.c_str(), "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

// Whether `s` succeeded; prints "<what> failed: <error>" when it did not.
inline bool check(const qm::Status& s, const char* what) {
  if (!s) std::printf("%s failed: %s\n", what, qm::app_error_to_wire(s.error()).c_str());
  return s.has_value();
}

}  // namespace bench
