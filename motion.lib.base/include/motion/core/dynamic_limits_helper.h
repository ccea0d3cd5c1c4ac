#pragma once
// Caps acceleration and jerk limits to what a velocity and a time can make
// use of, rounded to a precision that follows the size of the values.

namespace motion::core {

class DynamicLimitsHelper {
public:
  // min(acc, 2 vel / time)
  static double getMeaningfulAccLimit(double acc, double vel, double time);
  // jerk outside [0.001, 100000] counts as 100000; then min(j, 2 acc / time)
  static double getMeaningfulJrkLimit(double jrk, double acc, double time);
  static double truncToInteger(double value, double reference, double factor);
  static void getMeaningfulLimits(double& jrkAcc, double& jrkDec, double& acc, double& dec, double vel, double time,
                                  double factor);
};

}  // namespace motion::core
