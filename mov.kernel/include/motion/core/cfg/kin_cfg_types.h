#pragma once

#include <cstdint>

#include "motion/core/cfg/feed_group.h"

namespace motion::core::cfg {

struct KinLimPathT {
  double vel = 0.1;
  double acc = 2.0;
  double dec = 2.0;
  double jerkAcc = 0.0;     // effective
  double jerkDec = 0.0;     // effective
  double jerkAccCfg = 0.0;  // as configured
  double jerkDecCfg = 0.0;  // as configured
};

struct KinLimOriT {
  double vel = 45.0;
  double acc = 90.0;
  double dec = 90.0;
  double jrkAcc = 180.0;
  double jrkDec = 180.0;
  double reserved1 = 0.0;
  double reserved2 = 0.0;
};

// Meaning of an axis inside a kinematics: 0 to 15 as MEANING_STRINGS names them.
using KinAxsMeaning = std::uint32_t;
using KinAxsDir = std::uint32_t;

struct KinAxsPropertiesT {
  KinAxsMeaning meaning = 0;
  KinAxsDir dir = 0;
};

// Error level a safe-area violation found in execution sets; 32 bits, the
// kernel stores any number it is given.
enum KinSafeAreaExecErrorReaction : std::uint32_t {
  ERR_LIGHT = 0,
  ERR_SEVERE = 1,
};

// Effective jerks from configured ones: a single unlimited jerk next to a
// limited one becomes 100000; both unlimited stay 0.
inline void applyJerkRule(double jerkAcc, double jerkDec, double& effAcc, double& effDec) {
  constexpr double PARTNER = 100000.0;
  if ((jerkAcc == 0.0 && jerkDec == 0.0) || (jerkAcc > 0.0 && jerkDec > 0.0)) {
    effAcc = jerkAcc;
    effDec = jerkDec;
  } else if (jerkDec == 0.0 && jerkAcc > 0.0) {
    effAcc = jerkAcc;
    effDec = PARTNER;
  } else if (jerkAcc == 0.0 && jerkDec > 0.0) {
    effAcc = PARTNER;
    effDec = jerkDec;
  }
}

}  // namespace motion::core::cfg
