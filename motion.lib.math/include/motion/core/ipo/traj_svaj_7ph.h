#pragma once
// Seven-phase jerk-limited position trajectory from rest to rest with
// symmetric acceleration and deceleration, optionally stretched to a
// given duration.

#include <new>

#include "motion/core/ipo/segm_2der.h"

namespace motion::core::ipo {

class TrajSVAJ7Ph : public IAmCreatable {
public:
  IAmCreatable* createNew() const override { return new (std::nothrow) TrajSVAJ7Ph(); }
  const char* getID() const override { return "motion::core::ipo::TrajSVAJ7Ph"; }
  virtual void reset();
  virtual double getValByTime(double t, DerivOrder order) const;
  // 0x00120000, or 0xF0120005 (no solution; also a NaN, an endless way, an
  // acceleration limit of 0, an endless one without a jerk limit, or a way
  // with a velocity limit of 0).
  virtual MotionResult determinePhases(double dWay, double velMax, double accMax, double jrk);
  // 0x00120000; 0x00120020 when the fastest trajectory already takes at
  // least dTime; 0x00120021 when the bisection did not converge.
  virtual MotionResult determinePhasesByTime(double dTime, double dWay, double velMax, double accMax, double jrk);
  virtual double getDTimeTotal() const { return dTimeTotal; }
  virtual double getMaxAbsVal(DerivOrder order) const;
  virtual double getExtremeVal(DerivOrder order, bool max) const;

  PhaseDataSVAJ m_phase[7];
  double dTimeTotal = -1.0;

protected:
  MotionResult determinePhasesSymmetric(double dWay, double velMax, double accMax, double jrkAbs, double dir);
  void determinePhasesSymmetricWithoutJrk(double dWay, double velMax, double accMax, double dir);
};

}  // namespace motion::core::ipo
