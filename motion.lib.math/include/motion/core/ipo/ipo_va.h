#pragma once
// Interpolators without jerk limitation, and the acceleration adjustment
// ramp used in front of the jerk-limited segments.

#include <new>

#include "motion/core/ipo/ipo.h"

namespace motion::core::ipo {

// Up to three sections over the distance: constant acceleration, constant
// velocity, constant deceleration.
class IpoSegmVA : public Ipo {
public:
  IIpo* createNew() const override { return new (std::nothrow) IpoSegmVA(); }
  MotionResult prepare() override;
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;
  double getTotalTime() const override { return m_totalTime; }

  MotionResult preCalcInterpolatorPos(double targetVelocity);

private:
  double m_timeSection1 = 0.0;   // s
  double m_timeSection2 = 0.0;   // s
  double m_timeSection3 = 0.0;   // s
  double m_totalTime = 0.0;      // s
  double m_positionSection1 = 0.0;
  double m_positionSection2 = 0.0;
  double m_velocitySection2 = 0.0;
  double m_accelerationSection1 = 0.0;  // signed
  double m_accelerationSection3 = 0.0;  // signed
};

// Velocity-acceleration point-to-point interpolator (kind 0): two segments
// when the start moves away from the target or the distance is too short
// for the end velocity.
class IpoVA : public Ipo {
public:
  IIpo* createNew() const override { return new (std::nothrow) IpoVA(); }
  MotionResult prepare() override;
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;
  double getTotalTime() const override { return m_totalTime; }

  void copyDataToSegm(IpoSegmVA& segm);
  double getMinDistanceFromStartToEndVel(double v1, double v2, double dec);

private:
  IpoSegmVA m_segm1;
  IpoSegmVA m_segm2;
  bool m_twoSegments = false;
  double m_firstSegmDuration = 0.0;  // s
  double m_stopDistance = 0.0;
  double m_directionSign = 1.0;
  double m_totalTime = 0.0;          // s
};

// One constant-jerk ramp that brings a start acceleration outside the
// limits back to the limit.
class IpoSegmAccAdjust : public Ipo {
public:
  IIpo* createNew() const override { return new (std::nothrow) IpoSegmAccAdjust(); }
  MotionResult prepare() override;
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;
  double getTotalTime() const override { return m_rampTime; }

  void prepareAccRamp();
  void prepareDecRamp();

private:
  double m_rampTime = 0.0;  // s
  double m_rampJerk = 0.0;  // signed
};

}  // namespace motion::core::ipo
