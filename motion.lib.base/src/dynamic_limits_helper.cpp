/*
 * Lowers acceleration and jerk limits to what a velocity and a time can make use of, then cuts
 * surplus decimals from the limits it has lowered. getMeaningfulLimits does this in place for all
 * four limits.
 */
#include "motion/core/dynamic_limits_helper.h"

#include <algorithm>
#include <cmath>

namespace motion::core {

namespace {
constexpr double JRK_MIN = 0.001;
constexpr double JRK_MAX = 100000.0;
}  // namespace

double DynamicLimitsHelper::getMeaningfulAccLimit(double acc, double vel, double time) {
  const double limit = 2.0 * vel / time;
  return limit < acc ? limit : acc;
}

double DynamicLimitsHelper::getMeaningfulJrkLimit(double jrk, double acc, double time) {
  // A jerk outside the range, or NaN, counts as JRK_MAX before the comparison.
  const double j = (jrk >= JRK_MIN && jrk <= JRK_MAX) ? jrk : JRK_MAX;
  const double limit = 2.0 * acc / time;
  return limit < j ? limit : j;
}

double DynamicLimitsHelper::truncToInteger(double value, double reference, double factor) {
  if (value == reference || std::fabs(value) <= 1.0) {
    return value;
  }
  // The smaller tolerance picks the decimals kept: 40.37 with reference 100 and factor 0.01 gives
  // 0.4037, so one decimal stays: 40.3.
  const double m = std::min(std::fabs(value * factor), std::fabs(reference * 0.1));
  if (m >= 1.0) {
    return std::trunc(value);
  }
  if (m >= 0.1) {
    return std::trunc(value * 10.0) / 10.0;
  }
  if (m >= 0.01) {
    return std::trunc(value * 100.0) / 100.0;
  }
  return value;
}

void DynamicLimitsHelper::getMeaningfulLimits(double& jrkAcc, double& jrkDec, double& acc, double& dec, double vel,
                                              double time, double factor) {
  acc = truncToInteger(getMeaningfulAccLimit(acc, vel, time), acc, factor);
  dec = truncToInteger(getMeaningfulAccLimit(dec, vel, time), dec, factor);
  // Uses acc and dec as already lowered above, so the order matters.
  jrkAcc = truncToInteger(getMeaningfulJrkLimit(jrkAcc, acc, time), jrkAcc, factor);
  jrkDec = truncToInteger(getMeaningfulJrkLimit(jrkDec, dec, time), jrkDec, factor);
}

}  // namespace motion::core
