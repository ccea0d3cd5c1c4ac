// One failed step voids every verdict a benchmark prints after it.
#pragma once

#include <cstdio>

namespace bench {

inline bool g_failed = false;

inline bool check(bool ok, const char* what) {
  if (!ok) {
    std::printf("%s failed: the run is void\n", what);
    g_failed = true;
  }
  return ok;
}

inline const char* verdict(bool met) {
  return g_failed ? "MISSED (a step failed, the run is void)" : met ? "met" : "MISSED";
}

}  // namespace bench
