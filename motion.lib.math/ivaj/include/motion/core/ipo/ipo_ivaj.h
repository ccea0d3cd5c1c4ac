#pragma once
// Zone-based jerk-limited interpolator (kind 3 of getIpo). Incremental:
// every executeIncr advances the way along a command's path by the time
// step over the zones of the command's zone manager, switching among the
// free, brake, intermediate and limit states. An absolute mode runs a
// plain jerk-limited profile over the whole distance instead.
//
// One object per command; used by one thread; execute allocates nothing
// and its loop is bounded (nine passes per zone, three state changes per
// pass). The zone manager and the zones are not owned.

#include <cstdint>

#include "motion/core/ipo/brake_ramp.h"
#include "motion/core/ipo/ipo.h"
#include "motion/core/ipo/ipo_vaj.h"
#include "motion/core/ipo/ivaj_common.h"
#include "motion/core/ipo/ivaj_total_time.h"
#include "motion/core/ipo/phase_preparation.h"
#include "motion/core/ipo/state_ivaj_brake.h"
#include "motion/core/ipo/state_ivaj_free.h"
#include "motion/core/ipo/state_ivaj_intermediate.h"
#include "motion/core/ipo/state_ivaj_limit.h"

namespace motion::core::ipo {

// The zone-based operations of an interpolator (IIpo::toIVAJ).
class IIpoIVAJ {
public:
  virtual ~IIpoIVAJ() = default;
  virtual void setZoneManager(IZoneManager* zoneManager) = 0;
  virtual void setStartData(double way, double vel, double acc) = 0;
  // timeStep in s; on return the part not used because the command ended.
  virtual MotionResult executeIncr(double& timeStep, double& way, double& vel, double& acc, double& jrk,
                                   IVAJBrakeLimit request) = 0;
  virtual MotionResult executeAbs(double time, double& way, double& vel, double& acc, double& jrk) = 0;
  virtual MotionResult prepareAbs() = 0;
  virtual MotionResult calcPhaseEndCond() = 0;
  virtual double getTotalTimeMin() const = 0;
};

class IpoIVAJ final : public Ipo, public IIpoIVAJ {
public:
  IpoIVAJ();
  // The states and the braking limit point into this object.
  IpoIVAJ(const IpoIVAJ&) = delete;
  IpoIVAJ& operator=(const IpoIVAJ&) = delete;
  ~IpoIVAJ() override = default;

  // A new interpolator with this one's zone manager, commanded velocity,
  // actual values and current zone.
  IIpo* createNew() const override;
  MotionResult prepare() override;
  // One cycle of timeStep s; outputs way, velocity, acceleration, jerk.
  MotionResult execute(double timeStep, double* way, double* vel, double* acc, double* jrk) override;
  double getTotalTime() const override { return m_totalTime.getTotalTime(); }
  IIpoIVAJ* toIVAJ() override { return this; }

  void setZoneManager(IZoneManager* zoneManager) override { m_zoneManager = zoneManager; }
  void setStartData(double way, double vel, double acc) override;
  MotionResult executeIncr(double& timeStep, double& way, double& vel, double& acc, double& jrk,
                           IVAJBrakeLimit request) override;
  MotionResult executeAbs(double time, double& way, double& vel, double& acc, double& jrk) override;
  MotionResult prepareAbs() override;
  MotionResult calcPhaseEndCond() override;
  double getTotalTimeMin() const override;

  bool getActiveStateChanged() const noexcept { return m_activeStateChanged; }

private:
  // The tests look at the actual values, the zone and the state.
  friend struct IpoIVAJTestAccess;

  [[gnu::visibility("hidden")]]
  MotionResult executeStep(double& timeStep, double& way, double& vel, double& acc, double& jrk);
  MotionResult switchStatePreSelection(SwitchResult r);
  void activatePreSelectedState();
  MotionResult switchState(double timeStep);
  MotionResult findValidState(double timeStep);
  void setTargetDynamic();
  MotionResult switchToNextZone(double timeStep);
  void saveLastIpoValues();
  void initExecutionStep();
  MotionResult handleExternalSignal(IVAJBrakeLimit request);
  void doTrace(double way, double vel, double acc, double jrk, const Zone* zone);
  void traceOneZoneData(const Zone* zone) const;
  void resetZoneSwitchCnt();
  [[gnu::visibility("hidden")]] void initZone(const Zone* zone);
  [[gnu::visibility("hidden")]] void traceActual(const char* what, MotionResult code) const;

  double m_remainingTime = 0.0;  // s
  bool m_targetDistZero = false;
  IZoneManager* m_zoneManager = nullptr;
  Zone* m_currentZone = nullptr;
  PhasePreparation m_phasePreparation;
  TrajectoryParam m_actual{};
  TrajectoryParam m_lastValues{};
  IStateIVAJ* m_activeState = nullptr;
  IVAJCommon m_common;
  // The states keep pointers to the braking limit, constructed after them.
  StateIVAJFree m_stateFree;
  StateIVAJBrake m_stateBrake;
  StateIVAJLimit m_stateLimit;
  StateIVAJIntermediate m_stateIntermediate;
  IVAJTotalTime m_totalTime;
  bool m_endReached = false;
  IpoVAJ m_absIpo;
  bool m_activeStateChanged = false;
  IVAJBrakeLimit m_brakeRequest = DONT_BRAKE;
  BrakingLimit m_brakingLimit;
  std::uint16_t m_loopGuard = 0;
  std::uint16_t m_zoneSwitchCnt = 0;
};

}  // namespace motion::core::ipo
