#pragma once
// Segments of constant-jerk phases.
//
// A phase record holds one piece of motion with constant jerk. Segm2Der
// brings a value (velocity) with its first derivative (acceleration) to
// an end value and end derivative in five phases, the first derivative
// limited and the second (jerk) constant per phase; Segm2Der3Ph does the
// same from derivative 0 to derivative 0 in three phases. Evaluation never
// fails: outside the determined phases it answers +infinity or the end
// state continued. No allocation except createNew.

#include <new>

#include "motion/core/ipo/ipo_result.h"
#include "motion/core/math/math_basic.h"
#include "motion/core/obj_factory.h"

namespace motion::core::ipo {

using math::DerivOrder;

struct PhaseDataSVAJ {
  double sStart = 0.0;
  double sEnd = 0.0;
  double dWay = 0.0;
  double vStart = 0.0;
  double vEnd = 0.0;
  double aStart = 0.0;
  double aEnd = 0.0;
  double jrk = 0.0;  // may be +-infinity in an inactive phase
  double tStart = 0.0;
  double tEnd = 0.0;
  double dTime = 0.0;
  bool active = false;
};

// True when a jerk (D2) limit counts as unlimited.
[[gnu::visibility("hidden")]] bool isD2Unlimited(double d2) noexcept;

class Phase2Der {
public:
  static double calcValByHorner(double t, DerivOrder order, double j, double a0, double v0, double s0) noexcept;
  static double getValByTime(double t, const PhaseDataSVAJ& p, DerivOrder order, bool extrapolate) noexcept;
  static double getValEnd(const PhaseDataSVAJ& p, DerivOrder order) noexcept;
};

// Shared evaluation of a chain of phases.
[[gnu::visibility("hidden")]]
double getValByTimePhases(const PhaseDataSVAJ* phases, int n, double dTimeTotal, double t, DerivOrder order) noexcept;

class Segm2Der {
public:
  virtual ~Segm2Der() = default;
  void reset();
  MotionResult determinePhases(double valStart, double valD1Start, double valEnd, double valD1End, double valD1Max,
                               double valD2Pos, double valD2PosRev, double valD2Neg, double valD2NegRev);
  double getValByTime(double t, DerivOrder order) const noexcept;
  double getMaxAbsVal(DerivOrder order) const noexcept;
  double getExtremeVal(DerivOrder order, bool max) const noexcept;

  PhaseDataSVAJ m_phase[5];
  double valD1Max = 0.0;
  double dir = 1.0;
  double dTimeTotal = -1.0;  // -1.0 while no phases were determined

private:
  [[gnu::visibility("hidden")]] MotionResult determinePhases234(double valD1Max);
};

class Segm2Der3Ph : public IAmCreatable {
public:
  IAmCreatable* createNew() const override { return new (std::nothrow) Segm2Der3Ph(); }
  const char* getID() const override { return "motion::core::ipo::Segm2Der3Ph"; }
  virtual void reset();
  virtual double getValByTime(double t, DerivOrder order) const;
  // 0x00120000; 0xF0120005 when the value must change but valD1Max is 0.
  virtual MotionResult determinePhases(double valStart, double valEnd, double valD1Max, double valD2Max,
                                       double posStart);
  virtual double getDTimeTotal() const { return m_phase[2].tEnd - m_phase[0].tStart; }
  virtual double getMaxAbsVal(DerivOrder order) const;
  virtual double getExtremeVal(DerivOrder order, bool max) const;

  PhaseDataSVAJ m_phase[3];
  double valD1Max = 0.0;
  double dir = 1.0;
  double dTimeTotal = -1.0;
};

}  // namespace motion::core::ipo
