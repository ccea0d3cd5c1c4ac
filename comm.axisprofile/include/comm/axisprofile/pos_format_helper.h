#pragma once
// Keeping positions consistent across wraps of a drive's signed 32-bit raw
// counter. Values are in SI already. Not thread-safe: one cyclic caller.

#include <cstdint>

namespace comm::axisprofile::format {

class PosFormatHelperAbs {
 public:
  virtual ~PosFormatHelperAbs() = default;
  void init(double upper, double lower, double start);
  void reset(double value);
  // Commanded position folded into [lower, upper].
  double adjustForOverflow(double x);
  // Actual position unwrapped into a continuous value.
  double restoreLinValue(double x);

 private:
  double m_previous = 0.0;
  int64_t m_overflowCount = 0;
  double m_upper = 0.0;
  double m_lower = 0.0;
  double m_offset = 0.0;
  double m_accumulated = 0.0;
  int64_t m_wrapCount = 0;
};

class PosFormatHelperMod {
 public:
  struct ModValuePair {
    int64_t turns = 0;
    double value = 0.0;
  };

  virtual ~PosFormatHelperMod() = default;
  void init(double modulo, double upperLin, double lowerLin, int64_t turns, double value);
  void reset(double value, int64_t turns);
  void resetModToLin(double x);
  void updateLinLimit(double upper, double lower);
  ModValuePair convertToModValuePair(double a, double m);
  double calcModulo(double a, double m);
  bool convertModToLin(double x, ModValuePair& pair);
  double convertLinToMod(double x);

 private:
  double m_modulo = 360.0;
  double m_prevMod = 0.0;
  double m_prevLin = 0.0;
  int64_t m_turns = 0;
  ModValuePair m_upperSplit;
  ModValuePair m_lowerSplit;
  double m_upper = 0.0;
  double m_lower = 0.0;
  double m_offsetModToLin = 0.0;
  double m_offsetLinToMod = 0.0;
  int64_t m_wrapCount = 0;
};

}  // namespace comm::axisprofile::format
