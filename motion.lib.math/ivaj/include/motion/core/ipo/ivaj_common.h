#pragma once
// Data and operations shared by the states of the zone-based jerk-limited
// interpolator: the current zone's items, targets, ticks, last values and
// the trajectory helpers every state uses. No operation allocates.

#include <cstdint>

#include "motion/core/ipo/ivaj_zone.h"
#include "motion/core/ipo/math_vaj_trajectory.h"
#include "motion/core/ipo/trajectory_param.h"

namespace motion::core::ipo {

class IStateIVAJ {
public:
  virtual ~IStateIVAJ() = default;
  virtual SwitchResult init(double dt, const TrajectoryParam& actual) = 0;
  virtual MotionResult interpolate(double& time, TrajectoryParam& out) = 0;
  virtual SwitchResult checkPreInterpolation(double& time, double velTarget, double accTarget) = 0;
};

class IVAJCommon {
public:
  IVAJCommon() = default;
  virtual ~IVAJCommon() = default;

  virtual void initZoneInterfaces(const ZoneEffLimits* limits, const TrajectoryData* limitTrajectory,
                                  const PhaseEndCond* phaseEndCond, ConnectionTypeLT connection,
                                  const AdditionalZoneData* additional) noexcept;
  virtual const ZoneEffLimits* getZoneLimits() const noexcept { return m_zoneLimits; }
  virtual const TrajectoryData* getLimitTrajectory() const noexcept { return m_limitTrajectory; }
  virtual const PhaseEndCond* getPhaseEndCond() const noexcept { return m_phaseEndCond; }
  // Four phases (jerk, jerk, constant acceleration, jerk) to velTarget or
  // standstill with the current zone's limits.
  virtual MotionResult calcBrakeRamp(double way, double vel, double acc, double velTarget,
                                     TrajectoryData* out) noexcept;
  virtual MotionResult getIntermediateRamp(TrajectoryData* out) const noexcept;
  virtual MotionResult interpolateTrajectory(const TrajectoryData* phases, std::uint32_t count, std::uint32_t& index,
                                             double& time, double& rest, TrajectoryParam& out) const noexcept;
  virtual MotionResult interpolateTrajectoryPhase(const TrajectoryData& phase, double& time,
                                                  TrajectoryParam& out) const noexcept;
  virtual MotionResult cutOffTrajectory(TrajectoryData* phases, std::uint32_t count, double wayMax) noexcept;
  virtual void setTargetVelocity(double v) noexcept { m_targetVel = v; }
  virtual double getTargetVelocity() const noexcept { return m_targetVel; }
  virtual void setTargetAcceleration(double a) noexcept { m_targetAcc = a; }
  virtual double getTargetAcceleration() const noexcept { return m_targetAcc; }
  virtual void deletePhase(TrajectoryData& phase, double way, double vel, double acc) const noexcept;
  virtual void setNxtZoneInitState(TrajtState s) noexcept { m_nextState = s; }
  virtual TrajtState getZoneInitState() const noexcept { return m_nextState; }
  virtual bool isNxtLimTrajtContinuous() const noexcept {
    return m_connection == CONN_LT_CONT_VEL_CONST || m_connection == CONN_LT_CONT_OTHER;
  }
  virtual bool checkStandstill(const TrajectoryParam& values) const noexcept;
  // Against the current zone's phase end conditions: 0 inside, 11 above the
  // upper one, 12 below the lower one or beyond its deceleration.
  virtual std::int32_t checkPhaseBoundaries(double vel, double acc, double factor,
                                            LowerPhaseEndCondID id) const noexcept;
  virtual bool checkForEmergencyMode(const TrajectoryParam& values) const noexcept;
  virtual void setIntermediateRamp(const TrajectoryData* in) noexcept;
  virtual const AdditionalZoneData* getNxtLocVelMin() const noexcept { return m_additional; }
  virtual double getWayToNextCmd() const noexcept { return m_additional != nullptr ? m_additional->wayToNextCmd : 0.0; }
  // Seven-phase intermediate ramp from the actual values onto the next
  // local velocity minimum, braking with dec and jrk.
  virtual MotionResult decApproach(double vel, double acc, double way, double dec, double jrk, LowerPhaseEndCondID id,
                                   TrajectoryData* out) noexcept;
  virtual MotionResult calcIntermediateRamp(bool jerkUp, double way, double vel, double acc, const double* times,
                                            TrajectoryData* out) noexcept;
  virtual MotionResult calcIntermediateRamp(bool jerkUp, double way, double vel, double acc, const double* times,
                                            TrajectoryData* out, double dec, double jrk) noexcept;
  virtual void setActiveExecState(TrajtState s) noexcept { m_activeState = s; }
  virtual TrajtState getActiveExecState() const noexcept { return m_activeState; }
  virtual void resetTick(IVAJTick tick) noexcept;
  virtual void incrementTick(IVAJTick tick) noexcept;
  virtual std::uint32_t getTick(IVAJTick tick) const noexcept;
  virtual TrajectoryParam getLastIpoValues() const noexcept { return m_lastValues; }
  virtual void setLastIpoValues(TrajectoryParam v) noexcept { m_lastValues = v; }
  virtual void setTraceError(bool on) noexcept { m_traceError = on; }
  virtual bool getTraceError() const noexcept { return m_traceError; }

  // Lower list of the given kind of braking limits; null without phase end
  // conditions.
  const PhaseEndIpoData* getLowerPhaseEndCond(LowerPhaseEndCondID id) const noexcept;
  // Cruise, then three brake phases reaching velEnd exactly at wayToMin;
  // T gets {cruise, jerk, constant, jerk}.
  MotionResult trySimpleBrakeRampToVelEnd(double velStart, double velEnd, double wayToMin, double wayInZone,
                                          double dec, double jrk, LowerPhaseEndCondID id, bool checkBounds,
                                          double* T) const noexcept;
  // Three-phase brake from (vel, acc) ending with acceleration 0 at the
  // minimum's velocity after wayToMin.
  MotionResult calcDecApproachRamp(double vel, double acc, double dec, double jrk, double wayToMin, double* T3,
                                   bool& jerkUp) const noexcept;

private:
  TrajectoryData m_intermediateRamp[7]{};
  const ZoneEffLimits* m_zoneLimits = nullptr;
  const TrajectoryData* m_limitTrajectory = nullptr;
  const PhaseEndCond* m_phaseEndCond = nullptr;
  double m_targetVel = 0.0;
  double m_targetAcc = 0.0;
  TrajtState m_nextState = TRAJT_NONE;
  ConnectionTypeLT m_connection = CONN_LT_ABOVE_NEXT;
  const AdditionalZoneData* m_additional = nullptr;
  TrajtState m_activeState = TRAJT_FREE;
  std::uint32_t m_cmdTick = 0;
  std::uint32_t m_stateTick = 0;
  TrajectoryParam m_lastValues{};
  bool m_traceError = false;
};

}  // namespace motion::core::ipo
