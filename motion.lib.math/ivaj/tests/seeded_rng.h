#pragma once
// The tests' seeded generator (xorshift): the same seed gives the same
// cases on every machine, so a failing case can be named by its number.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ivaj_test {

struct Rng {
  std::uint64_t s;
  double uniform() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
  }
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  double decades(double lo, double hi) { return std::pow(10.0, range(lo, hi)); }
  double sign() { return uniform() < 0.5 ? -1.0 : 1.0; }
};

inline std::uint64_t bits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

}  // namespace ivaj_test
