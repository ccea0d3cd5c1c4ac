#pragma once
// Electronic gear: turns the master distance of each cycle into a gear
// output position with a ratio and two percentage fine adjustments, in
// fixed point (units of 2^-28) with the remainder carried, so the output
// never drifts from the exact ratio. It can change its ratio, or only
// report, when the output passes a switch position.
//
// Made by the factory; one cyclic caller at a time.
#include <cstdint>

#include "motion/flexprofile/fml_types.h"
#include "motion/flexprofile/motion_object.h"

namespace motion::flexprofile {

class IGear : public IMotionObject {
public:
  ~IGear() override = default;
  virtual FML_Result reset() = 0;
  virtual FML_Result resetAbsolute(double masterPos) = 0;
  virtual FML_Result changeRatio(double numerator, double denominator, double fineadjust1, double fineadjust2,
                                 double switchPos, bool watchSwitchPos, bool changeAtSwitchPos) = 0;
  virtual FML_Result calculate(double masterDist, double* outputPos, double* distBefore, double* distAfter) = 0;
  virtual FML_Result isSwitchOver(bool* switchOver) = 0;
  virtual FML_Result getGearOutputPos(double* pos) = 0;
  virtual FML_Result setGearOutputPos(double pos) = 0;
  virtual FML_Result setFineadjust2(double fineadjust2) = 0;
  virtual FML_Result getFineadjust2(double* fineadjust2) = 0;
  virtual FML_Result setModulo(double modulo) = 0;
  virtual FML_Result setModuloMode(bool on) = 0;
  virtual FML_Result setDebugId(unsigned int id) = 0;
  virtual FML_Result getDebugId(unsigned int* id) = 0;
};

class Gear : public IGear {
public:
  static constexpr double kScale = 268435456.0;  // 2^28

  Gear() = default;
  FML_Result reset() override;
  FML_Result resetAbsolute(double masterPos) override;
  // Refuses a zero or non-finite numerator or denominator (ratio unchanged).
  FML_Result changeRatio(double numerator, double denominator, double fineadjust1, double fineadjust2,
                         double switchPos, bool watchSwitchPos, bool changeAtSwitchPos) override;
  // Refuses a distance whose fixed-point step leaves the 64-bit range.
  FML_Result calculate(double masterDist, double* outputPos, double* distBefore, double* distAfter) override;
  FML_Result isSwitchOver(bool* switchOver) override;
  FML_Result getGearOutputPos(double* pos) override;
  FML_Result setGearOutputPos(double pos) override;
  FML_Result setFineadjust2(double fineadjust2) override;
  FML_Result getFineadjust2(double* fineadjust2) override;
  // Refuses values that are not finite and positive.
  FML_Result setModulo(double modulo) override;
  FML_Result setModuloMode(bool on) override;
  FML_Result setDebugId(unsigned int id) override;
  FML_Result getDebugId(unsigned int* id) override;

private:
  struct Ratio {
    double numerator;
    double denominator;
    double fineadjust1;
    double fineadjust2;
  };
  // One fixed-point step of `dist` from `remainder`; false when out of range.
  static bool step(double dist, const Ratio& ratio, double remainder, double* out, double* newRemainder);
  double wrap(double x) const;

  uint32_t m_uDebugId = 0;
  bool m_bModuloMode = true;
  double m_dModulo = 360.0;
  double m_dNumerator = 1.0;
  double m_dDenominator = 1.0;
  double m_dFineadjust1 = 0.0;
  double m_dFineadjust2 = 0.0;
  double m_dNewNumerator = 1.0;
  double m_dNewDenominator = 1.0;
  double m_dNewFineadjust1 = 0.0;
  double m_dNewFineadjust2 = 0.0;
  bool m_bWatchSwitchPos = false;
  bool m_bChangeAtSwitchPos = false;
  double m_dSwitchPos = 0.0;
  bool m_bSwitchOver = false;
  double m_dRemainder = 0.0;
  double m_dOutputPos = 0.0;
};

}  // namespace motion::flexprofile
