/*
 * Both classes take limits and start state from the shared base but report time and way from their
 * own fields, so the base's m_totalWay plays no part in their getters. One keeps its sections as
 * plain numbers, the other delegates them to a Segm2Der.
 */
#pragma once
// Interpolators without a target distance: the stop ramp (kind 2) and the
// velocity change with limited acceleration and jerk (kind 5).

#include <new>

#include "motion/core/ipo/ipo.h"
#include "motion/core/ipo/segm_2der.h"

namespace motion::core::ipo {

class IpoStop : public Ipo {
public:
  // The new object starts from defaults, without this one's parameters; null when the allocation
  // fails.
  IIpo* createNew() const override { return new (std::nothrow) IpoStop(); }
  MotionResult prepare() override;
  // Always IPO_OK.
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;
  double getTotalTime() const override { return m_totalTime; }
  double getTotalWay() const override { return std::fabs(m_stopWay); }
  // m_stopWay carries no travel direction, so the sign is applied here: 2.0 with sign -1.0 gives
  // -2.0.
  double getTotalWaySigned() const override { return m_directionSign * m_stopWay; }

  void doExec(double t, double p0, double v0, double a0, double j, double* pos, double* vel, double* acc);
  MotionResult preCalcInterpolatorPosVA();
  MotionResult preCalcInterpolatorPosVAJ(bool flip);
  MotionResult preCalcInterpolatorPos();

private:
  // Only the deceleration jerk decides: 0.00005 or the default 0.0 gives false, 0.0001 gives true.
  bool withJerk() const { return !(std::fabs(m_cmdMaxJerkDec) < 0.0001); }

  double m_timeSection1 = 0.0;  // s
  double m_timeSection2 = 0.0;
  double m_timeSection3 = 0.0;
  double m_totalTime = 0.0;
  double m_directionSign = 1.0;
  double m_accelerationSection2 = 0.0;  // mirrored frame
  double m_velocitySection1 = 0.0;
  double m_velocitySection2 = 0.0;
  double m_positionSection1 = 0.0;
  double m_positionSection2 = 0.0;
  double m_stopWay = 0.0;
};

class IpoAJ : public Ipo {
public:
  IIpo* createNew() const override { return new (std::nothrow) IpoAJ(); }
  MotionResult prepare() override;
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;
  double getTotalTime() const override { return m_totalTimeAJ; }
  double getTotalWay() const override { return std::fabs(m_totalWayAJ); }
  double getTotalWaySigned() const override { return m_totalWayAJ; }

private:
  // Its value is velocity, so position is the integral order, DERIV_INTEGRAL.
  Segm2Der m_segm;
  double m_totalTimeAJ = -1.0;  // s; -1 until prepared
  double m_totalWayAJ = 0.0;
};

}  // namespace motion::core::ipo
